#include "cat/CatPreview.h"

#include "cat/CatRig.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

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

// Wakes the resting cats of a window when the pointer or the keyboard acts in it. One filter for every
// settings cat, on the application, as the events go to whatever widget is under the pointer.
class CatWaker : public QObject {
public:
    static CatWaker* instance()
    {
        static QPointer<CatWaker> waker;
        if (!waker && QCoreApplication::instance())
            waker = new CatWaker(QCoreApplication::instance());
        return waker;
    }

    void add(CatHostView* view) { m_views.insert(view); }
    void remove(CatHostView* view) { m_views.erase(view); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Enter:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType() || m_views.empty())
            return false;
        // Waking only asks for a repaint later, so the set stays as it is while it is walked.
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        for (CatHostView* view : m_views)
            if (view->resting() && view->window() == window)
                view->wake();
        return false;
    }

private:
    explicit CatWaker(QObject* parent)
        : QObject(parent)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    std::set<CatHostView*> m_views;
};

// One timer for every settings cat. Each cat asks, after it is painted, for its next frame on the grid
// of whole intervals of its own rate (as the plain layer host does, so cats of one rate fall on the same
// ticks); the cats due at a tick are drawn in one task on the pool and repainted together, so the window
// repaints once per tick however many cats move. A cat that is not painted asks for nothing and stops.
class CatFrameClock : public QObject {
public:
    static CatFrameClock* instance()
    {
        static QPointer<CatFrameClock> clock;
        if (!clock && QCoreApplication::instance())
            clock = new CatFrameClock(QCoreApplication::instance());
        return clock;
    }

    void schedule(CatHostView* view, double due)
    {
        m_due[view] = due;
        restart();
    }

    void forget(CatHostView* view)
    {
        if (m_due.erase(view))
            restart();
    }

private:
    explicit CatFrameClock(QObject* parent)
        : QObject(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &CatFrameClock::tick);
    }

    void restart()
    {
        if (m_due.empty()) {
            m_timer.stop();
            return;
        }
        double first = m_due.begin()->second;
        for (const auto& [view, due] : m_due)
            first = std::min(first, due);
        m_timer.start(std::max(1, int(std::ceil((first - layers::mediaTime()) * 1000))));
    }

    void tick()
    {
        const double now = layers::mediaTime();
        // Timers wake a little early or late; a frame due within the next millisecond is due now.
        std::vector<CatHostView*> due;
        for (auto it = m_due.begin(); it != m_due.end();) {
            if (it->second <= now + 0.001) {
                due.push_back(it->first);
                it = m_due.erase(it);
            } else {
                ++it;
            }
        }
        // Hidden cats are not drawn; they stop here, as their repaint does nothing. (A cat scrolled out
        // of sight is drawn once more and then stops the same way.)
        std::vector<CatHostView*> shown;
        for (CatHostView* view : due)
            if (view->isVisible())
                shown.push_back(view);
        for (CatHostView* view : shown)
            view->prepareFrame();
        if (!shown.empty())
            drawOnRasterPool([&] {
                for (CatHostView* view : shown)
                    view->drawFrame(now);
            });
        for (CatHostView* view : shown)
            view->update();
        restart();
    }

    std::map<CatHostView*, double> m_due;
    QTimer m_timer;
};

} // namespace

CatHostView::CatHostView(double height, QWidget* parent)
    : LayerHost(parent)
    , m_height(std::isfinite(height) && height > 0 ? height : 0)
{
    setMaximumFramesPerSecond(30);
    // Any change to the tree repaints the view, as the plain host does, and has the frame rate worked
    // out again: a change may start animations.
    rootLayer()->setChangeObserver([this] {
        m_rateStale = true;
        update();
    });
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

CatHostView::~CatHostView()
{
    if (CatFrameClock* clock = CatFrameClock::instance())
        clock->forget(this);
    if (m_restsAfter > 0)
        if (CatWaker* waker = CatWaker::instance())
            waker->remove(this);
}

void CatHostView::setRestsAfter(double seconds)
{
    const bool rests = std::isfinite(seconds) && seconds > 0;
    if (CatWaker* waker = CatWaker::instance()) {
        if (rests)
            waker->add(this);
        else
            waker->remove(this);
    }
    m_restsAfter = rests ? seconds : 0;
    wake();
}

void CatHostView::wake()
{
    m_awakeUntil = layers::mediaTime() + m_restsAfter;
    if (!m_resting)
        return;
    m_resting = false;
    // The rig goes on from the pose it held; the change repaints the view, and the paint asks for the
    // next frame.
    if (m_rig)
        m_rig->setRunning(true);
}

void CatHostView::showEvent(QShowEvent* event)
{
    LayerHost::showEvent(event);
    if (m_restsAfter > 0)
        wake();
}

QSize CatHostView::sizeHint() const
{
    return QSize(int(std::ceil(1.4 * m_height)), int(std::ceil(m_height)));
}

void CatHostView::prepareFrame()
{
    m_frameRatio = devicePixelRatioF();
    m_frameArea = { 0, 0, double(width()), double(height()) };
    const QSize pixels(int(std::ceil(width() * m_frameRatio)), int(std::ceil(height() * m_frameRatio)));
    // One frame buffer, reused while the size holds.
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
}

void CatHostView::drawFrame(double now)
{
    m_frame.setDevicePixelRatio(1);
    m_frame.fill(Qt::transparent);
    layers::Compositor::renderTo(m_frame, *rootLayer(), m_frameArea, m_frameRatio, now);
    m_frame.setDevicePixelRatio(m_frameRatio);
    m_frameTime = now;
    m_frameReady = true;
}

void CatHostView::paintEvent(QPaintEvent*)
{
    // A paint the clock did not just prepare (shown, resized, the tree changed, a frame drawn for a cat
    // that was then not painted) draws the frame of now.
    const double now = layers::mediaTime();
    const bool fresh = m_frameReady && now - m_frameTime < 1 / maximumFramesPerSecond();
    const bool sameSize
        = m_frameRatio == devicePixelRatioF() && m_frameArea.width == width() && m_frameArea.height == height();
    if (!fresh || !sameSize) {
        prepareFrame();
        drawOnRasterPool([&] { drawFrame(now); });
    }
    m_frameReady = false;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_frame);
    painter.end();
    scheduleNextFrame(now);
}

void CatHostView::scheduleNextFrame(double now)
{
    CatFrameClock* clock = CatFrameClock::instance();
    if (!clock)
        return;
    if (m_restsAfter > 0 && !m_resting && !(now < m_awakeUntil) && m_rig) {
        // Holds the pose of this frame: with the rig's time stopped nothing animates, so the rate below
        // comes out 0 and no frame is asked for until the cat wakes.
        m_resting = true;
        m_rig->setRunning(false);
        m_rateStale = true;
    }
    // Working the rate out walks the whole tree. Animations start only with a change to the tree, and
    // those that end leave nothing to draw, so between changes it is worked out once a second (dropping
    // the finished animations then); meanwhile a rate kept a little too long only draws the same pixels.
    if (m_rateStale || !(now - m_rateTime < 1)) {
        rootLayer()->removeFinishedAnimations(now);
        m_rate = std::min(rootLayer()->activeFrameRate(now, maximumFramesPerSecond()), maximumFramesPerSecond());
        m_rateTime = now;
        m_rateStale = false;
    }
    if (!(m_rate > 0)) {
        clock->forget(this);
        return;
    }
    const double interval = 1 / m_rate;
    clock->schedule(this, (std::floor(now / interval) + 1) * interval);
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
    setRestsAfter(restSeconds);
}

void CatPreview::setState(CatState state)
{
    // The same state again is no change: the rig already shows it, and a resting cat stays at rest.
    if (state == m_state)
        return;
    m_state = state;
    if (rig())
        rig()->set(state, false);
    wake();
}
