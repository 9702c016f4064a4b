/*
 * Checks how a hook payload is reduced to the few values the hook needs when it is scanned instead
 * of parsed whole. A table feeds texts straight to the scan and compares what is kept with an
 * expected JSON value, or expects a refusal. Two further tests push bytes through a pipe into
 * readPayload, once with a limit that forces the scan and once with its default limit, and compare
 * the result with an ordinary parse.
 */
#include "hook/PayloadScan.h"

#include "hook/InputReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <unistd.h>

using Json = nlohmann::json;

namespace {

std::optional<Json> scanned(const std::string& text)
{
    // The source gets the complete input as text; -1 can never be an open descriptor, so nothing
    // more can be read after it.
    PayloadScan::Source source(text, -1);
    return PayloadScan::scan(source);
}

struct ScanCase {
    const char* name;
    std::string input;
    std::optional<std::string> kept; // the expected result as JSON text; nothing: refused
};

// PrintToStringParamName builds the test name from this output, so a case name must be unique in
// the table and hold only letters, digits and underscores.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class Scan : public testing::TestWithParam<ScanCase> { };

TEST_P(Scan, KeepsShortTextsOfWellFormedObjects)
{
    auto result = scanned(GetParam().input);
    // Stops here on a mismatch, so that below a result is never compared with an expectation that
    // is absent.
    ASSERT_EQ(result.has_value(), GetParam().kept.has_value());
    if (result) {
        // Compared as JSON values, so member order and white space in the expected text do not
        // matter.
        EXPECT_EQ(*result, Json::parse(*GetParam().kept));
    }
}

// Exactly keptTextBytes long and still expected to be dropped: a kept text has to be shorter than
// the constant.
const std::string longText(PayloadScan::keptTextBytes, 'x');

// A value that is well formed but not kept vanishes at the top level and turns to null inside the
// tool input, while a syntax error anywhere refuses the whole input. The 300 nested arrays are
// balanced, so only their depth can refuse them.
INSTANTIATE_TEST_SUITE_P(Inputs, Scan,
    testing::Values(
        ScanCase { "names",
            R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Write","tool_use_id":"t1","permission_mode":"bypassPermissions"})",
            R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Write","tool_use_id":"t1","permission_mode":"bypassPermissions"})" },
        // What the tool input holds but the scan does not keep stays as null: a text sent but not read
        // must not be taken for one not sent (a Write's content once reached the card as an empty file).
        ScanCase { "toolInputShortTextsOnly",
            R"({"tool_input":{"file_path":"/w/a.txt","content":")" + longText
                + R"(","n":3,"deep":{"file_path":"no"}}})",
            R"({"tool_input":{"file_path":"/w/a.txt","content":null,"n":null,"deep":null}})" },
        ScanCase { "toolInputArraysAndBadTextsAsNull",
            "{\"tool_input\":{\"edits\":[{\"old_string\":\"a\"}],\"bad\":\"\xff\",\"empty\":\"\"},\"big\":\"" + longText
                + "\"}",
            R"({"tool_input":{"edits":null,"bad":null,"empty":""}})" },
        ScanCase { "grokSpelling", R"({"toolInput":{"command":"npm test"},"toolName":"run_terminal_cmd"})",
            R"({"toolInput":{"command":"npm test"},"toolName":"run_terminal_cmd"})" },
        ScanCase { "escapesDecoded", R"({"tool_name":"W\u0072ite","cwd":"a\/b \"c\" \ud83d\ude00"})",
            "{\"tool_name\":\"Write\",\"cwd\":\"a/b \\\"c\\\" \xF0\x9F\x98\x80\"}" },
        ScanCase { "otherValuesChecked",
            R"({"a":[1,-2.5e+3,0,true,false,null,{"b":[]},""],"c":{},"d":"kept", "e" : 0.5 })", R"({"d":"kept"})" },
        ScanCase { "whiteSpaceAround", " \n\t{ \"a\" : \"b\" } \r\n", R"({"a":"b"})" },
        ScanCase { "longTextCheckedAndDropped", R"({"a":")" + longText + R"(","b":"c"})", R"({"b":"c"})" },
        ScanCase { "invalidUtf8TextDropped", "{\"a\":\"\xff\",\"b\":\"c\"}", R"({"b":"c"})" },
        ScanCase { "notAnObject", R"(["a"])", std::nullopt }, ScanCase { "truncated", R"({"a":"b")", std::nullopt },
        ScanCase { "truncatedInString", R"({"a":"b)", std::nullopt },
        ScanCase { "trailingGarbage", R"({"a":"b"} x)", std::nullopt },
        ScanCase { "twoDocuments", R"({"a":"b"}{})", std::nullopt },
        ScanCase { "badLiteral", R"({"a":tru})", std::nullopt }, ScanCase { "badNumber", R"({"a":-})", std::nullopt },
        ScanCase { "leadingZeroThenDigit", R"({"a":01})", std::nullopt },
        ScanCase { "badEscape", R"({"a":"\x"})", std::nullopt },
        ScanCase { "shortUnicodeEscape", R"({"a":"\u12"})", std::nullopt },
        ScanCase { "controlCharacterInString", "{\"a\":\"line\nbreak\"}", std::nullopt },
        ScanCase { "missingColon", R"({"a" "b"})", std::nullopt },
        ScanCase { "trailingComma", R"({"a":"b",})", std::nullopt },
        ScanCase { "deeperThanTheCap", R"({"a":)" + std::string(300, '[') + std::string(300, ']') + "}", std::nullopt },
        ScanCase { "empty", "", std::nullopt }),
    testing::PrintToStringParamName());

// The whole-parse path and the scan agree on what counts as a document.
TEST(ReadPayload, LargeInputGoesThroughTheScan)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string text = R"({"hook_event_name":"PreToolUse","tool_input":{"file_path":"/a","content":")"
        + std::string(4000, 'x') + R"("}})";
    // The whole text is written before anyone reads, which works only while it fits the pipe's
    // buffer. Closing the write end afterwards gives the reader its end of input.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    // A whole-parse limit far below the input: the prefix read so far and the rest both reach the scan.
    auto payload = readPayload(fds[0], {}, 100);
    ::close(fds[0]);
    ASSERT_TRUE(payload);
    // The 4000-byte content is expected in full, so keptTextBytes has to stay above 4000 for this
    // to hold.
    EXPECT_EQ(*payload,
        Json::parse(R"({"hook_event_name":"PreToolUse","tool_input":{"file_path":"/a","content":")"
            + std::string(4000, 'x') + R"("}})"));
}

TEST(ReadPayload, SmallInputIsParsedWhole)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The scan drops a top-level array, as the table above shows, so getting "a" back proves that
    // the whole parse was used.
    std::string text = R"({"a":[1,{"b":2}]})";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    auto payload = readPayload(fds[0]);
    ::close(fds[0]);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, Json::parse(text));
}

}
