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
#include "island/IslandState.h"
#include "island/PointerInput.h"
#include "island/SessionAreaPort.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CatLabel;
class CatRig;
class IslandBackdrop;
class IslandBand;
class IslandInput;
class IslandShelf;
class IslandBattery;
class IslandCat;
class IslandLayout;
class ChromeAttachment;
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
enum class AuraKind;
enum class IslandStyle;
enum class SettingsPane;
class QColor;

// The seams through which the island's own parts and the other subsystems take part in an island.
// Each part is one small interface whose default contributes nothing, so an island runs (and tests
// run) before the part exists; the part's code installs its implementation when it joins. Seams the
// running program must fill have no default (said where they are). Every call
// comes on the main thread, inside the frame loop or from the controller, with the island it is for.

// A widget's canvas of this frame with its laid-out size and placement.
struct PlacedCanvas {
    WidgetCanvas canvas;
    SizeF size;
    Placement placement = Placement::body;
};

// The layer stack around the island and the backdrop behind it.
class IslandChromePart {
public:
    virtual ~IslandChromePart() = default;
    // Puts the chrome's layers into the island view's slots.
    virtual void install(IslandController&) { }
    virtual void setHover(IslandController&, bool /*hover*/, double /*now*/) { }
    // Shows the cat state on the chrome's cat rig, when it has one.
    virtual void setCatState(IslandController&, CatState, bool /*reduceMotion*/) { }
    // The notch cat and the label beside it; nothing before the chrome has them.
    virtual CatRig* catRig(IslandController&) { return nullptr; }
    virtual CatLabel* catLabel(IslandController&) { return nullptr; }
    virtual void applyBackground(IslandController&, const BackgroundConfig&) { }
    // The island's backdrop; nothing before the chrome has one.
    virtual IslandBackdrop* backdrop(IslandController&) { return nullptr; }
    // The backdrop's messages go to the island's input log through this sink.
    virtual void setBackdropLog(IslandController&, std::function<void(const QString&)>) { }
    virtual void updateBackdrop(IslandController&) { }
    // Rebuilds the layers for a look; `scale` is the panel's device pixel ratio.
    virtual void apply(
        IslandController&, IslandStyle, bool /*border*/, bool /*hoverGlow*/, bool /*catOn*/, double /*scale*/)
    {
    }
    // Pulses the outline in a notice tone's colours for `duration` seconds from island time `now`.
    virtual void pulse(IslandController&, NoticeTone, double /*duration*/, double /*now*/) { }
    virtual void stopPulse(IslandController&) { }
    // A spark burst from a view point, starting `delay` seconds from now.
    virtual void celebrate(IslandController&, PointF /*at*/, double /*delay*/) { }
    // The state glow the cat's mood picks, and the music ear's tint for the music glow.
    virtual void setAura(IslandController&, AuraKind) { }
    virtual void setMusicTint(IslandController&, const QColor&) { }
};

// One laid-out activity drop: the activity and its rectangle in view coordinates.
struct ActivityDrop {
    IslandActivityItem item;
    RectF rect;

    bool operator==(const ActivityDrop&) const = default;
};

// Every part of one island. The geometry, the layout, the input, the widget area, the drawing and the
// session area have no default and are always given (the island will not start without them): an island
// left with inert ones would show, but neither lay out, take a press, edit its widgets, draw itself nor
// show a session. The
// developer tools are always given too, the program's own or an assembly's stand-in. The other parts
// default to the inert one; the notices, the preferences, the band, the widget snapshot, the cat, the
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
    std::shared_ptr<IslandChromePart> chrome = std::make_shared<IslandChromePart>();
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
