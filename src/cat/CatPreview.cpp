#include "cat/CatPreview.h"

#include "cat/CatRig.h"

#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <cmath>

namespace {

double screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

// Qt's raster engine hands every blend of about a hundred spans or more (an antialiased image a few
// dozen pixels tall) to the global thread pool and waits for it, unless it already runs on one of that
// pool's threads. A cat frame holds a dozen such images, so the whole frame is drawn on a pool thread:
// one hand-off per frame instead of one per part. The caller waits, so the layer tree is never read
// and changed at once; it would wait for the pool just the same for each part drawn here.
void drawOnRasterPool(const std::function<void()>& draw)
{
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
        draw();
        done.release();
    });
    done.acquire();
}

} // namespace

CatHostView::CatHostView(double height, QWidget* parent)
    : LayerHost(parent)
    , m_height(std::isfinite(height) && height > 0 ? height : 0)
{
    setMaximumFramesPerSecond(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_height > 0) {
        m_rig = std::make_unique<CatRig>(m_height, screenScale());
        rootLayer()->addSublayer(m_rig->root());
    }
    setFixedSize(sizeHint());
    // A widget not yet shown gets its resize event only when shown; the rig is placed now.
    if (m_rig)
        m_rig->root()->setPosition({ this->width() / 2.0, this->height() / 2.0 });
}

CatHostView::~CatHostView() = default;

QSize CatHostView::sizeHint() const
{
    return QSize(int(std::ceil(1.4 * m_height)), int(std::ceil(m_height)));
}

void CatHostView::paintEvent(QPaintEvent*)
{
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // One frame buffer, reused while the size holds.
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(1);
    const RectF area { 0, 0, double(width()), double(height()) };
    const double now = layers::mediaTime();
    drawOnRasterPool([&] {
        m_frame.fill(Qt::transparent);
        layers::Compositor::renderTo(m_frame, *rootLayer(), area, dpr, now);
    });
    m_frame.setDevicePixelRatio(dpr);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_frame);
    painter.end();
    reschedule();
}

void CatHostView::resizeEvent(QResizeEvent* event)
{
    LayerHost::resizeEvent(event);
    // The rig's root sits at the middle of the view.
    if (m_rig)
        m_rig->root()->setPosition({ width() / 2.0, height() / 2.0 });
}

CatPreview::CatPreview(CatState state, double height, QWidget* parent)
    : CatHostView(height, parent)
    , m_state(state)
{
    if (rig())
        rig()->set(state, false);
}

void CatPreview::setState(CatState state)
{
    m_state = state;
    if (rig())
        rig()->set(state, false);
}
