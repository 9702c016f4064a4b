#pragma once

#include <QString>
#include <array>
#include <functional>
#include <string>

// The install state of the Grok hook or of the Claude Code hooks, as the terminal pane shows it.
struct HookStatus {
    enum class Kind {
        broken, // partly there; `problem` says what is wrong, in the interface language
        noAgent,
        notInstalled,
        installed,
    };

    Kind kind = Kind::notInstalled;
    QString problem;

    static HookStatus broken(QString problem) { return { Kind::broken, std::move(problem) }; }
    static HookStatus noAgent() { return { Kind::noAgent, {} }; }
    static HookStatus notInstalled() { return { Kind::notInstalled, {} }; }
    static HookStatus installed() { return { Kind::installed, {} }; }

    // Only a broken status carries a text, so only there does the text count.
    bool operator==(const HookStatus& other) const
    {
        return kind == other.kind && (kind != Kind::broken || problem == other.problem);
    }
};

// The nine Claude Code events a complete installation covers, in the order the installer writes them.
inline constexpr std::array<const char*, 9> claudeHookEvents = { "SessionStart", "UserPromptSubmit",
    "PreToolUse", "PostToolUse", "PostToolUseFailure", "Notification", "Stop", "StopFailure", "SessionEnd" };

// Grok's hook file: ".grok/hooks/brightmoor.json" in the home folder.
std::string hookFile();

// Both look at the files on every call (the settings page calls them once a second; a file unchanged
// since the last call is not parsed again) and never fail:
// missing, unreadable, oversized or malformed files become a status. Main thread: the texts are
// localised when they are made.
HookStatus readHookStatus();
// Claude Code is there with its configuration folder or, without one yet, with its command
// (`commandFound`, unset: never): the reading every screen shares. The install makes the folder.
HookStatus readClaudeHookStatus(const std::function<bool()>& commandFound = {});
