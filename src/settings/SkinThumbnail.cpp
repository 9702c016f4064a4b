/*
 * Turns a widget and a skin into a picture in two steps that image() chains. record() lays down
 * the frame and plate, lets the widget draw into a separate recording, then replays that one
 * clipped to the plate. raster() replays the finished recording into pixels and needs neither the
 * widget nor the skin override. The size given to raster() must be imageSize() of the recorded
 * widget, because the painting surface is set up with that height.
 */
#include "settings/SkinThumbnail.h"

#include "foundation/Plates.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/ViewPath.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr double frame = 8;
constexpr double cell = 48;
constexpr double gap = 8;

SizeF spanSize(int cols, int rows)
{
    // Every cell brings a gap, and the last one is taken off: 4 columns give 4 * 48 - 8 = 184, 2
    // rows give 88. Zero cells would give -8, hence the floor at 0.
    return { std::max(0.0, cols * cell - gap), std::max(0.0, rows * cell - gap) };
}

}

SkinOverride::SkinOverride(WidgetKind kind, const QString& skin)
{
    WidgetSkinStore::setOverride(WidgetSkinStore::Override { kind, skin });
}

SkinOverride::~SkinOverride()
{
    // Clears the override instead of putting an earlier one back, so two of these must not be
    // nested.
    WidgetSkinStore::setOverride(std::nullopt);
}

SizeF SkinThumbnail::drawingSize(const IslandWidget& widget)
{
    const std::vector<WidgetSize>& sizes = widget.sizes();
    if (std::find(sizes.begin(), sizes.end(), WidgetSize::medium) != sizes.end())
        return spanSize(4, 2);
    switch (widget.defaultSize()) {
    case WidgetSize::small:
        return spanSize(2, 2);
    case WidgetSize::medium:
        return spanSize(4, 2);
    case WidgetSize::large:
        return spanSize(4, 4);
    case WidgetSize::wide:
        // Wide has no span here and ends as 0 × 0, which makes an image of 16 × 16 points, frame
        // only.
        break;
    }
    return spanSize(0, 0);
}

SizeF SkinThumbnail::imageSize(const IslandWidget& widget)
{
    const SizeF drawing = drawingSize(widget);
    return { drawing.width + 2 * frame, drawing.height + 2 * frame };
}

WidgetContext SkinThumbnail::context(const QDateTime& now)
{
    WidgetContext ctx;
    ctx.safeTop = 0;
    ctx.menuBar = 24;
    ctx.now = now;
    ctx.wechat.state = WeChatStatus::State::notInstalled;
    return ctx;
}

void SkinThumbnail::drawFrame(Surface& surface, SizeF drawing)
{
    const RectF whole { 0, 0, drawing.width + 2 * frame, drawing.height + 2 * frame };
    surface.fillPath(roundedRectPath(whole, 12), Qt::black);
    drawPlate(surface, { frame, frame, drawing.width, drawing.height }, 1, 0);
}

RecordingSurface SkinThumbnail::record(IslandWidget& widget, const QString& skin, const QDateTime& now)
{
    const SizeF drawing = drawingSize(widget);
    const RectF plate { frame, frame, drawing.width, drawing.height };
    RecordingSurface thumbnail;
    drawFrame(thumbnail, drawing);

    // The widget draws into a recording of its own, kept only when it finishes: one that throws halfway
    // leaves no half drawing and no unbalanced state behind.
    RecordingSurface own;
    try {
        // Declared inside the try, so unwinding lifts the override before the handler runs.
        SkinOverride forced(widget.kind(), skin);
        const WidgetCanvas canvas { frame, frame + drawing.height, 1, 1, 1, 1, std::nullopt, 0 };
        widget.draw(own, canvas, Placement::body, drawing, context(now));
    } catch (...) {
        own.clear(); // deliberately absorbed: the frame and plate are the thumbnail of a failed drawing
    }
    // The save and restore pair keeps the clip from reaching whatever is drawn into the recording
    // later. After a failure `own` is empty and the replay adds nothing.
    thumbnail.save();
    thumbnail.clip(roundedRectPath(plate, 18));
    own.replay(thumbnail);
    thumbnail.restore();
    return thumbnail;
}

QImage SkinThumbnail::raster(const RecordingSurface& drawing, SizeF size, double scale)
{
    // NaN would pass through clamp unchanged, so a scale that is not finite becomes 1 first. At
    // scale 2 a 200 × 104 drawing takes 400 × 208 pixels.
    scale = std::clamp(std::isfinite(scale) ? scale : 1.0, 0.25, 8.0);
    QImage image(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)),
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // With the ratio set, the painter works in points and the recording replays without scaling of
    // its own.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    {
        // Scoped so that the surface is gone before the painter it draws through ends.
        QPainterSurface surface(painter, size.height);
        drawing.replay(surface);
    }
    painter.end();
    return image;
}

QImage SkinThumbnail::image(WidgetKind kind, const QString& skin, double scale)
{
    IslandWidget& widget = WidgetRegistry::widget(kind);
    return raster(record(widget, skin, QDateTime::currentDateTime()), imageSize(widget), scale);
}
