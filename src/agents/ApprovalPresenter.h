#pragma once

#include "foundation/SoundEvent.h"
#include "sessions/Notice.h"
#include "widgets/WidgetContext.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class FolderWatch;
class IslandController;
class QObject;
class SerialQueue;
class SessionStore;
struct ApprovalRequest;
class FrameRequests;
struct SessionAreaState;

// The one effect of the island chrome the approval card asks for: a pulse of the outline in a tone.
class ChromePulse {
public:
    virtual ~ChromePulse() = default;
    // `duration` in seconds, above 0.95; `now` on the island clock.
    virtual void pulse(NoticeTone tone, double duration, double now) = 0;
};

// Keeps one island's approval card in step with the session store's pending requests: shows the
// oldest, fades the card in and out, pulses the chrome and sounds once per new request, and writes the
// user's answer. The card's content is built on a queue of its own, since it reads the target file:
// the card shows once its content is ready, and a result overtaken by a newer poll is dropped.
// Main thread only; only the primary island polls.
class ApprovalPresenter {
public:
    struct Environment {
        SessionStore* store = nullptr;
        ChromePulse* chrome = nullptr;
        // The island clock.
        std::function<double()> now;
        // The "notices" preference.
        std::function<bool()> noticesOn;
        // SoundCenter::event.
        std::function<void(SoundEvent, const QString& note)> sound;
        std::function<void(const QString&)> logInput;
        std::function<void(const QString&)> debug;
        // The folder the hook files its requests in: watched, so a request is polled for the moment it
        // is filed rather than at the next fallback poll. Empty: no watch.
        std::string pendingFolder;
        // Seconds between the fallback polls behind the watch, which find a request where no watch could
        // be set and set the watch once the hook made the folder; they run on a timer of their own, so a
        // still island runs no frame for them. 0: no fallback poll.
        double fallbackPoll = 0;
        // The island's frame requests: each change of the card asks for the sessions stage, and keeps it
        // while the card fades. None: nothing is asked.
        FrameRequests* requests = nullptr;

        // An island's own: its shared store, clock, preferences and logs, and the shared sound centre.
        // The island must outlive the presenter.
        static Environment forIsland(IslandController& island, ChromePulse& chrome);
    };

    static constexpr double fadeIn = 0.15;
    static constexpr double fadeOut = 0.12;
    static constexpr double pulseDuration = 3.2;

    ApprovalPresenter(SessionAreaState& state, Environment environment);
    ~ApprovalPresenter();
    ApprovalPresenter(const ApprovalPresenter&) = delete;
    ApprovalPresenter& operator=(const ApprovalPresenter&) = delete;

    void pollApprovals();
    // Answers the request with that id, when it is the one waiting on the card; any other answer is
    // late (the request was answered or went) and writes nothing.
    void decide(const std::string& requestID, bool allow);

    // Whether a card's content is still being built.
    bool building() const { return m_building; }
    // The watch on the pending folder; none without a pending folder.
    const FolderWatch* watch() const { return m_watch.get(); }

    // A further island shows the primary's card as it is, fade and scroll included: it does not poll.
    static void copyCard(SessionAreaState& to, const SessionAreaState& from);

private:
    void present(ApprovalView view, std::uint64_t ticket, bool fresh);
    // Asks for the sessions stage, and keeps it while the card's fade runs.
    void changed();

    SessionAreaState& m_state;
    Environment m_env;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<SerialQueue> m_queue;
    std::uint64_t m_ticket = 0;
    bool m_building = false;
    // A request not shown before whose content is still being built: a count change meanwhile must not
    // cost it its sound and pulse.
    bool m_freshPending = false;
    std::unique_ptr<FolderWatch> m_watch;
};
