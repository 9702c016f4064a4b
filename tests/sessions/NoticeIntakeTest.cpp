/*
 * Checks what an external notice sets off: noteExternal drives a recording island and a set of
 * callbacks, and the tests read back the parts, the hold, the sound, the last result, the log line
 * and the presented notice. The fixture supplies the fakes and an English language scope.
 * Parameterized suites cover the mapping by status, the wording of the label and the cutting of
 * long text. The island's clock is a plain field, so hold ends and notice ids can be compared
 * exactly.
 */
#include "sessions/NoticeIntake.h"

#include "foundation/L10nScope.h"
#include "sessions/ShortDuration.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using Hold = ExternalNoticeIsland::Hold;
using Status = ExternalNotice::Status;

// Records what the intake does to its island.
class RecordingIsland : public ExternalNoticeIsland {
public:
    double islandNow() override { return now; }
    void setExternalParts(const QStringList& p) override { parts = p; }
    // Keyed by kind, so a second hold of the same kind would overwrite the first. The size check
    // in the status test therefore counts kinds of hold, not calls.
    void holdUntil(Hold hold, double until) override { holds[hold] = until; }
    void logInput(const QString& line) override { log << line; }
    void present(const Notice& notice, double at) override
    {
        presented.push_back(notice);
        presentedAt.push_back(at);
    }

    // A quarter is exact in binary, so sums such as 500.25 + 10 can be compared without a
    // tolerance. In tenths it is 5002.5, which also shows how the notice id drops the fraction.
    double now = 500.25;
    QStringList parts;
    std::map<Hold, double> holds;
    QStringList log;
    std::vector<Notice> presented;
    std::vector<double> presentedAt;
};

struct Sound {
    SoundEvent event;
    QString note;
};

class NoticeIntakeTest : public testing::Test {
protected:
    // The callbacks capture the fixture and read its members when called, so a test can still
    // change noticesOn after the intake has been built.
    NoticeIntake::Services services()
    {
        NoticeIntake::Services s;
        s.sound = [this](SoundEvent e, const QString& note) {
            sounds.push_back({ e, note });
            return true;
        };
        s.noticesOn = [this] { return noticesOn; };
        s.setLastDone = [this](const QStringList& p) { lastDone = p; };
        s.setLastError = [this](const QStringList& p) { lastError = p; };
        s.shortDuration = shortDuration;
        return s;
    }

    static ExternalNotice notice(Status status, std::string title = "Build", std::string app = "ci")
    {
        ExternalNotice n;
        n.id = "n1";
        n.title = std::move(title);
        n.status = status;
        n.app = std::move(app);
        n.created = 1765000000;
        n.source = "cli";
        return n;
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    // Members are initialized in the order they are declared. The intake has to stay below this
    // one, because its initializer takes the island by name and callbacks that reach into the
    // other members.
    RecordingIsland island;
    std::vector<Sound> sounds;
    bool noticesOn = true;
    // Optional, so that a callback that never ran differs from one that ran with an empty list.
    std::optional<QStringList> lastDone, lastError;
    NoticeIntake intake { island, services() };
};

struct StatusCase {
    const char* name;
    Status status;
    Hold hold;
    // Seconds added to the island clock: 10 at 500.25 means a hold until 510.25.
    double holdSeconds;
    NoticeTone tone;
    SoundEvent sound;
    QString label;
    bool setsLastDone;
    bool setsLastError;
};

// GoogleTest finds this function through the argument's namespace and prints the case by name;
// otherwise a failure would show the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoticeIntakeStatusTest : public NoticeIntakeTest, public testing::WithParamInterface<StatusCase> { };

TEST_P(NoticeIntakeStatusTest, HoldsSoundsAndPresentsByStatus)
{
    const StatusCase& c = GetParam();
    intake.noteExternal(notice(c.status));

    EXPECT_EQ(island.parts, (QStringList { "ci", "Build" }));
    // Has to be fatal: the next lines dereference begin(), which an empty map does not allow.
    ASSERT_EQ(island.holds.size(), 1u);
    EXPECT_EQ(island.holds.begin()->first, c.hold);
    EXPECT_EQ(island.holds.begin()->second, 500.25 + c.holdSeconds);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, c.sound);
    EXPECT_EQ(sounds[0].note, "cli");
    EXPECT_EQ(lastDone.has_value(), c.setsLastDone);
    EXPECT_EQ(lastError.has_value(), c.setsLastError);
    if (lastDone)
        EXPECT_EQ(*lastDone, (QStringList { "ci", "Build" }));
    if (lastError)
        EXPECT_EQ(*lastError, (QStringList { "ci", "Build" }));

    ASSERT_EQ(island.presented.size(), 1u);
    const Notice& shown = island.presented[0];
    // The notice's own id, a dot, then the clock in whole tenths: 500.25 gives 5002.
    EXPECT_EQ(shown.id, "n1.5002");
    EXPECT_EQ(shown.tone, c.tone);
    EXPECT_EQ(shown.agent, "notify");
    EXPECT_EQ(shown.title, "ci · Build");
    EXPECT_EQ(shown.status, c.label);
    EXPECT_EQ(shown.count, 0);
    EXPECT_EQ(island.presentedAt[0], 500.25);
}

// Every status has its own hold kind and length. Done and error also record a last result, while
// waiting and info must leave both lists unset.
INSTANTIATE_TEST_SUITE_P(Statuses, NoticeIntakeStatusTest,
    testing::Values(
        StatusCase { "Done", Status::done, Hold::happy, 10, NoticeTone::done, SoundEvent::done, "Done", true, false },
        StatusCase {
            "Error", Status::error, Hold::error, 15, NoticeTone::error, SoundEvent::error, "Error", false, true },
        StatusCase { "Waiting", Status::waiting, Hold::externalWaiting, 7, NoticeTone::waiting, SoundEvent::waiting,
            "Waiting for you", false, false },
        StatusCase { "Info", Status::info, Hold::message, 6, NoticeTone::info, SoundEvent::reminder, "Reminder", false,
            false }));

struct LabelCase {
    const char* name;
    Status status;
    // For the exit code, a missing value and zero look the same in the label. For the elapsed time
    // they differ: a missing value adds nothing, zero adds "0s".
    std::optional<std::int32_t> exitCode;
    std::optional<double> elapsed;
    std::string detail;
    QString label;
};

void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoticeLabelTest : public NoticeIntakeTest, public testing::WithParamInterface<LabelCase> { };

TEST_P(NoticeLabelTest, JoinsItsParts)
{
    const LabelCase& c = GetParam();
    ExternalNotice n = notice(c.status);
    n.exitCode = c.exitCode;
    n.elapsed = c.elapsed;
    n.detail = c.detail;
    EXPECT_EQ(NoticeIntake::label(n, shortDuration), c.label);
}

// Parts appear in the order status, exit code, time, detail, and empty ones leave no separator
// behind. The durations drop what is too small to show: 3725 seconds are 1 hour, 2 minutes and 5
// seconds and read "1h 2m"; 7259 are 2 hours and 59 seconds and read "2 hours".
INSTANTIATE_TEST_SUITE_P(Labels, NoticeLabelTest,
    testing::Values(LabelCase { "StatusOnly", Status::done, {}, {}, "", "Done" },
        LabelCase { "ExitCodeZeroLeftOut", Status::done, 0, {}, "", "Done" },
        LabelCase { "ErrorWithEverything", Status::error, 2, 75, "make test", "Error · Exit 2 · 1m 15s · make test" },
        LabelCase { "NegativeExitCode", Status::error, -1, {}, "", "Error · Exit -1" },
        LabelCase { "ZeroSecondsStillShown", Status::info, {}, 0, "", "Reminder · 0s" },
        LabelCase { "WholeMinutes", Status::done, {}, 120, "", "Done · 2 min" },
        LabelCase { "HoursAndMinutes", Status::done, {}, 3725, "", "Done · 1h 2m" },
        LabelCase { "WholeHours", Status::done, {}, 7259, "", "Done · 2 hours" },
        LabelCase { "DetailOnly", Status::waiting, {}, {}, "deploy", "Waiting for you · deploy" }));

TEST_F(NoticeIntakeTest, ExitCodeFollowsTheInterfaceLanguage)
{
    // Takes over from the fixture's English scope while it lives. The label is worded at the time
    // of the call, so the same intake code answers in German here.
    L10nScope german(AppLanguage::de, QStringLiteral("DE"));
    ExternalNotice n = notice(Status::error);
    n.exitCode = 3;
    EXPECT_EQ(NoticeIntake::label(n, shortDuration), "Fehler · Exit-Code 3");
}

TEST_F(NoticeIntakeTest, LongTitleAndLabelAreCutToFortySevenAndAnEllipsis)
{
    std::string title(60, 't');
    ExternalNotice n = notice(Status::done, title, "ci");
    n.detail = std::string(60, 'd');
    intake.noteExternal(n);
    ASSERT_EQ(island.presented.size(), 1u);
    // The limit applies to the joined text, not to the title alone: "ci · " adds 5 characters to
    // the 60, and "Done · " below adds 7.
    QString full = QStringLiteral("ci · ") + QString::fromStdString(title);
    EXPECT_EQ(island.presented[0].title, full.left(47) + "…");
    QString label = QStringLiteral("Done · ") + QString(60, 'd');
    EXPECT_EQ(island.presented[0].status, label.left(47) + "…");
}

struct CutCase {
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoticeCutTest : public testing::TestWithParam<CutCase> { };

TEST_P(NoticeCutTest, CutsUserPerceivedCharacters)
{
    EXPECT_EQ(NoticeIntake::cut(GetParam().text), GetParam().expected);
}

// 48 is the longest text left whole; 49 becomes 47 plus the ellipsis, which is 48 again. The emoji
// cases fail if UTF-16 units are counted: the thumb with its skin tone takes 4 units and the
// joined family 8, yet each counts as one character and must not be split.
INSTANTIATE_TEST_SUITE_P(Lengths, NoticeCutTest,
    testing::Values(CutCase { "FortyEightStays", QString(48, 'x'), QString(48, 'x') },
        CutCase { "FortyNineIsCut", QString(49, 'x'), QString(47, 'x') + "…" },
        CutCase { "EmojiNotSplit", QString("👍🏽").repeated(49), QString("👍🏽").repeated(47) + "…" },
        CutCase { "FortyEightEmojiStay", QString("👨‍👩‍👧").repeated(48),
            QString("👨‍👩‍👧").repeated(48) }));

TEST_F(NoticeIntakeTest, WithoutAppTheTitleStandsAlone)
{
    intake.noteExternal(notice(Status::done, "Backup", ""));
    EXPECT_EQ(island.parts, QStringList { "Backup" });
    // An unset optional never equals a list, so this also proves that the callback ran.
    EXPECT_EQ(lastDone, QStringList { "Backup" });
    ASSERT_EQ(island.presented.size(), 1u);
    EXPECT_EQ(island.presented[0].title, "Backup");
    // An empty app is left out of the parts and the title, but the log keeps its field and writes
    // a dash.
    EXPECT_EQ(island.log, QStringList { "external notice cli done app=-" });
}

TEST_F(NoticeIntakeTest, LogsSourceStatusAndApp)
{
    ExternalNotice n = notice(Status::done, "Build", "build");
    n.source = "url";
    intake.noteExternal(n);
    EXPECT_EQ(island.log, QStringList { "external notice url done app=build" });
}

TEST_F(NoticeIntakeTest, WithNoticesOffSoundAndHoldStillHappen)
{
    noticesOn = false;
    intake.noteExternal(notice(Status::error));
    // The switch governs the presentation alone. The hold still ends at 500.25 + 15 = 515.25, and
    // the sound, the last error and the log line are as usual.
    EXPECT_TRUE(island.presented.empty());
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, SoundEvent::error);
    EXPECT_EQ(island.holds.at(Hold::error), 515.25);
    EXPECT_EQ(lastError, (QStringList { "ci", "Build" }));
    EXPECT_EQ(island.log.size(), 1);
}

TEST_F(NoticeIntakeTest, NoticeIdCarriesWholeTenthsOfTheIslandClock)
{
    // The tenths are cut off, not rounded: 12.99 gives 129, where rounding would give 130 and
    // clash with the id of the second notice at 13.0.
    island.now = 12.99;
    intake.noteExternal(notice(Status::info));
    island.now = 13.0;
    intake.noteExternal(notice(Status::info));
    ASSERT_EQ(island.presented.size(), 2u);
    EXPECT_EQ(island.presented[0].id, "n1.129");
    EXPECT_EQ(island.presented[1].id, "n1.130");
}

TEST_F(NoticeIntakeTest, UnwiredServicesLeaveTheRestWorking)
{
    // No callback is set, so each one has to be checked before use. A missing noticesOn counts as
    // on, and a missing shortDuration still yields "5s".
    NoticeIntake bare(island, NoticeIntake::Services {});
    ExternalNotice n = notice(Status::done);
    n.elapsed = 5;
    bare.noteExternal(n);
    EXPECT_EQ(island.holds.at(Hold::happy), 510.25);
    ASSERT_EQ(island.presented.size(), 1u);
    EXPECT_EQ(island.presented[0].status, "Done · 5s");
}

}
