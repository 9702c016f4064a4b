#include "settings/kit/IconTile.h"

#include "foundation/SymbolCache.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Room around a settings icon's tile for its lean and its shadow.
double iconRoom(double size)
{
    return std::ceil(size * 0.08) + 5;
}

} // namespace

IconTile::IconTile(QString symbol, QColor tint, double size, bool active, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_tint(std::move(tint))
    , m_size(size)
    , m_active(active)
{
    setFixedSize(sizeHint());
}

void IconTile::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QSize IconTile::sizeHint() const
{
    return QSize(int(std::ceil(m_size)), int(std::ceil(m_size)));
}

void IconTile::paint(
    QPainter& painter, const QString& symbol, const QColor& tint, double size, bool active, const QColor& secondary)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF r(0, 0, size, size);
    double radius = 0.28 * size;
    if (active)
        DropShadow { withAlpha(tint, 0.28), 3, 1 }.paint(painter, r, radius);
    QPainterPath shape = roundedPath(r, radius);
    if (active) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, withAlpha(tint, 0.88));
        g.setColorAt(1, tint);
        painter.fillPath(shape, g);
    } else {
        painter.fillPath(shape, withAlpha(secondary, 0.18));
    }
    QLinearGradient stroke(r.topLeft(), r.bottomLeft());
    stroke.setColorAt(0, QColor::fromRgbF(1, 1, 1, active ? 0.35f : 0.12f));
    stroke.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.setPen(QPen(QBrush(stroke), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(r, radius, 0.375));
    double glyph = 0.46 * size;
    if (auto image = SymbolCache::image(symbol, glyph, FontWeight::semibold, active ? QColor(Qt::white) : secondary)) {
        QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
        painter.drawImage(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), *image);
    }
    painter.restore();
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, m_symbol, m_tint, m_size, m_active, Foreground::secondary(settingsContext(this).scheme));
}

SettingsIcon::SettingsIcon(QString symbol, QColor tint, double size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_tint(std::move(tint))
    , m_size(size)
    , m_tween(new KitTween(this, [this] { update(); }))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
}

double SettingsIcon::nudge() const
{
    return m_tween->value();
}

double SettingsIcon::nudgeTarget() const
{
    return m_tween->target();
}

void SettingsIcon::settle()
{
    m_tween->finish();
}

QRectF SettingsIcon::tileRect() const
{
    double room = iconRoom(m_size);
    return QRectF(room, room, m_size, m_size);
}

QSize SettingsIcon::sizeHint() const
{
    int side = int(std::ceil(m_size + 2 * iconRoom(m_size)));
    return QSize(side, side);
}

void SettingsIcon::enterEvent(QEnterEvent*)
{
    setHover(true);
}

void SettingsIcon::leaveEvent(QEvent*)
{
    setHover(false);
}

void SettingsIcon::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    bool lean = hover && !KitServices::current().reduceMotion();
    m_tween->animateTo(lean ? 1 : 0, 0.22, KitCurve::nudge);
}

void SettingsIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRectF tile = tileRect();
    double t = m_tween->value();
    painter.translate(tile.center());
    painter.scale(1 + 0.08 * t, 1 + 0.08 * t);
    // Qt's y grows downward, so a negative angle turns anticlockwise on screen.
    painter.rotate(-2 * t);
    painter.translate(-m_size / 2, -m_size / 2);
    IconTile::paint(painter, m_symbol, m_tint, m_size, true, Foreground::secondary(settingsContext(this).scheme));
}
