/*
 * Checks the Codex quota reader from its smallest part outwards: rate limit JSON in both key
 * spellings, a live read from a child process, the scan of session logs, and a QuotaClient that
 * joins the last two. The child is a fake program steered through FAKE_CODEX_* environment
 * variables, which must be set before the read starts. Log tests build a home folder in a TempDir
 * and set modification times by hand, since file age decides what is read. Expected messages are
 * Chinese, so fixtures hold an L10nScope for as long as the test runs. The last tests cover the
 * proxy variables worked out for the child's environment.
 */
#include "quota/CodexReader.h"

#include "BuildPaths.h"
#include "foundation/L10nScope.h"
#include "quota/QuotaClient.h"
#include "records/JsonCodec.h"
#include "support/TempDir.h"

#include <QDir>
#include <QTest>
#include <QTimeZone>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;
using namespace std::chrono_literals;

namespace {

// noAnswer is more than an expected text: CodexLive also compares against it to choose the length
// of the watchdog.
const QString noAnswer = QStringLiteral("codex app-server 没有回答");
const QString noWindow = QStringLiteral("Codex 没给出额度窗口");
const QString liveSource = QStringLiteral("Codex 自带的 app-server（account/rateLimits/read）");
const QString logSource = QStringLiteral("Codex 会话记录（~/.codex/sessions）");

// Rounds instead of cutting, because a value such as 1767312000.123 has no exact double and could
// otherwise land one millisecond low.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
}

// errno is looked at only when kill has failed; a failure for another reason, such as missing
// permission, does not count as gone.
bool processGone(pid_t pid)
{
    // A zombie still answers kill(pid, 0): only a reaped child gives ESRCH.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// --- parse -----------------------------------------------------------------------------------

struct ParseCase {
    // Becomes the suffix of the test name, so it must be unique within the suite and hold only
    // letters and digits.
    const char* name;
    const char* limits;
    bool camel;
    std::optional<int> percent; // nothing: no snapshot
    std::optional<int> minutes;
    // The windows that did not become the headline, with their percentages unrounded.
    std::vector<QuotaWindow> others;
    // Cases that leave this out expect no snapshot, so it is not compared there.
    QString plan;
};

class CodexParse : public ::testing::TestWithParam<ParseCase> { };

// The has_value comparison must stay fatal and come first: it is what makes *c.percent valid in
// the lines below the early return.
TEST_P(CodexParse, Snapshot)
{
    const ParseCase& c = GetParam();
    auto json = records::parseJson(c.limits);
    ASSERT_TRUE(json);
    // The time and source are arbitrary markers; the checks below expect both to come back
    // unchanged.
    auto s = CodexReader::parse(*json, c.camel, at(5), QStringLiteral("src"));
    ASSERT_EQ(s.has_value(), c.percent.has_value());
    if (!s)
        return;
    EXPECT_EQ(s->provider, ProviderID::codex);
    EXPECT_EQ(s->percent, *c.percent);
    EXPECT_EQ(s->windowMinutes, c.minutes);
    EXPECT_EQ(s->others, c.others);
    EXPECT_EQ(s->planName, c.plan);
    EXPECT_EQ(s->asOf, at(5));
    EXPECT_EQ(s->source, QStringLiteral("src"));
    EXPECT_FALSE(s->subscriptionEnds);
}

// The longest window gives the headline: 10080 minutes (7 * 24 * 60) beats 300, so WeeklyWins
// shows 12 and moves 40.5 to the others. A window without a length loses to one that has it, and
// on equal lengths the primary wins. A secondary identical to the primary is dropped, not listed.
// A percentage given as text disqualifies its window, which leaves 30.5, rounded to 31. An absent
// or non-text plan shows as a dash, an empty one stays empty.
INSTANTIATE_TEST_SUITE_P(Limits, CodexParse,
    ::testing::Values(
        ParseCase { "WeeklyWins",
            R"({"primary":{"used_percent":40.5,"window_minutes":300,"resets_at":100},)"
            R"("secondary":{"used_percent":12,"window_minutes":10080,"resets_at":200},"plan_type":"pro"})",
            false, 12, 10080, { QuotaWindow { 40.5, 300, at(100) } }, QStringLiteral("Pro") },
        ParseCase { "CamelSpelling",
            R"({"primary":{"usedPercent":40.5,"windowDurationMins":300},"secondary":{"usedPercent":12,"windowDurationMins":10080},"planType":"plus"})",
            true, 12, 10080, { QuotaWindow { 40.5, 300, std::nullopt } }, QStringLiteral("Plus") },
        ParseCase { "SnakeKeysInCamelMode", R"({"primary":{"used_percent":40.5}})", true, std::nullopt },
        ParseCase { "PrimaryWithoutLength",
            R"({"primary":{"used_percent":70},"secondary":{"used_percent":20,"window_minutes":300},"plan_type":""})",
            false, 20, 300, { QuotaWindow { 70, std::nullopt, std::nullopt } }, QString() },
        ParseCase { "EqualLengthsPrimaryWins",
            R"({"primary":{"used_percent":10,"window_minutes":300},"secondary":{"used_percent":30,"window_minutes":300}})",
            false, 10, 300, { QuotaWindow { 30, 300, std::nullopt } }, QStringLiteral("—") },
        ParseCase { "EqualWindows",
            R"({"primary":{"used_percent":10,"window_minutes":300},"secondary":{"used_percent":10,"window_minutes":300}})",
            false, 10, 300, {}, QStringLiteral("—") },
        ParseCase { "PercentAsText",
            R"({"primary":{"used_percent":"10","window_minutes":300},"secondary":{"used_percent":30.5,"window_minutes":60}})",
            false, 31, 60, {}, QStringLiteral("—") },
        ParseCase { "NothingCounts", R"({"primary":{"used_percent":"10"},"secondary":{}})", false, std::nullopt },
        ParseCase { "PlanNotText", R"({"primary":{"used_percent":1},"plan_type":7})", false, 1, std::nullopt, {},
            QStringLiteral("—") },
        ParseCase { "HugePercentage", R"({"primary":{"used_percent":1e300}})", false, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// --- the live read -----------------------------------------------------------------------------

struct LiveCase {
    const char* name;
    // Handed to the fake program as FAKE_CODEX_MODE.
    const char* mode;
    std::optional<int> percent; // nothing: a failure
    QString failure;
};

class CodexLive : public ::testing::TestWithParam<LiveCase> {
protected:
    // Must be in place before Texts::current() is called, or the messages would not match the
    // Chinese ones expected.
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    TempDir dir;
};

// Whatever the outcome, live() may return only after its child has ended and been reaped, so the
// process check at the end runs for successes and failures alike.
TEST_P(CodexLive, OneResultAndNoChildLeft)
{
    const LiveCase& c = GetParam();
    // The guards stay alive for the whole test, because the child takes its mode and the paths of
    // its two files from the environment.
    EnvGuard mode("FAKE_CODEX_MODE", c.mode);
    EnvGuard pidFile("FAKE_CODEX_PIDFILE", dir.file("pid"));
    EnvGuard record("FAKE_CODEX_RECORD", dir.file("record"));
    CodexReader::LiveLimits limits;
    // Only a case that waits for silence spends the watchdog; the others get one long enough for a slow
    // start (the sanitizers, a loaded machine) and end as soon as the answer comes.
    limits.watchdog = c.failure == noAnswer ? 1500ms : 10000ms;
    // Kept short because the IgnoresTerm case has a child that does not react to the request to
    // end, yet must be gone when live() returns.
    limits.termGrace = 300ms;
    limits.lineCap = 256 * 1024;
    auto result = CodexReader::live(TARNLIGHT_FAKE_CODEX, limits, CodexReader::Texts::current());
    if (c.percent) {
        auto* s = std::get_if<QuotaSnapshot>(&result);
        // The streamed part is evaluated only when the assertion fails, so std::get does not throw
        // on a result that holds a snapshot.
        ASSERT_TRUE(s) << std::get<CodexReader::ReadError>(result).text.toStdString();
        EXPECT_EQ(s->percent, *c.percent);
        // These values are fixed for all successful modes, so a new one must have the fake report
        // the same week, plan and shorter window.
        EXPECT_EQ(s->windowMinutes, 10080);
        EXPECT_EQ(s->planName, QStringLiteral("Plus"));
        EXPECT_EQ(s->source, liveSource);
        // The reset time belongs to the weekly window; the 300-minute window keeps its own,
        // 1900000000, among the others.
        EXPECT_EQ(s->resetDate, at(1900500000));
        EXPECT_EQ(s->others, (std::vector<QuotaWindow> { QuotaWindow { 40.5, 300, at(1900000000) } }));
    } else {
        auto* e = std::get_if<CodexReader::ReadError>(&result);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text, c.failure);
    }
    // A missing file fails the test here: without a pid from a child that really ran, the check
    // that it is gone would prove nothing.
    auto pid = testsupport::readFile(dir.file("pid"));
    ASSERT_TRUE(pid);
    EXPECT_TRUE(processGone(std::stoi(*pid)));
    // Started as "<binary> app-server" in the temporary folder.
    auto recorded = testsupport::readFile(dir.file("record"));
    ASSERT_TRUE(recorded);
    // Cuts out the first two lines. For "app-server\n/tmp\n" the inner find gives 10, the outer
    // one starts at 11 and gives 15, and the added 1 keeps that line feed, so 16 bytes are
    // compared. With fewer than two line feeds npos + 1 wraps to 0, the cut is empty and the
    // comparison fails.
    EXPECT_EQ(recorded->substr(0, recorded->find('\n', recorded->find('\n') + 1) + 1),
        "app-server\n" + QDir::tempPath().toStdString() + "\n");
}

// An error with a message passes that message on, and one without it gets the general text.
// Silence, an early exit, a reply without a result and a flood without line feeds all end as
// noAnswer, and so run with the short watchdog. The batch and split modes make sure that lines are
// put together independently of how the writes were divided.
INSTANTIATE_TEST_SUITE_P(Modes, CodexLive,
    ::testing::Values(LiveCase { "Answers", "answer", 12 }, LiveCase { "Silent", "silent", std::nullopt, noAnswer },
        LiveCase { "ErrorWithMessage", "error", std::nullopt, QStringLiteral("not logged in") },
        LiveCase { "ErrorWithoutMessage", "error-nomessage", std::nullopt, QStringLiteral("读取失败") },
        LiveCase { "AnswerWithoutResult", "noresult", std::nullopt, noAnswer },
        LiveCase { "PrefersLimitsById", "both", 12 }, LiveCase { "ByIdWithoutCodex", "byid-without-codex", 12 },
        LiveCase { "NoWindow", "nowindow", std::nullopt, noWindow }, LiveCase { "ManyLinesInOneWrite", "batch", 12 },
        LiveCase { "AnswerOverManyWrites", "split", 12 }, LiveCase { "ExitsAtOnce", "exit", std::nullopt, noAnswer },
        LiveCase { "IgnoresTerm", "ignore-term", std::nullopt, noAnswer },
        LiveCase { "FloodsWithoutLineFeeds", "flood", std::nullopt, noAnswer }),
    [](const auto& info) { return std::string(info.param.name); });

// A failed launch must report the system's reason at once, not the noAnswer text of a program that
// started and stayed silent.
TEST(CodexLiveLaunch, MissingProgramGivesTheSystemText)
{
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    auto result = CodexReader::live("/nonexistent/codex", {}, CodexReader::Texts::current());
    auto* e = std::get_if<CodexReader::ReadError>(&result);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// --- the session logs --------------------------------------------------------------------------

std::string record(const std::string& stamp, double used, std::optional<double> reset = std::nullopt)
{
    // std::to_string writes six decimals, so 30 becomes 30.000000, which is still a valid JSON
    // number. The window is always one week long, and without a reset the key is left out
    // entirely.
    std::string window = R"({"used_percent":)" + std::to_string(used) + R"(,"window_minutes":10080)"
        + (reset ? R"(,"resets_at":)" + std::to_string(*reset) : std::string()) + "}";
    // No blank may stand between "rate_limits": and its brace, see
    // BlankBeforeBraceIsNotConsidered. The closing line feed lets records be joined with +.
    return R"({"timestamp":")" + stamp
        + R"(","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":)" + window + "}}}\n";
}

class CodexLogs : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    TempDir dir;

    // A log file with the given modification time.
    void log(const std::string& relative, const std::string& text, double modified)
    {
        dir.write(".codex/sessions/" + relative, text);
        // Has to follow the write, which would set the modification time to now. Fractions of a
        // second are cut off, so files that need an order must differ by at least one second.
        timeval times[2] = { { long(modified), 0 }, { long(modified), 0 } };
        ::utimes(dir.file(".codex/sessions/" + relative).c_str(), times);
    }
    std::optional<QuotaSnapshot> newest()
    {
        // The temporary folder plays the home folder; the tree is read afresh on each call, so a
        // test may change files between two calls.
        return CodexReader::newestLogged(dir.path(), CodexReader::Texts::current());
    }
};

// The only record sits in the oldest of 13 files, one place beyond the limit.
TEST_F(CodexLogs, TwelveNewestFilesOnly)
{
    log("2026/01/01/oldest.jsonl", record("2026-01-01T00:00:00Z", 99), 1000);
    // Times 2000 to 2011 put all twelve ahead of the file at 1000, and their valid lines hold no
    // limits.
    for (int i = 0; i < 12; ++i)
        log("2026/01/02/f" + std::to_string(i) + ".jsonl", "{\"type\":\"session_meta\"}\n", 2000 + i);
    EXPECT_FALSE(newest());
    // With eleven newer files left, the oldest moves up to twelfth place and is read.
    std::filesystem::remove(dir.file(".codex/sessions/2026/01/02/f0.jsonl"));
    ASSERT_TRUE(newest());
    EXPECT_EQ(newest()->percent, 99);
}

// File age decides first: b.jsonl is newer on disk although the stamp in a.jsonl is months later.
// Within b.jsonl the last record with limits wins, so 30 beats 20 and the unrelated line after it
// is passed over.
TEST_F(CodexLogs, NewestFileWinsOverLaterStamps)
{
    log("a.jsonl", record("2026-05-01T00:00:00Z", 70), 5000);
    log("b.jsonl", record("2026-01-01T00:00:00Z", 20) + record("2026-01-02T00:00:00.123456Z", 30) + "{\"x\":1}\n",
        6000);
    auto s = newest();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->percent, 30);
    // 1767312000 is 2026-01-02T00:00:00Z; the microseconds .123456 are cut to milliseconds.
    EXPECT_EQ(s->asOf, at(1767312000.123));
    EXPECT_EQ(s->source, logSource);
}

TEST_F(CodexLogs, FractionDigits)
{
    for (const char* stamp : { "2026-01-02T00:00:00Z", "2026-01-02T00:00:00.123Z", "2026-01-02T00:00:00.123456Z" }) {
        log("a.jsonl", record(stamp, 30), 5000);
        auto s = newest();
        ASSERT_TRUE(s) << stamp;
        // The tolerance of 0.2 seconds covers stamps both with and without the .123 fraction.
        EXPECT_NEAR(s->asOf.toMSecsSinceEpoch() / 1000.0, 1767312000.0, 0.2);
    }
    // A bare date is no usable stamp, and a record without one gives no snapshot.
    log("a.jsonl", record("2026-01-02", 30), 5000);
    EXPECT_FALSE(newest());
}

// Pins that the reader looks for the exact text with no blank before the brace: the later record
// with 30 is passed over and the earlier 10 is returned.
TEST_F(CodexLogs, BlankBeforeBraceIsNotConsidered)
{
    std::string spaced = record("2026-01-02T00:00:00Z", 30);
    // 15 is the length of "rate_limits":{ including its quotes, colon and brace.
    spaced.replace(spaced.find("\"rate_limits\":{"), 15, "\"rate_limits\": {");
    log("a.jsonl", record("2026-01-01T00:00:00Z", 10) + spaced, 5000);
    ASSERT_TRUE(newest());
    EXPECT_EQ(newest()->percent, 10);
}

// Newer versions write a usage record before each report, and report the limits of a provider that has
// none as empty windows; neither hides the last record that has a window.
TEST_F(CodexLogs, UsageRecordsAndEmptyWindowsAreNoSnapshot)
{
    std::string usage
        = R"({"input_tokens":1000,"cached_input_tokens":200,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":10,"total_tokens":1050})";
    // The first line has no rate_limits at all; the second has the object, but with both windows
    // null. Both are stamped later than the record with 30 and stand after it in the file.
    std::string lines
        = R"({"timestamp":"2026-01-03T00:00:00.731Z","ordinal":10,"type":"token_usage_record","payload":{"thread_id":"t","turn_id":"u","session_id":"t","root_turn_id":"u","response_id":"resp_1","usage":)"
        + usage + R"(,"turn_token_usage":)" + usage + R"(,"thread_token_usage":)" + usage + "}}\n"
        + R"({"timestamp":"2026-01-03T00:00:00.734Z","ordinal":12,"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)"
        + usage + R"(,"last_token_usage":)" + usage
        + R"(,"last_usage_includes_reasoning":false,"model_context_window":258400},"rate_limits":{"limit_id":"codex","limit_name":null,"primary":null,"secondary":null,"credits":null,"individual_limit":null,"spend_control_reached":null,"plan_type":null,"rate_limit_reached_type":null}}})"
          "\n";
    log("a.jsonl", record("2026-01-02T00:00:00Z", 30) + lines, 5000);
    ASSERT_TRUE(newest());
    EXPECT_EQ(newest()->percent, 30);
}

TEST_F(CodexLogs, OnlyTheLastMebibyte)
{
    std::string filler = "{\"type\":\"response_item\",\"payload\":{\"text\":\"" + std::string(2000, 'a') + "\"}}\n";
    std::string text = record("2026-01-01T00:00:00Z", 10);
    // Growing the file to at least 10 bytes over one MiB puts the start of the last MiB past the
    // start of the first record. That line is cut or missed entirely, and the filler holds no
    // limits.
    while (text.size() < 1024 * 1024 + 10)
        text += filler;
    log("a.jsonl", text, 5000);
    EXPECT_FALSE(newest());
}

// The last MiB began inside a Chinese character: that line is lost, the file is not.
TEST_F(CodexLogs, WindowStartingInsideACharacter)
{
    std::string prompt = "{\"payload\":{\"text\":\"" + std::string(100, 'a');
    std::string chinese;
    // Each round adds two characters of three bytes, so this run alone is longer than the window
    // and the window must begin inside it.
    while (chinese.size() < 1024 * 1024)
        chinese += "额度";
    std::string tail = record("2026-01-02T00:00:00Z", 33);
    std::string text = record("2026-01-01T00:00:00Z", 10) + prompt + chinese + "\"}}\n" + tail;
    // Start the window one byte into a three-byte character.
    std::size_t window = 1024 * 1024;
    std::size_t start = text.size() - window;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, which the mask
    // 0xC0 turns into 0x80. Each "a" goes in behind the Chinese text, just before the four closing
    // bytes of its line, so the window start moves one byte on relative to the characters.
    // Inserted before the start it would shift both alike and the loop would not end.
    while ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
        text.insert(text.size() - tail.size() - 4, "a"), start = text.size() - window;
    log("a.jsonl", text, 5000);
    auto s = newest();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->percent, 33);
}

TEST_F(CodexLogs, FifoAndHiddenAreSkipped)
{
    // Has the later time and would win with 50 if hidden folders were entered.
    log(".hidden/a.jsonl", record("2026-01-02T00:00:00Z", 50), 9000);
    log("a.jsonl", record("2026-01-01T00:00:00Z", 10), 5000);
    // Opening a FIFO for reading waits for a writer, so a reader that did not check the file type
    // would hang here. The log call above has already created the folder.
    ASSERT_EQ(::mkfifo(dir.file(".codex/sessions/pipe.jsonl").c_str(), 0600), 0);
    ASSERT_TRUE(newest());
    EXPECT_EQ(newest()->percent, 10);
}

TEST_F(CodexLogs, HugeSparseLogReadsOnlyItsTail)
{
    std::string path = dir.file(".codex/sessions/big.jsonl");
    std::filesystem::create_directories(dir.file(".codex/sessions"));
    {
        // Only creates the file, because truncate needs an existing one.
        std::ofstream out(path);
    }
    // Extends the file with a hole that takes up no real disk space. The LL suffix matters: 2 *
    // 1024 * 1024 * 1024 is 2147483648, one more than a 32-bit int can hold.
    ASSERT_EQ(::truncate(path.c_str(), 2LL * 1024 * 1024 * 1024), 0);
    {
        std::ofstream out(path, std::ios::app);
        // The leading line feed ends the run of zero bytes, so the record begins on a line of its
        // own.
        out << "\n" << record("2026-01-02T00:00:00Z", 44);
    }
    // Zero bytes are valid UTF-8 but no JSON; the record at the end is found.
    auto s = newest();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->percent, 44);
}

// --- the branch --------------------------------------------------------------------------------

class CodexBranch : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    TempDir dir;
    // 2026-01-03T00:26:40Z, later than the record logged in DesktopAppOnly and 100000 seconds
    // before its reset.
    double wall = 1'767'400'000;
    // Empty means that no codex command is found, which leaves only the session logs.
    std::optional<std::string> binary;
    bool appInstalled = false;
    int changes = 0;

    // The callbacks read the fixture's fields when they are called, so a test can change wall or
    // binary between two refreshes. They capture this, so the client must not outlive the fixture.
    std::unique_ptr<QuotaClient> client()
    {
        QuotaClient::Environment env;
        env.uptime = [] { return 100.0; };
        env.wallClock = [this] { return wall; };
        env.detection = [this] {
            std::map<ProviderID, ProviderInstall> found;
            // A command counts as installed too; appInstalled alone stands for an app without a
            // command.
            if (appInstalled || binary)
                found[ProviderID::codex] = ProviderInstall { true, QStringLiteral("/opt/codex") };
            return found;
        };
        CodexQuotaReader::Environment reader;
        reader.binary = [this] { return binary; };
        reader.home = [this] { return dir.path(); };
        reader.limits.watchdog = 1500ms;
        reader.limits.termGrace = 300ms;
        auto readers = std::make_shared<QuotaReaders>();
        readers->codex = std::make_shared<CodexQuotaReader>(reader);
        env.readers = readers;
        auto c = std::make_unique<QuotaClient>(ProviderID::codex, env);
        c->setOnChange([this] { ++changes; });
        return c;
    }
    void waitForAnswer(QuotaClient& c)
    {
        // A fatal failure here leaves only this helper, and the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.busy(); }, 10000));
        // Leaves the event loop running a little longer, so that a surplus second answer would
        // show up in the count of changes.
        QTest::qWait(50);
    }
};

// No event loop runs between the refresh and the checks, so the answer has to be given within
// refresh() itself.
TEST_F(CodexBranch, NothingInstalledAnswersAtOnce)
{
    auto c = client();
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState(QuotaState::Kind::notInstalled));
    EXPECT_FALSE(c->busy());
    EXPECT_EQ(changes, 1);
}

// Goes through three stages with one client: no command and no log gives a failure, a log still in
// its period gives numbers with the live failure noted in the source, and a log past its reset
// gives a failure again.
TEST_F(CodexBranch, DesktopAppOnly)
{
    appInstalled = true;
    auto c = client();
    c->refresh();
    EXPECT_TRUE(c->busy());
    waitForAnswer(*c);
    EXPECT_EQ(c->state(), QuotaState::failed(QStringLiteral("没找到 codex 命令")));
    EXPECT_EQ(changes, 1);

    dir.write(".codex/sessions/a.jsonl", record("2026-01-02T23:00:00Z", 30, 1767500000));
    c->refresh();
    waitForAnswer(*c);
    ASSERT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
    EXPECT_EQ(c->snapshot()->source, logSource + QStringLiteral(" · 实时读取失败：没找到 codex 命令"));
    EXPECT_FALSE(c->stale());

    // The logged week has ended.
    wall = 1767500001;
    c->refresh();
    waitForAnswer(*c);
    EXPECT_EQ(c->state(), QuotaState::failed(QStringLiteral("Codex 上次记录的额度周期已经结束，等它下次运行后更新")));
    EXPECT_FALSE(c->snapshot());
}

TEST_F(CodexBranch, LiveReadAndOneAtATime)
{
    binary = TARNLIGHT_FAKE_CODEX;
    EnvGuard mode("FAKE_CODEX_MODE", "split");
    auto c = client();
    c->refresh();
    // Comes while the first read is still under way and must not lead to a second answer, hence
    // the single change.
    c->refresh();
    waitForAnswer(*c);
    ASSERT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
    EXPECT_EQ(c->snapshot()->source, liveSource);
    EXPECT_EQ(changes, 1);
}

// The temporary home holds no logs, so the failed second read has nothing to fall back on and the
// numbers of the first one stay, marked as stale.
TEST_F(CodexBranch, LiveFailureKeepsOldNumbersStale)
{
    binary = TARNLIGHT_FAKE_CODEX;
    auto c = client();
    {
        EnvGuard mode("FAKE_CODEX_MODE", "answer");
        c->refresh();
        waitForAnswer(*c);
        ASSERT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
    }
    EnvGuard mode("FAKE_CODEX_MODE", "error");
    c->refresh();
    waitForAnswer(*c);
    EXPECT_EQ(c->state(), QuotaState::failed(QStringLiteral("not logged in")));
    EXPECT_TRUE(c->snapshot());
    EXPECT_TRUE(c->stale());
}

// --- the proxy ---------------------------------------------------------------------------------

TEST(CodexProxy, Environment)
{
    using CodexReader::SystemProxy;
    // Counts how often the system settings are asked for.
    int asked = 0;
    auto gnome = [&asked](SystemProxy proxy) {
        return [&asked, proxy]() -> std::optional<SystemProxy> {
            ++asked;
            return proxy;
        };
    };
    SystemProxy manual { true, "proxy.corp.example", 3128 };

    // A proxy for HTTPS that is already set, even in lower case, wins: the map comes back
    // unchanged and the system is not asked.
    auto lower
        = CodexReader::proxyEnvironment({ { "https_proxy", "http://mine:1" }, { "PATH", "/bin" } }, gnome(manual));
    EXPECT_EQ(lower, (CodexReader::EnvironmentMap { { "https_proxy", "http://mine:1" }, { "PATH", "/bin" } }));
    EXPECT_EQ(asked, 0);

    // HTTP_PROXY alone does not count as a choice; both variables are filled from the system and
    // the old value is replaced.
    auto onlyHttp = CodexReader::proxyEnvironment({ { "HTTP_PROXY", "http://old:2" } }, gnome(manual));
    EXPECT_EQ(onlyHttp,
        (CodexReader::EnvironmentMap {
            { "HTTPS_PROXY", "http://proxy.corp.example:3128" }, { "HTTP_PROXY", "http://proxy.corp.example:3128" } }));

    // An IPv6 address needs brackets, or its colons could not be told from the one before the
    // port.
    auto v6 = CodexReader::proxyEnvironment({}, gnome(SystemProxy { true, "fd00::1", 8080 }));
    EXPECT_EQ(v6["HTTPS_PROXY"], "http://[fd00::1]:8080");

    for (const SystemProxy& bad : { SystemProxy { true, "evil.example/x?y=", 80 }, SystemProxy { true, "a b", 80 },
             SystemProxy { true, "host\nINJECT=1", 80 }, SystemProxy { true, "", 80 }, SystemProxy { true, "-x", 80 },
             SystemProxy { true, "999.1.1.1", 80 }, SystemProxy { true, "proxy", 0 },
             SystemProxy { true, "proxy", 65536 }, SystemProxy { true, std::nullopt, 80 },
             SystemProxy { true, "proxy", std::nullopt }, SystemProxy { false, "proxy", 80 } }) {
        EXPECT_EQ(
            CodexReader::proxyEnvironment({ { "A", "1" } }, gnome(bad)), (CodexReader::EnvironmentMap { { "A", "1" } }))
            << bad.host.value_or("<none>");
    }
    EXPECT_EQ(CodexReader::proxyEnvironment({ { "A", "1" } }, [] { return std::optional<SystemProxy>(); }),
        (CodexReader::EnvironmentMap { { "A", "1" } }));
}

TEST(CodexProxy, GnomeThroughGsettings)
{
    TempDir dir;
    // Stands in for the real tool and answers by schema and key, its second and third arguments.
    // Text values are printed in single quotes, which the reader has to strip, while the port is a
    // bare number.
    dir.write("bin/gsettings",
        "#!/bin/sh\n"
        "case \"$2 $3\" in\n"
        "'org.gnome.system.proxy mode') echo \"'manual'\";;\n"
        "'org.gnome.system.proxy.https host') echo \"'proxy.lan'\";;\n"
        "'org.gnome.system.proxy.https port') echo 8080;;\n"
        "*) exit 1;;\n"
        "esac\n");
    ::chmod(dir.file("bin/gsettings").c_str(), 0755);
    {
        // PATH holds nothing but the fake. The script still runs, because its interpreter has an
        // absolute path and it uses only shell builtins.
        EnvGuard path("PATH", dir.file("bin"));
        auto proxy = CodexReader::gnomeProxy();
        ASSERT_TRUE(proxy);
        EXPECT_TRUE(proxy->enabled);
        EXPECT_EQ(proxy->host, "proxy.lan");
        EXPECT_EQ(proxy->port, 8080);
    }
    EnvGuard path("PATH", dir.file("nothing"));
    EXPECT_FALSE(CodexReader::gnomeProxy());
}

}
