#pragma once

#include "foundation/AgentID.h"
#include "platform/SerialQueue.h"
#include "records/AgentSession.h"
#include "sessions/WatchedRows.h"

#include <QObject>
#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class RunningApps;

// Derives sessions for the agents that run without the hook program from the logs those agents write
// on their own: Codex, Claude Code, DeepSeek, Hermes, WorkBuddy and CodeBuddy. Only the tail of each
// recently changed log is read, and only when the log changed since it was last read.
//
// Two threads share it without locks, by ownership: the main thread alone calls live() and publishes
// results (the cached rows, the refresh times, the last logged ids); the serial queue
// "tarnlight.work-watch" alone runs scans and touches sawRunning and the turn cache. A scan starts only
// after the previous one was published, so scans never overlap.
class WorkWatch : public QObject {
    Q_OBJECT

public:
    // What a log says of the agent's current turn.
    enum class Turn {
        open, // started and not ended
        finished, // ended normally
        failed, // aborted or ended in error
        unknown, // unreadable, or no turn event in the part read: only the log's age can tell
        none, // the log holds no turn at all
    };

    // One recent log of an agent.
    struct LogHit {
        std::string id;
        std::string folder; // last component of the working folder, or empty
        bool desktop = false; // belongs to the agent's desktop application
        Turn turn = Turn::unknown;
        double updated = 0; // the log's modification time, seconds since 1970
    };

    // What a parser reads of one log; kept in the turn cache.
    struct ReadTurn {
        Turn turn = Turn::unknown;
        std::string folder;
        bool desktop = false;
        // The turn was ended by the user's interrupt; the entry's own time when it carries one.
        bool interrupted = false;
        std::optional<double> interruptedAt {};
        // The time the log's last entry carries, when its entries carry one: the log's own age, which a
        // copy or a touch of the file does not change.
        std::optional<double> lastEntryAt {};
    };

    struct CodexTail {
        bool running = false;
        bool done = false;
        bool errored = false;
        bool known = false;
    };
    struct CodexMeta {
        std::string folder;
        bool desktop = true;
    };

    // What the watcher needs from outside, replaceable in tests.
    struct Services {
        const RunningApps* apps; // null: defaults to the running processes of this machine
        std::function<bool(AgentID)> agentOn; // the agent switches, asked anew at every use
        std::function<std::string()> home; // the account's home folder
        std::function<std::string()> claudeDir; // Claude Code's configuration folder
        std::function<void(const std::string&)> log; // defaults to WorkWatch::logHook
    };

    static constexpr double refreshInterval = 2;
    static constexpr double fresh = 2700; // a log older than this is not looked at
    static constexpr double doneHold = 12;
    static constexpr double writingWindow = 20; // the default quiet time
    static constexpr double openWindow = 900;
    static constexpr std::size_t turnCacheLimit = 400;

    static constexpr std::size_t codexHeadBytes = 4000;
    static constexpr std::size_t codexTailBytes = 256000;
    static constexpr std::size_t claudeTailBytes = 1000000;
    static constexpr std::size_t deepseekTailBytes = 256000;
    static constexpr std::size_t hermesTailBytes = 64000;
    static constexpr std::size_t workbuddyTailBytes = 512000;
    // A metadata file beside a WorkBuddy log is a few hundred bytes; a larger one is not what it claims.
    static constexpr std::size_t metadataBytes = 1 << 20;
    // A DeepSeek log's decompressed lines are kept in a rolling window of about this size, so memory
    // stays bounded and the last lines decide however long the log is.
    static constexpr std::size_t decodeWindow = 1u << 20;
    // Bounds the work of one decompression: far above what 256 KB of compressed JSON text gives, so only
    // a crafted frame stops here.
    static constexpr std::size_t decodeLimit = 256u << 20;
    // The largest window (2^24, 16 MiB) a frame header may make the decoder reserve.
    static constexpr int maxWindowLog = 24;

    explicit WorkWatch(Services services = {}, QObject* parent = nullptr);
    ~WorkWatch() override;

    // The one watcher of the application, created on first use and never released.
    static WorkWatch& shared();

    // Receives the "work ..." line of every changed scan result, on the main thread. Set by the primary
    // island to its diagnostic input log; empty at first.
    static inline std::function<void(const std::string&)> logHook;

    // Main thread. Starts a background scan when one is due and returns the rows of the last finished
    // scan, without the agents that are switched off now, and the interrupted turns that scan found.
    WatchedRows live(double now);
    // Main thread: a scan has been started and its result not yet published.
    bool refreshing() const { return m_refreshing; }

    // One full scan; runs on the queue.
    std::vector<AgentSession> scan(double now);
    // The interrupted Claude Code turns the last scan found; taken once, on the queue.
    std::map<std::string, double> takeInterrupted() { return std::exchange(m_scanInterrupted, {}); }

    // The sources, in scan order.
    std::vector<AgentSession> codex(double now);
    std::vector<AgentSession> claude(double now);
    std::vector<AgentSession> deepseek(double now);
    std::vector<AgentSession> hermes(double now);
    std::vector<AgentSession> workbuddy(double now);

    // The files under `folder` down to `depth` whose names end in `suffix` and that changed within the
    // fresh window; hidden items and folders named "subagents" are skipped.
    static std::vector<std::pair<std::string, double>> recentLogs(
        const std::string& folder, int depth, std::string_view suffix, double now);
    // The turn of a log, read anew only when its modification time changed.
    ReadTurn cachedTurn(const std::string& path, double updated, const std::function<ReadTurn()>& read, double now);
    // Rows for one agent's hits; `quiet` defaults to the writing window.
    std::vector<AgentSession> rows(
        const std::vector<LogHit>& hits, AgentID agent, std::optional<double> quiet, double now);

    // Codex.
    static std::optional<std::string> payloadType(std::string_view line);
    static CodexTail codexTail(const std::string& path);
    static CodexTail codexTailOf(std::string_view text);
    static CodexMeta codexMeta(const std::string& path);
    static CodexMeta codexMetaOf(std::optional<std::string_view> head);
    static Turn codexTurn(const CodexTail& tail);

    // Claude Code, and the entry rules WorkBuddy shares.
    static ReadTurn claudeTail(const std::string& path);
    static ReadTurn claudeTailOf(std::string_view text);
    static std::optional<Turn> claudeTurn(const nlohmann::json& entry);

    // DeepSeek.
    static Turn deepseekTail(const std::string& path);
    // The turn of a window of compressed bytes; `whole` when the window is the whole file.
    static Turn deepseekTurnOf(std::string_view compressed, bool whole);
    // Decompresses the frames from the start of `compressed` on and gives the last lines of the text,
    // about decodeWindow of them; what was decoded before an error is kept. Nothing when not a byte
    // could be decoded.
    static std::optional<std::string> decode(std::string_view compressed);
    static std::string deepseekFolder(const std::string& path);

    // Hermes.
    std::optional<AgentSession> hermesHome(const std::string& id, const std::vector<std::string>& logs, double now,
        const std::string& bundle, std::int32_t pid);
    static std::optional<double> hermesTime(std::string_view stamp);

    // WorkBuddy and CodeBuddy.
    static Turn workbuddyTail(const std::string& path);
    static Turn workbuddyTurnOf(std::string_view text);
    static std::string workbuddyFolder(const std::string& path);

private:
    struct CacheEntry {
        double date = 0;
        ReadTurn read;
    };

    void publish(std::vector<AgentSession> rows, std::map<std::string, double> interrupted);
    bool on(AgentID agent) const;
    const RunningApps& apps() const;
    std::optional<std::int32_t> firstProcess(const QString& bundle) const;
    AgentSession makeRow(const std::string& id, AgentID agent, SessionState state, const std::string& folder,
        double updated, const std::string& bundle, std::int32_t pid) const;

    Services m_services;

    // Main thread.
    std::vector<AgentSession> m_cached;
    std::map<std::string, double> m_cachedInterrupted;
    double m_nextRefresh = 0;
    bool m_refreshing = false;
    std::vector<std::string> m_lastIDs;

    // Watch queue.
    std::set<std::string> m_sawRunning;
    std::map<std::string, CacheEntry> m_turnCache;
    std::map<std::string, double> m_scanInterrupted;

    // Last, so it is built after everything its tasks touch; the destructor stops it first.
    SerialQueue m_queue;
};
