#pragma once

#include "foundation/Geometry.h"

#include <QRectF>
#include <QTransform>

class QImage;
class QPainter;
class QRegion;

namespace layers {

class Layer;
struct LayerProperties;

// Draws a layer tree with QPainter. Layer space is y up; the only flip is the one at the root that
// turns it into the painter's y-down device space, and images and text are drawn upright under it.
//
// A layer is drawn as: background (rounded by its corner radius), contents image, its kind's content,
// sublayers in order (clipped to the rounded bounds when it masks to bounds), border. A layer that has
// a mask, a blur, a shadow, or an opacity below 1 over more than one overlapping piece is drawn into an
// offscreen image first and composited once, so its children do not show through each other.
//
// Shadows are cast by the shadow path when set, else by the alpha of everything the layer draws; the
// shadow radius is twice the Gaussian standard deviation. A mask clips the layer together with its
// shadow.
class Compositor {
public:
    enum class Mode {
        Presentation, // animations applied at the given time
        Model, // model values only, as snapshots want
    };

    // Draws `root` as its superlayer's space sees it: `rect` of that space (y up, points) fills the
    // target, `scale` pixels per point, the target's top row at rect.maxY. Draws over what the target
    // holds.
    static void renderTo(QImage& target, const Layer& root, const RectF& rect, double scale, double mediaTime);
    // The same where the caller reads none of the target's device pixels in `leaveOut` (what opaque
    // paint over the drawing hides): what of the masked content laid straight onto the target lands
    // there may be left undrawn.
    static void renderTo(QImage& target, const Layer& root, const RectF& rect, double scale, double mediaTime,
        const QRegion& leaveOut);
    static void renderModelTo(QImage& target, const Layer& root, const RectF& rect, double scale);

    // Where a layer's contents image is drawn, in its own coordinates: it may reach beyond the bounds.
    static QRectF contentsArea(const LayerProperties& properties);

    // The smallest rectangle holding every pixel of a premultiplied image that is not fully transparent;
    // empty when there is none.
    static QRect inkBounds(const QImage& image);

    // Draws into a painter whose world transform already maps the root's superlayer space to its
    // device. `parentTime` is the time line of the root's superlayer (the media time for a root);
    // `deviceClip`, in the painter's untransformed coordinates, bounds the offscreen passes.
    static void render(QPainter& painter, const Layer& root, double parentTime, Mode mode, const QRectF& deviceClip);
    // With device pixels of the painter's image nobody reads, as renderTo's `leaveOut`.
    static void render(QPainter& painter, const Layer& root, double parentTime, Mode mode, const QRectF& deviceClip,
        const QRegion& leaveOut);

    // The transform renderTo uses: `rect` of a y-up space onto a y-down image of `scale` pixels per
    // point (in the image's device-independent units).
    static QTransform flipTransform(const RectF& rect, double scale, double devicePixelRatio = 1);
};

} // namespace layers
