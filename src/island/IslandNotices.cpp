/*
 * Runs one notice at a time on the island, from presenting it to clearing it, and passes clicks on
 * it to the settings, the island's opening or a chat app. Presenting stamps the shared state with
 * the notice, its start and the end of its hold, and widens the island if it is closed. The
 * per-frame step then starts the fade and clears the notice once both fade and hold are over.
 * Changes to the state also ask for the frames that draw them, since a change alone schedules
 * nothing. Sound, chat and Reduce Motion are reached through a replaceable sources object.
 */
#include "island/IslandNotices.h"

#include "cat/CatWidgetCenter.h"
#include "foundation/ChatApp.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SoundCenter.h"
#include "island/FrameRequests.h"
#include "island/IslandController.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandView.h"
#include "island/NoticeDrawing.h"
#include "quota/QuotaClient.h"
#include "widgets/SettingsPane.h"
#include "widgets/chat/WeChatWatcher.h"

#include <algorithm>

namespace {

// Forwards to the shared sound and cat widget centres, which work with or without a chat watcher.
// With a null watcher the chat calls answer false or an empty text, and activation does nothing.
class ProgramNoticeSources final : public IslandNoticeSources {
public:
    explicit ProgramNoticeSources(WeChatWatcher* chats)
        : m_chats(chats)
    {
    }

    void sound(SoundEvent event, const QString& note) override { SoundCenter::shared().event(event, note); }
    void setQuotaChange(const QString& text) override { CatWidgetCenter::shared().setQuotaChange(text); }
    bool chatSimulated(ChatApp app) override { return m_chats && m_chats->isSimulated(app); }
    QString chatBadgeText(ChatApp app) override { return m_chats ? m_chats->badgeText(app) : QString(); }
    void activateChat(ChatApp app) override
    {
        if (m_chats)
            m_chats->activate(app);
    }

private:
    // Not owned, and nothing here clears it, so a watcher passed in has to outlive these sources.
    WeChatWatcher* m_chats;
};

const TweenMotion fadeMotion { .duration = IslandNotices::fadeDuration, .curve = CubicBezier::standard(), .springy = false };
}

bool IslandNoticeSources::reduceMotion()
{
    return ReduceMotion::on();
}

std::optional<QuotaSnapshot> IslandNoticeSources::quotaSnapshot(IslandController& c)
{
    // Either the quota service or its client can be absent; both cases give no reading.
    const auto& quota = c.services().quota;
    QuotaClient* client = quota ? quota->client() : nullptr;
    if (!client)
        return std::nullopt;
    return client->snapshot();
}

std::shared_ptr<IslandNoticeSources> IslandNoticeSources::program(WeChatWatcher* chats)
{
    return std::make_shared<ProgramNoticeSources>(chats);
}

// A null argument is replaced by the default sources, which is why the methods below use m_sources
// without a check.
IslandNotices::IslandNotices(std::shared_ptr<IslandNoticeSources> sources)
    : m_sources(sources ? std::move(sources) : std::make_shared<IslandNoticeSources>())
{
}

double IslandNotices::holdTime(const Notice& notice)
{
    // Checked before the tone, so a timer notice with the waiting tone is held 10 s, not 7.
    if (notice.agent == u"symbol:timer" || notice.agent == u"symbol:cup.and.saucer.fill")
        return 10;
    switch (notice.tone) {
    case NoticeTone::waiting:
        return 7;
    case NoticeTone::message:
        return 6;
    case NoticeTone::done:
    case NoticeTone::error:
    case NoticeTone::info:
        break;
    }
    return 4.5;
}

void IslandNotices::fadeOut(IslandController& c, double now)
{
    // A target of 0 means the notice is already fading or at rest. The per-frame step calls this
    // again on later frames, and retargeting each time would keep restarting the fade.
    if (m_state.widening.to == 0)
        return;
    m_state.widening.retarget(0, now, fadeMotion);
    c.requests().keepWhile(Need::notice, m_state.widening);
}

void IslandNotices::present(IslandController& c, const Notice& notice, double now)
{
    NoticeState& s = m_state;
    s.notice = notice;
    const double hold = holdTime(notice);
    // A done notice presented at 100 is held until 104.5; its reveal ends at 101.4, and the fade
    // then runs to about 104.74.
    s.heldUntil = now + hold;
    s.presentedAt = now;
    FrameRequests& requests = c.requests();
    requests.request(Need::notice);
    requests.keepWhile(Need::notice, Tween { .from = 0, .to = 1, .start = now, .duration = revealDuration });
    // The frame that ends the hold starts the fade.
    requests.requestAt(Need::notice, s.heldUntil);

    // On an open (or opening) island the notice is held hidden: it never widens the island there.
    if (IslandGeometry::visualT(c) < 0.05) {
        const bool reduced = m_sources->reduceMotion();
        // A replacement heading for the same target keeps the running widening, so the island does not
        // shrink and grow again; only the badge and text restart, from presentedAt.
        if (reduced)
            s.widening.retarget(
                1, now, { .duration = reducedWidenDuration, .curve = CubicBezier::standard(), .springy = false });
        else
            s.widening.retarget(1, now, { .duration = widenDuration, .springy = true, .damping = 0.6 });
        requests.keepWhile(Need::notice, s.widening);
        if (!reduced) {
            if (notice.tone == NoticeTone::done) {
                // The badge's centre once the island has widened, which is when the burst starts.
                RectF hole = IslandGeometry::hole(c);
                double w = NoticeDrawing::linesWidth(NoticeDrawing::noticeLines(notice));
                // The badge and text form one row centred under the hole. Half the row's width
                // leads to its left edge, and 13 more to the badge's centre: a row 200 wide puts
                // it 87 left of the middle. With y up, subtracting the drop moves it below the
                // hole.
                PointF badge { hole.midX() - (std::min(NoticeDrawing::textWidthCap, w) + NoticeDrawing::badgeAndGap) / 2 + 13,
                    hole.minY() - NoticeDrawing::rowDrop };
                c.chrome().celebrate(c, badge, widenDuration);
            } else if (notice.tone == NoticeTone::error) {
                s.shakeStart = now + 0.42;
                // The shake lasts 0.6 s from its start.
                requests.keepWhile(Need::notice, Tween { .from = 0, .to = 1, .start = s.shakeStart, .duration = 0.6 });
            }
        }
    }

    // Outside the closed-island branch, so the pulse also runs on an open island. It covers hold
    // and fade together, 4.74 s for a done notice.
    c.chrome().pulse(c, notice.tone, hold + fadeDuration, now);
    c.logInput(QStringLiteral("notice ") + rawValue(notice.tone) + u' ' + notice.title + QStringLiteral(" ×")
        + QString::number(notice.count) + u' ' + notice.status);
}

void IslandNotices::stepNotice(IslandController& c, double now)
{
    NoticeState& s = m_state;
    if (!s.notice)
        return;
    // Opening the island past 0.3 fades the notice early. If that happens at 102 for a hold ending
    // at 104.5, the fade is over by about 102.24 but the notice stays set, hidden, until 104.5.
    if (now >= s.heldUntil || IslandGeometry::visualT(c) > 0.3)
        fadeOut(c, now);
    // Cleared only once both the fade and the hold are over: a notice hidden by opening the island
    // stays current, hidden, and does not come back when the island closes again.
    if (s.widening.to == 0 && s.widening.finished(now) && now >= s.heldUntil) {
        s.notice.reset();
        c.requests().request(Need::notice);
    }
}

void IslandNotices::dismiss(IslandController& c, double now)
{
    // Without this the step would keep the faded notice until its original hold ran out. The
    // notice itself stays set here, so it can still be drawn while it fades.
    m_state.heldUntil = 0;
    c.requests().request(Need::notice);
    fadeOut(c, now);
    c.chrome().stopPulse(c);
}

void IslandNotices::drop(IslandController& c)
{
    m_state.notice.reset();
    // Must be reset along with the notice: the step returns early when there is none, so a
    // widening left at 1 would never be taken back.
    m_state.widening = Tween::resting(0);
    m_state.heldUntil = 0;
    c.requests().request(Need::notice);
}

void IslandNotices::follow(IslandController& c, const NoticeState& shown)
{
    NoticeState& s = m_state;
    // Compares just the fields copied below. Comparing the whole state would also count the cat's
    // holds and the chat slot, which may differ between islands, and would ask for frames without
    // need.
    if (s.notice == shown.notice && s.widening == shown.widening && s.heldUntil == shown.heldUntil
        && s.presentedAt == shown.presentedAt && s.shakeStart == shown.shakeStart)
        return;
    s.notice = shown.notice;
    s.widening = shown.widening;
    s.heldUntil = shown.heldUntil;
    s.presentedAt = shown.presentedAt;
    s.shakeStart = shown.shakeStart;
    FrameRequests& requests = c.requests();
    requests.request(Need::notice);
    requests.keepWhile(Need::notice, s.widening);
    requests.keepWhile(Need::notice, Tween { .from = 0, .to = 1, .start = s.shakeStart, .duration = 0.6 });
    requests.keepWhile(Need::notice, Tween { .from = 0, .to = 1, .start = s.presentedAt, .duration = revealDuration });
}

void IslandNotices::holdMessage(IslandController& c, double until)
{
    // Replaces the earlier time even if the new one is sooner, so a later call can shorten the
    // hold.
    m_state.messageUntil = until;
    c.requests().request(Need::notice);
    // The cat's message ends with the hold.
    c.requests().requestAt(Need::notice, until);
}

void IslandNotices::holdExternalWaiting(IslandController& c, double until)
{
    m_state.externalWaitingUntil = until;
    c.requests().request(Need::notice);
    c.requests().requestAt(Need::notice, until);
}

void IslandNotices::setExternalParts(IslandController& c, const QStringList& parts)
{
    // The new list replaces the old one whole; an empty list removes the lines.
    m_state.externalParts = parts;
    c.requests().request(Need::notice);
}

bool IslandNotices::noticeClick(IslandController& c, PointF p)
{
    const NoticeState& shown = m_state;
    // The same 0.3 at which the step starts fading, so a press on an island opened that far is
    // left to others.
    if (IslandGeometry::visualT(c) >= 0.3)
        return false;
    if (!overChatNotice(c, p) || !shown.notice)
        return false;
    const QString agent = shown.notice->agent;
    const double now = c.now();
    if (agent == u"symbol:arrow.down") {
        c.logInput(QStringLiteral("update notice click"));
        dismiss(c, now);
        // Without a settings window the input part shows nothing; the click still counts as used.
        c.input().showSettings(c, SettingsPane::general);
        return true;
    }
    if (agent == u"sticky") {
        c.logInput(QStringLiteral("sticky notice click"));
        c.open().requestOpen(c.open().openIntent(), now);
        dismiss(c, now);
        return true;
    }
    if (std::optional<ChatApp> app = ChatApps::fromRawValue(agent)) {
        c.logInput(QStringLiteral("chat notice click -> open ") + agent);
        // The click is used and the notice dismissed even when the sources have no watcher to
        // activate the app.
        m_sources->activateChat(*app);
        dismiss(c, now);
        return true;
    }
    // Other agents have no click action: the notice stays up and the press is reported as unused.
    return false;
}

bool IslandNotices::overChatNotice(IslandController& c, PointF p) const
{
    return NoticeDrawing::overChatNotice(c, p);
}
