#pragma once

#include "foundation/AgentID.h"
#include "platform/FileIdentity.h"
#include "records/AgentSession.h"
#include "records/ApprovalConfig.h"
#include "records/ApprovalRequest.h"
#include "sessions/ExternalNotice.h"
#include "sessions/WatchedRows.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The application's side of the file exchange with brightmoor-hook: the sessions to show, the pending
// approval requests, the island's decisions, the approval configuration, the heartbeat the hook waits
// on, and the notices other programs leave. One instance for the whole application; it owns no timer
// and no thread: the island calls it every second on the main thread.
//
// Every file error is absorbed: a folder that cannot be listed counts as empty, a record that cannot be
// read is skipped and its file left alone, and the next call does again whatever its steps call for.
class SessionStore {
public:
    // Everything the store reads from outside the data folder, so tests can stand in for it.
    struct Environment {
        std::function<double()> now; // wall clock, seconds since 1970
        // The log watcher's rows for agents that run without the hook, and the turns it saw interrupted,
        // at a time.
        std::function<WatchedRows(double now)> liveRows;
        std::function<bool(AgentID)> agentOn; // the agent switches
        std::function<bool()> promoOn; // the promo film mode, read at every use
        // True when no process has this id any more.
        std::function<bool(std::int32_t pid)> processGone;
        std::function<QString()> rejectionReason; // the localised reason of a refusal
        // One line for the program's log; none when not set.
        std::function<void(const QString&)> log;
        // The clock the file system stamps change times by, seconds since 1970: the real one.
        std::function<double()> fileClock;

        // The real clock, switches and processes, and the rows of the shared log watcher.
        static Environment standard();
    };

    // Hidden after this long since their last update: finished sessions, then failed and idle ones.
    static constexpr double doneHiddenAfter = 600;
    static constexpr double errorHiddenAfter = 1800;
    static constexpr double idleHiddenAfter = 1800;
    // The hook program's longest wait plus 30 s; older requests are nobody's any more.
    static constexpr double pendingLifetime = 615;
    // How long a decision file may outlive its request before it counts as left behind.
    static constexpr double orphanDecisionAge = 30;
    // Notices further from now than this are stale.
    static constexpr double noticeWindow = 30;
    static constexpr std::size_t maxNotices = 3;
    // An unreadable notice file younger than this may still be being written.
    static constexpr double noticeWriteGrace = 2;
    // How long a session whose hook record ended reads as finished when the log watcher, from a log
    // that has not changed since, still calls it working: as long as the watcher shows a finished turn.
    static constexpr double endedHold = 32;
    // How long an ended session is remembered: past it the watcher itself forgets the unchanged log.
    static constexpr double endedMemory = 900;

    // Reads "approval.json"; the default configuration when it is missing or unreadable.
    explicit SessionStore(Environment environment = Environment::standard());

    const std::vector<AgentSession>& sessions() const { return m_sessions; }
    const std::vector<ApprovalRequest>& approvals() const { return m_approvals; }
    const ApprovalConfig& config() const { return m_config; }
    const std::set<std::string>& answered() const { return m_answered; }

    // Rebuilds `sessions` from the session files and the log watcher's rows; deletes the files of
    // sessions whose process has gone. True when the list changed.
    bool reloadSessions();
    // Rebuilds `approvals` from the pending requests; deletes requests whose process has gone or that
    // are too old, and decisions left behind. True when the list changed.
    bool reloadApprovals();
    // Writes the decision file for the hook; only once it is written is the request answered and
    // dropped from `approvals`. Whether it was written.
    bool decide(const ApprovalRequest& request, bool allow);
    // Writes "approval.json" whole, atomically, where the hook reads it. Only a written configuration is
    // taken: after a failed write the store keeps the one the hook still follows. Whether it was written.
    bool setConfig(const ApprovalConfig& config);
    // A finished or failed session the user has looked at goes back to idle.
    void acknowledge(const std::string& id);
    // Creates or touches "alive", by which the hook knows the application runs. Whatever stands there
    // and cannot be touched (a dangling or looping link, another user's file) is replaced by a regular
    // file, and that is logged once.
    void heartbeat();
    // Reads and deletes the notice files; the newest three fresh ones, oldest first.
    std::vector<ExternalNotice> takeNotices();

    static std::string noticesFolder();

    // How many session files were read and decoded since the start, for tests and benchmarks.
    unsigned sessionReads() const { return m_sessionReads; }

    // A session file must have gone unchanged this long, by its change time, before its decoded record
    // is kept: the file system stamps times coarsely, so two writes close together can leave the same
    // stamps, and only a file that settled before it was read cannot have changed under equal ones.
    static constexpr double settleTime = 2;

private:
    // A session file as it was stat'ed before it was read, and its record.
    struct KeptSession {
        FileIdentity identity;
        AgentSession session;
    };
    // The record of a listed session file: the kept one while the file is unchanged, else read anew.
    // `next` receives what to keep for the next round.
    std::optional<AgentSession> readSession(
        const std::string& path, const std::string& name, std::map<std::string, KeptSession>& next);
    // A working session whose transcript says, later than the record's last update, that the user
    // interrupted the turn: written back idle as an interrupted turn, as the hook writes one. Whether it was.
    bool endInterruptedTurn(AgentSession& session, const std::string& path, const WatchedRows& watched);
    // Adds the watcher's rows that may stand beside the listed sessions.
    void addWatchedRows(std::vector<AgentSession>& kept, std::vector<AgentSession> rows, double now);

    Environment m_env;
    // The heartbeat's repairs are told once a run: a link planted again and again must not fill the log.
    bool m_heartbeatRepairTold = false;
    std::vector<AgentSession> m_sessions;
    std::vector<ApprovalRequest> m_approvals;
    ApprovalConfig m_config;
    std::set<std::string> m_answered;
    // The settled session files of the last round, by file name.
    std::map<std::string, KeptSession> m_keptSessions;
    // The ids of the session files read at the last round, listed or hidden.
    std::set<std::string> m_fileIDs;
    // Sessions whose hook record went away (the session ended, or its process did), by id, with the time
    // this store saw it go. A log watcher row from an older look, or from a log unchanged since, must not
    // bring such a session back as working.
    std::map<std::string, double> m_ended;
    unsigned m_sessionReads = 0;
};
