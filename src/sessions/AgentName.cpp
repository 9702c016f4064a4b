/*
 * Turns an agent's text into its display name: known agents are matched on the lower-cased text,
 * and other non-empty text is capitalised word by word.
 */
#include "sessions/AgentName.h"

QString agentName(std::string_view agent)
{
    const QString raw = QString::fromUtf8(agent.data(), static_cast<qsizetype>(agent.size()));
    const QString lower = raw.toLower();
    if (lower == u"claude")
        return QStringLiteral("Claude Code");
    if (lower == u"grok")
        return QStringLiteral("Grok");
    if (lower == u"codex")
        return QStringLiteral("Codex");
    if (lower == u"deepseek")
        return QStringLiteral("DeepSeek");
    if (lower == u"hermes")
        return QStringLiteral("Hermes");
    if (lower == u"workbuddy")
        return QStringLiteral("WorkBuddy");
    if (raw.isEmpty())
        return QStringLiteral("AI");
    // Each word with a capital first letter and the rest in lower case.
    QString name = lower;
    bool wordStart = true;
    for (QChar& c : name) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toTitleCase();
            wordStart = false;
        } else {
            // Anything but a letter or digit is kept and starts a new word: "my-AGENT 2x" becomes
            // "My-Agent 2x".
            wordStart = true;
        }
    }
    return name;
}
