#pragma once

#include "island/IslandBand.h"
#include "island/IslandBattery.h"
#include "island/IslandCat.h"
#include "island/IslandDrawing.h"
#include "island/IslandController.h"
#include "island/IslandMotion.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/IslandShelf.h"
#include "island/IslandWidgetSnapshot.h"
#include "support/NoDevTools.h"
#include "support/NoSessionArea.h"
#include "support/NoWidgetArea.h"
#include "support/QuietChrome.h"
#include "support/QuietInput.h"

#include <functional>
#include <memory>

namespace testsupport {

// Gives an island a test or benchmark builds for something else the owners it leaves out among these: the
// empty widget area, session area and developer tools, the drawing over its own neighbours, a quiet input,
// a chrome over a quiet window system, a band that no session area's detail page displaces, a shelf with no shelf behind it, a snapshot at the
// window's scale, a cat that reads and feeds nothing beyond the island, a battery with no power sources,
// a motion that hears no music on a desktop without windows, notices that play nothing and read no chat,
// and preferences not yet loaded. The owners it gives stay as they are.
inline void giveQuietOwners(IslandController::Environment& e)
{
    if (!e.widgets)
        e.widgets = noWidgetArea();
    if (!e.sessions)
        e.sessions = std::make_shared<NoSessionArea>();
    if (!e.devtools)
        e.devtools = std::make_shared<NoDevTools>();
    if (!e.drawing)
        e.drawing = std::make_shared<IslandDrawing>();
    if (!e.input)
        e.input = quietInput();
    if (!e.chrome)
        e.chrome = quietChrome();
    if (!e.band)
        e.band = std::make_shared<IslandBand>(std::make_shared<LoneBandSources>());
    if (!e.shelf)
        e.shelf = std::make_shared<IslandShelf>(std::function<FileShelfRuntime&()>());
    if (!e.snapshot)
        e.snapshot = std::make_shared<IslandWidgetSnapshot>();
    if (!e.cat)
        e.cat = std::make_shared<IslandCat>();
    if (!e.battery)
        e.battery = std::make_shared<IslandBattery>(IslandBattery::Environment::none());
    if (!e.motion)
        e.motion = std::make_shared<IslandMotion>(std::make_shared<LoneMotionSources>());
    if (!e.notices)
        e.notices = std::make_shared<IslandNotices>();
    if (!e.preferences)
        e.preferences = std::make_shared<IslandPreferences>();
}

}
