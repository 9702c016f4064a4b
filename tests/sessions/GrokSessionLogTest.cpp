/*
 * Tests the reader of Grok session logs against real files in a temporary folder, with clocks that
 * the tests set by hand. The fixture's request helper asks for one session, then spins the event
 * loop until a second request has completed, so asynchronous loads can be checked like plain
 * calls. Tests then look at the activity, the revision, the log lines and the counts of file
 * calls, which show whether a result needed a search, a read or neither. Those counts include the
 * helper's extra request. A QCoreApplication must exist, because completions arrive through its
 * event loop.
 */
#include "sessions/GrokSessionLog.h"

#include "GrokTestLines.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>

using namespace groktest;
using Detail = GrokSessionLog::Detail;
using Force = GrokSessionLog::Force;

namespace {

// The real file system, with every call counted.
class CountingFiles : public GrokLogFiles {
public:
    // The reader makes its file calls on a queue thread while the test thread reads and resets
    // these counts, so they are atomic.
    std::atomic<int> existsCalls { 0 };
    std::atomic<int> stampCalls { 0 };
    std::atomic<int> listCalls { 0 };
    std::atomic<int> tailCalls { 0 };
    std::atomic<int> smallCalls { 0 };

    void resetCounts() { existsCalls = stampCalls = listCalls = tailCalls = smallCalls = 0; }

    // Name of the thread that made the latest exists() call, empty before the first one. The other
    // overrides do not record their thread.
    std::string threadName()
    {
        std::lock_guard lock(m_mutex);
        return m_threadName;
    }

    bool exists(const std::string& path) override
    {
        noteThread();
        ++existsCalls;
        return GrokLogFiles::exists(path);
    }
    std::optional<FileStamp> stampNoFollow(const std::string& path) override
    {
        ++stampCalls;
        return GrokLogFiles::stampNoFollow(path);
    }
    std::optional<std::vector<std::string>> list(const std::string& folder) override
    {
        ++listCalls;
        return GrokLogFiles::list(folder);
    }
    std::optional<FileTail> tail(const std::string& path, std::size_t maxBytes) override
    {
        ++tailCalls;
        return GrokLogFiles::tail(path, maxBytes);
    }
    std::optional<std::string> readSmall(const std::string& path, std::size_t maxBytes) override
    {
        ++smallCalls;
        return GrokLogFiles::readSmall(path, maxBytes);
    }

private:
    void noteThread()
    {
        // Linux thread names have at most 15 characters and a terminator, and the call fails on a
        // smaller buffer.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(m_mutex);
        m_threadName = name;
    }

    std::mutex m_mutex;
    std::string m_threadName;
};

// Runs the event loop on the calling thread until `done` holds, for at most 30 seconds, so a lost
// completion fails a test instead of hanging it. The last check of `done` also counts a result
// that came in with the final round of events.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// One log line with a single tool call. The id becomes the step's id, so lines with different ids
// add up to separate steps.
std::string readLine(const std::string& id)
{
    return updateLine(toolCall(id, { { "title", "read_file" } }), promptMeta("p1"));
}

class GrokSessionLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        files = std::make_shared<CountingFiles>();
        // The root is copied into the callback, which therefore does not reach into the fixture.
        // The clock callbacks do, and the values they load are atomic for that reason.
        std::string sessionsRoot = root();
        // The services are filled by position. Both clocks are callbacks returning a double, so
        // swapping them would compile and exchange the five-second and thirty-second rules.
        GrokSessionLog::Services services { [this] { return wall.load(); }, [this] { return uptime.load(); }, files,
            [sessionsRoot] { return sessionsRoot; } };
        reader = std::make_unique<GrokSessionLog>(services);
        GrokSessionLog::log = [this](const std::string& line) { logLines.push_back(line); };
    }

    void TearDown() override
    {
        // The log hook is static and captures this fixture, so it must be cleared before the
        // fixture goes away.
        GrokSessionLog::log = nullptr;
        reader.reset();
    }

    std::string root() const { return dir.path() + "/sessions"; }

    // Writes a file of the session folder `folder`/`id` under the sessions root.
    void write(const std::string& folder, const std::string& id, const std::string& name, const std::string& content)
    {
        dir.write("sessions/" + folder + "/" + id + "/" + name, content);
    }

    // Rewrites the whole file as its old text plus `content`; a missing file counts as empty. The
    // file grows, so the reader sees a changed log.
    void append(const std::string& folder, const std::string& id, const std::string& name, const std::string& content)
    {
        std::string path = root() + "/" + folder + "/" + id + "/" + name;
        std::string old = testsupport::readFile(path).value_or("");
        dir.write("sessions/" + folder + "/" + id + "/" + name, old + content);
    }

    // Requests and waits for the completion; false when it never came.
    bool request(const std::string& id, const std::string& cwd, Detail detail, Force force = Force::No)
    {
        // The completion writes to this local by reference, so the helper may return only when no
        // completion can still be on its way.
        bool called = false;
        reader->request(id, cwd, detail, force, [&] { called = true; });
        // Loads and their hand-backs run in order, so once a detail request for another session has
        // completed, a completion still missing will never come.
        bool flushed = false;
        // No test creates the folder for "/", so this request finds no session. It asks for detail
        // because list requests can be held back without a completion.
        reader->request("flush", "/", Detail::Yes, Force::No, [&] { flushed = true; });
        EXPECT_TRUE(spinUntil([&] { return flushed; }));
        return called;
    }

    testsupport::TempDir dir;
    std::atomic<double> wall { 1000 };
    std::atomic<double> uptime { 500 };
    std::shared_ptr<CountingFiles> files;
    std::unique_ptr<GrokSessionLog> reader;
    std::vector<std::string> logLines;
};

struct FolderCase {
    const char* name;
    std::string cwd;
    std::string folder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the case name instead of a dump of the struct's bytes.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class FolderNameTest : public GrokSessionLogTest, public testing::WithParamInterface<FolderCase> { };

// The encoded name leads straight to the folder, so looking up s1 lists nothing. A wrong encoding
// would still find the session by scanning the root, and only the list count would give that away.
TEST_P(FolderNameTest, FindsTheSessionUnderItsEncodedWorkingFolder)
{
    EXPECT_EQ(GrokSessionLog::encodeFolderName(GetParam().cwd), GetParam().folder);
    write(GetParam().folder, "s1", "updates.jsonl", readLine("a"));
    ASSERT_TRUE(request("s1", GetParam().cwd, Detail::Yes));
    auto activity = reader->activity("s1");
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->steps.at(0).name, "read_file");
    EXPECT_EQ(files->listCalls, 1); // only the flush request searched the root
}

// Letters, combining marks and the punctuation - . _ ~ stay as they are; other characters are
// escaped one UTF-8 byte at a time. The emoji has four bytes and becomes %F0%9F%98%80, while %
// itself becomes %25, so an escaped name cannot be confused with a literal one.
INSTANTIATE_TEST_SUITE_P(WorkingFolders, FolderNameTest,
    testing::Values(FolderCase { "ascii", "/home/me/project", "%2Fhome%2Fme%2Fproject" },
        FolderCase { "spaces", "/Users/me/my app", "%2FUsers%2Fme%2Fmy%20app" },
        FolderCase { "keptPunctuation", "/a-b.c_d~e", "%2Fa-b.c_d~e" },
        FolderCase { "lettersOfOtherScripts", "/home/zoë/项目", "%2Fhome%2Fzoë%2F项目" },
        FolderCase { "combiningMarkKept", "/cafe\u0301", "%2Fcafe\u0301" },
        FolderCase { "symbolsEscapedByteWise", "/x😀%+", "%2Fx%F0%9F%98%80%25%2B" }));

TEST(GrokFolderName, TextThatIsNotUtf8HasNoName)
{
    // The byte 0xff never occurs in UTF-8, so the result is empty rather than a name with a
    // replacement character.
    EXPECT_FALSE(GrokSessionLog::encodeFolderName("/bad\xff"));
}

// The custom root counts only when the debug variable is "1" and the custom value is not empty.
// The other rows fall back to .grok/sessions under HOME, which points to a temporary folder here.
TEST(GrokSessionsRoot, DebugVariableGatesTheOverride)
{
    testsupport::TempDir home;
    testsupport::EnvGuard homeGuard("HOME", home.path());
    struct {
        std::optional<std::string> debug, custom, expected;
    } cases[] = {
        { "1", "/custom", "/custom" },
        { "0", "/custom", home.path() + "/.grok/sessions" },
        { std::nullopt, "/custom", home.path() + "/.grok/sessions" },
        { "1", "", home.path() + "/.grok/sessions" },
        { "1", std::nullopt, home.path() + "/.grok/sessions" },
    };
    for (const auto& c : cases) {
        testsupport::EnvGuard debug("BRIGHTMOOR_DEBUG", c.debug);
        testsupport::EnvGuard custom("BRIGHTMOOR_GROK_SESSIONS", c.custom);
        EXPECT_EQ(GrokSessionLog::sessionsRoot(), c.expected) << c.debug.value_or("-") << c.custom.value_or("-");
    }
}

TEST_F(GrokSessionLogTest, ScanFindsAnotherFolderNameAndRemembersThePath)
{
    // "renamed" is not the encoding of the working folder, so only a scan of the root can find s1.
    write("renamed", "s1", "updates.jsonl", readLine("a"));
    ASSERT_TRUE(request("s1", "/home/me/project", Detail::Yes));
    ASSERT_TRUE(reader->activity("s1"));

    files->resetCounts();
    append("renamed", "s1", "updates.jsonl", readLine("b"));
    ASSERT_TRUE(request("s1", "/home/me/project", Detail::Yes));
    EXPECT_EQ(reader->activity("s1")->steps.size(), 2u);
    // The session's path was remembered, and the flush request's missing folder is not searched again.
    EXPECT_EQ(files->listCalls, 0);

    // A remembered folder that is gone is forgotten and searched for afresh.
    std::filesystem::remove_all(root() + "/renamed");
    write("%2Fhome%2Fme%2Fproject", "s1", "updates.jsonl", readLine("c"));
    ASSERT_TRUE(request("s1", "/home/me/project", Detail::Yes));
    EXPECT_EQ(reader->activity("s1")->steps.at(0).id, "c");
}

// Each request renews the wait, which runs from the latest request and not from the search. The
// search at 500 finds nothing, 520 and 545 come 20 and 25 seconds after the request before them
// and are skipped, and 576 comes 31 seconds after 545 and searches again. The session's log exists
// from just after the first search, so the missing activity in between shows the skip.
TEST_F(GrokSessionLogTest, MissingFolderIsNotSearchedWhileRequestsComeWithinThirtySeconds)
{
    const std::string cwd = "/w";
    auto searches = [&] {
        files->resetCounts();
        EXPECT_TRUE(request("s1", cwd, Detail::Yes));
        return files->existsCalls.load();
    };
    uptime = 500;
    EXPECT_GT(searches(), 0);
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));

    // The flush request's own folder is missing too, so a skipped search costs no call at all.
    uptime = 520;
    EXPECT_EQ(searches(), 0);
    EXPECT_FALSE(reader->activity("s1"));
    uptime = 545; // 25 s after the last request, 45 s after the search
    EXPECT_EQ(searches(), 0);
    EXPECT_FALSE(reader->activity("s1"));

    uptime = 576;
    searches();
    EXPECT_TRUE(reader->activity("s1"));
}

TEST_F(GrokSessionLogTest, UnchangedStampCostsOneStatAndNoRead)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    write("%2Fw", "s1", "events.jsonl", "");
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    ASSERT_EQ(reader->revision(), 1u);

    // The flush request's own cost, measured alone.
    files->resetCounts();
    request("flush", "/", Detail::Yes);
    int flushStats = files->stampCalls;
    int flushExists = files->existsCalls;

    files->resetCounts();
    EXPECT_TRUE(request("s1", "/w", Detail::Yes));
    EXPECT_EQ(files->stampCalls - flushStats, 1);
    EXPECT_EQ(files->existsCalls - flushExists, 1); // the remembered folder is still there
    EXPECT_EQ(files->tailCalls, 0);
    EXPECT_EQ(files->smallCalls, 0);
    EXPECT_EQ(files->listCalls, 0);
    EXPECT_EQ(reader->revision(), 1u);
}

TEST_F(GrokSessionLogTest, ListRequestsAreHeldBackFiveSeconds)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    // The wait runs from the last list request that went through. The one at 1003 is 3 seconds
    // after 1000 and is refused, so its completion never comes. The one at 1005.5 passes, 5.5
    // seconds after 1000, although a detail request ran only 2.5 seconds before it: neither
    // refused nor detail requests restart the wait.
    wall = 1000;
    EXPECT_TRUE(request("s1", "/w", Detail::No));
    wall = 1003;
    EXPECT_FALSE(request("s1", "/w", Detail::No));
    EXPECT_TRUE(request("s1", "/w", Detail::Yes)); // a detail request at the same moment goes through
    EXPECT_TRUE(request("s2", "/w", Detail::No)); // per session
    wall = 1005.5;
    EXPECT_TRUE(request("s1", "/w", Detail::No));
    wall = 1006;
    // Only half a second after the last list request, so it is Force::Yes that lets this one
    // through.
    EXPECT_TRUE(request("s1", "/w", Detail::No, Force::Yes));
    // A wall clock set back does not hold the session until it catches up.
    wall = 900;
    EXPECT_TRUE(request("s1", "/w", Detail::No));
}

TEST_F(GrokSessionLogTest, RevisionCountsOnlyChangedActivities)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    EXPECT_EQ(reader->revision(), 1u);

    // The file changed, the activity did not.
    append("%2Fw", "s1", "updates.jsonl", updateLine({ { "sessionUpdate", "agent_message_chunk" } }));
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    EXPECT_EQ(reader->revision(), 1u);

    append("%2Fw", "s1", "updates.jsonl", readLine("b"));
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    EXPECT_EQ(reader->revision(), 2u);
    EXPECT_EQ(reader->activity("s1")->steps.size(), 2u);
}

// A session dropped by retain and shown again is read again at once, its log unchanged; a kept one
// still costs no read while its log stays as it was.
TEST_F(GrokSessionLogTest, RetainedOutSessionIsReadAgainWhenItComesBack)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    write("%2Fw", "s2", "updates.jsonl", readLine("b"));
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    ASSERT_TRUE(request("s2", "/w", Detail::Yes));

    const std::uint64_t before = reader->revision();
    reader->retain({ "s1", "s2" });
    EXPECT_EQ(reader->revision(), before) << "nothing dropped, nothing to redraw";
    reader->retain({ "s2" });
    EXPECT_FALSE(reader->activity("s1"));
    EXPECT_TRUE(reader->activity("s2"));
    EXPECT_GT(reader->revision(), before) << "what was drawn from the dropped activity is redrawn";

    files->resetCounts();
    ASSERT_TRUE(request("s2", "/w", Detail::Yes));
    const int keptReads = files->tailCalls;
    EXPECT_EQ(keptReads, 0) << "a kept session's unchanged log is not read";

    // Dropping s1 must also drop what the reader remembers of its log. Otherwise the unchanged
    // stamp would skip the read and s1 would come back without an activity.
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    ASSERT_TRUE(reader->activity("s1"));
    EXPECT_EQ(reader->activity("s1")->steps.size(), 1u);
    EXPECT_GT(files->tailCalls, keptReads) << "the unchanged log is read again";
    EXPECT_TRUE(reader->activity("s2"));
}

struct SideFileCase {
    const char* name;
    std::optional<std::string> signalsJson;
    std::optional<std::string> summaryJson;
    std::optional<std::int64_t> contextPercent;
    std::optional<std::string> model;
};

void PrintTo(const SideFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SideFileTest : public GrokSessionLogTest, public testing::WithParamInterface<SideFileCase> { };

// The side files only add to the activity. Whether they are missing, malformed or hold values of
// the wrong type, the steps from the updates log still give an activity and just the affected
// field stays empty.
TEST_P(SideFileTest, AddsContextUseAndModel)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    if (GetParam().signalsJson)
        write("%2Fw", "s1", "signals.json", *GetParam().signalsJson);
    if (GetParam().summaryJson)
        write("%2Fw", "s1", "summary.json", *GetParam().summaryJson);
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    auto activity = reader->activity("s1");
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->contextPercent, GetParam().contextPercent);
    EXPECT_EQ(activity->model, GetParam().model);
}

// A fractional percentage is cut, not rounded: 37.8 gives 37. The string "37" is not taken as a
// number, and an array at the top level gives no model.
INSTANTIATE_TEST_SUITE_P(Files, SideFileTest,
    testing::Values(SideFileCase { "fractionDropped", R"({"contextWindowUsage":37.8})",
                        R"({"current_model_id":"grok-code-fast-1","id":"s1"})", 37, "grok-code-fast-1" },
        SideFileCase { "whole", R"({"contextWindowUsage":12})", std::nullopt, 12, std::nullopt },
        SideFileCase {
            "wrongTypes", R"({"contextWindowUsage":"37"})", R"({"current_model_id":4})", std::nullopt, std::nullopt },
        SideFileCase { "malformed", "{contextWindowUsage", "[\"grok\"]", std::nullopt, std::nullopt },
        SideFileCase { "absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt }));

// Lines of exactly 100 bytes, so the cut of a window is known to the byte.
std::string hundredByteLines(std::size_t bytes)
{
    auto lineWith = [](const std::string& pad) {
        Json line = { { "params", { { "update", { { "sessionUpdate", "agent_message_chunk" }, { "pad", pad } } } } } };
        return line.dump() + "\n";
    };
    // Measures the line with empty padding and fills the rest up to 100 bytes. An x needs no
    // escaping in JSON, so each one adds exactly one byte.
    std::string line = lineWith(std::string(100 - lineWith("").size(), 'x'));
    EXPECT_EQ(line.size(), 100u);
    std::string out;
    // Adds whole lines only, so the result can exceed `bytes` by part of a line. The 307200 bytes
    // used below are exactly 3072 lines.
    while (out.size() < bytes)
        out += line;
    return out;
}

struct WindowCase {
    const char* name;
    Detail detail;
    std::size_t textBytes;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowTest : public GrokSessionLogTest, public testing::WithParamInterface<WindowCase> { };

TEST_P(WindowTest, ReadsTheLastWindowWithoutItsPartialLine)
{
    write("%2Fw", "s1", "updates.jsonl", hundredByteLines(300 * 1024));
    ASSERT_TRUE(request("s1", "/w", GetParam().detail));
    // A single entry, because the flush request finds no log to read.
    ASSERT_EQ(logLines.size(), 1u);
    // The fixture's clocks do not move during the load, so the time is exactly 0.0 ms. The byte
    // count is what remains once the partial first line is cut: 131000 for a list request, 262100
    // for a detail request.
    EXPECT_EQ(logLines[0], "grok-log read s1 " + std::to_string(GetParam().textBytes) + "B 0.0ms");
}

// 307200 − 131072 = 176128 starts 28 bytes into a line, leaving 72; 307200 − 262144 = 45056 leaves 44.
INSTANTIATE_TEST_SUITE_P(Requests, WindowTest,
    testing::Values(WindowCase { "list", Detail::No, 131072 - 72 }, WindowCase { "detail", Detail::Yes, 262144 - 44 }));

TEST_F(GrokSessionLogTest, SessionIdsThatWouldLeaveTheRootAreRefused)
{
    // root/<anything>/../escape is root/escape.
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    dir.write("sessions/escape/updates.jsonl", readLine("b"));
    // The last id has an embedded NUL, kept by passing the length 4. A C file call would stop at
    // the NUL and open the real session s1.
    for (const std::string& id : std::vector<std::string> { "../escape", "..", "a/b", "", std::string("s1\0x", 4) }) {
        files->resetCounts();
        reader->request(id, "/w", Detail::Yes, Force::No, {});
        request("flush", "/", Detail::Yes);
        EXPECT_FALSE(reader->activity(id)) << id;
    }
}

TEST_F(GrokSessionLogTest, SpecialFilesNeitherBlockNorCount)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    std::filesystem::create_directories(root() + "/%2Fw/s1");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A plain open would stall the queue, and the flush would time out.
    ASSERT_EQ(mkfifo((root() + "/%2Fw/s1/events.jsonl").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root() + "/%2Fw/s1/signals.json").c_str(), 0600), 0);
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    EXPECT_TRUE(reader->activity("s1"));

    // An updates log that is a link or a FIFO is not the tool's log.
    write("%2Fw", "target", "updates.jsonl", readLine("t"));
    std::filesystem::create_directories(root() + "/%2Fw/s2");
    // The link points to a valid log, so the missing activity for s2 comes from refusing links and
    // not from bad content. The completion is still called.
    std::filesystem::create_symlink(root() + "/%2Fw/target/updates.jsonl", root() + "/%2Fw/s2/updates.jsonl");
    std::filesystem::create_directories(root() + "/%2Fw/s3");
    ASSERT_EQ(mkfifo((root() + "/%2Fw/s3/updates.jsonl").c_str(), 0600), 0);
    EXPECT_TRUE(request("s2", "/w", Detail::Yes));
    EXPECT_TRUE(request("s3", "/w", Detail::Yes));
    EXPECT_FALSE(reader->activity("s2"));
    EXPECT_FALSE(reader->activity("s3"));
}

TEST_F(GrokSessionLogTest, FileWorkRunsOnTheNamedQueue)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    ASSERT_TRUE(request("s1", "/w", Detail::Yes));
    // These are the 15 characters that fit into a Linux thread name; anything longer is cut there.
    EXPECT_EQ(files->threadName(), "tarnlight.grok-");
}

TEST_F(GrokSessionLogTest, ResultsForADestroyedReaderAreDropped)
{
    write("%2Fw", "s1", "updates.jsonl", readLine("a"));
    bool called = false;
    reader->request("s1", "/w", Detail::Yes, Force::No, [&] { called = true; });
    reader.reset(); // stops the queue; a result already posted dies with the reader
    bool flushed = false;
    // Posted after the reader is gone. Qt delivers events of equal priority to a thread in posting
    // order, so a completion still queued from before would have run by the time this one does.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { flushed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(spinUntil([&] { return flushed; }));
    EXPECT_FALSE(called);
}

}
