#pragma once

#include "foundation/QuotaRecords.h"
#include "quota/QuotaReader.h"

#include <QString>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The application's side of Claude Code's status line: Claude Code hands its rate limits only to its
// status-line command, tarnlight-statusline, which leaves them in "providers/claude.json". Here are the
// reader of that file, the check whether the status line is ours, and the launcher that opens a terminal
// with Claude Code so that it starts reporting.
namespace ClaudeBridge {

// Settings files, the quota file and the login files of other tools are small; anything larger is damage.
inline constexpr std::size_t settingsFileCap = 4 * 1024 * 1024;

// $CLAUDE_CONFIG_DIR when set and not empty, else ".claude" in the agent home (TARNLIGHT_AGENT_HOME may
// move it); worked out on every use, the same folder the log watcher and the wizard look at.
std::string configDir();
// The quota file the application reads: "providers/claude.json" in the data folder. The status-line
// program always writes under the default data folder, so with TARNLIGHT_DATA_ROOT set the two differ.
std::string quotaFile();

// Claude Code's status line runs tarnlight-statusline (text containment: a shell, a path in front and
// arguments behind all count).
bool installed();
// The status-line command of another program, "" when its "statusLine" has no text "command"; nothing
// when the settings cannot be read, there is no status line, or it is ours.
std::optional<QString> otherStatusLine();

// The quota file's object to a snapshot: the seven-day window when there is one, else the five-hour one.
std::optional<QuotaSnapshot> parse(const nlohmann::json& file);

// What the launcher needs from the machine; `standard()` reads the real one.
struct LauncherEnvironment {
    std::string home;
    // The user's login shell from the password database, "/bin/sh" when it names none.
    std::string loginShell;
    std::function<bool(const std::string&)> isExecutable;

    static LauncherEnvironment standard();
};

// The candidate paths of the claude command, in the order they are tried.
std::vector<std::string> commandCandidates(const std::string& home);
// The script "open-claude.command", byte for byte.
std::string launcherText(const LauncherEnvironment& environment);
// "run/open-claude.command" in the data folder.
std::string launcherPath();
// Writes the launcher (mode 0755) and opens it in the desktop's terminal (x-terminal-emulator -e, found on
// PATH, started detached). Failures only reach the island's log.
void openInTerminal(const LauncherEnvironment& environment = LauncherEnvironment::standard());

}

// The Claude branch of a quota refresh: two small synchronous reads on the calling (main) thread.
class ClaudeReader final : public QuotaReader {
public:
    void read(QuotaClient& client, QuotaAnswer answer) override;
};
