#pragma once

#include "foundation/Geometry.h"
#include "island/SystemLevels.h"
#include "island/Tween.h"

#include <QString>

class Surface;

// The rubber-band stretch of the level display beyond an end of its track, in points: a stiff damped
// spring stepped by the frame loop.
struct OverflowSpring {
    double value = 0;
    double velocity = 0;
    double target = 0;

    // At most 0.032 s of motion per call, so a long frame never throws the spring.
    void step(double dt);
    bool atRest() const;

    bool operator==(const OverflowSpring&) const = default;
};

// The level display shown under the island after the volume or brightness changes, and dragged to set
// them: its whole state, changed by a system change, by the mouse and by the frame loop, read by the
// drawing, the hit test, the window sizing and the repaint key. A fixed-size value with no heap storage;
// every operation takes the animation clock as `now` and allocates nothing.
struct LevelHUD {
    LevelKind kind = LevelKind::volume;
    double target = 0; // the level shown, 0…1
    bool muted = false; // never set for brightness
    Tween presence = Tween::resting(0);
    Tween fill = Tween::resting(0); // the drawn filled fraction of the track
    double until = 0; // the display fades out from this time on
    OverflowSpring overflow;
    int region = 0; // the stretched end: −1 low, +1 high, 0 none
    bool dragging = false;
    Tween heat = Tween::resting(0); // drag emphasis; thickens the track

    // The stretch `present` kicks an end with when a change reaches it.
    static constexpr double bounce = 8.70234600319086;
    // Seconds the display stays after the last change, and during a drag.
    static constexpr double shownFor = 1.05;
    static constexpr double dragHold = 60;

    const char* symbolName() const;
    const char* leftSymbol() const; // the icon at the low end
    const char* rightSymbol() const; // the icon at the high end
    // The level in whole percent, halves away from zero; 0 while muted.
    int displayValue() const;

    void present(LevelKind kind, double value, bool muted, double previous, double now);
    void beginDrag(LevelKind kind, double value, bool muted, double now);
    // `raw` is the pointer's place along the track as a fraction (below 0 left of it, above 1 right).
    void scrub(double raw, double trackWidth, double now);
    void endDrag(double now);
    void step(double now, double dt);

    // Hidden at once, and the fade-out started from what shows.
    void hide();
    void beginDismiss(double now);

    bool operator==(const LevelHUD&) const = default;
};

// The capsule's height, and the room it keeps from the island above it.
inline constexpr double levelHUDHeight = 52;

// The track inside a display frame F (view coordinates, y up): 40 points in from each end, 6 points
// thick at rest and 10 while dragged (with `heat`), its centre line 2 points below the capsule's.
RectF levelTrackFrame(const RectF& frame, double heat);

// Draws the display into its frame F at `now`: the black capsule with its shadow and rim, the end icons
// (the stretched end moved and grown by the spring), the stretched track with its fill, and the percent
// over the end of the fill. Nothing at a presence of 0.01 or less.
void drawLevelHUD(Surface& surface, const LevelHUD& hud, const RectF& frame, double now, bool reduceMotion);

// One line of the self-test geometry report. `frame` is F in view coordinates, `window` the window's
// frame on the screen (y up), `screenTop` the screen frame's top edge.
QString levelGeometryLine(const LevelHUD& hud, const RectF& frame, const RectF& window, double screenTop, double now);
