/*
 * Runs the hook on sample payloads kept on disk and compares the stored session with a table of
 * expected results. For each row the test stores a running session under the payload's own id,
 * hands the raw bytes to the hook and reads the record back. The table is shared with a second
 * test that walks the sample folders and fails for a file with no row. Both skip when the samples
 * are not there, so the suite still passes on a machine without them.
 */
#include "HookFixture.h"
#include "support/Samples.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace hooktest;
using Json = nlohmann::json;

namespace {

// The real payloads Claude Code and the Grok tool send, each with what the stored session must look
// like after the hook has handled it. Every row starts from the same stored session: running on
// "运行 make", no prompt id, mode "plan" taken from an earlier payload.
struct PayloadRow {
    // Relative path with a forward slash; the part before the slash also decides which agent the
    // stored session belongs to.
    const char* file; // under the samples folder
    // When this is empty the test checks only that the record is gone and ignores the fields
    // below.
    std::optional<SessionState> state; // nothing: the session's record is removed
    // Always compared for a session that remains, so leaving it out means that the detail must be
    // empty, not that it goes unchecked.
    const char* detail = "";
    const char* permissionMode = "";
    const char* toolName = nullptr; // checked when given
    const char* prompt = nullptr; // checked when given
};

// Shows the file in failure messages instead of a dump of the struct's bytes.
void PrintTo(const PayloadRow& row, std::ostream* os)
{
    *os << row.file;
}

// Makes a name that GoogleTest accepts: "grok/hook-input.PreToolUse.custom-hooks.json" becomes
// "grok_hook_input_PreToolUse_custom_hooks". Two files that differ only in punctuation would get
// the same name, and names must be unique in a suite.
std::string rowName(const testing::TestParamInfo<PayloadRow>& info)
{
    std::string file = info.param.file;
    if (file.ends_with(".json"))
        file.resize(file.size() - 5);
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (char c : file)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Has to equal the detail that runningSession() sets in the fixture, since rows for events that
// change nothing expect it back unchanged.
constexpr const char* storedDetail = "运行 make";
// The detail of a session that waits for the user's approval in the terminal.
constexpr const char* asksInTerminal = "终端里等你批准";
constexpr const char* stopMessage = "I've completed the refactoring. Here's a summary...";
constexpr const char* factorialPrompt = "Write a function to calculate the factorial of a number";

// The remaining fields keep their defaults, which are never looked at for a removed session.
PayloadRow removed(const char* file)
{
    return { file, std::nullopt };
}

// An event that changes neither state nor detail.
PayloadRow untouched(const char* file, const char* permissionMode)
{
    // The mode is still a parameter because an event may bring a new permission mode even when
    // state and detail stay as they were.
    return { file, SessionState::running, storedDetail, permissionMode };
}

// A tool about to run replaces the detail with a short description of the call, and the tool's
// name is stored exactly as the payload spells it, so Grok's names stay distinct from Claude's.
PayloadRow tool(const char* file, const char* detail, const char* permissionMode, const char* toolName)
{
    return { file, SessionState::running, detail, permissionMode, toolName };
}

PayloadRow prompt(const char* file, const char* permissionMode, const char* words)
{
    // The empty detail is deliberate: a new prompt clears what the previous step left behind, and
    // the session stays running.
    return { file, SessionState::running, "", permissionMode, nullptr, words };
}

// Built on first use and then shared, so the parameter generator and the check for missing rows
// see the same table whatever order they run in.
const std::vector<PayloadRow>& rows()
{
    // The stored session already has mode "plan", so a row expecting "plan" fits both a payload
    // that says so and one that names no mode; any other mode must have come from handling the
    // event. The waiting state appears only in Notification rows: a PermissionRequest on its own
    // leaves the session running. Paths must match the files on disk exactly, including case.
    static const std::vector<PayloadRow> table {
        { "claude-hooks/Notification.captured-cagf-1.json", SessionState::waiting, asksInTerminal, "plan" },
        { "claude-hooks/Notification.captured-cagf-2.json", SessionState::done, storedDetail, "plan" },
        untouched("claude-hooks/Notification.docs-2025-07-09.json", "plan"),
        untouched("claude-hooks/Notification.docs-2025-07-17.json", "plan"),
        { "claude-hooks/Notification.docs-2025-11-14.json", SessionState::waiting, asksInTerminal, "default" },
        { "claude-hooks/Notification.docs-2026-01-31.json", SessionState::waiting, asksInTerminal, "default" },
        { "claude-hooks/Notification.docs-2026-03-19.json", SessionState::waiting, asksInTerminal, "plan" },
        { "claude-hooks/Notification.docs-2026-05-19.json", SessionState::waiting, asksInTerminal, "plan" },

        untouched("claude-hooks/PermissionRequest.captured-cagf-Bash-1.json", "acceptEdits"),
        untouched("claude-hooks/PermissionRequest.captured-cagf-Write-2.json", "acceptEdits"),
        untouched("claude-hooks/PermissionRequest.docs-2026-01-31.json", "default"),
        untouched("claude-hooks/PermissionRequest.docs-2026-03-16.json", "default"),

        untouched("claude-hooks/PostCompact.docs-2026-03-14.json", "default"),
        untouched("claude-hooks/PostCompact.docs-2026-03-19.json", "plan"),

        untouched("claude-hooks/PostToolUse.captured-cagf-Bash-3.json", "default"),
        untouched("claude-hooks/PostToolUse.captured-cagf-Glob-2.json", "default"),
        untouched("claude-hooks/PostToolUse.captured-cagf-Grep-4.json", "default"),
        untouched("claude-hooks/PostToolUse.captured-cagf-Read-1.json", "default"),
        // The subagent type here sits inside the tool input, so the event is the main session's.
        untouched("claude-hooks/PostToolUse.captured-cagf-Task-5.json", "default"),
        untouched("claude-hooks/PostToolUse.docs-2025-07-09.json", "plan"),
        untouched("claude-hooks/PostToolUse.docs-2025-07-17.json", "plan"),
        untouched("claude-hooks/PostToolUse.docs-2025-11-14.json", "default"),
        untouched("claude-hooks/PostToolUse.docs-2025-11-18.json", "default"),
        untouched("claude-hooks/PostToolUse.docs-2026-04-24.json", "default"),

        untouched("claude-hooks/PostToolUseFailure.captured-cagf-Bash-1.json", "acceptEdits"),
        untouched("claude-hooks/PostToolUseFailure.docs-2026-01-31.json", "default"),
        untouched("claude-hooks/PostToolUseFailure.docs-2026-04-24.json", "default"),
        untouched("claude-hooks/PostToolUseFailure.docs-2026-08-05.json", "default"),

        untouched("claude-hooks/PreCompact.captured-cagf-1.json", "plan"),
        untouched("claude-hooks/PreCompact.captured-cagf-2.json", "plan"),
        untouched("claude-hooks/PreCompact.docs-2025-07-10.json", "plan"),
        untouched("claude-hooks/PreCompact.docs-2025-11-14.json", "default"),
        untouched("claude-hooks/PreCompact.docs-2026-01-31.json", "default"),
        untouched("claude-hooks/PreCompact.docs-2026-03-19.json", "plan"),

        tool("claude-hooks/PreToolUse.captured-cagf-Bash-1.json", "运行 for f in /Users/tomkwon/Documents/claude…",
            "acceptEdits", "Bash"),
        tool("claude-hooks/PreToolUse.captured-cagf-Edit-6.json", "编辑 CLAUDE.md", "acceptEdits", "Edit"),
        tool("claude-hooks/PreToolUse.captured-cagf-Grep-3.json", "搜索", "acceptEdits", "Grep"),
        tool("claude-hooks/PreToolUse.captured-cagf-Read-2.json", "读 SKILL.md", "acceptEdits", "Read"),
        tool("claude-hooks/PreToolUse.captured-cagf-TodoWrite-4.json", "TodoWrite", "acceptEdits", "TodoWrite"),
        tool("claude-hooks/PreToolUse.captured-cagf-Write-5.json", "写入 settings.json.template", "acceptEdits",
            "Write"),
        tool("claude-hooks/PreToolUse.docs-2025-07-09.json", "写入 file.txt", "plan", "Write"),
        tool("claude-hooks/PreToolUse.docs-2025-07-17.json", "写入 file.txt", "plan", "Write"),
        tool("claude-hooks/PreToolUse.docs-2025-11-14.json", "写入 file.txt", "default", "Write"),
        tool("claude-hooks/PreToolUse.docs-2025-11-18.json", "写入 file.txt", "default", "Write"),
        tool("claude-hooks/PreToolUse.docs-2026-01-11-2.json", "编辑 file.txt", "default", "Edit"),
        tool("claude-hooks/PreToolUse.docs-2026-01-11-3.json", "读 file.txt", "default", "Read"),
        tool("claude-hooks/PreToolUse.docs-2026-01-11.json", "运行 psql -c 'SELECT * FROM users'", "default", "Bash"),
        tool("claude-hooks/PreToolUse.docs-2026-01-31.json", "运行 npm test", "default", "Bash"),
        // Carries a prompt id while the stored session has none: not an older turn's event.
        tool("claude-hooks/PreToolUse.docs-2026-06-30.json", "运行 npm test", "default", "Bash"),
        tool("claude-hooks/PreToolUse.docs-2026-07-24.json", "运行 npm test", "default", "Bash"),

        removed("claude-hooks/SessionEnd.captured-cagf-1.json"),
        removed("claude-hooks/SessionEnd.captured-cagf-2.json"),
        removed("claude-hooks/SessionEnd.captured-cagf-3.json"),
        removed("claude-hooks/SessionEnd.captured-cagf-4.json"),
        removed("claude-hooks/SessionEnd.docs-2025-11-14.json"),
        removed("claude-hooks/SessionEnd.docs-2026-01-31.json"),
        removed("claude-hooks/SessionEnd.docs-2026-03-19.json"),

        // A start after compaction continues the session as it was.
        untouched("claude-hooks/SessionStart.captured-cagf-1.json", "plan"),
        untouched("claude-hooks/SessionStart.captured-cagf-2.json", "plan"),
        { "claude-hooks/SessionStart.captured-cagf-3.json", SessionState::idle, "", "plan" },
        { "claude-hooks/SessionStart.captured-cagf-4.json", SessionState::idle, "", "plan" },
        { "claude-hooks/SessionStart.docs-2025-07-29.json", SessionState::idle, "", "plan" },
        { "claude-hooks/SessionStart.docs-2025-11-14.json", SessionState::idle, "", "default" },
        { "claude-hooks/SessionStart.docs-2026-01-23.json", SessionState::idle, "", "default" },
        { "claude-hooks/SessionStart.docs-2026-01-31.json", SessionState::idle, "", "default" },
        { "claude-hooks/SessionStart.docs-2026-02-17.json", SessionState::idle, "", "default" },
        { "claude-hooks/SessionStart.docs-2026-03-19.json", SessionState::idle, "", "plan" },
        { "claude-hooks/SessionStart.docs-2026-06-30.json", SessionState::idle, "", "plan" },

        { "claude-hooks/Stop.captured-cagf-1.json", SessionState::done, "", "acceptEdits" },
        { "claude-hooks/Stop.docs-2025-07-09.json", SessionState::done, "", "plan" },
        { "claude-hooks/Stop.docs-2025-11-14.json", SessionState::done, "", "default" },
        { "claude-hooks/Stop.docs-2026-01-23.json", SessionState::done, "", "default" },
        { "claude-hooks/Stop.docs-2026-02-19.json", SessionState::done, stopMessage, "default" },
        { "claude-hooks/Stop.docs-2026-05-20.json", SessionState::done, stopMessage, "default" },

        // "error" holds only a category code; the assistant's message is what the user can read.
        { "claude-hooks/StopFailure.docs-2026-03-19.json", SessionState::error, "API Error: Rate limit reached",
            "plan" },

        // Their "agent_type" names the subagent, but they arrive under the main session's id.
        untouched("claude-hooks/SubagentStart.captured-cagf-1.json", "plan"),
        untouched("claude-hooks/SubagentStart.captured-cagf-2.json", "plan"),
        untouched("claude-hooks/SubagentStart.docs-2026-01-23.json", "default"),
        untouched("claude-hooks/SubagentStart.docs-2026-01-31.json", "default"),
        untouched("claude-hooks/SubagentStart.docs-2026-03-19.json", "plan"),

        untouched("claude-hooks/SubagentStop.captured-cagf-1.json", "acceptEdits"),
        untouched("claude-hooks/SubagentStop.captured-cagf-2.json", "acceptEdits"),
        untouched("claude-hooks/SubagentStop.captured-cagf-3.json", "acceptEdits"),
        untouched("claude-hooks/SubagentStop.docs-2026-01-23.json", "default"),
        untouched("claude-hooks/SubagentStop.docs-2026-01-31.json", "default"),
        untouched("claude-hooks/SubagentStop.docs-2026-02-19.json", "default"),
        untouched("claude-hooks/SubagentStop.docs-2026-05-20.json", "default"),

        // The editor's opened-file block ahead of the user's words is not the prompt.
        prompt("claude-hooks/UserPromptSubmit.captured-cagf-1.json", "default",
            "1. if the prompt hooks aren't as useful maybe even consider removing them?"),
        prompt("claude-hooks/UserPromptSubmit.docs-2025-07-17.json", "plan", factorialPrompt),
        prompt("claude-hooks/UserPromptSubmit.docs-2025-11-14.json", "default", factorialPrompt),

        // Without a mode in the payload and no Grok settings at home, nothing says which mode holds.
        tool("grok/hook-input.PreToolUse.custom-hooks.json", "运行 npm test", "unknown", "run_terminal_cmd"),
        tool("grok/hook-input.PreToolUse.user-guide-10-hooks.json", "运行 npm test", "default", "run_terminal_command"),
    };
    return table;
}

// HookFixture already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PublicPayloadTable : public HookFixture, public testing::WithParamInterface<PayloadRow> { };

TEST_P(PublicPayloadTable, StoresWhatTheEventSays)
{
    const PayloadRow& row = GetParam();
    std::string file = row.file;
    // Everything before the first slash, for example "claude-hooks".
    std::string folder = file.substr(0, file.find('/'));
    // Has to come before the file is read: a missing sample folder skips the row, while a missing
    // file in a present folder fails it below.
    if (!testsupport::haveSamples(folder))
        GTEST_SKIP() << "no agent samples at " << testsupport::samplesDir();
    auto bytes = testsupport::readFile((testsupport::samplesDir() / file).string());
    ASSERT_TRUE(bytes) << file;
    Json payload = Json::parse(*bytes);
    // Claude's payloads spell the key session_id and Grok's may spell it sessionId; the inner
    // lookup is the fallback for the outer one.
    std::string id = payload.value("session_id", payload.value("sessionId", std::string()));
    // Without an id the session stored below could not be the one the event refers to, and the
    // checks would compare the wrong record.
    ASSERT_FALSE(id.empty()) << file;

    // The prepared session must carry the payload's id, otherwise the hook would start a new
    // record and "unchanged" rows would have nothing to keep.
    AgentSession stored = runningSession();
    stored.id = id;
    stored.agent = folder == "grok" ? "grok" : "claude";
    // With no stored prompt id, a payload that carries one cannot be taken for a late event of
    // another turn.
    stored.promptId.reset();
    stored.permissionMode = "plan";
    // Marks the mode as learned from a payload, as if an earlier event had reported it.
    stored.permissionSource = "payload";
    // Stored before the hook runs, because the hook works from the record it finds.
    storeSession(stored);

    // Passes the bytes as they were read, not the parsed value written out again, so spacing and
    // escapes reach the hook as the agent sent them.
    run(*bytes);
    // None of these events may make the hook print anything.
    EXPECT_EQ(output, "");

    auto s = session(id);
    // The early return matters: after a removal there is no session to read the other fields from.
    if (!row.state) {
        EXPECT_FALSE(s);
        return;
    }
    ASSERT_TRUE(s);
    // Compared as text so that a failure shows the names of the states instead of bare enum
    // values.
    EXPECT_EQ(text(s->state), text(*row.state));
    EXPECT_EQ(s->detail, row.detail);
    EXPECT_EQ(s->permissionMode.value_or("<none>"), row.permissionMode);
    // A null pointer means that the row makes no claim about the tool name; it does not mean that
    // none is stored.
    if (row.toolName) {
        EXPECT_EQ(s->toolName.value_or("<none>"), row.toolName);
    }
    if (row.prompt) {
        EXPECT_EQ(s->prompt, row.prompt);
    }
}

// Every row becomes a test of its own, named after its file, even without the samples; the skip
// happens when the test runs.
INSTANTIATE_TEST_SUITE_P(Samples, PublicPayloadTable, testing::ValuesIn(rows()), rowName);

// A sample added to the folders without a row here would go unchecked.
TEST(PublicPayloadFiles, EverySampleHasARow)
{
    // These must be the same folder names that the rows begin with.
    for (const char* sub : { "claude-hooks", "grok" }) {
        if (!testsupport::haveSamples(sub))
            GTEST_SKIP() << "no agent samples at " << testsupport::samplesDir();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(testsupport::samplesDir() / sub, ec)) {
            // Other files, such as notes kept beside the samples, need no row.
            if (entry.path().extension() != ".json")
                continue;
            // Joined by hand with a forward slash so that it has the same form as the rows' file
            // field.
            std::string file = std::string(sub) + "/" + entry.path().filename().string();
            // One side is a std::string, so this compares characters and not pointers.
            bool listed
                = std::any_of(rows().begin(), rows().end(), [&](const PayloadRow& row) { return file == row.file; });
            // Expect rather than assert, so that one run lists every file without a row. The
            // opposite case, a row whose file is gone, fails in the table test when the file
            // cannot be read.
            EXPECT_TRUE(listed) << file;
        }
    }
}

}
