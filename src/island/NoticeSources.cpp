// The sources of notices that belong to the island: agent sessions, chat unread counts, due sticky
// notes, quota resets (a sound and a cat cue, no notice) and the sample notices. Each stamps its id
// with the island time in tenths of a second.

#include "foundation/AgentID.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/DevToolsPort.h"
#include "island/IslandLayout.h"
#include "island/FrameRequests.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandView.h"
#include "sessions/AgentName.h"
#include "sessions/SessionStore.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

QString tenths(double now)
{
    return QString::number(static_cast<qint64>(now * 10));
}

QString lastPathComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return QString::fromStdString(std::filesystem::path(trimmed).filename().string());
}

bool containsDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); });
}

QString chatName(ChatApp app)
{
    switch (app) {
    case ChatApp::wechat:
        return L(QStringLiteral("微信"));
    // Brand names read the same in every language.
    case ChatApp::whatsapp:
        return QStringLiteral("WhatsApp");
    case ChatApp::telegram:
        return QStringLiteral("Telegram");
    case ChatApp::facebook:
        return QStringLiteral("Facebook");
    case ChatApp::instagram:
        break;
    }
    return QStringLiteral("Instagram");
}

QString toneWord(NoticeTone tone, bool desktop)
{
    switch (tone) {
    case NoticeTone::done:
        return desktop ? L(QStringLiteral("任务完成了")) : L(QStringLiteral("完成了"));
    case NoticeTone::waiting:
        return L(QStringLiteral("待批准"));
    case NoticeTone::error:
        return desktop ? L(QStringLiteral("任务出错了")) : L(QStringLiteral("出错了"));
    case NoticeTone::message:
        return L(QStringLiteral("新消息"));
    case NoticeTone::info:
        break;
    }
    return L(QStringLiteral("提醒"));
}

bool currentAgentIs(const IslandNotices& notices, ChatApp app)
{
    return notices.notice() && notices.notice()->agent == ChatApps::rawValue(app);
}

// After a chat change the island relayouts and redraws, and the settings window and the self-test see
// the new state.
void refreshAfterChat(IslandController& c)
{
    c.layout().refreshLayout(c);
    c.repaintInFull();
    c.canvas()->setNeedsDisplay();
    c.input().refreshSettings(c);
    c.devtools().publishGeometry(c);
}

}

bool IslandNotices::isDesktopSession(const AgentSession& session)
{
    std::optional<AgentID> agent = AgentIDs::fromRawValue(QString::fromStdString(session.agent).toLower());
    if (!agent || !session.host.bundle)
        return false;
    return AgentIDs::appBundles(*agent).contains(QString::fromStdString(*session.host.bundle));
}

QString IslandNotices::statusText(const WeChatStatus& status)
{
    switch (status.state) {
    case WeChatStatus::State::running:
        return QStringLiteral("running(%1, \"%2\")").arg(status.count).arg(status.label);
    case WeChatStatus::State::notInstalled:
        return QStringLiteral("notInstalled");
    case WeChatStatus::State::notRunning:
        break;
    }
    return QStringLiteral("notRunning");
}

void IslandNotices::showNotice(IslandController& c, const AgentSession& session, NoticeTone tone, double now)
{
    if (!c.prefs().notices())
        return;
    const QString name = agentName(session.agent);
    const bool desktop = isDesktopSession(session);
    QString title = name;
    if (!session.cwd.empty())
        title = desktop ? name + QStringLiteral(" · ") + QString::fromStdString(session.cwd) : lastPathComponent(session.cwd);

    int same = 0;
    if (const auto& store = c.services().store) {
        for (const AgentSession& other : store->sessions()) {
            if (other.state == session.state && isDesktopSession(other) == desktop)
                ++same;
        }
    }

    Notice notice;
    notice.id = QString::fromStdString(session.id) + u'.' + QString::fromUtf8(text(session.state)) + u'.'
        + QString::number(same) + u'.' + tenths(now);
    notice.tone = tone;
    notice.agent = QString::fromStdString(session.agent);
    notice.title = title;
    notice.status = toneWord(tone, desktop);
    notice.count = std::max(same, 1);
    present(c, notice, now);
}

void IslandNotices::chatChanged(IslandController& c, ChatApp app, const WeChatStatus& from, const WeChatStatus& to)
{
    const double now = c.now();
    const bool simulated = m_sources->chatSimulated(app);
    const QString raw = ChatApps::rawValue(app);
    c.logInput(QStringLiteral("chat ") + raw + u' ' + statusText(from) + QStringLiteral(" -> ") + statusText(to)
        + (simulated ? QStringLiteral(" (simulated)") : QString()));

    std::vector<ChatApp> followed = c.prefs().chatApps();
    if (std::find(followed.begin(), followed.end(), app) != followed.end()) {
        const bool wasRunning = from.state == WeChatStatus::State::running;
        const int before = wasRunning ? from.count : 0;
        const int after = to.state == WeChatStatus::State::running ? to.count : 0;
        // An app that starts with unread messages raises nothing: only growth in a running app does.
        if (wasRunning && after > before) {
            holdMessage(c, now + 8);
            m_state.externalParts.clear();
            m_sources->sound(SoundEvent::message, simulated ? QStringLiteral("simulated") : QString());
            if (c.prefs().wechatNotices()) {
                QString badge = m_sources->chatBadgeText(app);
                QString status = containsDigit(badge) ? L10n::format(QStringLiteral("%@ 条未读"), { badge })
                                                      : L(QStringLiteral("新消息"));
                if (simulated)
                    status += QStringLiteral(" · ") + L(QStringLiteral("模拟"));
                Notice notice;
                notice.id = QStringLiteral("chat.") + raw + u'.' + QString::number(after) + u'.' + tenths(now);
                notice.tone = NoticeTone::message;
                notice.agent = raw;
                notice.title = chatName(app);
                notice.status = status;
                notice.count = 0;
                present(c, notice, now);
            }
        } else if (after == 0 && currentAgentIs(*this, app)) {
            dismiss(c, now);
        }
    } else if (currentAgentIs(*this, app)) {
        dismiss(c, now);
    }
    refreshAfterChat(c);
}

void IslandNotices::startChatSlot(IslandController& c, ChatApp app)
{
    m_state.chatSlot = app;
    c.requests().request(Need::notice);
}

void IslandNotices::applyChatSlot(IslandController& c)
{
    NoticeState& s = m_state;
    Prefs& prefs = c.prefs();
    ChatApp slot = ChatApp::wechat;
    switch (prefs.chatPrimary()) {
    case ChatPrimary::wechat:
        slot = ChatApp::wechat;
        break;
    case ChatPrimary::whatsapp:
        slot = ChatApp::whatsapp;
        break;
    case ChatPrimary::language: {
        AppLanguage language = L10n::resolved();
        slot = (language == AppLanguage::en || language == AppLanguage::de) ? ChatApp::whatsapp : ChatApp::wechat;
        break;
    }
    }
    const bool changed = slot != s.chatSlot;
    s.chatSlot = slot;

    if (s.notice) {
        if (std::optional<ChatApp> shown = ChatApps::fromRawValue(s.notice->agent)) {
            std::vector<ChatApp> followed = prefs.chatApps();
            bool listed = std::find(followed.begin(), followed.end(), *shown) != followed.end();
            if (!prefs.wechatNotices() || !listed)
                dismiss(c, c.now());
        }
    }
    if (changed) {
        s.messageUntil = 0;
        c.requests().request(Need::notice);
        c.logInput(QStringLiteral("chat slot -> ") + ChatApps::rawValue(slot));
    }
}

void IslandNotices::noteQuota(IslandController& c)
{
    NoticeState& s = m_state;
    std::optional<QuotaSnapshot> reading = m_sources->quotaSnapshot(c);
    if (!reading)
        return;
    if (s.lastQuota) {
        const int before = s.lastQuota->percent;
        bool reset = before - reading->percent > 9;
        if (!reset && s.lastQuota->resetDate && reading->resetDate)
            reset = s.lastQuota->resetDate->secsTo(*reading->resetDate) > 86400;
        if (reset) {
            c.cat().holdEating(c, c.now() + 60);
            m_sources->setQuotaChange(QString::number(before) + QStringLiteral("% → ") + QString::number(reading->percent) + u'%');
            c.logInput(QStringLiteral("quota reset seen ") + QString::number(before) + QStringLiteral("% -> ")
                + QString::number(reading->percent) + u'%');
            m_sources->sound(SoundEvent::quota, {});
        }
    }
    s.lastQuota = *reading;
}

void IslandNotices::demoNotice(IslandController& c, NoticeTone tone)
{
    const double now = c.now();
    Notice notice;
    notice.id = QStringLiteral("demo.") + rawValue(tone) + u'.' + tenths(now);
    notice.tone = tone;
    notice.agent = tone == NoticeTone::message ? QStringLiteral("wechat") : QStringLiteral("claude");
    notice.title = L(QStringLiteral("预览"));
    notice.status = toneWord(tone, false);
    notice.count = tone == NoticeTone::message ? 0 : 1;
    present(c, notice, now);
}

void IslandNotices::stickyDue(IslandController& c, const QString& itemID, const QString& title, int count)
{
    const double now = c.now();
    m_sources->sound(SoundEvent::reminder, {});
    QString status = count < 2 ? L(QStringLiteral("到点了")) : L10n::format(QStringLiteral("到点了 · 还有 %d 件"), { count - 1 });
    holdMessage(c, now + 8);
    if (!c.prefs().notices())
        return;
    Notice notice;
    notice.id = QStringLiteral("sticky.") + itemID + u'.' + tenths(now);
    notice.tone = NoticeTone::message;
    notice.agent = QStringLiteral("sticky");
    notice.title = title;
    notice.status = status;
    notice.count = 0;
    present(c, notice, now);
    c.repaintInFull();
    c.canvas()->setNeedsDisplay();
}

Notice IslandNotices::channelNotice(const QString& path)
{
    Notice notice;
    notice.id = QStringLiteral("channel.unavailable");
    notice.tone = NoticeTone::error;
    notice.agent = QStringLiteral("symbol:exclamationmark.triangle.fill");
    notice.title = L(QStringLiteral("链接和再次启动连不上 tarnlight"));
    notice.status = L10n::format(QStringLiteral("用不了 %@"), { path });
    notice.count = 0;
    return notice;
}

Notice IslandNotices::updateNotice(const QString& version)
{
    Notice notice;
    notice.id = QStringLiteral("update.") + version;
    notice.tone = NoticeTone::info;
    notice.agent = QStringLiteral("symbol:arrow.down");
    notice.title = L10n::format(QStringLiteral("有新版本 %@"), { version });
    notice.status = L(QStringLiteral("点一下看看"));
    notice.count = 0;
    return notice;
}
