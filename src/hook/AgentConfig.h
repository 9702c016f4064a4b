#pragma once

#include <array>
#include <string>
#include <string_view>

// What tarnlight-agent-config does: puts our hook and status-line commands into the agents' own
// configuration files and takes them out again, leaving everything else in those files as it was.
// Qt-free; each run edits one file under an exclusive lock.
namespace AgentConfig {

// The nine Claude Code events a complete installation covers, in the order they are written.
inline constexpr std::array<const char*, 9> claudeEvents = { "SessionStart", "UserPromptSubmit", "PreToolUse",
    "PostToolUse", "PostToolUseFailure", "Notification", "Stop", "StopFailure", "SessionEnd" };
// The Grok events the hook program handles.
inline constexpr std::array<const char*, 10> grokEvents = { "SessionStart", "UserPromptSubmit", "PreToolUse",
    "PostToolUse", "PostToolUseFailure", "Notification", "Stop", "StopFailure", "StopCancelled", "SessionEnd" };

// The programs our commands run.
inline constexpr std::string_view hookProgram = "brightmoor-hook";
inline constexpr std::string_view statusLineProgram = "tarnlight-statusline";

// Exit statuses the settings rely on.
inline constexpr int exitFailure = 1;
inline constexpr int exitOtherStatusLine = 3;
inline constexpr int exitUnreadableClaudeSettings = 4;
// The agent's folder is there but cannot be reached: no permission, or it is no folder (a plain file, a
// FIFO). Nothing was changed; our hooks may still be in it, so this is never reported as done.
inline constexpr int exitUnreachableFolder = 5;
// The settings file is there but cannot be read (no read permission). Nothing was changed.
inline constexpr int exitUnreadableFile = 6;

// Files larger than this are not settings files a person keeps.
inline constexpr std::size_t fileCap = 8 * 1024 * 1024;
inline constexpr int nestingCap = 256;
// Backups kept per edited file.
inline constexpr int backupsKept = 3;

enum class Target {
    grok,
    claudeHooks,
    statusLine,
};

struct Places {
    std::string home;
    // The data folder; the programs are copied into its "bin".
    std::string dataRoot;
    std::string claudeDir;
    // Where the shipped programs lie (the folder of this program).
    std::string helpersDir;

    static Places standard();
};

struct Outcome {
    int status = 0;
    // One line saying what went wrong; empty on success.
    std::string error;
};

Outcome run(Target target, bool install, const Places& places);

// The command an agent runs through its shell: the absolute path in single quotes. Empty for a path a
// quote or control character would break out of.
std::string quotedCommand(const std::string& path);

// Whether a command is one this program writes for `program`: exactly one absolute path to a file of that
// name, in single quotes, as quotedCommand makes it. A user's own hook that wraps the program, passes it
// arguments or merely names it is not ours, and install and uninstall leave it alone.
bool isOurCommand(std::string_view command, std::string_view program);

}
