#include "PomodoroFixture.h"
#include "platform/NotificationCenter.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

using Counted = Pomodoro::Counted;

class PomodoroTimerTest : public PomodoroFixture { };

enum class From { idle, running, paused };

struct StateRow {
    const char* name;
    From from;
    std::function<void(Pomodoro&)> event;
    PomodoroPhase phase;
    std::optional<double> endAt; // seconds after the scenario's start
    std::optional<double> remaining;
    int saves;
    int posts;
    bool timer;
};

void skip(Pomodoro& p)
{
    p.next(p.phase(), Counted::no);
}

// A scenario starts at T; a running or paused block was begun at T and paused at T + 100; the event
// comes at T + 107.
TEST_F(PomodoroTimerTest, StateTable)
{
    using P = PomodoroPhase;
    const std::vector<StateRow> rows {
        { "idle start begins focus", From::idle, [](Pomodoro& p) { p.start(); }, P::focus, 1607, {}, 1, 1, true },
        { "idle toggle begins focus", From::idle, [](Pomodoro& p) { p.toggle(); }, P::focus, 1607, {}, 1, 1, true },
        { "idle pause: no effect", From::idle, [](Pomodoro& p) { p.pause(); }, P::idle, {}, {}, 0, 0, false },
        { "idle debugEnd: no effect", From::idle, [](Pomodoro& p) { p.debugEnd(3); }, P::idle, {}, {}, 0, 0, false },
        { "idle step", From::idle, [](Pomodoro& p) { p.stepMinutes(1); }, P::idle, {}, {}, 1, 1, false },
        { "idle update", From::idle, [](Pomodoro& p) { p.update([](PomodoroFile& f) { f.shortBreak = 7; }); }, P::idle,
            {}, {}, 1, 1, false },
        { "running tick posts once, writes nothing", From::running, [this](Pomodoro&) { tick(); }, P::focus, 1500, {},
            0, 1, true },
        { "running pause", From::running, [](Pomodoro& p) { p.pause(); }, P::focus, {}, 1393, 1, 1, false },
        { "running toggle pauses", From::running, [](Pomodoro& p) { p.toggle(); }, P::focus, {}, 1393, 1, 1, false },
        { "running start only re-saves", From::running, [](Pomodoro& p) { p.start(); }, P::focus, 1500, {}, 1, 1,
            true },
        { "running skip takes the break", From::running, skip, P::shortBreak, 407, {}, 1, 1, true },
        { "running reset", From::running, [](Pomodoro& p) { p.reset(); }, P::idle, {}, {}, 1, 1, false },
        { "running step: no effect", From::running, [](Pomodoro& p) { p.stepMinutes(1); }, P::focus, 1500, {}, 0, 0,
            true },
        { "running update keeps the end", From::running,
            [](Pomodoro& p) { p.update([](PomodoroFile& f) { f.preset = PomodoroPreset::exercise; }); }, P::focus, 1500,
            {}, 1, 1, true },
        { "running debugEnd", From::running, [](Pomodoro& p) { p.debugEnd(3); }, P::focus, 110, {}, 1, 1, true },
        { "paused start resumes", From::paused, [](Pomodoro& p) { p.start(); }, P::focus, 1507, {}, 1, 1, true },
        { "paused toggle resumes", From::paused, [](Pomodoro& p) { p.toggle(); }, P::focus, 1507, {}, 1, 1, true },
        { "paused pause: no effect", From::paused, [](Pomodoro& p) { p.pause(); }, P::focus, {}, 1400, 0, 0, false },
        { "paused step: no effect", From::paused, [](Pomodoro& p) { p.stepMinutes(-1); }, P::focus, {}, 1400, 0, 0,
            false },
        { "paused skip takes the break", From::paused, skip, P::shortBreak, 407, {}, 1, 1, true },
        { "paused reset", From::paused, [](Pomodoro& p) { p.reset(); }, P::idle, {}, {}, 1, 1, false },
        { "paused debugEnd runs again", From::paused, [](Pomodoro& p) { p.debugEnd(3); }, P::focus, 110, {}, 1, 1,
            true },
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.name);
        const double start = at(2026, 3, 10, 10, 0);
        now = start;
        fs::remove_all(folder);
        Pomodoro& p = make();
        if (row.from != From::idle) {
            p.start();
            now += 100;
            if (row.from == From::paused)
                p.pause();
        }
        now = start + 107;
        const int savesBefore = saves;
        const int postsBefore = posts;
        const std::int64_t revisionBefore = p.revision();
        const std::optional<std::string> fileBefore = testsupport::readFile(filePath());
        row.event(p);
        EXPECT_EQ(p.phase(), row.phase);
        if (row.endAt) {
            ASSERT_TRUE(p.file().endAt.has_value());
            EXPECT_DOUBLE_EQ(*p.file().endAt - start, *row.endAt);
        } else {
            EXPECT_FALSE(p.file().endAt.has_value());
        }
        EXPECT_EQ(p.file().remaining, row.remaining);
        EXPECT_EQ(saves - savesBefore, row.saves);
        EXPECT_EQ(posts - postsBefore, row.posts);
        EXPECT_EQ(p.revision() - revisionBefore, row.posts);
        EXPECT_EQ(timerAlive(), row.timer);
        EXPECT_EQ(p.timerRunning(), row.timer);
        if (row.saves == 0)
            EXPECT_EQ(testsupport::readFile(filePath()), fileBefore);
        else
            EXPECT_EQ(readFile()["phase"], PomodoroPhases::rawValue(row.phase).toStdString());
    }
}

TEST_F(PomodoroTimerTest, PauseAndResumeKeepTheSecondsLeft)
{
    Pomodoro& p = make();
    p.start();
    now += 1500 - 750.4;
    p.pause();
    // Wall times near 1.8e9 s carry about 0.2 µs of rounding.
    EXPECT_NEAR(*p.file().remaining, 750.4, 1e-6);
    EXPECT_EQ(Pomodoro::clock(p.remaining()), "12:31");
    EXPECT_NEAR(readFile()["remaining"].get<double>(), 750.4, 1e-6);
    EXPECT_FALSE(readFile().contains("endAt"));
    now += 3600;
    p.start();
    EXPECT_NEAR(*p.file().endAt, now + 750.4, 1e-6);
    EXPECT_NEAR(readFile()["endAt"].get<double>(), now + 750.4 - 978307200, 1e-6);
}

TEST_F(PomodoroTimerTest, BeginLogsAndSavesTheBlock)
{
    Pomodoro& p = make();
    p.start();
    EXPECT_EQ(logs.last(), "pomodoro begin focus 1500s preset=focus");
    EXPECT_DOUBLE_EQ(p.file().blockLength, 1500);
    EXPECT_EQ(readFile()["phase"], "focus");
    EXPECT_EQ(readFile()["blockLength"], 1500.0);
    now += 375;
    EXPECT_DOUBLE_EQ(p.progress(), 0.25);
    EXPECT_TRUE(p.focusing());
    EXPECT_FALSE(p.paused());
}

struct NextRow {
    const char* name;
    bool autoBreak;
    bool autoFocus;
    int round;
    int longEvery;
    PomodoroPhase ending; // the block that ends (or is skipped)
    Counted counted;
    PomodoroPhase phaseAfter;
    int roundAfter;
    const char* text; // nullptr: no notice
    const char* symbol;
};

TEST_F(PomodoroTimerTest, NextTable)
{
    using P = PomodoroPhase;
    const std::vector<NextRow> rows {
        { "focus ends, short break", true, false, 0, 4, P::focus, Counted::yes, P::shortBreak, 1, "专注完成，休息一下",
            "timer" },
        { "fourth focus ends, long break", true, false, 3, 4, P::focus, Counted::yes, P::longBreak, 0,
            "专注完成，休息一下", "timer" },
        { "focus ends without auto break", false, false, 0, 4, P::focus, Counted::yes, P::idle, 1, "专注完成",
            "timer" },
        { "break ends without auto focus", true, false, 1, 4, P::shortBreak, Counted::yes, P::idle, 1, "休息结束",
            "cup.and.saucer.fill" },
        { "long break ends with auto focus", true, true, 0, 4, P::longBreak, Counted::yes, P::focus, 0,
            "休息结束，开始专注", "cup.and.saucer.fill" },
        { "skipped focus still takes its break", false, false, 1, 4, P::focus, Counted::no, P::shortBreak, 1, nullptr,
            nullptr },
        { "skipped break with auto focus idles", true, true, 1, 4, P::shortBreak, Counted::no, P::idle, 1, nullptr,
            nullptr },
        { "skip after longEvery was lowered takes the long break", true, false, 3, 2, P::focus, Counted::no,
            P::longBreak, 0, nullptr, nullptr },
    };
    for (const NextRow& row : rows) {
        SCOPED_TRACE(row.name);
        now = at(2026, 3, 10, 10, 0);
        fs::remove_all(folder);
        notices.clear();
        sounds.clear();
        Pomodoro& p = make();
        // Into the block that is to end: a focus block runs from start(); a break is reached by a skip.
        p.update([&](PomodoroFile& f) {
            f.autoBreak = true;
            f.autoFocus = false;
            f.longEvery = 4;
            f.round = row.ending == P::longBreak ? 4 : 0;
        });
        p.start();
        if (row.ending != P::focus)
            p.next(P::focus, Counted::no);
        ASSERT_EQ(p.phase(), row.ending);
        p.update([&](PomodoroFile& f) {
            f.autoBreak = row.autoBreak;
            f.autoFocus = row.autoFocus;
            f.round = row.round;
            f.longEvery = row.longEvery;
        });
        const PomodoroFile before = p.file();
        if (row.counted == Counted::yes) {
            now = *p.file().endAt;
            tick();
        } else {
            p.next(p.phase(), Counted::no);
        }
        EXPECT_EQ(p.phase(), row.phaseAfter);
        EXPECT_EQ(p.file().round, row.roundAfter);
        EXPECT_EQ(timerAlive(), row.phaseAfter != P::idle);
        const bool countedFocus = row.counted == Counted::yes && row.ending == P::focus;
        EXPECT_EQ(p.file().today, before.today + (countedFocus ? 1 : 0));
        EXPECT_EQ(p.file().total, before.total + (countedFocus ? 1 : 0));
        EXPECT_EQ(p.file().totalMinutes, before.totalMinutes + (countedFocus ? 25 : 0));
        if (row.phaseAfter == P::longBreak)
            EXPECT_DOUBLE_EQ(*p.file().endAt, now + 15 * 60);
        if (row.text) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0], (Notice { "番茄钟", row.text, row.symbol }));
            EXPECT_EQ(sounds, QStringList { PomodoroPhases::rawValue(row.ending) });
        } else {
            EXPECT_TRUE(notices.empty());
            EXPECT_TRUE(sounds.empty());
        }
    }
}

TEST_F(PomodoroTimerTest, NoticesFollowTheInterfaceLanguage)
{
    L10n::set(AppLanguage::en);
    Pomodoro& p = make();
    p.start();
    now += 1500;
    tick();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (Notice { "Pomodoro", L("专注完成，休息一下"), "timer" }));
    EXPECT_NE(notices[0].text, "专注完成，休息一下");
}

TEST_F(PomodoroTimerTest, CountsUseTheLengthAsBegun)
{
    Pomodoro& p = make();
    p.update([](PomodoroFile& f) {
        f.preset = PomodoroPreset::custom;
        f.customMinutes = 50;
    });
    p.start();
    now += 600;
    p.pause();
    now += 60;
    p.start();
    p.debugEnd(1);
    now += 1;
    tick();
    EXPECT_EQ(p.file().todayMinutes, 50);
    EXPECT_EQ(p.file().totalMinutes, 50);
    EXPECT_EQ(logs.filter("pomodoro finished").value(0), "pomodoro finished focus quiet=0");
}

TEST_F(PomodoroTimerTest, ClockTexts)
{
    const std::vector<std::pair<double, const char*>> rows {
        { 1500, "25:00" },
        { 6.2, "0:07" },
        { 7500, "125:00" },
        { 750.4, "12:31" },
        { -3, "0:00" },
        { 0.0001, "0:01" },
        { 0, "0:00" },
        { std::nan(""), "0:00" },
        { std::numeric_limits<double>::infinity(), "0:00" },
        { -std::numeric_limits<double>::infinity(), "0:00" },
        { 1e300, "16666666666:40" },
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(Pomodoro::clock(seconds), text) << seconds;
}

TEST_F(PomodoroTimerTest, StepMinutes)
{
    const std::vector<std::pair<int, int>> up { { 30, 35 }, { 23, 25 }, { 25, 30 }, { 4, 5 }, { 1, 2 }, { 180, 180 } };
    const std::vector<std::pair<int, int>> down { { 25, 20 }, { 23, 20 }, { 6, 5 }, { 5, 4 }, { 3, 2 }, { 1, 1 } };
    Pomodoro& p = make();
    for (const auto& [steps, step] : { std::pair { up, 1 }, std::pair { down, -1 } }) {
        for (const auto& [from, to] : steps) {
            p.update([from](PomodoroFile& f) {
                f.preset = PomodoroPreset::custom;
                f.customMinutes = from;
            });
            p.stepMinutes(step);
            EXPECT_EQ(p.file().preset, PomodoroPreset::custom);
            EXPECT_EQ(p.file().customMinutes, to) << from << " step " << step;
            EXPECT_EQ(logs.last(), QStringLiteral("pomodoro minutes -> %1").arg(to));
        }
    }
    // From a preset: study's 30 steps to 35 and the preset becomes custom.
    p.update([](PomodoroFile& f) { f.preset = PomodoroPreset::study; });
    p.stepMinutes(1);
    EXPECT_EQ(p.file().preset, PomodoroPreset::custom);
    EXPECT_EQ(p.focusMinutes(), 35);
}

TEST_F(PomodoroTimerTest, UpdateKeepsTheRanges)
{
    Pomodoro& p = make();
    p.update([](PomodoroFile& f) {
        f.longEvery = 20;
        f.shortBreak = 0;
        f.longBreak = 91;
        f.customMinutes = -5;
    });
    EXPECT_EQ(p.file().longEvery, 12);
    EXPECT_EQ(p.file().shortBreak, 1);
    EXPECT_EQ(p.file().longBreak, 90);
    EXPECT_EQ(p.file().customMinutes, 1);
    EXPECT_EQ(readFile()["longEvery"], 12);
}

TEST_F(PomodoroTimerTest, StartUpWithoutAFile)
{
    Pomodoro& p = make();
    EXPECT_EQ(p.phase(), PomodoroPhase::idle);
    EXPECT_EQ(p.file().preset, PomodoroPreset::focus);
    EXPECT_DOUBLE_EQ(p.remaining(), 1500);
    EXPECT_EQ(Pomodoro::clock(p.remaining()), "25:00");
    EXPECT_EQ(p.progress(), 0);
    EXPECT_EQ(p.revision(), 0);
    EXPECT_FALSE(timerAlive());
    // The start-up's rollDay() names today in memory; nothing is written.
    EXPECT_EQ(p.file().day, "2026-03-10");
    EXPECT_FALSE(fs::exists(filePath()));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(posts, 0);
}

TEST_F(PomodoroTimerTest, StartUpAfterABlockEndedEarlierToday)
{
    nlohmann::json file = validFile("2026-03-10");
    file["phase"] = "focus";
    file["endAt"] = at(2026, 3, 10, 9, 30) - 978307200;
    file["blockLength"] = 1500.0;
    file["round"] = 2;
    file["today"] = 1;
    file["todayMinutes"] = 25;
    file["total"] = 9;
    file["totalMinutes"] = 230;
    writeFile(file);
    Pomodoro& p = make();
    EXPECT_EQ(p.phase(), PomodoroPhase::idle);
    EXPECT_EQ(p.file().today, 2);
    EXPECT_EQ(p.file().todayMinutes, 50);
    EXPECT_EQ(p.file().total, 10);
    EXPECT_EQ(p.file().totalMinutes, 255);
    EXPECT_EQ(p.file().round, 2);
    EXPECT_FALSE(timerAlive());
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(logs.filter("finished").value(0), "pomodoro finished focus quiet=1");
    EXPECT_EQ(readFile()["phase"], "idle");
    EXPECT_EQ(readFile()["today"], 2);
}

TEST_F(PomodoroTimerTest, StartUpAfterABlockEndedYesterdayCountsOnlyTheTotals)
{
    nlohmann::json file = validFile("2026-03-09");
    file["phase"] = "focus";
    file["endAt"] = at(2026, 3, 9, 23, 50) - 978307200;
    file["blockLength"] = 1500.0;
    file["today"] = 3;
    file["todayMinutes"] = 75;
    file["total"] = 3;
    file["totalMinutes"] = 75;
    writeFile(file);
    Pomodoro& p = make();
    EXPECT_EQ(p.phase(), PomodoroPhase::idle);
    EXPECT_EQ(p.file().day, "2026-03-10");
    EXPECT_EQ(p.file().today, 0);
    EXPECT_EQ(p.file().todayMinutes, 0);
    EXPECT_EQ(p.file().total, 4);
    EXPECT_EQ(p.file().totalMinutes, 100);
}

TEST_F(PomodoroTimerTest, StartUpWithABlockStillRunning)
{
    nlohmann::json file = validFile("2026-03-10");
    file["phase"] = "shortBreak";
    file["endAt"] = now + 42 - 978307200;
    file["blockLength"] = 300.0;
    writeFile(file);
    Pomodoro& p = make();
    EXPECT_EQ(p.phase(), PomodoroPhase::shortBreak);
    EXPECT_TRUE(timerAlive());
    EXPECT_DOUBLE_EQ(p.remaining(), 42);
    EXPECT_EQ(saves, 0);
    now += 41;
    tick();
    EXPECT_EQ(p.phase(), PomodoroPhase::shortBreak);
    now += 1;
    tick();
    EXPECT_EQ(p.phase(), PomodoroPhase::idle);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(sounds, QStringList { "shortBreak" });
}

TEST_F(PomodoroTimerTest, StartUpPaused)
{
    nlohmann::json file = validFile("2026-03-10");
    file["phase"] = "longBreak";
    file["remaining"] = 123.5;
    file["blockLength"] = 900.0;
    writeFile(file);
    Pomodoro& p = make();
    EXPECT_TRUE(p.paused());
    EXPECT_DOUBLE_EQ(p.remaining(), 123.5);
    EXPECT_FALSE(timerAlive());
    now += 7200;
    EXPECT_DOUBLE_EQ(p.remaining(), 123.5);
}

TEST_F(PomodoroTimerTest, StartUpFocusWithoutEndOrRemainingStaysPaused)
{
    nlohmann::json file = validFile("2026-03-10");
    file["phase"] = "focus";
    file["blockLength"] = 1500.0;
    writeFile(file);
    Pomodoro& p = make();
    EXPECT_TRUE(p.paused());
    EXPECT_DOUBLE_EQ(p.remaining(), 1500);
    p.start();
    EXPECT_TRUE(p.paused());
    EXPECT_FALSE(timerAlive());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(p.revision(), 1);
    p.next(p.phase(), Counted::no);
    EXPECT_EQ(p.phase(), PomodoroPhase::shortBreak);
}

TEST_F(PomodoroTimerTest, ABlockOverMidnightCountsForTheNewDay)
{
    now = at(2026, 3, 10, 23, 50);
    writeFile([] {
        nlohmann::json file = validFile("2026-03-10");
        file["today"] = 4;
        file["todayMinutes"] = 100;
        return file;
    }());
    Pomodoro& p = make();
    p.start();
    now = at(2026, 3, 11, 0, 15);
    tick();
    EXPECT_EQ(p.file().day, "2026-03-11");
    EXPECT_EQ(p.file().today, 1);
    EXPECT_EQ(p.file().todayMinutes, 25);
}

TEST_F(PomodoroTimerTest, RollDayStartsANewDayWithoutSaving)
{
    Pomodoro& p = make();
    p.start();
    now += 1500;
    tick();
    ASSERT_EQ(p.file().today, 1);
    const int savesBefore = saves;
    now = at(2026, 3, 11, 8, 0);
    p.rollDay();
    EXPECT_EQ(p.file().day, "2026-03-11");
    EXPECT_EQ(p.file().today, 0);
    EXPECT_EQ(p.file().total, 1);
    EXPECT_EQ(saves, savesBefore);
}

TEST_F(PomodoroTimerTest, LocalDayFollowsTheLocalZone)
{
    const double utcEvening = 1773180000; // 2026-03-10 22:00 UTC: already the 11th in Shanghai
    EXPECT_EQ(Pomodoro::localDay(utcEvening), "2026-03-10");
    testsupport::EnvGuard zone("TZ", "Asia/Shanghai");
    EXPECT_EQ(Pomodoro::localDay(utcEvening), "2026-03-11");
    EXPECT_EQ(Pomodoro::localDay(1e300), "");
    EXPECT_EQ(Pomodoro::localDay(-1e300), "");
    EXPECT_EQ(Pomodoro::localDay(std::nan("")), "");
}

// Each row breaks one rule of the record; the file must fail whole.
TEST_F(PomodoroTimerTest, StrictDecodingKeepsACopyAndStartsFromDefaults)
{
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> rows {
        { "missing key", [](nlohmann::json& j) { j.erase("round"); } },
        { "fractional Int", [](nlohmann::json& j) { j["customMinutes"] = 3.5; } },
        { "Int as text", [](nlohmann::json& j) { j["customMinutes"] = "3"; } },
        { "1 for a Bool", [](nlohmann::json& j) { j["autoBreak"] = 1; } },
        { "unknown preset", [](nlohmann::json& j) { j["preset"] = "pomodoro"; } },
        { "unknown phase", [](nlohmann::json& j) { j["phase"] = "paused"; } },
        { "null required", [](nlohmann::json& j) { j["day"] = nullptr; } },
        { "endAt as text", [](nlohmann::json& j) { j["endAt"] = "soon"; } },
        { "not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); } },
    };
    for (const auto& [name, breakIt] : rows) {
        SCOPED_TRACE(name);
        fs::remove_all(folder);
        WidgetStore::resetGuards();
        nlohmann::json file = validFile("2026-03-10");
        file["customMinutes"] = 40;
        file["total"] = 7;
        breakIt(file);
        const std::string bytes = file.dump(2);
        writeBytes(bytes);
        Pomodoro& p = make();
        EXPECT_EQ(p.file().total, 0);
        EXPECT_EQ(p.file().customMinutes, 25);
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("pomodoro.json.unreadable-")) {
                ++copies;
                EXPECT_EQ(testsupport::readFile(entry.path().string()), bytes);
            }
        }
        EXPECT_EQ(copies, 1);
        EXPECT_EQ(testsupport::readFile(filePath()), bytes);
        // The copy is kept, so the next change may write the file.
        p.start();
        EXPECT_EQ(readFile()["phase"], "focus");
    }
}

TEST_F(PomodoroTimerTest, LenientValuesDecode)
{
    nlohmann::json file = validFile("2026-03-10");
    file["customMinutes"] = 3.0;
    file["preset"] = "custom";
    file["endAt"] = nullptr;
    file["remaining"] = nullptr;
    file["extra"] = "dropped at the next save";
    writeFile(file);
    Pomodoro& p = make();
    EXPECT_EQ(p.file().customMinutes, 3);
    EXPECT_FALSE(p.file().endAt.has_value());
    EXPECT_FALSE(p.file().remaining.has_value());
    EXPECT_EQ(p.phase(), PomodoroPhase::idle);
    p.update([](PomodoroFile&) {});
    EXPECT_FALSE(readFile().contains("extra"));
    EXPECT_FALSE(readFile().contains("endAt"));
    EXPECT_EQ(readFile()["customMinutes"], 3);
}

TEST_F(PomodoroTimerTest, RecordRoundTrips)
{
    PomodoroFile file;
    file.preset = PomodoroPreset::writing;
    file.phase = PomodoroPhase::longBreak;
    file.endAt = 1773100000.25;
    file.blockLength = 900;
    file.day = "2026-03-10";
    file.today = 3;
    std::optional<PomodoroFile> back = PomodoroFile::fromJson(file.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, file);
    EXPECT_DOUBLE_EQ(file.toJson()["endAt"].get<double>(), 1773100000.25 - 978307200);
}

TEST_F(PomodoroTimerTest, HandEditedLengthsNeverBeginAnEndedBlock)
{
    nlohmann::json file = validFile("2026-03-10");
    file["preset"] = "custom";
    file["customMinutes"] = -5;
    file["shortBreak"] = 0;
    file["longBreak"] = 500;
    file["round"] = 100;
    writeFile(file);
    Pomodoro& p = make();
    p.start();
    EXPECT_DOUBLE_EQ(p.file().blockLength, 60);
    EXPECT_DOUBLE_EQ(*p.file().endAt, now + 60);
    EXPECT_EQ(logs.last(), "pomodoro begin focus 60s preset=custom");
    // The stored values stay until update().
    EXPECT_EQ(p.file().customMinutes, -5);
    now += 1;
    tick();
    EXPECT_EQ(p.phase(), PomodoroPhase::focus);
    // Round 100 has long passed longEvery: the skip takes a long break of at most 90 minutes.
    p.next(PomodoroPhase::focus, Counted::no);
    EXPECT_EQ(p.phase(), PomodoroPhase::longBreak);
    EXPECT_DOUBLE_EQ(p.file().blockLength, 90 * 60);
    EXPECT_EQ(p.file().longBreak, 500);
    p.reset();
    p.start();
    p.next(PomodoroPhase::focus, Counted::no);
    EXPECT_EQ(p.phase(), PomodoroPhase::shortBreak);
    EXPECT_DOUBLE_EQ(p.file().blockLength, 60);
    EXPECT_EQ(p.file().shortBreak, 0);
}

TEST_F(PomodoroTimerTest, FarOffEndsLoadWithoutOverflow)
{
    for (double endAt : { 1e300, -1e300 }) {
        SCOPED_TRACE(endAt);
        fs::remove_all(folder);
        nlohmann::json file = validFile("2026-03-10");
        file["phase"] = "focus";
        file["endAt"] = endAt;
        file["blockLength"] = 1500.0;
        writeFile(file);
        Pomodoro& p = make();
        if (endAt > 0) {
            EXPECT_TRUE(p.focusing());
            EXPECT_EQ(p.progress(), 0);
            EXPECT_FALSE(Pomodoro::clock(p.remaining()).isEmpty());
            tick();
            EXPECT_TRUE(p.focusing());
        } else {
            // Ended long before today: counted in the totals only.
            EXPECT_EQ(p.phase(), PomodoroPhase::idle);
            EXPECT_EQ(p.file().total, 1);
            EXPECT_EQ(p.file().today, 0);
        }
    }
}

TEST_F(PomodoroTimerTest, HugeCountsSaturate)
{
    nlohmann::json file = validFile("2026-03-10");
    file["phase"] = "focus";
    file["endAt"] = now - 10 - 978307200;
    file["blockLength"] = 1e300;
    file["total"] = 2147483647;
    file["totalMinutes"] = 2147483647;
    writeFile(file);
    Pomodoro& p = make();
    EXPECT_EQ(p.file().total, 2147483647);
    EXPECT_EQ(p.file().totalMinutes, 2147483647);
    EXPECT_EQ(p.file().today, 1);
}

TEST_F(PomodoroTimerTest, AFailedSaveChangesNothingInMemory)
{
    fs::create_directories(dir.file("share/Brightmoor"));
    dir.write("share/Brightmoor/widgets", "a file where the folder should be");
    Pomodoro& p = make();
    p.start();
    EXPECT_EQ(p.phase(), PomodoroPhase::focus);
    EXPECT_DOUBLE_EQ(*p.file().endAt, now + 1500);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(timerAlive());
    now += 500;
    p.pause();
    EXPECT_DOUBLE_EQ(*p.file().remaining, 1000);
}

TEST_F(PomodoroTimerTest, StandardEnvironmentPostsOnTheDefaultCenter)
{
    Pomodoro::Environment env = Pomodoro::Environment::standard();
    QObject owner;
    int seen = 0;
    NotificationCenter::defaultCenter().addObserver(Pomodoro::didChange, &owner, [&](const Notification& n) {
        EXPECT_EQ(n.sender, nullptr);
        ++seen;
    });
    env.post();
    EXPECT_EQ(seen, 1);
    NotificationCenter::defaultCenter().removeObservers(&owner);
}

}
