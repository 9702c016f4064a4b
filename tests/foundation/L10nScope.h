#pragma once

#include "foundation/L10n.h"
#include "support/TempDir.h"

#include <optional>

// Puts L10n into one language, region and time zone for the length of a test, as if the user had them,
// and gives the system's own back afterwards.
class L10nScope {
public:
    L10nScope(AppLanguage language, const QString& region, const char* timeZone = "Europe/Berlin",
        QStringList preferredLanguages = { QStringLiteral("en-US") })
    {
        L10n::setRegionSource([region] { return region; });
        L10n::setPreferredLanguagesSource([preferredLanguages] { return preferredLanguages; });
        m_timeZone.emplace("TZ", timeZone);
        L10n::systemTimeZoneDidChange();
        L10n::set(language);
    }

    ~L10nScope()
    {
        m_timeZone.reset();
        L10n::setRegionSource({});
        L10n::setPreferredLanguagesSource({});
        L10n::systemTimeZoneDidChange();
    }

    L10nScope(const L10nScope&) = delete;
    L10nScope& operator=(const L10nScope&) = delete;

private:
    std::optional<testsupport::EnvGuard> m_timeZone;
};
