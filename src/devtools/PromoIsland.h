#pragma once

#include "cat/CatState.h"
#include "foundation/Geometry.h"
#include "foundation/Prefs.h"
#include "island/SystemLevels.h"

// What the promo film does to the island it films, one operation per step of its script. The program's
// island answers it (PromoIslandAdapter); tests record the calls. All times are the promo clock's.
class PromoIsland {
public:
    virtual ~PromoIsland() = default;

    // The promo clock's time, which the island's animations read.
    virtual double time() = 0;
    // The window's backing scale factor.
    virtual double backingScale() = 0;
    virtual RectF currentIsland() = 0;
    virtual RectF collapsedRect() = 0;
    virtual RectF targetExpandedRect() = 0;

    // Installs the film's widget layout 0, 1 or 2, refreshes the layout and snaps the island's animated
    // frame to the new open size.
    virtual void installLayout(int layout) = 0;
    // The cat takes its full mood step on the next frame, which shows the shot's sessions.
    virtual void stepCatFully() = 0;
    virtual void setWantsOpen(bool open, double previewUntil) = 0;
    // Closed at once: open progress 0 and its tween stopped.
    virtual void snapClosed() = 0;
    virtual bool hasApprovalRequest() = 0;
    virtual void clearApprovalRequest() = 0;
    virtual void forceCatState(CatState state, double until) = 0;
    // The chrome cat's own state, without reduce motion.
    virtual void setChromeCat(CatState state) = 0;
    virtual void setFakePointer(PointF point) = 0;
    virtual void pollApprovals() = 0;
    virtual void reloadSessions() = 0;
    virtual void applyRows() = 0;
    virtual void decide(bool allow) = 0;

    // The level display.
    virtual void levelBeginDrag(LevelKind kind, double value, double now) = 0;
    virtual void levelScrub(double raw, double trackWidth, double now) = 0;
    virtual void levelEndDrag(double now) = 0;
    virtual void levelBeginDismiss(double now) = 0;
    virtual void levelHide() = 0;
    // The width of the display's track, its frame taken 52 points high.
    virtual double levelTrackWidth() = 0;
};

#include <QImage>
#include <optional>

// The whole island as the film loop needs it: made ready once, stepped and captured every frame.
class PromoStage : public PromoIsland {
public:
    // Readies the island for filming: no hover opening, the cat on, the chrome as filmed, the window
    // invisible to the eye and the pointer, no notice, the pointer far away.
    virtual void prepare() = 0;
    // Hands the chrome a look, as the style settings do: a cat rig made for another scale, or none, is
    // made again; the cat's label and the music ear show with the cat. Under the blur background a
    // plain look takes the heads-up glass.
    virtual void styleChrome(IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale) = 0;
    // The usage board forgets the provider it was focused on and repaints.
    virtual void resetUsageFocus() = 0;
    // One island frame on the promo clock (already stepped), and the chat and sticky notices dropped.
    virtual void advance() = 0;
    // The island and its margins drawn into an image at the backing scale; `plate` gets the captured
    // rectangle in view points. Nothing when there is nothing to capture.
    virtual std::optional<QImage> grab(RectF& plate) = 0;
};
