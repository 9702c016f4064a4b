#pragma once

#include "foundation/AgentID.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// The agents' application icons, looked up once per agent and kept for the life of the process: an
// application installed or removed while the program runs changes the icon only after a restart. An
// agent without an installed application is kept too, with a null image, so it is not searched again.
// Main thread only.
namespace AgentIconCache {

// The icon of the installed application with a bundle identifier: nothing when no such application is
// installed, else its icon (a null image when it has none).
using Lookup = std::function<std::optional<QImage>(const QString& bundleID)>;

// The agent's icon: the icon of the first of its bundles that is installed.
QImage icon(AgentID agent);

// Whether the agent has been looked up.
bool holds(AgentID agent);

// Where icons come from; this machine's desktop entries and icon theme until set. Setting it empties
// the cache. For tests.
void setLookup(Lookup lookup);
// Back to this machine's icons, with an empty cache. For tests.
void reset();

// The machine's own lookup: the desktop entries of the bundle's Linux builds and their Icon keys.
std::optional<QImage> desktopIcon(const QString& bundleID);

}
