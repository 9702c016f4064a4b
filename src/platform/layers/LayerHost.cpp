/*
 * Runs a frame loop that feeds itself: a paint renders the layer tree into one image at the media
 * time, then reschedule decides whether another frame is due, and that frame's update leads to the
 * next paint. Changes to the tree enter the same loop through the root's observer. The next
 * wake-up comes from the frame source when it takes the request, otherwise from the single-shot
 * timer.
 */
#include "platform/layers/LayerHost.h"

#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QPainter>
#include <cmath>

namespace layers {

LayerHost::LayerHost(QWidget* parent)
    : QWidget(parent)
    , m_root(Layer::create())
{
    m_root->setAnchorPoint({ 0, 0 });
    m_root->setFrame({ 0, 0, double(width()), double(height()) });
    m_root->setChangeObserver([this] { treeChanged(); });
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LayerHost::frameDue);
}

LayerHost::~LayerHost()
{
    withdrawSharedFrame();
    // The root is shared and can outlive the widget, so the observer holding this must go.
    m_root->setChangeObserver(nullptr);
}

void LayerHost::setFrameSource(FrameSource source)
{
    // Must come before the assignment, so the withdrawal reaches the source that took the request.
    withdrawSharedFrame();
    m_source = std::move(source);
    // A frame left to the source before is asked for again, of this one or of the timer.
    if (m_rate > 0)
        reschedule();
}

void LayerHost::withdrawSharedFrame()
{
    if (m_sharing && m_source)
        m_source({}, {});
    m_sharing = false;
}

void LayerHost::setMaximumFramesPerSecond(double rate)
{
    if (std::isfinite(rate) && rate > 0)
        m_maxRate = rate;
}

void LayerHost::treeChanged()
{
    update();
}

void LayerHost::frameDue()
{
    animationFrame();
}

void LayerHost::animationFrame()
{
    update(animationRepaintArea());
}

void LayerHost::reschedule()
{
    double now = mediaTime();
    m_root->removeFinishedAnimations(now);
    const FrameRateRange wanted = m_root->activeFrameRateRange(now, m_maxRate);
    double rate = std::min(wanted.preferred, m_maxRate);
    // Written as a negation so that NaN stops the loop too.
    if (!(rate > 0)) {
        m_rate = 0;
        m_timer.stop();
        withdrawSharedFrame();
        return;
    }
    m_rate = rate;
    if (m_source) {
        const FrameRateRange range { std::min(wanted.minimum, m_maxRate), std::min(wanted.maximum, m_maxRate), rate };
        // The source may call back after the widget is gone; the QPointer is then null.
        m_sharing = m_source(range, [self = QPointer<LayerHost>(this)] {
            if (self)
                self->frameDue();
        });
        if (m_sharing) {
            m_timer.stop();
            return;
        }
    }
    // The next frame falls on the grid of whole intervals of the media clock, so late frames do not
    // push every later frame back.
    double interval = 1 / rate;
    // At 60 frames per second and now = 0.0425 s, the next grid point is 3 / 60 = 0.05 s, and 7.5
    // ms rounds up to 8.
    double next = (std::floor(now / interval) + 1) * interval;
    int ms = std::max(1, int(std::ceil((next - now) * 1000)));
    m_timer.start(ms);
}

void LayerHost::paintEvent(QPaintEvent*)
{
    double dpr = devicePixelRatioF();
    QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // One frame buffer, reused while the size holds.
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // A reused frame still carries the ratio set after the last render; here the scale is passed
    // separately.
    m_frame.setDevicePixelRatio(1);
    m_frame.fill(Qt::transparent);
    Compositor::renderTo(m_frame, *m_root, { 0, 0, double(width()), double(height()) }, dpr, mediaTime());
    m_frame.setDevicePixelRatio(dpr);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_frame);
    painter.end();
    reschedule();
}

void LayerHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RectF area { 0, 0, double(width()), double(height()) };
    if (m_root->frame() != area)
        m_root->setFrame(area);
}

} // namespace layers
