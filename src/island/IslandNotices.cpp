#include "island/IslandNotices.h"

#include "cat/CatWidgetCenter.h"
#include "foundation/ChatApp.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SoundCenter.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/NoticeDrawing.h"
#include "island/IslandView.h"
#include "quota/QuotaClient.h"
#include "widgets/SettingsPane.h"
#include "widgets/chat/WeChatWatcher.h"

#include <algorithm>

namespace {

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
    WeChatWatcher* m_chats;
};

const TweenMotion fadeMotion { .duration = IslandNotices::fadeDuration, .curve = CubicBezier::standard(), .springy = false };

void fadeOut(IslandState& s, double now)
{
    if (s.noticeT.to != 0)
        s.noticeT.retarget(0, now, fadeMotion);
}

}

bool IslandNoticeSources::reduceMotion()
{
    return ReduceMotion::on();
}

std::optional<QuotaSnapshot> IslandNoticeSources::quotaSnapshot(IslandController& c)
{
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

IslandNotices::IslandNotices(std::shared_ptr<IslandNoticeSources> sources)
    : m_sources(sources ? std::move(sources) : std::make_shared<IslandNoticeSources>())
{
}

double IslandNotices::holdTime(const Notice& notice)
{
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

void IslandNotices::present(IslandController& c, const Notice& notice, double now)
{
    IslandState& s = c.state();
    s.notice = notice;
    const double hold = holdTime(notice);
    s.noticeUntil = now + hold;
    s.noticeStart = now;

    // On an open (or opening) island the notice is held hidden: it never widens the island there.
    if (IslandGeometry::visualT(c) < 0.05) {
        const bool reduced = m_sources->reduceMotion();
        // A replacement heading for the same target keeps the running widening, so the island does not
        // shrink and grow again; only the badge and text restart, from noticeStart.
        if (reduced)
            s.noticeT.retarget(1, now, { .duration = reducedWidenDuration, .curve = CubicBezier::standard(), .springy = false });
        else
            s.noticeT.retarget(1, now, { .duration = widenDuration, .springy = true, .damping = 0.6 });
        if (!reduced) {
            if (notice.tone == NoticeTone::done) {
                // The badge's centre once the island has widened, which is when the burst starts.
                RectF hole = IslandGeometry::hole(c);
                double w = NoticeDrawing::linesWidth(NoticeDrawing::noticeLines(notice));
                PointF badge { hole.midX() - (std::min(NoticeDrawing::textWidthCap, w) + NoticeDrawing::badgeAndGap) / 2 + 13,
                    hole.minY() - NoticeDrawing::rowDrop };
                c.parts().chrome->celebrate(c, badge, widenDuration);
            } else if (notice.tone == NoticeTone::error) {
                s.shakeStart = now + 0.42;
            }
        }
    }

    c.parts().chrome->pulse(c, notice.tone, hold + fadeDuration, now);
    c.logInput(QStringLiteral("notice ") + rawValue(notice.tone) + u' ' + notice.title + QStringLiteral(" ×")
        + QString::number(notice.count) + u' ' + notice.status);
}

void IslandNotices::stepNotice(IslandController& c, double now)
{
    IslandState& s = c.state();
    if (!s.notice)
        return;
    if (now >= s.noticeUntil || IslandGeometry::visualT(c) > 0.3)
        fadeOut(s, now);
    // Cleared only once both the fade and the hold are over: a notice hidden by opening the island
    // stays current, hidden, and does not come back when the island closes again.
    if (s.noticeT.to == 0 && s.noticeT.finished(now) && now >= s.noticeUntil)
        s.notice.reset();
}

void IslandNotices::dismiss(IslandController& c, double now)
{
    IslandState& s = c.state();
    s.noticeUntil = 0;
    fadeOut(s, now);
    c.parts().chrome->stopPulse(c);
}

bool IslandNotices::noticeClick(IslandController& c, PointF p)
{
    IslandState& s = c.state();
    if (IslandGeometry::visualT(c) >= 0.3)
        return false;
    if (!overChatNotice(c, p) || !s.notice)
        return false;
    const QString agent = s.notice->agent;
    const double now = c.now();
    if (agent == u"symbol:arrow.down") {
        c.logInput(QStringLiteral("update notice click"));
        dismiss(c, now);
        // Without a settings window the input part shows nothing; the click still counts as used.
        c.parts().input->showSettings(c, SettingsPane::general);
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
        m_sources->activateChat(*app);
        dismiss(c, now);
        return true;
    }
    return false;
}

bool IslandNotices::overChatNotice(IslandController& c, PointF p)
{
    return NoticeDrawing::overChatNotice(c, p);
}
