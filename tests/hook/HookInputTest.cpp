/*
 * Checks what the hook does with its input before and around the real work: which payloads it
 * refuses, how environment variables decide whether it runs and for which agent, how the reader
 * treats size limits, and what sample capture stores. Most tests drive HookFixture::run and then
 * inspect the data folder; the InputReader and SampleClip tests call the functions directly.
 * Sample tests need switchOn before the run, because capture depends on a switch file in the
 * samples folder.
 */
#include "HookFixture.h"
#include "hook/InputReader.h"
#include "hook/SampleCapture.h"
#include "records/SessionPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace hooktest;
using Json = nlohmann::json;

namespace {

struct BadInputCase {
    const char* name;
    std::string input;
};

// Found by argument-dependent lookup, so it has to stay in the namespace of the type.
// PrintToStringParamName turns its text into the test's suffix, so case names must be unique and
// made of letters, digits or underscores.
void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public HookFixture, public testing::WithParamInterface<BadInputCase> { };

TEST_P(BadInput, WritesNothing)
{
    run(GetParam().input);
    EXPECT_EQ(output, "");
    // Counts top-level entries, so even an empty sessions folder left behind by a refused payload
    // would fail the test.
    EXPECT_EQ(countFiles(dataRoot), 0);
}

// The array and string cases are valid JSON that is not an object, and the array even wraps a
// complete event. The truncated case lacks just its closing brace.
INSTANTIATE_TEST_SUITE_P(Inputs, BadInput,
    testing::Values(BadInputCase { "empty", "" }, BadInputCase { "notJson", "hello" },
        BadInputCase { "array", R"([{"hook_event_name":"Stop","session_id":"s1"}])" },
        BadInputCase { "string", R"("Stop")" }, BadInputCase { "null", "null" },
        BadInputCase { "truncated", R"({"hook_event_name":"Stop","session_id":"s1")" },
        BadInputCase { "invalidUtf8", "{\"hook_event_name\":\"Stop\",\"session_id\":\"s\xff\"}" },
        BadInputCase { "noEvent", R"({"session_id":"s1"})" },
        BadInputCase { "noSessionId", R"({"hook_event_name":"Stop"})" },
        BadInputCase { "sessionIdNotText", R"({"hook_event_name":"Stop","session_id":7})" }),
    testing::PrintToStringParamName());

struct EnvCase {
    const char* name;
    Environment env;
    std::string payload;
    bool readsInput;
    std::optional<std::string> agent; // nothing: no file
};

void PrintTo(const EnvCase& c, std::ostream* os)
{
    *os << c.name;
}

class HookEnvironment : public HookFixture, public testing::WithParamInterface<EnvCase> { };

TEST_P(HookEnvironment, DecidesRun)
{
    ctx.env = GetParam().env;
    EXPECT_EQ(run(GetParam().payload), GetParam().readsInput);
    auto s = session();
    // Both sides have a value or neither does, which is what makes the two dereferences below
    // valid.
    ASSERT_EQ(s.has_value(), GetParam().agent.has_value());
    if (s) {
        EXPECT_EQ(s->agent, *GetParam().agent);
    }
}

const std::string claudeStart = R"({"hook_event_name":"SessionStart","session_id":"s1"})";

// The value "1" skips the run, while "true" and an empty value do not. For the Grok variable,
// presence and content count separately: set but empty, it gives no event name yet still marks the
// agent as grok. In the same way a hookEventName of 7 marks grok, although the event itself comes
// from hook_event_name.
INSTANTIATE_TEST_SUITE_P(Variables, HookEnvironment,
    testing::Values(
        EnvCase { "askSkipsWithoutReading", { { "BRIGHTMOOR_ASK", "1" } }, claudeStart, false, std::nullopt },
        EnvCase { "askOtherValueIgnored", { { "BRIGHTMOOR_ASK", "true" } }, claudeStart, true, "claude" },
        EnvCase { "askEmptyIgnored", { { "BRIGHTMOOR_ASK", "" } }, claudeStart, true, "claude" },
        EnvCase {
            "emptyGrokEventMeansNoEvent", { { "GROK_HOOK_EVENT", "" } }, R"({"sessionId":"s1"})", true, std::nullopt },
        EnvCase { "emptyGrokEventStillMarksGrok", { { "GROK_HOOK_EVENT", "" } }, claudeStart, true, "grok" },
        EnvCase { "grokPayloadKeyMarksGrok", {},
            R"({"hookEventName":7,"hook_event_name":"SessionStart","session_id":"s1"})", true, "grok" },
        EnvCase { "payloadNameBeatsVariable", { { "GROK_HOOK_EVENT", "bogus" } },
            R"({"hookEventName":"session_start","sessionId":"s1"})", true, "grok" }),
    testing::PrintToStringParamName());

TEST(InputReader, RefusesOversizedInputAfterDrainingIt)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::size_t written = 0;
    std::thread writer([&] {
        std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 20; ++i) {
            ssize_t n = ::write(fds[1], chunk.data(), chunk.size());
            if (n > 0)
                written += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    // The writer offers 20 MiB against a limit of 8 MiB. A reader that stopped at the limit with
    // the pipe still open would leave the writer blocked, and the join below would hang.
    auto input = readInput(fds[0], std::size_t(8) << 20);
    writer.join();
    ::close(fds[0]);
    EXPECT_FALSE(input);
    // The writer was never cut off.
    EXPECT_EQ(written, std::size_t(20) << 20);
}

TEST(InputReader, ReadsToEnd)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "{\"a\":1}", 7), 7);
    ::close(fds[1]);
    // The limit equals the length of the text, so this also pins that exactly 7 bytes are
    // accepted. The write end is closed beforehand, since otherwise the reader would wait for an
    // end of file that does not come.
    EXPECT_EQ(readInput(fds[0], 7), "{\"a\":1}");
    ::close(fds[0]);
}

// Sample capture, the developer's switch file and what it keeps.
class Samples : public HookFixture {
protected:
    void switchOn()
    {
        ::mkdir((dataRoot + "/hook-samples").c_str(), 0700);
        // The leading dot keeps the switch file out of countFiles.
        dir.write("data/hook-samples/.on", "");
    }
    std::optional<Json> sample(const std::string& name)
    {
        auto text = dir.read("data/hook-samples/" + name);
        if (!text)
            return std::nullopt;
        // Parsing throws on malformed text, so a damaged sample fails the test instead of looking
        // like a missing one.
        return Json::parse(*text);
    }
};

TEST_F(Samples, OffWithoutSwitchFile)
{
    ::mkdir((dataRoot + "/hook-samples").c_str(), 0700);
    run(claudeStart);
    EXPECT_EQ(countFiles(dataRoot + "/hook-samples"), 0);
}

TEST_F(Samples, KeepsClippedPayload)
{
    switchOn();
    setEnv("GROK_HOOK_EVENT", "user_prompt_submit");
    std::string prompt(500, 'p');
    run(R"({"hookEventName":"user_prompt_submit","sessionId":"s1","prompt":")" + prompt
        + R"(","list":[1,2,3,4,5,6,7],"nested":{"deep":[")" + prompt + R"("]}})");
    auto s = sample("user_prompt_submit.json");
    ASSERT_TRUE(s);
    // Text of 500 characters is cut to 160 plus an ellipsis, and the list of seven to its first
    // five. The nested copy of the prompt shows that clipping reaches into objects and arrays.
    EXPECT_EQ((*s)["prompt"], std::string(160, 'p') + "…");
    EXPECT_EQ((*s)["list"], Json::parse("[1,2,3,4,5]"));
    EXPECT_EQ((*s)["nested"]["deep"][0], std::string(160, 'p') + "…");
    EXPECT_EQ((*s)["_env_GROK_HOOK_EVENT"], "user_prompt_submit");
    EXPECT_TRUE((*s)["_received"].get<std::string>().ends_with("Z"));
    struct stat st { };
    ASSERT_EQ(::stat(dir.file("data/hook-samples/user_prompt_submit.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Samples, CapturedEvenWhenRunStopsEarly)
{
    switchOn();
    run(R"({"hook_event_name":"SubagentStop","session_id":"s1","subagent_type":"x"})");
    auto s = sample("SubagentStop.json");
    ASSERT_TRUE(s);
    // On a non-const value operator[] inserts null for a missing key, so this holds whether the
    // key was stored as null or left out.
    EXPECT_TRUE((*s)["_env_GROK_HOOK_EVENT"].is_null());
    run(R"({"session_id":"s1"})");
    EXPECT_TRUE(sample("unknown.json"));
}

TEST_F(Samples, SelftestSessionsAreNotCaptured)
{
    switchOn();
    run(R"({"hook_event_name":"Stop","session_id":"selftest-1"})");
    EXPECT_FALSE(sample("Stop.json"));
    // The camel-case id is the one looked at when it is a string.
    run(R"({"hook_event_name":"Stop","sessionId":"","session_id":"selftest-2"})");
    // Here sessionId is a string, though empty, so the selftest prefix in session_id does not
    // count and the sample is kept.
    EXPECT_TRUE(sample("Stop.json"));
}

TEST_F(Samples, EventNameCannotLeaveFolder)
{
    switchOn();
    run(R"({"hook_event_name":"../../escaped","session_id":"s1"})");
    EXPECT_FALSE(exists(dir.file("escaped.json")));
    // Each of the six characters in "../../" becomes an underscore. Used as it stands, the name
    // would have climbed from data/hook-samples to the root of the temporary folder, which is
    // where the check above looks.
    EXPECT_TRUE(sample("______escaped.json"));
}

TEST_F(Samples, DeepInputIsRefusedBeforeCapture)
{
    // Clipping and writing a sample recursed once per level, 100,000 times.
    run(R"({"hook_event_name":"Stop","session_id":"s1","x":)" + std::string(100000, '[') + std::string(100000, ']')
        + "}");
    EXPECT_FALSE(sample("Stop.json"));
    EXPECT_FALSE(session());
}

TEST(SampleClip, LeavesScalarsAlone)
{
    Json v = Json::parse(R"({"n":1.5,"b":true,"z":null,"s":"short","a":[[1,2,3,4,5,6]]})");
    // The inner list drops from six entries to five, while the outer one, with a single entry,
    // keeps its length.
    EXPECT_EQ(SampleCapture::clip(v), Json::parse(R"({"n":1.5,"b":true,"z":null,"s":"short","a":[[1,2,3,4,5]]})"));
}

}
