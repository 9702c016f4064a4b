#pragma once

#include <QString>
#include <QStringList>

// The .desktop files through which the desktop starts tarnlight: the "tarnlight://" link handler and the
// login item (an XDG autostart entry started with --login-item).
namespace DesktopEntries {

// One argument of an Exec line: always quoted, with the characters the quoting rule reserves escaped,
// "%" doubled so no path can turn into a field code, and the string escapes of the file applied.
QString execArgument(const QString& argument);
QString execLine(const QStringList& arguments, const QString& fieldCode = {});

QString urlHandlerPath(); // $XDG_DATA_HOME/applications/tarnlight.desktop
QString autostartPath(); // $XDG_CONFIG_HOME/autostart/tarnlight.desktop

QString urlHandlerEntry(const QString& executable);
QString autostartEntry(const QString& executable);

// Writes the link handler entry (atomically, 0600) and makes it the default for "x-scheme-handler/tarnlight"
// through xdg-mime when that program exists.
bool installUrlHandler(const QString& executable, bool setDefault = true);
bool installAutostart(const QString& executable);
bool removeAutostart();

// The values the settings window shows and the geometry report prints as a number.
enum class LoginStatus {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

// Absent or hidden autostart entry: not registered. Present: enabled, or not found when its Exec names
// a program that no longer exists.
LoginStatus readLoginStatus(const QString& path = autostartPath());

}
