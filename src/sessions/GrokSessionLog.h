#pragma once

#include "platform/SerialQueue.h"
#include "sessions/GrokActivity.h"
#include "sessions/GrokLogFiles.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Reads the Grok tool's own session folders in the background and keeps the latest GrokActivity per
// session for the main thread, with a revision counter drawing code compares to know when to redraw.
//
// Two threads share it without locks, by ownership: the main thread alone runs the public calls and
// touches the cache, the revision and the list-request times; the serial queue "tarnlight.grok-log"
// alone touches the stamps, the remembered folders and the missing-folder times, and does all file work.
// Loads run one at a time in request order; each result comes back to the main thread.
//
// Every failure is absorbed and yields no new activity; nothing is logged but the timing line of a
// successful read.
class GrokSessionLog : public QObject {
    Q_OBJECT

public:
    enum class Detail {
        No, // a session row: the smaller log window, at most one request per session every 5 s
        Yes, // the session shown in full: the larger window, never held back
    };
    enum class Force {
        No,
        Yes, // a list request that skips the 5 s hold-back
    };

    // What the reader needs from outside, replaceable in tests. Both clocks are called from the main
    // thread and from the queue.
    struct Services {
        std::function<double()> wallClock; // seconds since 1970
        std::function<double()> uptimeClock; // seconds of a clock that never steps
        std::shared_ptr<GrokLogFiles> files;
        std::function<std::string()> sessionsRoot; // defaults to GrokSessionLog::sessionsRoot()
    };

    static constexpr double listHoldBack = 5.0;
    static constexpr double missingHoldBack = 30.0;
    static constexpr std::size_t listTailBytes = 131072;
    static constexpr std::size_t detailTailBytes = 262144;
    static constexpr std::size_t eventsTailBytes = 65536;
    // "signals.json" and "summary.json" are small; one much larger is not what it claims to be.
    static constexpr std::size_t smallFileBytes = 1 << 20;

    explicit GrokSessionLog(Services services = {}, QObject* parent = nullptr);
    ~GrokSessionLog() override;

    // The one reader of the application, created on first use and never released.
    static GrokSessionLog& shared();

    // Receives the timing line of every successful read, on the main thread. Set by the primary island
    // to its debug log; empty at first.
    static inline std::function<void(const std::string&)> log;

    std::optional<GrokActivity> activity(const std::string& sessionID) const;
    // The cached activity itself, for readers that run every frame and must not copy it; valid until
    // the next result reaches the cache. Main thread.
    const GrokActivity* cachedActivity(const std::string& sessionID) const;

    // Schedules a load of the session and returns at once. `completion` runs on the main thread after
    // the result is in the cache, also when nothing changed; it does not run when a list request is
    // held back.
    void request(const std::string& sessionID, const std::string& cwd, Detail detail, Force force,
        std::function<void()> completion = {});

    // Drops every cached activity whose id is not in `sessionIDs`, and with it the stamp of the log it
    // was read from, so a session that comes back is read again at its next request. The remembered
    // folders, missing-folder times and list-request times stay.
    void retain(const std::set<std::string>& sessionIDs);

    std::uint64_t revision() const { return m_revision; }

    // BRIGHTMOOR_GROK_SESSIONS when BRIGHTMOOR_DEBUG is "1" and it is set and not empty, else
    // ".grok/sessions" in the home folder.
    static std::string sessionsRoot();

    // The Grok tool's folder name for a working folder: letters, marks and digits of any script and
    // "-", ".", "_", "~" stay; every other character becomes "%XX" escapes of its UTF-8 bytes. Nothing
    // for text that is not UTF-8.
    static std::optional<std::string> encodeFolderName(std::string_view cwd);

private:
    std::optional<GrokActivity> load(const std::string& sessionID, const std::string& cwd, Detail detail);
    std::optional<std::string> directory(const std::string& sessionID, const std::string& cwd);
    std::optional<std::string> tail(const std::string& path, std::size_t maxBytes);
    void accept(const std::string& sessionID, std::optional<GrokActivity> activity);

    Services m_services;

    // Main thread.
    std::uint64_t m_revision = 0;
    std::map<std::string, GrokActivity> m_cache;
    std::map<std::string, double> m_lastListRequest;

    // Log queue.
    std::map<std::string, std::string> m_stamps;
    std::map<std::string, std::string> m_paths;
    std::map<std::string, double> m_missingUntil;

    // Last, so it is built after everything its tasks touch; the destructor stops it first.
    SerialQueue m_queue;
};
