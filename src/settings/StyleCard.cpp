#include "settings/StyleCard.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "settings/PreviewLook.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardCaption.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"

#include <QLinearGradient>
#include <QHash>
#include <QPainter>

namespace {

constexpr double captionGap = 6;
constexpr double backdropRadius = 10;
constexpr double islandWidth = 70;
constexpr double islandHeight = 30;
constexpr double islandRadius = 12;
constexpr double hoverScale = 1.03;

QPainterPath islandShape(const QRectF& rect)
{
    return PreviewDrawing::continuousPath(rect, 0, 0, islandRadius, islandRadius);
}

QLinearGradient vertical(const QRectF& rect, double topAlpha, double bottomAlpha)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(topAlpha)));
    g.setColorAt(1, QColor::fromRgbF(1, 1, 1, float(bottomAlpha)));
    return g;
}

// The island as the style draws it. Frosted and glass stand on the ultra-thin material, which Linux has
// no live blur for: a fixed translucent fill in its dark look.
void paintIsland(QPainter& painter, const QRectF& rect, IslandStyle style)
{
    const QPainterPath shape = islandShape(rect);
    const QColor ultraThin = PreviewLook::fill(PreviewLook::Material::ultraThin);
    switch (style) {
    case IslandStyle::classic:
        painter.fillPath(shape, Qt::black);
        break;
    case IslandStyle::frosted:
        painter.fillPath(shape, ultraThin);
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.45f));
        break;
    case IslandStyle::glass:
        painter.fillPath(shape, ultraThin);
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.18f));
        painter.strokePath(shape, QPen(QBrush(vertical(rect, 0.7, 0.05)), 1));
        break;
    case IslandStyle::ios:
        DropShadow { QColor::fromRgbF(0, 0, 0, 0.6f), 5, 3 }.paint(painter, rect, islandRadius);
        painter.fillPath(shape, Qt::black);
        painter.strokePath(shape, QPen(QBrush(vertical(rect, 0.35, 0.02)), 0.8));
        break;
    }
}

struct PreviewKey {
    IslandStyle style;
    bool selected;
    bool hovered;
    ColorScheme scheme;
    int quarterWidth;
    int scaleHundredths;
    bool operator==(const PreviewKey&) const = default;
};

size_t qHash(const PreviewKey& k, size_t seed = 0)
{
    return qHashMulti(seed, int(k.style), k.selected, k.hovered, int(k.scheme), k.quarterWidth, k.scaleHundredths);
}

// The pixels per point the painter lands on: the device's ratio, or the painter's own scale when a widget
// is rendered into an image of another ratio.
double pixelScale(const QPainter& painter)
{
    double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform placed = painter.deviceTransform();
    if (placed.type() <= QTransform::TxScale && placed.m11() > 0 && qFuzzyCompare(placed.m11(), placed.m22()))
        scale = placed.m11();
    return scale;
}

// The backdrop, the island in its style and the border.
void paintPreview(QPainter& painter, const QRectF& preview, const StyleCard::Look& look)
{
    const QPainterPath backdrop = PreviewDrawing::continuousPath(
        preview, backdropRadius, backdropRadius, backdropRadius, backdropRadius);
    QLinearGradient sky(preview.topLeft(), preview.bottomRight());
    sky.setColorAt(0, QColor::fromRgbF(0.36f, 0.42f, 0.62f));
    sky.setColorAt(1, QColor::fromRgbF(0.75f, 0.45f, 0.38f));
    painter.fillPath(backdrop, sky);

    QRectF island(0, 0, islandWidth, islandHeight);
    island.moveCenter(preview.center() - QPointF(0, 10));
    painter.save();
    painter.setClipPath(backdrop);
    paintIsland(painter, island, look.style);
    painter.restore();

    // The border lies inside the preview's edge.
    const double line = look.selected ? 2 : 1;
    QColor border = look.selected ? Brand::orange() : withAlpha(Foreground::primary(look.scheme), 0.1 + 0.15 * look.hover);
    const double inset = line / 2;
    const QRectF inner = preview.adjusted(inset, inset, -inset, -inset);
    painter.strokePath(PreviewDrawing::continuousPath(inner, backdropRadius - inset, backdropRadius - inset,
                           backdropRadius - inset, backdropRadius - inset),
        QPen(border, line));
}

} // namespace

StyleCard::StyleCard(IslandStyle style, bool selected, std::function<void()> action, QWidget* parent)
    : KitButton(parent, 0.2)
    , m_style(style)
    , m_selected(selected)
    , m_nudge(new KitTween(this, [this] { update(); }))
{
    setAccessibleName(label(style));
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QString StyleCard::label(IslandStyle style)
{
    switch (style) {
    case IslandStyle::classic:
        return L(QStringLiteral("纯黑"));
    case IslandStyle::frosted:
        return L(QStringLiteral("磨砂玻璃"));
    case IslandStyle::glass:
        return L(QStringLiteral("毛玻璃"));
    case IslandStyle::ios:
        return L(QStringLiteral("iOS 风格"));
    }
    return {};
}

void StyleCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

double StyleCard::hoverProgress() const
{
    return m_nudge->value();
}

void StyleCard::hoverChanged()
{
    m_nudge->animateTo(hovered() ? 1 : 0, 0.2, KitCurve::nudge);
}

QSize StyleCard::sizeHint() const
{
    int height = int(bleedTop + previewHeight + captionGap + CardCaption::height() + bleedBottom);
    return { 96 + 2 * bleedAcross, height };
}

QSize StyleCard::minimumSizeHint() const
{
    return { 80 + 2 * bleedAcross, sizeHint().height() };
}

QRectF StyleCard::previewRect(const QRectF& bounds)
{
    return QRectF(bounds.left() + bleedAcross, bounds.top() + bleedTop, bounds.width() - 2 * bleedAcross, previewHeight);
}

void StyleCard::paint(QPainter& painter, const QRectF& bounds, const Look& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF preview = previewRect(bounds);
    const QRectF stack(preview.left(), preview.top(), preview.width(), previewHeight + captionGap + CardCaption::height());

    // The whole label grows about its centre; the shadow follows the hover alone, also under reduced
    // motion. Its size stays fixed while it fades, so one cached blur serves the whole animation.
    const double scale = look.reduceMotion ? 1 : 1 + (hoverScale - 1) * look.hover;
    painter.translate(stack.center());
    painter.scale(scale, scale);
    painter.translate(-stack.center());
    if (look.hover > 0) {
        painter.save();
        painter.setOpacity(look.hover);
        DropShadow { QColor::fromRgbF(0, 0, 0, 0.25f), 6, 3 }.paint(painter, preview, backdropRadius);
        painter.restore();
    }

    // At rest (no hover or full hover) the preview comes from a cache per style, selection, scheme,
    // width and pixel scale; only the hover's fade draws it afresh.
    const double pixels = pixelScale(painter);
    if ((look.hover == 0 || look.hover == 1) && pixels > 0) {
        const PreviewKey key { look.style, look.selected, look.hover == 1, look.scheme, int(std::round(preview.width() * 4)),
            int(std::round(pixels * 100)) };
        static QHash<PreviewKey, QImage> cache;
        auto it = cache.find(key);
        if (it == cache.end()) {
            if (cache.size() >= 64)
                cache.clear();
            QImage image(QSize(int(std::ceil(preview.width() * pixels)), int(std::ceil(preview.height() * pixels))),
                QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixels);
            image.fill(Qt::transparent);
            QPainter offscreen(&image);
            offscreen.setRenderHint(QPainter::Antialiasing);
            offscreen.translate(-preview.topLeft());
            paintPreview(offscreen, preview, look);
            offscreen.end();
            it = cache.insert(key, image);
        }
        painter.drawImage(QRectF(preview.topLeft(), it->deviceIndependentSize()), *it);
    } else {
        paintPreview(painter, preview, look);
    }

    painter.setFont(TextStyle::caption());
    painter.setPen(look.selected ? Foreground::primary(look.scheme) : Foreground::secondary(look.scheme));
    const QRectF caption(stack.left(), preview.bottom() + captionGap, stack.width(), CardCaption::height());
    CardCaption::draw(painter, caption, label(look.style));
    painter.restore();
}

void StyleCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Look look { m_style, m_selected, hoverProgress(), KitServices::current().reduceMotion(), settingsContext(this).scheme };
    paint(painter, QRectF(rect()), look);
    const QRectF preview = previewRect(QRectF(rect()));
    paintFocusRing(painter,
        PreviewDrawing::continuousPath(preview.adjusted(-2, -2, 2, 2), backdropRadius + 2, backdropRadius + 2,
            backdropRadius + 2, backdropRadius + 2));
}
