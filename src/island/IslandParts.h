#pragma once

#include "foundation/BackgroundConfig.h"
#include "foundation/Geometry.h"
#include "foundation/ProviderID.h"
#include "foundation/WidgetCanvas.h"
#include "island/BandItem.h"
#include "island/DevToolsPort.h"
#include "island/IslandActivity.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/PointerInput.h"
#include "island/SessionAreaPort.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IslandBand;
class IslandInput;
class IslandShelf;
class IslandBattery;
class IslandCat;
class IslandLayout;
class ChromeAttachment;
class IslandChromeDriver;
class IslandController;
class IslandWidgetSnapshot;
class IslandGeometry;
class IslandMotion;
class IslandDrawing;
class IslandEditorPart;
class Surface;
struct FileShelfDrag;
struct LevelChange;
struct Notice;
struct WidgetEditorRequest;
enum class SettingsPane;

// The owners one island is made of, as its assembly hands them over: each a concrete class that keeps its
// own state, and two pure ports where the island calls up a floor (the session area, the developer tools).
// Every call comes on the main thread, inside the frame loop or from the controller, with the island it
// is for.

// A widget's canvas of this frame with its laid-out size and placement.
struct PlacedCanvas {
    WidgetCanvas canvas;
    SizeF size;
    Placement placement = Placement::body;
};

// One laid-out activity drop: the activity and its rectangle in view coordinates.
struct ActivityDrop {
    IslandActivityItem item;
    RectF rect;

    bool operator==(const ActivityDrop&) const = default;
};

// Every part of one island. The geometry, the layout, the input, the widget area, the drawing, the chrome
// and the session area have no default and are always given (the island will not start without them): an
// island left without them would show, but neither lay out, take a press, edit its widgets, draw itself nor
// show a session. The developer tools are always given too, the program's own or an assembly's stand-in.
// The other parts have a default; the notices, the preferences, the band, the widget snapshot, the cat, the
// battery, the motion and the shelf are their concrete owners, by default notices that play nothing and
// read no chat, a band that no session area's detail page displaces, a snapshot at the window's scale, a
// cat that reads and feeds nothing beyond the island, a battery with no power sources, a motion that hears
// no music on a desktop without windows, and a shelf with no shelf behind it.
struct IslandParts {
    std::shared_ptr<IslandGeometry> geometry;
    std::shared_ptr<IslandLayout> layout;
    std::shared_ptr<IslandMotion> motion;
    std::shared_ptr<IslandPreferences> prefs = std::make_shared<IslandPreferences>();
    std::shared_ptr<IslandWidgetSnapshot> snapshot;
    std::shared_ptr<IslandInput> input;
    // Always given too: the island's outline, cat and effects are its layers.
    std::shared_ptr<IslandChromeDriver> chrome;
    std::shared_ptr<IslandNotices> notices = std::make_shared<IslandNotices>();
    std::shared_ptr<SessionAreaPort> sessions;
    std::shared_ptr<IslandBand> band;
    std::shared_ptr<IslandEditorPart> widgets;
    std::shared_ptr<IslandCat> cat;
    std::shared_ptr<IslandShelf> shelf;
    std::shared_ptr<IslandBattery> battery;
    std::shared_ptr<DevToolsPort> devtools;
    std::shared_ptr<IslandDrawing> drawing;
};
