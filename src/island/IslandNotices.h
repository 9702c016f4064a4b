#pragma once

#include "foundation/ChatApp.h"
#include "foundation/QuotaRecords.h"
#include "foundation/SoundEvent.h"
#include "island/IslandParts.h"

#include <QString>
#include <memory>
#include <optional>

class WeChatWatcher;

// What the notices ask of their neighbours: the sound centre, Reduce Motion, the chat watcher and the
// cat widget centre. The defaults play nothing, read no badges and activate nothing, so tests and
// islands without those neighbours still present notices.
class IslandNoticeSources {
public:
    virtual ~IslandNoticeSources() = default;

    virtual bool reduceMotion();
    virtual void sound(SoundEvent, const QString& /*note*/) { }

    // The chat watcher: whether an app's badge is a simulated one, its unread text ("" when none), and
    // bringing the app forward.
    virtual bool chatSimulated(ChatApp) { return false; }
    virtual QString chatBadgeText(ChatApp) { return {}; }
    virtual void activateChat(ChatApp) { }

    // The cat widget centre's last quota change text.
    virtual void setQuotaChange(const QString&) { }

    // The primary quota client's reading; by default the island's quota service's client.
    virtual std::optional<QuotaSnapshot> quotaSnapshot(IslandController& c);

    // The program's: the shared sound centre, and the chat watcher whose changes the notices show (none
    // reads no badges and opens nothing).
    static std::shared_ptr<IslandNoticeSources> program(WeChatWatcher* chats);
};

// The island's notices: presenting one, its timing per frame, dismissal, the click on it, and the
// sources that belong to the island (sessions, chat, sticky notes, quota resets, samples). Only the
// primary island presents and steps notices; further islands copy its notice each frame. One notice at
// a time: a new one replaces the current one at once. Main thread only.
class IslandNotices : public IslandNoticePart {
public:
    // Seconds of the fade out, and of the widening with and without Reduce Motion.
    static constexpr double fadeDuration = 0.24;
    static constexpr double widenDuration = 0.62;
    static constexpr double reducedWidenDuration = 0.38;

    explicit IslandNotices(std::shared_ptr<IslandNoticeSources> sources = std::make_shared<IslandNoticeSources>());

    IslandNoticeSources& sources() { return *m_sources; }

    // How long a notice is held: 10 s for the pomodoro's, else by tone.
    static double holdTime(const Notice& notice);

    void present(IslandController& c, const Notice& notice, double now) override;
    void stepNotice(IslandController& c, double now) override;
    // Ends the hold at once, fades the notice out and stops the chrome's pulse.
    void dismiss(IslandController& c, double now) override;
    bool noticeClick(IslandController& c, PointF p) override;
    bool overChatNotice(IslandController& c, PointF p) override;

    void showNotice(IslandController& c, const AgentSession& session, NoticeTone tone, double now) override;
    void chatChanged(IslandController& c, ChatApp app, const WeChatStatus& from, const WeChatStatus& to) override;
    void applyChatSlot(IslandController& c) override;
    void noteQuota(IslandController& c) override;
    void demoNotice(IslandController& c, NoticeTone tone) override;
    void stickyDue(IslandController& c, const QString& itemID, const QString& title, int count) override;

    // The notice of a newer version: clicked, it opens the settings window.
    static Notice updateNotice(const QString& version);
    // The notice that the instance channel at `path` cannot serve.
    static Notice channelNotice(const QString& path);
    // Whether a session runs in its agent's own desktop application rather than in a terminal.
    static bool isDesktopSession(const AgentSession& session);
    // A chat status as the input log writes it.
    static QString statusText(const WeChatStatus& status);

private:
    std::shared_ptr<IslandNoticeSources> m_sources;
};
