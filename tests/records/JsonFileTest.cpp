#include "records/JsonFile.h"

#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"
#include "support/TempDir.h"

#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::TempDir;

namespace {

AgentSession sampleSession(const std::string& prompt)
{
    AgentSession s;
    s.id = "s1";
    s.agent = "claude";
    s.pid = 100;
    s.state = SessionState::running;
    s.prompt = prompt;
    s.updated = 1700000000.0;
    return s;
}

mode_t modeOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

}

TEST(WriteJSON, CreatesPrivateFoldersAndFile)
{
    TempDir dir;
    std::string path = dir.file("a/b/sessions/s1.json");
    writeJSON(sampleSession("hi"), path);
    EXPECT_EQ(readJSON<AgentSession>(path), sampleSession("hi"));
    EXPECT_EQ(modeOf(dir.file("a")), 0700u);
    EXPECT_EQ(modeOf(dir.file("a/b/sessions")), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(entries(dir.file("a/b/sessions")), std::vector<std::string> { "s1.json" });
}

TEST(WriteJSON, FailedWriteLeavesOldFileWhole)
{
    TempDir dir;
    std::string path = dir.file("s/s1.json");
    writeJSON(sampleSession("old"), path);

    // A file-size limit makes the write fail part-way, for root too.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writeJSON(sampleSession(std::string(1000, 'n')), path);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readJSON<AgentSession>(path), sampleSession("old"));
    EXPECT_EQ(entries(dir.file("s")), std::vector<std::string> { "s1.json" });
}

TEST(WriteJSON, FailedWriteIntoAFileInsteadOfAFolderWritesNothing)
{
    TempDir dir;
    dir.write("blocker", "x");
    writeJSON(sampleSession("x"), dir.file("blocker/s1.json"));
    EXPECT_EQ(dir.read("blocker"), "x");
}

TEST(ReadJSON, EveryTruncationOfAValidFileIsAbsent)
{
    TempDir dir;
    std::string bytes = sampleSession("prompt with 中文 and \"quotes\"").encode();
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        dir.write("t.json", bytes.substr(0, cut));
        EXPECT_FALSE(readJSON<AgentSession>(dir.file("t.json"))) << "cut at " << cut;
    }
    dir.write("t.json", bytes);
    EXPECT_TRUE(readJSON<AgentSession>(dir.file("t.json")));
}

TEST(ReadJSON, UnreadableOrOddFilesAreAbsent)
{
    TempDir dir;
    EXPECT_FALSE(readJSON<AgentSession>(dir.file("missing.json")));
    std::filesystem::create_directories(dir.file("folder.json"));
    EXPECT_FALSE(readJSON<AgentSession>(dir.file("folder.json")));
    // A FIFO under a record's name must not hang the reader.
    ASSERT_EQ(mkfifo(dir.file("fifo.json").c_str(), 0600), 0);
    EXPECT_FALSE(readJSON<AgentSession>(dir.file("fifo.json")));
    dir.write("bad.json", "{\"id\":\"\xff\"}");
    EXPECT_FALSE(readJSON<AgentSession>(dir.file("bad.json")));
}

TEST(WriteJSON, ReaderRacingWriterNeverSeesPartialFile)
{
    TempDir dir;
    std::string path = dir.file("race.json");
    std::string big(20000, 'x');
    writeJSON(sampleSession("a" + big), path);

    std::atomic<bool> stop = false;
    std::atomic<int> partial = 0, reads = 0;
    std::thread reader([&] {
        while (!stop) {
            auto s = readJSON<AgentSession>(path);
            ++reads;
            if (!s)
                ++partial;
        }
    });
    for (int i = 0; i < 400; ++i)
        writeJSON(sampleSession((i % 2 ? "a" : "b") + big), path);
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(entries(dir.path()).size(), 1u);
}

namespace {

// A file that claims `size` bytes and holds none: costs nothing on disk, everything to reserve.
bool makeSparse(const std::string& path, off_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

}

TEST(ReadWholeFile, SizeCapRefusesLargerFilesWithoutReservingThem)
{
    TempDir dir;
    dir.write("cap.json", std::string(recordFileCap, 'x'));
    EXPECT_EQ(readWholeFile(dir.file("cap.json")).value_or("").size(), recordFileCap);
    dir.write("over.json", std::string(recordFileCap + 1, 'x'));
    EXPECT_FALSE(readWholeFile(dir.file("over.json")));
    EXPECT_EQ(readWholeFile(dir.file("over.json"), recordFileCap + 1).value_or("").size(), recordFileCap + 1);

    if (!makeSparse(dir.file("huge.json"), off_t(1) << 40))
        GTEST_SKIP() << "no sparse files here";
    // Reserving a terabyte threw bad_alloc and ended the application.
    EXPECT_FALSE(readWholeFile(dir.file("huge.json")));
    EXPECT_FALSE(readJSON<AgentSession>(dir.file("huge.json")));
}

TEST(ReadJSON, ApprovalRequestsHaveRoomForTheirTexts)
{
    TempDir dir;
    ApprovalRequest request;
    request.id = "r1";
    request.session = "s1";
    request.agent = "claude";
    request.tool = "Write";
    request.kind = "write";
    // One character of 25 bytes: a family joined by zero-width joiners.
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text += "\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    request.newText = text;
    request.created = 1700000000.0;
    std::string bytes = request.encode();
    ASSERT_GT(bytes.size(), recordFileCap);
    dir.write("r1.json", bytes);
    EXPECT_EQ(readJSON<ApprovalRequest>(dir.file("r1.json")), request);
    EXPECT_FALSE(readJSON<AgentSession>(dir.file("r1.json")));
}
