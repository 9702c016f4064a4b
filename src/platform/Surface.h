#pragma once

#include "foundation/Geometry.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Where island drawing goes. Every coordinate handed to a Surface is a view coordinate of the island
// view: points, origin at the bottom-left, y growing upward. Build paths with the helpers of
// ViewPath.h, which take angles in that same y-up sense.
//
//   QPainterSurface surface(painter, viewHeight);    // the one flip of this paint
//   surface.fillPath(roundedRectPath(r, 6), DS::well());
//   surface.drawText("Done", DS::caption(), DS::ink1(), { r.minX(), r.minY() });
//
// RecordingSurface keeps the calls instead of drawing them, for tests that assert order, texts and
// alphas. Colours carry their own alpha; images take an explicit opacity.

struct GradientStop {
    double position = 0; // 0…1 along the gradient
    QColor color;

    bool operator==(const GradientStop&) const = default;
};

// Runs from start (position 0) to end (position 1); outside that it holds the end colours.
struct LinearGradient {
    PointF start;
    PointF end;
    std::vector<GradientStop> stops;
};

// Colours turn around the centre. Position 0 lies at startAngle (radians, 0 pointing to +x, π/2 to +y
// of the y-up view) and positions grow counter-clockwise on screen, the way angles grow in the view.
struct ConicGradient {
    PointF center;
    double startAngle = 0;
    std::vector<GradientStop> stops;
};

// Circles from the start circle (position 0) to the end circle (position 1); nothing is painted
// before the start or beyond the end, as with a gradient drawn without extension.
struct RadialGradient {
    PointF startCenter;
    double startRadius = 0;
    PointF endCenter;
    double endRadius = 0;
    std::vector<GradientStop> stops;
};

// A shadow under what is drawn next. The offset is in view points with y up, so (0, −0.5) falls
// half a point below the shape. blur is the blur radius in view points (a Gaussian of σ = blur/2).
// Offsets and blur are not affected by any scale of the surface, as with the platform's shadows.
struct Shadow {
    QColor color;
    double blur = 0;
    PointF offset;

    bool operator==(const Shadow&) const = default;
};

enum class LineCap { butt, round, square };

struct Stroke {
    QColor color;
    double width = 1;
    LineCap cap = LineCap::butt;
    // Dashes as alternating on and off lengths in view points, starting with a dash; empty for a solid line.
    std::vector<double> dashes = {};
};

class Surface {
public:
    virtual ~Surface() = default;

    // The graphics state (clip and shadow) is a stack.
    virtual void save() = 0;
    virtual void restore() = 0;

    // Narrows the clip to the inside of the path until the matching restore().
    virtual void clip(const QPainterPath& path) = 0;

    // Every fill, stroke, image and text drawn while a shadow is set casts it. Part of the saved state.
    virtual void setShadow(std::optional<Shadow> shadow) = 0;

    virtual void fillPath(const QPainterPath& path, const QColor& color) = 0;
    virtual void fillPath(const QPainterPath& path, const LinearGradient& gradient) = 0;
    virtual void fillPath(const QPainterPath& path, const ConicGradient& gradient) = 0;
    virtual void fillPath(const QPainterPath& path, const RadialGradient& gradient) = 0;
    virtual void strokePath(const QPainterPath& path, const Stroke& stroke) = 0;

    // Fills `path`, a shape growing into place: `settled` scaled by `scale` about `centre`. The fill is
    // fillPath's; its shadow may be cast from `settled` scaled with it (its blur scales too), so a surface
    // keeping blurred shadows blurs one for every frame of the growth. By default it simply fills `path`.
    virtual void fillGrowingPath(
        const QPainterPath& path, const QColor& color, const QPainterPath& settled, double scale, PointF centre)
    {
        (void)settled;
        (void)scale;
        (void)centre;
        fillPath(path, color);
    }

    // Draws the whole image stretched into dest, upright on screen, at the given opacity.
    virtual void drawImage(const QImage& image, const RectF& dest, double opacity) = 0;

    // One line of text whose line box has its lower-left corner at origin: the baseline lies at
    // origin.y + the font's descent. The font's point size is in view points whatever the device.
    virtual void drawText(const QString& text, const QFont& font, const QColor& color, PointF origin) = 0;

    // A drawing that depends only on `key`, the size of `rect` and the opacity it is drawn at: `draw`
    // paints it in view coordinates within `rect` grown by `margin`, every alpha multiplied by the
    // opacity it is handed. A surface may render it once at opacity 1, keep the image and draw that at
    // `opacity` while the key, the size and the scale stay (QPainterSurface does, so a plate is not
    // filled and stroked again every frame); by default it simply draws. While a shadow is in effect it
    // is drawn directly, casting the shadow.
    virtual void drawCached(const QString& key, const RectF& rect, double margin, double opacity,
        const std::function<void(Surface&, double opacity)>& draw)
    {
        (void)key;
        (void)rect;
        (void)margin;
        draw(*this, opacity);
    }
};
