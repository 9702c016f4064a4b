#pragma once

#include <QString>
#include <QStringList>

// Which desktop applications are installed, asked by the bundle identifiers the system knows apps by.
// A small table turns each bundle identifier into the desktop-entry ids its Linux builds install under.
class InstalledApps {
public:
    virtual ~InstalledApps() = default;

    // Whether an application for `bundleID` is installed.
    virtual bool hasApplication(const QString& bundleID) const = 0;

    // The desktop-entry file that launches the application, or empty when it is not installed or the
    // source does not know where it is.
    virtual QString desktopEntryFile(const QString& bundleID) const { return {}; }

    // The desktop-entry ids ("org.telegram.desktop.desktop") that stand for `bundleID`; empty for an
    // identifier without a known Linux build.
    static QStringList desktopIDs(const QString& bundleID);

    // The installed applications of this machine.
    static const InstalledApps& system();
};

// Looks for the desktop entries in the XDG application folders ($XDG_DATA_HOME/applications, then each
// of $XDG_DATA_DIRS, then the Flatpak export folders), read afresh at every call.
class DesktopEntryApps : public InstalledApps {
public:
    bool hasApplication(const QString& bundleID) const override;
    QString desktopEntryFile(const QString& bundleID) const override;

    // The folders searched, in order.
    static QStringList applicationFolders();
    // The file of a desktop-entry id, or empty when no visible entry exists. A hidden entry
    // ("Hidden=true") counts as deleted, as the desktop-entry rules say.
    static QString findDesktopEntry(const QString& desktopID);
};
