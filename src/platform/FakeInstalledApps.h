#pragma once

#include "platform/InstalledApps.h"

#include <QSet>

// For tests: exactly the bundle identifiers it was given are installed.
class FakeInstalledApps : public InstalledApps {
public:
    FakeInstalledApps() = default;
    explicit FakeInstalledApps(QSet<QString> bundleIDs)
        : m_bundleIDs(std::move(bundleIDs))
    {
    }

    bool hasApplication(const QString& bundleID) const override { return m_bundleIDs.contains(bundleID); }
    // A made-up entry under /fake/applications, named after the identifier.
    QString desktopEntryFile(const QString& bundleID) const override
    {
        return hasApplication(bundleID) ? QStringLiteral("/fake/applications/") + bundleID + QStringLiteral(".desktop")
                                        : QString();
    }
    void install(const QString& bundleID) { m_bundleIDs.insert(bundleID); }

private:
    QSet<QString> m_bundleIDs;
};
