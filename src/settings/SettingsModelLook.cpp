// The settings model's island look actions: the style and the hover glow.
#include "foundation/IslandPrefs.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"

void SettingsModel::setStyle(IslandStyle style)
{
    prefs().setStyle(style);
    // "classic" lets the material follow the style just chosen. Written straight to the key, so only the
    // style's own change is announced.
    UserDefaults& d = defaults();
    if (IslandPrefs::background(d) != IslandPrefs::Background::classic)
        d.setString("island.background", "classic");
    if (SettingsIsland* i = island()) {
        i->logInput(QStringLiteral("style ") + IslandStyles::rawValue(style) + QStringLiteral(" (settings)"));
        i->applyChromePrefs();
    }
    refresh();
    refreshLivePreview(IslandPreviewState::expanded);
    cheer();
}

void SettingsModel::chooseHoverGlow(bool on)
{
    prefs().setHoverGlow(on);
    if (SettingsIsland* i = island())
        i->applyChromePrefs();
    refresh();
    refreshLivePreview(IslandPreviewState::hover);
    cheer();
}

void SettingsModel::holdIslandOpen(double seconds)
{
    if (SettingsIsland* i = island())
        i->setPreviewUntil(uptime() + seconds);
}
