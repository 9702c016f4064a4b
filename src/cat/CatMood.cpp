#include "cat/CatMood.h"

#include "foundation/L10n.h"
#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"
#include "sessions/AgentName.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <algorithm>
#include <cmath>

namespace CatStates {

QString titleKey(CatState state)
{
    switch (state) {
    case CatState::working:
        return QStringLiteral("工作中");
    case CatState::busy:
        return QStringLiteral("忙碌中");
    case CatState::waiting:
        return QStringLiteral("等待中");
    case CatState::fishing:
        return QStringLiteral("摸鱼中");
    case CatState::music:
        return QStringLiteral("听歌中");
    case CatState::sleeping:
        return QStringLiteral("睡觉中");
    case CatState::happy:
        return QStringLiteral("开心");
    case CatState::error:
        return QStringLiteral("出错了");
    case CatState::eating:
        return QStringLiteral("吃小鱼干");
    case CatState::message:
        return QStringLiteral("看消息");
    case CatState::focusing:
        return QStringLiteral("专注中");
    }
    return {};
}

QString triggerKey(CatState state)
{
    switch (state) {
    case CatState::working:
        return QStringLiteral("有一个会话在跑");
    case CatState::busy:
        return QStringLiteral("两个以上会话同时在跑");
    case CatState::waiting:
        return QStringLiteral("有会话在等你批准或回答");
    case CatState::fishing:
        return QStringLiteral("没有会话在跑");
    case CatState::music:
        return QStringLiteral("有播放器正在放歌（音乐小组件读得到的）");
    case CatState::sleeping:
        return QStringLiteral("10 分钟没碰键盘鼠标（半夜 0–6 点只要 2 分钟）");
    case CatState::happy:
        return QStringLiteral("会话刚做完（10 秒）");
    case CatState::error:
        return QStringLiteral("会话刚出错（15 秒）");
    case CatState::eating:
        return QStringLiteral("额度刚重置（1 分钟）");
    case CatState::message:
        return QStringLiteral("聊天来了新消息（8 秒）");
    case CatState::focusing:
        return QStringLiteral("番茄钟的专注时段在跑（刘海旁显示倒计时）");
    }
    return {};
}

QString title(CatState state)
{
    return L(titleKey(state));
}

QString trigger(CatState state)
{
    return L(triggerKey(state));
}

bool heldBack(CatState state)
{
    return state == CatState::working || state == CatState::busy || state == CatState::fishing
        || state == CatState::sleeping;
}

}

namespace {

QString lastComponent(const std::string& path)
{
    QString folder = QString::fromStdString(path);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.section(QLatin1Char('/'), -1);
}

int runningCount(std::span<const AgentSession> sessions)
{
    return int(std::count_if(
        sessions.begin(), sessions.end(), [](const AgentSession& s) { return s.state == SessionState::running; }));
}

const AgentSession* firstIn(std::span<const AgentSession> sessions, SessionState state)
{
    for (const AgentSession& s : sessions) {
        if (s.state == state)
            return &s;
    }
    return nullptr;
}

QStringList fallback(CatState state)
{
    return { CatStates::trigger(state) };
}

QStringList waitingReason(const CatSignals& in, double now)
{
    if (const ApprovalRequest* request = in.approval) {
        QStringList lines = catSessionParts(request->agent, request->cwd);
        if (request->kind == "shell")
            lines << L(QStringLiteral("想运行命令"));
        else if (request->filePath && !request->filePath->empty())
            lines << L10n::format(QStringLiteral("想改 %@"), { lastComponent(*request->filePath) });
        else
            lines << L(QStringLiteral("等你批准"));
        return lines;
    }
    if (const AgentSession* session = firstIn(in.sessions, SessionState::waiting))
        return catSessionParts(session->agent, session->cwd) << L(QStringLiteral("在等你回答"));
    if (now < in.externalWaitingUntil && !in.externalParts.isEmpty())
        return QStringList(in.externalParts) << L(QStringLiteral("在等你"));
    return fallback(CatState::waiting);
}

QStringList workingReason(const CatSignals& in)
{
    const AgentSession* session = firstIn(in.sessions, SessionState::running);
    if (!session)
        return fallback(CatState::working);
    QStringList lines = catSessionParts(session->agent, session->cwd);
    // A host the terminal list cannot name adds no empty line.
    if (in.hostName) {
        QString host = in.hostName(session->host);
        if (!host.isEmpty())
            lines << host;
    }
    if (!session->detail.empty())
        lines << L10n::sessionDetail(QString::fromStdString(session->detail));
    return lines;
}

QStringList busyReason(const CatSignals& in)
{
    QStringList lines { L10n::format(QStringLiteral("%d 个会话在跑"), { runningCount(in.sessions) }) };
    for (const AgentSession& s : in.sessions) {
        if (s.state != SessionState::running)
            continue;
        QString folder = lastComponent(s.cwd);
        lines << (folder.isEmpty() ? agentName(s.agent) : agentName(s.agent) + QStringLiteral(" · ") + folder);
    }
    return lines;
}

QStringList messageReason(const CatSignals& in, double now)
{
    QStringList lines;
    for (const CatChatUnread& chat : in.chats) {
        if (chat.running && chat.count > 0)
            lines << L10n::format(QStringLiteral("%@ %d 条未读"), { ChatApps::title(chat.app), chat.count });
    }
    if (!lines.isEmpty())
        return lines;
    if (now < in.messageUntil && !in.externalParts.isEmpty())
        return in.externalParts;
    return fallback(CatState::message);
}

}

QStringList catSessionParts(const std::string& agent, const std::string& cwd)
{
    QString folder = lastComponent(cwd);
    if (folder.isEmpty())
        return { agentName(agent) };
    return { agentName(agent), folder };
}

CatState computeCatState(const CatSignals& in, double now)
{
    if (in.forcedCatState && now < in.forcedUntil)
        return *in.forcedCatState;
    if (in.approval || firstIn(in.sessions, SessionState::waiting) || now < in.externalWaitingUntil)
        return CatState::waiting;
    if (now < in.errorUntil)
        return CatState::error;
    if (now < in.happyUntil)
        return CatState::happy;
    if (now < in.messageUntil)
        return CatState::message;
    if (in.focusing)
        return CatState::focusing;
    int running = runningCount(in.sessions);
    if (running >= 2)
        return CatState::busy;
    if (running == 1)
        return CatState::working;
    if (now < in.eatUntil)
        return CatState::eating;
    if (in.musicPlaying)
        return CatState::music;
    const double idle = in.idleSeconds;
    if (idle > 600 || (in.localHour >= 0 && in.localHour <= 5 && idle > 120))
        return CatState::sleeping;
    return CatState::fishing;
}

QStringList catReason(const CatSignals& in, CatState state, double now)
{
    if (in.forcedCatState && now < in.forcedUntil)
        return { L(QStringLiteral("预览（手动切换，不是真实信号）")) };
    switch (state) {
    case CatState::working:
        return workingReason(in);
    case CatState::busy:
        return busyReason(in);
    case CatState::waiting:
        return waitingReason(in, now);
    case CatState::fishing:
        return fallback(state);
    case CatState::music:
        if (in.musicTitle.isEmpty())
            return fallback(state);
        if (in.musicArtist.isEmpty())
            return { in.musicTitle };
        return { in.musicTitle, in.musicArtist };
    case CatState::sleeping: {
        // Whole minutes, at least one; an idle time that is not a number counts as none.
        const double idle = std::isfinite(in.idleSeconds) ? in.idleSeconds : 0;
        const int minutes = int(std::clamp(std::floor(idle / 60), 1.0, 1e6));
        return { L10n::format(QStringLiteral("%d 分钟没碰键盘鼠标"), { minutes }) };
    }
    case CatState::happy:
        if (!in.lastDone)
            return fallback(state);
        return QStringList(*in.lastDone) << L(QStringLiteral("刚做完"));
    case CatState::error:
        if (!in.lastError)
            return fallback(state);
        return QStringList(*in.lastError) << L(QStringLiteral("刚出错"));
    case CatState::eating:
        if (!in.quotaChange)
            return fallback(state);
        return { L10n::format(QStringLiteral("额度刚重置：%@"), { *in.quotaChange }) };
    case CatState::message:
        return messageReason(in, now);
    case CatState::focusing:
        return { L10n::format(QStringLiteral("番茄钟还剩 %@"), { Pomodoro::clock(in.pomodoroRemaining) }) };
    }
    return fallback(state);
}
