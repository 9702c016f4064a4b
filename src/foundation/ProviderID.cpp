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
    switch (provider) {
    case ProviderID::grok:
        return QStringLiteral("Grok");
    case ProviderID::codex:
        return QStringLiteral("Codex");
    case ProviderID::claude:
        return QStringLiteral("Claude");
    case ProviderID::gemini:
        return QStringLiteral("Gemini");
    case ProviderID::copilot:
        return QStringLiteral("Copilot");
    case ProviderID::cursor:
        return QStringLiteral("Cursor");
    case ProviderID::qwen:
        return QStringLiteral("Qwen");
    case ProviderID::kimi:
        return QStringLiteral("Kimi");
    }
    return QStringLiteral("Grok");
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
