#pragma once

#include <QString>
#include <array>
#include <optional>

// The interface languages the user can pick. Stored by raw value; new cases only ever join at the end.
enum class AppLanguage {
    system,
    zhHans,
    zhHant,
    en,
    ja,
    ko,
    de,
};

namespace AppLanguages {

// In the order the language picker offers them.
inline constexpr std::array<AppLanguage, 7> allCases = {
    AppLanguage::system,
    AppLanguage::zhHans,
    AppLanguage::zhHant,
    AppLanguage::en,
    AppLanguage::ja,
    AppLanguage::ko,
    AppLanguage::de,
};

inline QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::zhHans:
        return QStringLiteral("zh-Hans");
    case AppLanguage::zhHant:
        return QStringLiteral("zh-Hant");
    case AppLanguage::en:
        return QStringLiteral("en");
    case AppLanguage::ja:
        return QStringLiteral("ja");
    case AppLanguage::ko:
        return QStringLiteral("ko");
    case AppLanguage::de:
        return QStringLiteral("de");
    }
    return QStringLiteral("system");
}

// Exact match on the raw value; anything else is nothing, so a caller can fall back to its default.
inline std::optional<AppLanguage> fromRawValue(const QString& raw)
{
    for (AppLanguage language : allCases) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

}
