#include "foundation/AgentIconCache.h"

#include "platform/DesktopAppIcons.h"
#include "platform/InstalledApps.h"

#include <QDir>
#include <map>

namespace {

struct State {
    AgentIconCache::Lookup lookup = &AgentIconCache::desktopIcon;
    std::map<AgentID, QImage> icons;
};

State& state()
{
    static State s;
    return s;
}

// The icon search covers the same folders as the search for installed entries, Flatpak exports included.
DesktopAppIcons& desktopIcons()
{
    static DesktopAppIcons icons = [] {
        QStringList dataDirs;
        for (const QString& folder : DesktopEntryApps::applicationFolders())
            dataDirs << QDir::cleanPath(folder + QStringLiteral("/.."));
        return DesktopAppIcons(dataDirs);
    }();
    return icons;
}

}

namespace AgentIconCache {

QImage icon(AgentID agent)
{
    State& s = state();
    if (auto it = s.icons.find(agent); it != s.icons.end())
        return it->second;
    QImage image;
    for (const QString& bundle : AgentIDs::appBundles(agent)) {
        std::optional<QImage> found = s.lookup ? s.lookup(bundle) : std::nullopt;
        if (found) {
            image = *found;
            break; // the first installed application decides, with or without an icon
        }
    }
    s.icons.emplace(agent, image);
    return image;
}

bool holds(AgentID agent)
{
    return state().icons.count(agent) > 0;
}

void setLookup(Lookup lookup)
{
    state().lookup = std::move(lookup);
    state().icons.clear();
}

void reset()
{
    setLookup(&desktopIcon);
}

std::optional<QImage> desktopIcon(const QString& bundleID)
{
    for (const QString& id : InstalledApps::desktopIDs(bundleID)) {
        if (!DesktopEntryApps::findDesktopEntry(id).isEmpty())
            return desktopIcons().icon(id);
    }
    return std::nullopt;
}

}
