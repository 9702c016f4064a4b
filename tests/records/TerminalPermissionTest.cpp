/*
 * Checks how the permission mode of a terminal agent is found and whether the terminal will then
 * ask the user. A mode may come from the hook payload, from Grok's session log or from its
 * configuration file, and the result carries both the mode and its source. The fixture writes the
 * log and configuration into a temporary home, then resolves a payload against them. Separate
 * tables cover the meaning of the mode names and the reading of the configuration.
 */
#include "records/TerminalPermission.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;
using Kind = TerminalPermission::Kind;
using testsupport::TempDir;

namespace {

// A raw mode name, the kind it belongs to, and whether the terminal asks before a shell command
// and before an edit.
struct KindCase {
    const char* name;
    std::string raw;
    Kind kind;
    bool asksShell;
    bool asksEdit;
};

// This output also names the tests through PrintToStringParamName, so each name must be unique and
// made of letters, digits or underscores.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class PermissionKind : public testing::TestWithParam<KindCase> { };

TEST_P(PermissionKind, ClassifiesAndAsks)
{
    TerminalPermission p { GetParam().raw, "payload" };
    EXPECT_EQ(p.kind(), GetParam().kind);
    EXPECT_EQ(p.terminalAsks(true), GetParam().asksShell);
    EXPECT_EQ(p.terminalAsks(false), GetParam().asksEdit);
}

// Only acceptEdits separates the two questions: edits pass, shell commands still ask. Names are
// matched with their case, and a name that is not known counts as asking for both.
INSTANTIATE_TEST_SUITE_P(Modes, PermissionKind,
    testing::Values(KindCase { "bypass", "bypassPermissions", Kind::full, false, false },
        KindCase { "alwaysApprove", "always-approve", Kind::full, false, false },
        KindCase { "yolo", "yolo", Kind::full, false, false },
        KindCase { "acceptEdits", "acceptEdits", Kind::acceptEdits, true, false },
        KindCase { "auto", "auto", Kind::auto_, false, false },
        KindCase { "dontAsk", "dontAsk", Kind::auto_, false, false },
        KindCase { "plan", "plan", Kind::plan, true, true },
        KindCase { "defaultMode", "default", Kind::ask, true, true }, KindCase { "ask", "ask", Kind::ask, true, true },
        KindCase { "caseSensitive", "AcceptEdits", Kind::unknown, true, true },
        KindCase { "unknown", "unknown", Kind::unknown, true, true }),
    testing::PrintToStringParamName());

// A home folder with a Grok session log and configuration file of the test's own.
class GrokHome : public testing::Test {
protected:
    // The default session matches the id that resolve() passes, so a plain writeLog(content) is
    // the log that gets consulted.
    void writeLog(const std::string& content, const std::string& session = "g1", const std::string& project = "proj")
    {
        dir.write(".grok/sessions/" + project + "/" + session + "/events.jsonl", content);
    }
    void writeConfig(const std::string& content) { dir.write(".grok/config.toml", content); }
    TerminalPermission resolve(const std::string& payload, const std::string& agent = "grok")
    {
        return TerminalPermission::resolve(Json::parse(payload), agent, "g1", dir.path());
    }
    // Three answers are possible: on, off, and nothing when the log does not decide. The last lets
    // resolve() go on to another source.
    std::optional<bool> yolo(const std::string& session = "g1")
    {
        return TerminalPermission::grokSessionYolo(session, dir.path());
    }

    TempDir dir;
};

// These lines end in a newline so that tests can join them into a log in any order. They contain
// no spaces between keys and values, which the matching depends on.
const std::string toggleOn = R"({"type":"yolo_toggled","enabled":true})"
                             "\n";
const std::string toggleOff = R"({"type":"yolo_toggled","enabled":false})"
                              "\n";
const std::string turnYolo = R"({"type":"turn_started","yolo_mode":true,"prompt":"x"})"
                             "\n";
const std::string turnNoYolo = R"({"type":"turn_started","yolo_mode":false})"
                               "\n";

TEST_F(GrokHome, ClaudeModeComesFromPayload)
{
    // The log says yolo is on, so the results below show that it has no influence on a Claude
    // session.
    writeLog(toggleOn);
    EXPECT_EQ(
        resolve(R"({"permission_mode":"acceptEdits"})", "claude"), (TerminalPermission { "acceptEdits", "payload" }));
    // An empty permissionMode does not count as an answer; the other spelling of the key is tried
    // next.
    EXPECT_EQ(resolve(R"({"permissionMode":"","permission_mode":"plan"})", "claude"),
        (TerminalPermission { "plan", "payload" }));
    // Claude Code sessions never look at Grok's files.
    EXPECT_EQ(resolve(R"({})", "claude"), (TerminalPermission { "unknown", "none" }));
}

TEST_F(GrokHome, YoloLogOverridesGrokPayloadMode)
{
    // The later toggle beats the turn start before it. The source text keeps the overridden
    // payload mode, so the reason for the result stays visible.
    writeLog(turnNoYolo + toggleOn);
    EXPECT_EQ(resolve(R"({"permissionMode":"default"})"),
        (TerminalPermission { "always-approve", "grok-session-log(payload=default)" }));
    // A full mode in the payload is taken as it is.
    EXPECT_EQ(resolve(R"({"permissionMode":"yolo"})"), (TerminalPermission { "yolo", "payload" }));
}

TEST_F(GrokHome, LogWithoutYoloKeepsPayloadMode)
{
    // The last toggle switched yolo off, and an off answer does not replace a mode the payload
    // already gives.
    writeLog(toggleOn + toggleOff);
    EXPECT_EQ(resolve(R"({"permissionMode":"default"})"), (TerminalPermission { "default", "payload" }));
}

TEST_F(GrokHome, NewestDecidingLineWins)
{
    writeLog(turnNoYolo);
    // With no mode in the payload, even an off answer is useful: it becomes "default" with the log
    // as its source.
    EXPECT_EQ(resolve(R"({})"), (TerminalPermission { "default", "grok-session-log" }));
    // The tool call and the blank line decide nothing and are skipped on the way back to the
    // toggle.
    writeLog(turnNoYolo + toggleOn + R"({"type":"tool_call"})" + "\n\n");
    EXPECT_EQ(resolve(R"({})"), (TerminalPermission { "bypassPermissions", "grok-session-log" }));
    writeLog(toggleOn + turnNoYolo);
    EXPECT_EQ(resolve(R"({})"), (TerminalPermission { "default", "grok-session-log" }));
    writeLog(turnYolo);
    EXPECT_EQ(yolo(), true);
}

TEST_F(GrokHome, TurnStartWithoutYoloFieldDecidesNothing)
{
    // A turn start without the yolo field is not read as off; the older toggle still counts.
    writeLog(toggleOn + R"({"type":"turn_started","prompt":"x"})" + "\n");
    EXPECT_EQ(yolo(), true);
    writeLog(R"({"type":"turn_started"})");
    EXPECT_EQ(yolo(), std::nullopt);
}

TEST_F(GrokHome, SpacedJsonIsNotMatched)
{
    writeLog(R"({"type": "yolo_toggled", "enabled": true})");
    EXPECT_EQ(yolo(), std::nullopt);
}

TEST_F(GrokHome, FirstOpenableLogCounts)
{
    // Folder "a" holds a log for another session, so the search must go past it to the one in "b".
    dir.write(".grok/sessions/a/other/events.jsonl", toggleOn);
    writeLog(toggleOff, "g1", "b");
    EXPECT_EQ(yolo(), false);
    EXPECT_EQ(yolo("missing"), std::nullopt);
}

TEST_F(GrokHome, DecidingLineBeforeWindowIsNotSeen)
{
    // The filler and its newline already exceed the window by one byte, which pushes the toggle
    // out of sight completely.
    std::string filler(TerminalPermission::logWindow, 'x');
    writeLog(toggleOn + filler + "\n");
    EXPECT_EQ(yolo(), std::nullopt);
    // Inside the window it is found.
    writeLog(toggleOn + std::string(TerminalPermission::logWindow - toggleOn.size() - 1, 'x') + "\n");
    // Toggle, filler and newline add up to exactly logWindow bytes, so the toggle starts at the
    // first byte of the window.
    EXPECT_EQ(yolo(), true);
}

TEST_F(GrokHome, WindowCutInsideCharacterStillDecides)
{
    // The window starts one or two bytes into a three-byte character; the log's answer must not
    // depend on where that cut lands.
    std::string line = toggleOn;
    for (int shift = 0; shift < 3; ++shift) {
        std::string tail = R"({"type":"message","text":")" + std::string(shift, 'a');
        std::string body;
        // The log grows at least 64 bytes past the window, so the window opens within the run of
        // three-byte characters and the toggle at the end lies inside it.
        while (body.size() + tail.size() + line.size() < TerminalPermission::logWindow + 64)
            body += "中";
        std::string log = tail + body + "\"}\n" + line;
        writeLog(std::string("x") + log);
        SCOPED_TRACE(shift);
        EXPECT_EQ(yolo(), true);
    }
}

TEST_F(GrokHome, HalfWrittenLastCharacterIsDropped)
{
    // These are the first two of the three bytes of "中", as in a log caught while a line is being
    // appended. An unfinished character at the very end must not hide the toggle before it.
    writeLog(toggleOn + R"({"type":"message","text":"中)" + std::string("\xe4\xb8"));
    EXPECT_EQ(yolo(), true);
}

TEST_F(GrokHome, BrokenBytesInsideWindowGiveNoAnswer)
{
    // Unlike an unfinished ending, 0xFF can never become valid, and the log then gives no answer
    // even though the toggle line itself is intact.
    writeLog(toggleOn + "\xff\n");
    EXPECT_EQ(yolo(), std::nullopt);
}

TEST_F(GrokHome, IdsThatAreNotPlainNamesAreRefused)
{
    // The logs are planted where joined paths such as "proj/." or "proj/../proj" would lead. An
    // empty answer therefore comes from refusing the id, not from a file that is not there.
    dir.write(".grok/sessions/proj/events.jsonl", toggleOn);
    dir.write(".grok/sessions/proj/a/b/events.jsonl", toggleOn);
    dir.write(".grok/sessions/proj/.json/events.jsonl", toggleOn);
    EXPECT_EQ(yolo("."), std::nullopt);
    EXPECT_EQ(yolo("a/b"), std::nullopt);
    EXPECT_EQ(yolo(""), std::nullopt);
    EXPECT_EQ(yolo("../proj"), std::nullopt);
    EXPECT_EQ(yolo(std::string("g1\0x", 4)), std::nullopt);
}

// A configuration text and the mode it yields, or nothing when it settles no mode.
struct ConfigCase {
    const char* name;
    std::string toml;
    std::optional<std::string> mode;
};

void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.name;
}

class GrokConfig : public testing::TestWithParam<ConfigCase> { };

TEST_P(GrokConfig, ReadsUiTable)
{
    TempDir dir;
    dir.write(".grok/config.toml", GetParam().toml);
    EXPECT_EQ(TerminalPermission::grokConfigMode(dir.path()), GetParam().mode);
}

// A true yolo wins over permission_mode, which wins over approval_mode in either order of lines.
// Keys count between an exact [ui] header and the next table. Double quotes are removed from a
// value but single quotes stay, so 'x' keeps them. A false yolo gives no mode at all, not
// "default".
INSTANTIATE_TEST_SUITE_P(Files, GrokConfig,
    testing::Values(
        ConfigCase { "permissionModeWins", "[ui]\napproval_mode = \"ask\"\npermission_mode = \"plan\"\n", "plan" },
        ConfigCase { "approvalModeNeverReplaces", "[ui]\npermission_mode=\"plan\"\napproval_mode=\"ask\"\n", "plan" },
        ConfigCase { "approvalModeAlone", "[ui]\n\tapproval_mode =  'x'  # note\n", "'x'" },
        ConfigCase { "yoloWins", "[ui]\npermission_mode = \"default\"\nyolo = true\n", "always-approve" },
        ConfigCase { "yoloQuoted", "[ui]\nyolo = \"true\"\n", "always-approve" },
        ConfigCase { "yoloFalse", "[ui]\nyolo = false\n", std::nullopt },
        ConfigCase {
            "otherTableIgnored", "[model]\npermission_mode = \"plan\"\n[ui]\ntheme = \"dark\"\n", std::nullopt },
        ConfigCase { "tableAfterUiEndsIt", "[ui]\n[other]\npermission_mode = \"plan\"\n", std::nullopt },
        ConfigCase { "spacedHeaderIgnored", "[ ui ]\npermission_mode = \"plan\"\n", std::nullopt },
        ConfigCase { "topLevelIgnored", "permission_mode = \"plan\"\n", std::nullopt },
        ConfigCase { "commentedOut", "[ui] # ui\n# permission_mode = \"plan\"\n", std::nullopt },
        ConfigCase { "brokenBytes", "[ui]\npermission_mode = \"\xff\"\n", std::nullopt }),
    testing::PrintToStringParamName());

TEST_F(GrokHome, ConfigAnswersWhenLogIsSilent)
{
    writeLog(R"({"type":"message"})");
    writeConfig("[ui]\nyolo = true\n");
    EXPECT_EQ(resolve(R"({})"), (TerminalPermission { "always-approve", "grok-config" }));
    // Here the payload wins over yolo in the configuration, whereas yolo in the session log would
    // have overridden it.
    EXPECT_EQ(resolve(R"({"permissionMode":"default"})"), (TerminalPermission { "default", "payload" }));
    writeConfig("");
    EXPECT_EQ(resolve(R"({})"), (TerminalPermission { "unknown", "none" }));
}

}
