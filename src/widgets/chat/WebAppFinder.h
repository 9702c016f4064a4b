#pragma once

#include "platform/X11WindowServer.h"
#include "widgets/chat/ChatRecords.h"

#include <QStringList>
#include <functional>
#include <optional>

// Browsers install a web app as a .desktop file in the XDG application folders whose Exec runs the
// browser with "--app=<start address>"; its StartupWMClass (else the entry's id) names its windows.
// Shortcuts made with only "--app-id" carry no address and are not found. Any thread.
namespace WebAppFinder {

// The entry as a web app of one of the hosts: its address's host equals a host or ends in "." + host.
std::optional<WebHit> match(const QString& entryPath, const QStringList& hosts);

// The first matching entry of the folders (in folder order, then name order) whose identifier runs,
// else the first match; nothing for no hosts or no match.
std::optional<WebHit> find(const QStringList& hosts, const QStringList& folders,
    const std::function<bool(const QString& bundleID)>& running);

// Whether a web app's identifier names a window of the list, by its class or its instance name: the
// browser gives the app's windows that class while it runs.
bool runsIn(const QString& bundleID, const AppWindows& windows);
bool namesWindow(const QString& bundleID, const AppWindow& window);

}
