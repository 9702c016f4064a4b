/*
 * Shows one provider's image in a square widget, looked up at construction and kept for later
 * repaints. The widget's paintEvent and outside painters share one static drawing routine; the
 * replaceable lookup function is the only state common to all badges.
 */
#include "settings/ProviderBadgeIcon.h"

#include "foundation/SymbolCache.h"
#include "quota/ProviderDetector.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The static is created on first use, and the returned reference lets setIconSource assign to it.
ProviderBadgeIcon::IconSource& iconSource()
{
    static ProviderBadgeIcon::IconSource source;
    return source;
}

// The symbol's own size: the body text size, as a symbol takes when no font is given.
constexpr double symbolSize = 13;

} // namespace

ProviderBadgeIcon::ProviderBadgeIcon(ProviderID provider, double size, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_size(size)
    , m_icon(icon(provider))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ProviderBadgeIcon::sizeHint() const
{
    // A fractional size is rounded up so nothing is cut off: 12.5 gives a 13-point widget, though
    // painting still uses 12.5.
    return QSize(int(std::ceil(m_size)), int(std::ceil(m_size)));
}

std::optional<QImage> ProviderBadgeIcon::icon(ProviderID provider)
{
    if (iconSource())
        return iconSource()(provider);
    return ProviderDetector::shared().icon(provider);
}

void ProviderBadgeIcon::setIconSource(IconSource source)
{
    iconSource() = std::move(source);
}

void ProviderBadgeIcon::paint(
    QPainter& painter, QPointF origin, double size, const std::optional<QImage>& icon, const QColor& symbolColor)
{
    QRectF frame(origin, QSizeF(size, size));
    // Saving keeps the clip and render hints below from leaking into the caller's painter.
    painter.save();
    // An image that is present but null also falls through to the symbol.
    if (icon && !icon->isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(roundedPath(frame, size * 0.25));
        painter.drawImage(frame, *icon);
    } else if (auto image = SymbolCache::image(QStringLiteral("sparkle"), symbolSize, FontWeight::regular, symbolColor)) {
        // At its own size, centred: it may stand out of a frame smaller than itself.
        QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
        painter.drawImage(QRectF(frame.center() - QPointF(s.width(), s.height()) / 2, s), *image);
    }
    painter.restore();
}

void ProviderBadgeIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), m_size, m_icon, Foreground::primary(settingsContext(this).scheme));
}
