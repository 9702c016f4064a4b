#include "island/CompactCapsule.h"

#include "island/CompactArt.h"
#include "platform/QPainterSurface.h"
#include "platform/ViewPath.h"
#include "widgets/WidgetContext.h"

#include <QPainter>
#include <QTimer>

CompactCapsule::CompactCapsule(
    CompactStyle style, CompactVariant variant, QSize size, BatteryReader battery, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_variant(variant)
    , m_battery(std::move(battery))
{
    setFixedSize(size);
    setAccessibleName(CompactStyles::title(style));
    m_timer = new QTimer(this);
    m_timer->setInterval(3000);
    connect(m_timer, &QTimer::timeout, this, &CompactCapsule::refresh);
}

QImage CompactCapsule::image(CompactStyle style, CompactVariant variant, QSize size, const QDateTime& now,
    const std::optional<BatteryStatus>& battery, double scale)
{
    QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterSurface surface(painter, size.height());
    const RectF rect { 0, 0, double(size.width()), double(size.height()) };
    surface.fillPath(capsulePath(rect), QColor(Qt::black));
    CompactArt::draw(surface, style, variant, rect, now, battery, 1, { 0, 1 });
    return image;
}

bool CompactCapsule::refreshing() const
{
    return m_timer->isActive();
}

void CompactCapsule::refresh()
{
    m_image = image(m_style, m_variant, size(), QDateTime::currentDateTime(), m_battery ? m_battery() : std::nullopt,
        devicePixelRatioF() > 0 ? devicePixelRatioF() : 1);
    update();
}

void CompactCapsule::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_image);
}

// The clock, progress and system values stay current only while someone can see them.
void CompactCapsule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    m_timer->start();
}

void CompactCapsule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
