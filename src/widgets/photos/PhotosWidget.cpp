/*
 * Draws the photo wall's card and turns clicks into steps through its pictures. The list, the
 * index, the current and outgoing pictures and the fade's start belong to PhotoWall; the widget
 * reads them afresh for each draw. draw shows a hint when there is no picture, else lets drawSkin
 * try and falls back to drawClassic with drawHover on top, the path that cross-fades. A click asks
 * the wall to load another picture, and the wall's notice and revision tell of the result.
 */
#include "widgets/photos/PhotosWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"
#include "widgets/photos/PhotoWall.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

const QColor& accent()
{
    static const QColor color = QColor::fromRgbF(1.0f, 0.55f, 0.75f, 1.0f);
    return color;
}

QColor gray(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(std::clamp(alpha, 0.0, 1.0)));
}

double cardRadius(const WidgetCanvas& canvas, SizeF size)
{
    // Already scaled, to match rectangles from canvas.rect: a card 100 high gives 18, one 30 high
    // gives 15, each times scaleX.
    return std::min(size.height / 2, 18.0) * canvas.scaleX;
}

// A picture aspect-filled into its rounded frame. Scaling a 640-pixel thumbnail with smoothing costs
// more than a frame of the fade allows, so the framed picture is rendered once per picture, size and
// scale and then only composited at the opacity of the frame.
void drawPhoto(Surface& surface, const QImage& image, const RectF& rect, double radius, double alpha)
{
    if (!(alpha > DrawCutoff::image) || !(rect.width > 2))
        return;
    // Copies of a QImage share their cacheKey, so the outgoing picture keeps the key it had as the
    // current one. The radius is in the key because skins frame the same picture differently.
    surface.drawCached(QStringLiteral("photos.picture %1 %2").arg(image.cacheKey()).arg(radius), rect, 0, alpha,
        [&](Surface& target, double opacity) { drawRoundedImage(target, image, rect, radius, opacity); });
}

const QFont& captionFont()
{
    static const QFont font = systemFont(10.5, FontWeight::medium);
    return font;
}

}

PhotosWidget::PhotosWidget(const WidgetFields& fields, std::function<PhotoWall&()> wall)
    : IslandWidget(fields)
    , m_wall(wall ? std::move(wall) : []() -> PhotoWall& { return PhotoWall::shared(); })
{
}

bool PhotosWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::photos, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<PhotosWidget>(fields);
        });
}

QString PhotosWidget::title() const
{
    return L(QStringLiteral("照片墙"));
}

double PhotosWidget::bodyHeight(double, double, const WidgetContext&)
{
    return height;
}

int PhotosWidget::hoverRegion(PointF point, Placement, SizeF size, const WidgetContext&)
{
    // 1 is back, 2 is forward. click and drawHover split at the same backShare, so the three must
    // change together.
    return point.x < backShare * size.width ? 1 : 2;
}

bool PhotosWidget::isAnimating(Placement, const WidgetContext&)
{
    const PhotoWall& w = wall();
    // previous() stays set after a fade, so the elapsed time decides; testing previous() alone
    // would go on animating after the fade.
    return w.previous().has_value() && w.uptime() - w.fadeStart() < PhotoWall::fadeSeconds;
}

std::int64_t PhotosWidget::revision() const
{
    return WidgetSkinStore::revision() + wall().revision();
}

std::vector<QString> PhotosWidget::changeNotices() const
{
    return { PhotoWall::didChange };
}

void PhotosWidget::setVisible(bool visible)
{
    wall().setVisible(visible);
}

bool PhotosWidget::click(PointF point, Placement, SizeF size, const WidgetContext&)
{
    PhotoWall& w = wall();
    const int count = static_cast<int>(w.files().size());
    if (w.file().folder && count > 0) {
        // Going back adds count - 1 so the remainder never meets a negative number: with 5
        // pictures, index 0 gives (0 + 4) % 5 = 4 and index 3 gives 2.
        const int step = point.x < backShare * size.width ? count - 1 : 1;
        w.load((w.index() + step) % count, true);
        return true;
    }
    WidgetHost::openSettings(SettingsPane::photos);
    return true;
}

QString PhotosWidget::currentName(bool withExtension) const
{
    const PhotoWall& w = wall();
    if (w.index() < 0 || w.index() >= static_cast<int>(w.files().size()))
        return {};
    const QFileInfo info(w.files()[static_cast<std::size_t>(w.index())]);
    return withExtension ? info.fileName() : info.completeBaseName();
}

void PhotosWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body)
        return;
    const PhotoWall& w = wall();
    if (!w.current()) {
        QString hint;
        // Tested before the empty list, since without a folder the list is empty as well.
        if (!w.file().folder)
            hint = L(QStringLiteral("点一下选照片文件夹"));
        else if (w.files().empty())
            hint = L(QStringLiteral("这个文件夹里没有照片"));
        else
            hint = L(QStringLiteral("正在读照片…"));
        canvas.empty(surface, symbol(), title(), hint, accent(), size);
        return;
    }
    // The skins draw the current picture alone, with neither cross-fade nor hover marks.
    if (drawSkin(surface, canvas, size, *w.current()))
        return;
    drawClassic(surface, canvas, size);
    drawHover(surface, canvas, size);
}

void PhotosWidget::drawClassic(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const PhotoWall& w = wall();
    const RectF card = canvas.rect({ 0, 0, size.width, size.height });
    const double r = cardRadius(canvas, size);
    double t = 1;
    if (w.previous()) {
        const double elapsed = w.uptime() - w.fadeStart();
        if (elapsed < PhotoWall::fadeSeconds) {
            // At 0.15 s of 0.6 s, t is 0.25. The outgoing picture stays at full strength beneath
            // while the new one comes in over it, so the background does not show through halfway.
            t = std::clamp(elapsed / PhotoWall::fadeSeconds, 0.0, 1.0);
            if (t < 1)
                drawPhoto(surface, *w.previous(), card, r, canvas.alpha);
        }
    }
    drawPhoto(surface, *w.current(), card, r, t * canvas.alpha);
    drawHairline(surface, card, r, canvas.alpha);
}

void PhotosWidget::drawHover(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    if (!(canvas.hoverAmount > 0.01) || !canvas.pointer)
        return;
    const PhotoWall& w = wall();
    // For what goes straight to the surface; the calls through canvas are given hoverAmount
    // without canvas.alpha.
    const double a = canvas.alpha * canvas.hoverAmount;
    const double width = size.width;
    const double h = size.height;
    const RectF card = canvas.rect({ 0, 0, width, h });
    const double r = cardRadius(canvas, size);

    const RectF band = canvas.rect({ 0, h - 24, width, 24 });
    surface.save();
    // The band has square corners and would stick out past the card's rounded ones.
    surface.clip(roundedRectPath(card, r));
    surface.fillPath(roundedRectPath(band, 0),
        LinearGradient { { band.midX(), band.maxY() }, { band.midX(), band.minY() },
            { { 0, blackAt(0) }, { 1, blackAt(0.55 * a) } } });
    surface.restore();

    // arg() fills in the numbers before the name is joined on, so a name containing "%1" is left
    // alone. The index is shown counted from 1.
    const QString caption = currentName(true) + QStringLiteral("  %1/%2").arg(w.index() + 1).arg(w.files().size());
    canvas.text(surface, caption, captionFont(), Qt::white, 12, h - 11, width - 24, canvas.hoverAmount);

    const bool back = canvas.pointer->x < backShare * width;
    const RectF disc { back ? 6 : width - 26, h / 2 - 10, 20, 20 };
    canvas.fill(surface, disc, blackAt(0.35 * canvas.hoverAmount), 10);
    const RectF box = canvas.rect(disc.insetBy(6, 5));
    if (!(a > DrawCutoff::image) || !(box.width > 2))
        return;
    const std::optional<QImage> symbol = SymbolCache::image(back ? QStringLiteral("chevron.left")
                                                                  : QStringLiteral("chevron.right"),
        box.height, FontWeight::bold, Qt::white);
    if (!symbol)
        return;
    const QSizeF s = symbol->deviceIndependentSize();
    // The smaller ratio keeps the whole symbol inside the box: 16 by 10 in a box 8 by 10 gives
    // 0.5. The tests for sizes under 1 avoid dividing by 0.
    const double factor = std::min(box.width / std::max(s.width(), 1.0), s.height() < 1 ? box.height : box.height / s.height());
    const double iw = s.width() * factor;
    const double ih = s.height() * factor;
    surface.drawImage(*symbol, { box.midX() - iw / 2, box.midY() - ih / 2, iw, ih }, a);
}

// Returns whether it drew the card; a skin name it does not know gives false and leaves the card
// to the classic look.
bool PhotosWidget::drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QImage& image) const
{
    const QString skin = WidgetSkinStore::current(WidgetKind::photos);
    const double w = size.width;
    const double h = size.height;
    const RectF card = canvas.rect({ 0, 0, w, h });
    const double r = cardRadius(canvas, size);
    const double alpha = canvas.alpha;

    if (skin == QLatin1String("polaroid")) {
        surface.save();
        surface.clip(roundedRectPath(card, r));
        surface.fillPath(roundedRectPath(card, r),
            LinearGradient { { card.midX(), card.maxY() }, { card.midX(), card.minY() },
                { { 0, gray(0.97, alpha) }, { 1, gray(0.93, alpha) } } });
        surface.restore();
        // The picture ends at h - 22, which leaves a strip of paper below it for the name.
        drawPhoto(surface, image, canvas.rect({ 7, 7, w - 14, h - 29 }), 2 * canvas.scaleX, alpha);
        if (alpha > DrawCutoff::fill)
            canvas.text(surface, currentName(false), DS::micro(), SkinPaint::paperInk2(), 9, h - 11, w - 14, 1);
        return true;
    }
    if (skin == QLatin1String("round")) {
        // The shorter side less 12: on a card 160 by 100, d is 88 and the square starts at (36,
        // 6). A radius of d / 2 turns that square into a circle.
        const double d = std::min(w, h) - 12;
        const RectF square = canvas.rect({ (w - d) / 2, (h - d) / 2, d, d });
        drawPhoto(surface, image, square, d / 2 * canvas.scaleX, alpha);
        surface.strokePath(ellipsePath(square.insetBy(1, 1)), Stroke { whiteAt(0.6 * alpha), 2 });
        return true;
    }
    if (skin == QLatin1String("film")) {
        surface.save();
        surface.clip(roundedRectPath(card, r));
        surface.fillPath(roundedRectPath(card, r), gray(0.06, alpha));
        surface.restore();
        drawPhoto(surface, image, canvas.rect({ 4, 12, w - 8, h - 24 }), 1, alpha);
        // Holes 6 wide every 12: on a width of 60 they start at 6, 18, 30 and 42. The bound x < w
        // - 6 keeps the last one inside the card.
        if (w - 6 > 6)
            for (double x = 6; x < w - 6; x += 12) {
                canvas.fill(surface, { x, 3.5, 6, 5 }, gray(0.85, 1), 1);
                canvas.fill(surface, { x, h - 8.5, 6, 5 }, gray(0.85, 1), 1);
            }
        return true;
    }
    return false;
}
