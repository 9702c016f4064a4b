#pragma once

#include "foundation/ChatApp.h"
#include "foundation/Geometry.h"
#include "foundation/QuotaRecords.h"
#include "foundation/SoundEvent.h"
#include "island/Tween.h"
#include "sessions/Notice.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class IslandController;
class WeChatWatcher;
struct AgentSession;
struct WeChatStatus;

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

// The island's notices and everything they hold: the notice shown, its widening and fade, how long it is
// held, the error shake, the cat's message and external-waiting holds with the external lines, and the
// chat app of the single-app slot. Presenting one, its timing per frame, dismissal, the click on it, and
// the sources that belong to the island (sessions, chat, sticky notes, quota resets, samples). Only the
// primary island presents and steps notices; further islands follow its notice each frame. One notice at
// a time: a new one replaces the current one at once.
//
// Its verbs are called by the frame loop, the press handling, the preferences, the session refresh, the
// notice intake and the widget host, the settings window and the developer tools; each verb that changes
// what the island shows asks the island's frame requests for the notice stage. Everything else reads it
// through the const readers. Main thread only.
class IslandNotices {
public:
    // Seconds of the fade out, and of the widening with and without Reduce Motion.
    static constexpr double fadeDuration = 0.24;
    static constexpr double widenDuration = 0.62;
    // How long the badge and the text take to come in after the notice is presented.
    static constexpr double revealDuration = 1.4;
    static constexpr double reducedWidenDuration = 0.38;

    // What the notices hold, with the values a fresh island starts from. Times are island time.
    struct NoticeState {
        std::optional<Notice> notice;
        // 0 → 1 as the closed island widens for the notice; back to 0 as it fades.
        Tween widening;
        // The end of the notice's hold.
        double heldUntil = 0;
        // When the notice was presented; its badge and text run from here.
        double presentedAt = -10;
        // When the error notice's shake starts.
        double shakeStart = -10;
        // The cat shows a message, and another program's wait, until these times.
        double messageUntil = 0;
        double externalWaitingUntil = 0;
        // The lines other programs' notices leave for the cat.
        QStringList externalParts;
        ChatApp chatSlot = ChatApp::wechat;
        // The last quota reading noted, which the next one is compared with for a reset. The whole
        // reading: the closed island's percent reads it too where no quota client answers.
        std::optional<QuotaSnapshot> lastQuota;

        bool operator==(const NoticeState&) const = default;
    };

    explicit IslandNotices(std::shared_ptr<IslandNoticeSources> sources = std::make_shared<IslandNoticeSources>());

    IslandNoticeSources& sources() { return *m_sources; }

    // How long a notice is held: 10 s for the pomodoro's, else by tone.
    static double holdTime(const Notice& notice);

    // Reading.
    const std::optional<Notice>& notice() const { return m_state.notice; }
    const Tween& widening() const { return m_state.widening; }
    double heldUntil() const { return m_state.heldUntil; }
    double presentedAt() const { return m_state.presentedAt; }
    double shakeStart() const { return m_state.shakeStart; }
    double messageUntil() const { return m_state.messageUntil; }
    double externalWaitingUntil() const { return m_state.externalWaitingUntil; }
    const QStringList& externalParts() const { return m_state.externalParts; }
    ChatApp chatSlot() const { return m_state.chatSlot; }
    const std::optional<QuotaSnapshot>& lastQuota() const { return m_state.lastQuota; }
    const NoticeState& state() const { return m_state; }
    // A clickable notice is shown at a view point; the closed island's hover ignores the pointer there.
    bool overChatNotice(IslandController& c, PointF p) const;

    // Shows a notice at once, at island time `now`.
    void present(IslandController& c, const Notice& notice, double now);
    // The notice's per-frame timing, at island time `now`; the primary island's last step of the cat.
    void stepNotice(IslandController& c, double now);
    // Ends the hold at once, fades the notice out and stops the chrome's pulse.
    void dismiss(IslandController& c, double now);
    // Takes the notice away at once, without a fade (the promo film keeps the user's own out of it).
    void drop(IslandController& c);
    // Shows a notice as another island's notices hold it: the notice, its widening, hold and shake (not
    // the cat's holds or the chat slot). A further island follows the primary's this way each frame.
    void follow(IslandController& c, const NoticeState& shown);
    // A press at a view point; whether the notice used it.
    bool noticeClick(IslandController& c, PointF p);

    // The cat's holds other programs' notices set, and the lines they leave for it.
    void holdMessage(IslandController& c, double until);
    void holdExternalWaiting(IslandController& c, double until);
    void setExternalParts(IslandController& c, const QStringList& parts);

    // The notice of a session's change to done, waiting or error, when the user wants notices.
    void showNotice(IslandController& c, const AgentSession& session, NoticeTone tone, double now);
    // The chat watcher's news: an app's status before and after.
    void chatChanged(IslandController& c, ChatApp app, const WeChatStatus& from, const WeChatStatus& to);
    // Takes the chat app the preferences start the single-app slot with.
    void startChatSlot(IslandController& c, ChatApp app);
    // Picks the chat app of the single-app chat slot again.
    void applyChatSlot(IslandController& c);
    // A new quota reading: kept, and compared with the last for a reset, which sets the cat eating for a
    // minute, sounds and names the change to the cat widget.
    void noteQuota(IslandController& c);
    // A sample notice of a tone, for the settings, the first-run wizard and the self-test.
    void demoNotice(IslandController& c, NoticeTone tone);
    // The sticky board's due alert: the first due note and how many fell due together.
    void stickyDue(IslandController& c, const QString& itemID, const QString& title, int count);

    // The notice of a newer version: clicked, it opens the settings window.
    static Notice updateNotice(const QString& version);
    // The notice that the instance channel at `path` cannot serve.
    static Notice channelNotice(const QString& path);
    // Whether a session runs in its agent's own desktop application rather than in a terminal.
    static bool isDesktopSession(const AgentSession& session);
    // A chat status as the input log writes it.
    static QString statusText(const WeChatStatus& status);

private:
    // Fades the notice out from where its widening stands, unless it already fades.
    void fadeOut(IslandController& c, double now);

    std::shared_ptr<IslandNoticeSources> m_sources;
    NoticeState m_state;
};
