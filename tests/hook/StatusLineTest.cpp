/*
 * Checks the status line both by calling StatusLine::run in the test process and by running the
 * built program with the same kind of JSON on standard input. A run is judged on the line it gives
 * and on whether claude.json then stands in the providers folder, since the two results vary
 * independently. The in-process tests pass the capture time and a folder inside a TempDir, while
 * the program tests point HOME there and let the program find its folder. The last group starts
 * the program by hand with fork and execve, because its input has no reachable end.
 */
#include "hook/StatusLine.h"

#include "BuildPaths.h"
#include "FakeAgent.h"
#include "records/SessionPaths.h"
#include "support/Samples.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Json = nlohmann::json;
using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

struct LineCase {
    const char* name;
    std::string input;
    std::string line;
    // Separate from the line, because limits can be stored even when no window can be printed:
    // "outsideIntegerRange" prints only "Opus" and still writes the file.
    bool writesFile;
};

// GoogleTest finds this by argument type, and PrintToStringParamName turns its output into the
// test's suffix, so names must be unique and hold only letters, digits and underscores.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusLineInput : public testing::TestWithParam<LineCase> { };

TEST_P(StatusLineInput, PrintsLine)
{
    TempDir dir;
    std::string folder = dir.file("providers");
    EXPECT_EQ(StatusLine::run(GetParam().input, 1800000000.25, folder), GetParam().line);
    EXPECT_EQ(testsupport::readFile(folder + "/claude.json").has_value(), GetParam().writesFile);
}

// Both arguments are pasted in as raw JSON, so a caller can pass a number, quoted text or null:
// limits("\"41\"", "7") makes the first percentage a string.
std::string limits(const std::string& fiveHour, const std::string& sevenDay)
{
    return R"({"model":{"display_name":"Opus"},"rate_limits":{"five_hour":{"used_percentage":)" + fiveHour
        + R"(,"resets_at":1738425600},"seven_day":{"used_percentage":)" + sevenDay + "}}}";
}

// Percentages round to the nearest integer with halves away from zero: 0.5 gives 1, -2.5 gives -3
// and 99.49 gives 99. A window whose percentage is text, null or beyond a signed 64-bit integer is
// left out of the line. 9223372036854775807 still fits and must print digit for digit, which a
// trip through double would spoil; one more than that drops the window.
INSTANTIATE_TEST_SUITE_P(Inputs, StatusLineInput,
    testing::Values(LineCase { "bothWindows", limits("41.5", "7.2"), "Opus · 5h 42% · 7d 7%", true },
        LineCase { "halfRoundsUp", limits("0.5", "99.49"), "Opus · 5h 1% · 7d 99%", true },
        LineCase { "integers", limits("100", "0"), "Opus · 5h 100% · 7d 0%", true },
        LineCase { "negativeHalfAwayFromZero", limits("-2.5", "2.5"), "Opus · 5h -3% · 7d 3%", true },
        LineCase { "percentageAsText", limits("\"41\"", "7"), "Opus · 7d 7%", true },
        LineCase { "outsideIntegerRange", limits("1e300", "9223372036854775808"), "Opus", true },
        LineCase { "largestInteger", limits("9223372036854775807", "null"), "Opus · 5h 9223372036854775807%", true },
        LineCase { "noModel", R"({"rate_limits":{"seven_day":{"used_percentage":3}}})", "Claude · 7d 3%", true },
        LineCase { "emptyDisplayName",
            R"({"model":{"display_name":""},"rate_limits":{"five_hour":{"used_percentage":1}}})", " · 5h 1%", true },
        LineCase { "displayNameNotText", R"({"model":{"display_name":5}})", "Claude", false },
        LineCase {
            "emptyWindowSkipped", R"({"model":{"display_name":"S"},"rate_limits":{"five_hour":{},"x":1}})", "S", true },
        LineCase { "emptyLimits", R"({"model":{"display_name":"S"},"rate_limits":{}})", "S", false },
        LineCase { "limitsNotObject", R"({"model":{"display_name":"S"},"rate_limits":[1]})", "S", false },
        LineCase { "noLimits", R"({"model":{"display_name":"Sonnet 4"}})", "Sonnet 4", false },
        LineCase { "arrayInput", R"([{"model":{"display_name":"S"}}])", "Claude", false },
        LineCase { "notJson", "status?", "Claude", false }, LineCase { "empty", "", "Claude", false }),
    testing::PrintToStringParamName());

TEST(StatusLine, FileHoldsLimitsAsReceived)
{
    TempDir dir;
    std::string folder = dir.file("a/providers");
    // The keys come in unsorted, "seven_day" before "five_hour" and "b" before "a", and one
    // percentage is text. The file must keep the values and their types, while the keys come out
    // sorted.
    std::string input = R"({"rate_limits":{"seven_day":{"used_percentage":"41","resets_at":1738857600},)"
                        R"("five_hour":{"used_percentage":23.5,"resets_at":1738425600,"extra":[1,{"b":2,"a":1}]}}})";
    StatusLine::run(input, 1800000000.25, folder);
    auto text = testsupport::readFile(folder + "/claude.json");
    ASSERT_TRUE(text);
    // The comparison is of the whole text, so the two-space indent, the key order and the final
    // newline are part of the expected format.
    EXPECT_EQ(*text, R"({
  "captured_at": 1800000000.25,
  "rate_limits": {
    "five_hour": {
      "extra": [
        1,
        {
          "a": 1,
          "b": 2
        }
      ],
      "resets_at": 1738425600,
      "used_percentage": 23.5
    },
    "seven_day": {
      "resets_at": 1738857600,
      "used_percentage": "41"
    }
  }
}
)");
    struct stat st { };
    ASSERT_EQ(::stat((folder + "/claude.json").c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode; what remains must be read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(StatusLine, EmptyLimitsKeepEarlierFile)
{
    TempDir dir;
    std::string folder = dir.file("providers");
    StatusLine::run(limits("1", "2"), 1.0, folder);
    auto before = testsupport::readFile(folder + "/claude.json");
    // The capture time differs from the first run's, so a rewrite would show up as a changed
    // captured_at even if the limits were kept.
    StatusLine::run(R"({"rate_limits":{}})", 2.0, folder);
    EXPECT_EQ(testsupport::readFile(folder + "/claude.json"), before);
}

TEST(StatusLine, FolderIgnoresDataRoot)
{
    EnvGuard home("HOME", "/home/u");
    // With no XDG_DATA_HOME in place, the folder is built from HOME and .local/share.
    EnvGuard xdg("XDG_DATA_HOME", std::nullopt);
    EnvGuard root("TARNLIGHT_DATA_ROOT", "/elsewhere");
    EXPECT_EQ(StatusLine::providersFolder(), "/home/u/.local/share/Brightmoor/providers");
}

// The status-line inputs Claude Code's documentation and its users' tools show.
class PublicStatusInputs : public testing::TestWithParam<std::string> { };

TEST_P(PublicStatusInputs, LineMatchesInput)
{
    if (!testsupport::haveSamples("claude-statusline"))
        GTEST_SKIP() << "no agent samples";
    auto text = testsupport::readFile((testsupport::samplesDir() / "claude-statusline" / GetParam()).string());
    ASSERT_TRUE(text);
    // The expected line is rebuilt from the parsed sample rather than stored beside it, so a new
    // sample file needs no expected text. A sample must have a "model" object: value() throws on
    // the null that operator[] would insert for a missing key.
    Json input = Json::parse(*text);
    TempDir dir;
    std::string line = StatusLine::run(*text, 5.0, dir.file("providers"));

    std::string expected = input["model"].value("display_name", std::string("Claude"));
    // empty() is true for null, {} and [], so a sample with such limits must leave no file.
    bool hasLimits = input.contains("rate_limits") && !input["rate_limits"].empty();
    if (hasLimits) {
        for (auto [key, label] : { std::pair { "five_hour", "5h" }, std::pair { "seven_day", "7d" } }) {
            if (input["rate_limits"].contains(key)) {
                // llround rounds halves away from zero, like the line under test. get<double>()
                // throws if a window present in the sample has no numeric percentage.
                expected += std::string(" · ") + label + " "
                    + std::to_string(std::llround(input["rate_limits"][key]["used_percentage"].get<double>())) + "%";
            }
        }
    }
    EXPECT_EQ(line, expected);
    auto file = testsupport::readFile(dir.file("providers/claude.json"));
    ASSERT_EQ(file.has_value(), hasLimits);
    if (file) {
        EXPECT_EQ(Json::parse(*file)["rate_limits"], input["rate_limits"]);
    }
}

std::vector<std::string> statusInputs()
{
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overload yields an empty range for a folder that cannot be opened, where the
    // other would throw while the tests are still being registered.
    for (const auto& e : std::filesystem::directory_iterator(testsupport::samplesDir() / "claude-statusline", ec))
        files.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(files.begin(), files.end());
    // A placeholder keeps the suite from having no tests at all, so that a run without samples can
    // report a skip.
    if (files.empty())
        files.push_back("missing");
    return files;
}

// GoogleTest accepts only letters, digits and underscores in a name, so "a-b.json" becomes
// "a_b_json". Two files that differ only in punctuation would get the same name, which it rejects.
// The cast matters because isalnum is undefined for negative char values.
std::string inputName(const testing::TestParamInfo<std::string>& info)
{
    std::string name;
    for (char c : info.param)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, PublicStatusInputs, testing::ValuesIn(statusInputs()), inputName);

TEST(StatusLineProgram, PrintsLineAndWritesUnderHome)
{
    TempDir dir;
    // The data root is set to a different folder from HOME, so the last two checks can tell which
    // of them the program followed.
    hooktest::FakeAgent agent(TARNLIGHT_STATUSLINE_PROGRAM,
        { "HOME=" + dir.file("home"), "TARNLIGHT_DATA_ROOT=" + dir.file("data"), "PATH=/usr/bin:/bin" },
        hooktest::FakeAgent::Terminal::none, 1);
    agent.send(limits("41.5", "7.2"));
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), "Opus · 5h 42% · 7d 7%\n");
    EXPECT_TRUE(testsupport::readFile(dir.file("home/.local/share/Brightmoor/providers/claude.json")));
    EXPECT_FALSE(testsupport::readFile(dir.file("data/providers/claude.json")));
}

TEST(StatusLineProgram, BadInputStillPrintsLine)
{
    TempDir dir;
    hooktest::FakeAgent agent(
        TARNLIGHT_STATUSLINE_PROGRAM, { "HOME=" + dir.file("home") }, hooktest::FakeAgent::Terminal::none, 1);
    // These bytes are neither valid UTF-8 nor JSON; the program must still exit with 0 and print
    // the fallback name.
    agent.send("\xff\xfe not json");
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), "Claude\n");
}

// Copying and writing the limits recursed once per level: 100,000 levels overflowed the stack.
TEST(StatusLineProgram, DeepInputStillPrintsLine)
{
    TempDir dir;
    hooktest::FakeAgent agent(
        TARNLIGHT_STATUSLINE_PROGRAM, { "HOME=" + dir.file("home") }, hooktest::FakeAgent::Terminal::none, 1);
    // The brackets balance, so this is well-formed JSON with a readable model name. The expected
    // "Claude" shows that too deep an input is refused as a whole, not just its limits.
    agent.send(R"({"model":{"display_name":"Opus"},"rate_limits":{"five_hour":)" + std::string(100000, '[')
        + std::string(100000, ']') + "}}");
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), "Claude\n");
    EXPECT_FALSE(testsupport::readFile(dir.file("home/.local/share/Brightmoor/providers/claude.json")));
}

// Standard input that never ends, or ends only after a terabyte: the program read it all (draining past
// its cap) and never printed. It must still print its line and end.
struct EndlessCase {
    const char* name;
    bool sparse; // a sparse terabyte made in the test's folder, instead of `path`
    // Null in the sparse case, where the test makes the file itself.
    const char* path;
};

void PrintTo(const EndlessCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusLineEndlessInput : public testing::TestWithParam<EndlessCase> { };

TEST_P(StatusLineEndlessInput, StillPrintsLineAndEnds)
{
    TempDir dir;
    std::string path = GetParam().path ? GetParam().path : "";
    if (GetParam().sparse) {
        path = dir.file("terabyte");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length to 2^40 bytes without writing data. The cast comes before the shift
        // because a 32-bit int cannot be shifted by 40.
        bool made = ::ftruncate(fd, off_t(1) << 40) == 0;
        ::close(fd);
        if (!made)
            GTEST_SKIP() << "no sparse files here";
    }
    // Close-on-exec applies to these descriptors but not to the copies dup2 makes, so the program
    // inherits only its standard input and output from them.
    int input = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // Built before the fork, leaving the child only pointers to set up before execve.
    const std::string home = "HOME=" + dir.file("home");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(input, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        char* argv[] = { const_cast<char*>(TARNLIGHT_STATUSLINE_PROGRAM), nullptr };
        char* envp[] = { const_cast<char*>(home.c_str()), nullptr };
        ::execve(TARNLIGHT_STATUSLINE_PROGRAM, argv, envp);
        ::_exit(127);
    }
    ::close(input);
    ::close(out[1]);

    // A generous bound that only a program that never ends can pass; it is killed then.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && ended == 0; ++i) {
        // With WNOHANG the result is 0 while the child runs and its pid once it has ended. 600
        // rounds of 100 ms make the 60 s bound.
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The second waitpid reaps the killed child, and its death closes the pipe's last write end,
    // without which the read below would not end. `ended` stays 0 so the timeout is still
    // reported.
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Reading after the exit works because the pipe holds the short line meanwhile.
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);

    // The assertions wait until the child is reaped and the pipe closed, so a failure leaves no
    // process behind.
    ASSERT_NE(ended, 0) << "still reading after 60 s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output, "Claude\n");
}

INSTANTIATE_TEST_SUITE_P(Endless, StatusLineEndlessInput,
    testing::Values(EndlessCase { "DevZero", false, "/dev/zero" }, EndlessCase { "DevUrandom", false, "/dev/urandom" },
        EndlessCase { "SparseTerabyte", true, nullptr }),
    testing::PrintToStringParamName());

}
