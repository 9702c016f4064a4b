#include "settings/WizardNote.h"

#include "foundation/L10n.h"

QString WizardNote::text() const
{
    switch (m_kind) {
    case Kind::none:
        return QString();
    case Kind::missingScript:
        return L10n::format(QStringLiteral("找不到 %@"), { m_detail });
    case Kind::failed:
        return L10n::format(QStringLiteral("失败：%@"), { m_detail });
    case Kind::grokConnected:
        return L(QStringLiteral("已安装。开着的 Grok 会话要重启，或在里面输入 /hooks 再按 r。"));
    case Kind::claudeConnected:
        return L(QStringLiteral("Claude Code 的钩子和状态栏都接好了。开着的 Claude Code 会话重启后生效。"));
    case Kind::claudeHooksOnly:
        return L(QStringLiteral("Claude Code 的钩子接好了；你已有别的 statusLine，没有动它。开着的会话重启后生效。"));
    case Kind::claudeStatusLineFailed:
        return L10n::format(QStringLiteral("钩子接好了，状态栏没接上：%@"), { m_detail });
    case Kind::claudeConfigUnreadable:
        return L(QStringLiteral("~/.claude/settings.json 的格式看不懂，为了不弄坏它，没有改动。"));
    case Kind::noIsland:
        return L(QStringLiteral("刘海还没准备好，稍后再试。"));
    case Kind::testSent:
        return L(QStringLiteral("看一眼刘海，应该亮了一下。"));
    }
    return QString();
}
