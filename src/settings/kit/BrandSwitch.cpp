#include "settings/kit/BrandSwitch.h"

#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitColor.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"
#include "settings/kit/Underlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

QColor MiniSwitchPaint::fill(double progress)
{
    return mixColor(QColor::fromRgbF(0, 0, 0, 0.13f), LightUI::accent(), progress);
}

QColor MiniSwitchPaint::border(double progress)
{
    return mixColor(QColor::fromRgbF(1, 1, 1, 0.06f), QColor::fromRgbF(1, 1, 1, 0.18f), progress);
}

QRectF MiniSwitchPaint::knob(const QRectF& rect, double progress)
{
    double d = std::min(rect.width(), rect.height()) - 4;
    double x = rect.left() + 2 + progress * (rect.width() - 4 - d);
    return QRectF(x, rect.center().y() - d / 2, d, d);
}

void MiniSwitchPaint::paint(QPainter& painter, const QRectF& rect, double progress)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    double radius = rect.height() / 2;
    painter.fillPath(roundedPath(rect, radius), fill(progress));
    painter.setPen(QPen(border(progress), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(rect, radius, 0.25));
    QRectF k = knob(rect, progress);
    DropShadow { QColor::fromRgbF(0, 0, 0, 0.25f), 1, 0.5 }.paint(painter, k, k.width() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(k);
    painter.restore();
}

MiniSwitch::MiniSwitch(bool on, double width, double height, QWidget* parent)
    : QWidget(parent)
    , m_on(on)
    , m_tween(new KitTween(
          this, [this] { update(); }, on ? 1 : 0))
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
}

void MiniSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_tween->animateTo(on ? 1 : 0, 0.18);
}

double MiniSwitch::progress() const
{
    return m_tween->value();
}

void MiniSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    MiniSwitchPaint::paint(painter, rect(), progress());
}

BrandSwitch::BrandSwitch(BoolBinding binding, QWidget* parent)
    : KitButton(parent)
    , m_binding(std::move(binding))
    , m_tween(new KitTween(this, [this] { update(); }))
{
    setFixedSize(34, 20);
    m_shown = m_binding.get();
    m_tween->jumpTo(m_shown ? 1 : 0);
    setAccessibleName(L(QStringLiteral("显示")));
    setAccessibleDescription(accessibleValue());
    m_glow = new Underlay(this, int(DropShadow { Qt::black, 5, 0 }.reach()), [this](QPainter& painter) {
        DropShadow { glow(), 5, 0 }.paint(painter, QRectF(rect()), height() / 2.0);
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_binding.set(!m_binding.get());
        bool now = m_binding.get();
        show(now);
        KitServices::current().sound(now ? QStringLiteral("ui.on") : QStringLiteral("ui.off"), 0.8f, 0.02);
    });
}

void BrandSwitch::refresh()
{
    show(m_binding.get());
}

void BrandSwitch::show(bool on)
{
    if (on == m_shown)
        return;
    m_shown = on;
    m_tween->animateTo(on ? 1 : 0, 0.18);
    setAccessibleDescription(accessibleValue());
    m_glow->refresh();
}

double BrandSwitch::progress() const
{
    return m_tween->value();
}

QSize BrandSwitch::sizeHint() const
{
    return QSize(34, 20);
}

QString BrandSwitch::accessibleValue() const
{
    return L(m_shown ? QStringLiteral("开") : QStringLiteral("关"));
}

QColor BrandSwitch::glow() const
{
    return m_shown ? withAlpha(Brand::orange(), 0.45 * hoverAmount()) : QColor(Qt::transparent);
}

void BrandSwitch::hoverChanged()
{
    m_glow->refresh();
}

void BrandSwitch::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    KitButton::changeEvent(event);
}

void BrandSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1 : 0.4);
    MiniSwitchPaint::paint(painter, rect(), progress());
    painter.setOpacity(1);
    paintFocusRing(painter, roundedPath(rect(), height() / 2.0, 0.75));
}
