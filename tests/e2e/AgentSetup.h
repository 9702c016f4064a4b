#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The npm prefix holding the pinned agents (node_modules/.bin/claude and node_modules/.bin/codex), from
// TARNLIGHT_AGENTS_DIR. Install them with
//   npm install --prefix DIR @anthropic-ai/claude-code@2.1.328 @openai/codex@0.169.0
inline constexpr const char* agentsDirVariable = "TARNLIGHT_AGENTS_DIR";
std::optional<std::string> agentsDir();
std::string agentProgram(const std::string& agentsDir, const std::string& name);

// Moves the calling process into a user and network namespace of its own with only a loopback device,
// as `unshare -rn` does, so neither the agents nor anything they start can reach past this machine while
// they still reach the stand-in on 127.0.0.1 in the same namespace. Must run while the process has a
// single thread (first thing in main). When the kernel refuses, the process stays where it is and `why`
// says what failed; the agents are pointed at 127.0.0.1 either way.
struct NetworkIsolation {
    bool isolated = false;
    std::string why;
};
NetworkIsolation isolateNetwork();
const NetworkIsolation& networkIsolation(); // what isolateNetwork() found, for tests to log

struct ProcessRun {
    int exitCode = -1; // -1 when it was killed or did not start
    bool timedOut = false;
    std::string output;
    std::string errors;
};

// Runs `argv` in `workingDirectory` with exactly `environment` (nothing inherited), standard input from
// /dev/null. A run longer than `timeout` is killed with its process group.
ProcessRun runProcess(const std::vector<std::string>& argv, const Environment& environment,
    const std::string& workingDirectory, std::chrono::seconds timeout);

// The variables every agent run gets besides its own: PATH (Codex's launcher is a node script), a UTF-8
// locale, TMPDIR.
Environment baseEnvironment(const std::string& home);

// Claude Code against the stand-in at `baseUrl`, with `home` as its HOME. The files make an interactive
// `claude` started in `project` reach its prompt with no dialog: onboarding done, the test key approved,
// the project trusted. `settings` is written as ~/.claude/settings.json (hooks, statusLine, permissions).
inline constexpr const char* claudeTestKey = "sk-ant-api03-standin-test-key-00000000000000000000000000000000";
void writeClaudeHome(const std::string& home, const std::string& project, const std::string& settingsJson = "{}");
Environment claudeEnvironment(const std::string& home, const std::string& baseUrl);

// Codex against the stand-in: $CODEX_HOME/config.toml with a provider of its own on the stand-in's /v1.
inline constexpr const char* codexKeyVariable = "STANDIN_API_KEY";
void writeCodexHome(const std::string& codexHome, const std::string& baseUrl, const std::string& model);
Environment codexEnvironment(const std::string& home, const std::string& codexHome);

// Every file under `folder` whose name starts with `prefix` and ends with `suffix`, sorted.
std::vector<std::string> findFiles(const std::string& folder, const std::string& prefix, const std::string& suffix);

}
