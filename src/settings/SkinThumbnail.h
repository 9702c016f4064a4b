#pragma once

#include "foundation/Geometry.h"

#include <QDateTime>
#include <QImage>
#include <QString>

class IslandWidget;
class RecordingSurface;
class Surface;
struct WidgetContext;
enum class WidgetKind;

// Forces a kind's skin for as long as it lives: the one drawing of a thumbnail, and nothing else, sees
// the override. Cleared also when that drawing throws.
class SkinOverride {
public:
    SkinOverride(WidgetKind kind, const QString& skin);
    ~SkinOverride();
    SkinOverride(const SkinOverride&) = delete;
    SkinOverride& operator=(const SkinOverride&) = delete;
};

// A widget drawn in one skin as the skin picker shows it: the drawing on its plate inside a black
// rounded frame, 8 points of frame on every side. The image is y-up like the island's view: the
// widget's canvas puts its top-left corner at (8, 8 + height).
//
// Making one has two halves. record() runs the widget's own drawing on the main thread, into a
// recording, which is cheap; raster() turns that recording into pixels and may run on any thread.
namespace SkinThumbnail {

// The widget's drawing size: medium (184 × 88) when it offers medium, else its default size at the
// standard grid spans (48 points a cell, less 8).
SizeF drawingSize(const IslandWidget& widget);
// The drawing size plus the frame: 200 × 104 points for a medium widget.
SizeF imageSize(const IslandWidget& widget);

// The neutral frame context a thumbnail is drawn with: menu bar 24, `now`, no quota, battery or
// sessions, the chat app not installed.
WidgetContext context(const QDateTime& now);

// The black frame and the empty plate, what a thumbnail shows before (or without) its drawing.
void drawFrame(Surface& surface, SizeF drawing);

// Main thread: the frame, the plate and the widget's drawing in `skin`, recorded. A widget that throws
// leaves the frame and plate alone.
RecordingSurface record(IslandWidget& widget, const QString& skin, const QDateTime& now);

// Any thread: a recording of an image of `size` points rasterised at `scale` pixels a point, with
// transparent pixels where nothing is drawn.
QImage raster(const RecordingSurface& drawing, SizeF size, double scale);

// Both halves at once, on the main thread, for the registered widget of `kind`.
QImage image(WidgetKind kind, const QString& skin, double scale = 2);

}
