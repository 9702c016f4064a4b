/*
 * Maps each provider to the lowercase text it is stored under, and back. The reverse lookup and
 * the display name both derive from the one switch, so a new provider needs its text there and a
 * place in allCases before it can be found again.
 */
#include "foundation/ProviderID.h"

namespace ProviderIDs {

QString rawValue(ProviderID provider)
{
    switch (provider) {
    case ProviderID::grok:
        return QStringLiteral("grok");
    case ProviderID::codex:
        return QStringLiteral("codex");
    case ProviderID::claude:
        return QStringLiteral("claude");
    case ProviderID::gemini:
        return QStringLiteral("gemini");
    case ProviderID::copilot:
        return QStringLiteral("copilot");
    case ProviderID::cursor:
        return QStringLiteral("cursor");
    case ProviderID::qwen:
        return QStringLiteral("qwen");
    case ProviderID::kimi:
        return QStringLiteral("kimi");
    }
    return QStringLiteral("grok");
}

QString displayName(ProviderID provider)
{
    QString raw = rawValue(provider);
    // Just the first letter changes, so "codex" reads "Codex".
    return raw.left(1).toUpper() + raw.mid(1);
}

std::optional<ProviderID> fromRawValue(const QString& raw)
{
    for (ProviderID provider : allCases) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

}
