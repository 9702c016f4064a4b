#include "island/IslandPanel.h"

#include "platform/X11Panel.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <utility>

namespace {

// The root view. It draws nothing; where no child answers, the input shape has already let the click
// through to whatever lies below.
class IslandRootView final : public QWidget {
public:
    explicit IslandRootView(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }

protected:
    // Its views (the backdrop's and the island view) always fill it.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitChildren();
    }

public:
    void fitChildren()
    {
        for (QObject* child : children()) {
            if (auto* view = qobject_cast<QWidget*>(child))
                view->setGeometry(rect());
        }
    }
};

} // namespace

IslandPanel::IslandPanel(const QRect& frame)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    setGeometry(frame);
    m_root = new IslandRootView(this);
    m_root->setGeometry(rect());
    // The native window exists from now on, so its type and states go out before it is first mapped.
    winId();
    if (QWindow* window = windowHandle()) {
        // Qt's own property for the window type it writes when it (re)creates the native window.
        window->setProperty("_q_xcb_wm_window_type", 0x000004);
    }
    X11Panel::makeDock(winId());
    X11Panel::setInputShape(winId(), {});
    m_configured = true;
}

IslandPanel::~IslandPanel() = default;

void IslandPanel::orderFront()
{
    if (!isVisible())
        show();
    // Only a window system with a stacking order can raise; others say so on every call.
    if (X11Panel::available())
        raise();
}

void IslandPanel::setTakesKeyboard(bool takes, QWidget* view)
{
    // On the native window only: changing the widget's flags would hide and re-create the panel.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    setAttribute(Qt::WA_X11DoNotAcceptFocus, !takes);
    if (takes) {
        activateWindow();
        if (view)
            view->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
}

void IslandPanel::orderOut()
{
    hide();
}

std::vector<QRect> IslandPanel::toPixels(const std::vector<RectF>& region) const
{
    double dpr = devicePixelRatioF();
    std::vector<QRect> out;
    out.reserve(region.size());
    for (const RectF& r : region) {
        if (r.isEmpty() || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width)
            || !std::isfinite(r.height))
            continue;
        double x0 = std::floor(r.minX() * dpr), x1 = std::ceil(r.maxX() * dpr);
        double y0 = std::floor((height() - r.maxY()) * dpr), y1 = std::ceil((height() - r.minY()) * dpr);
        out.emplace_back(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    }
    return out;
}

void IslandPanel::setInputRegion(const std::vector<RectF>& region)
{
    if (region == m_input)
        return;
    m_input = region;
    X11Panel::setInputShape(winId(), toPixels(m_input));
}

namespace {

QRegion regionOf(const std::vector<QRect>& rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

std::vector<QRect> rectsOf(const QRegion& region)
{
    return std::vector<QRect>(region.begin(), region.end());
}

} // namespace

void IslandPanel::setBoundingRegion(const std::optional<std::vector<RectF>>& region, const std::optional<RectF>& painted)
{
    if (painted)
        m_paintedSince += regionOf(toPixels({ *painted }));
    if (region == m_bounding && !m_boundingPending)
        return;
    m_bounding = region;
    // The server keeps no pixels a window is sent where its shape does not reach: the shape takes in what
    // the paints since it was sent have drawn before their pixels go out, after this, or those pixels
    // are lost and the island shows black there until the next paint. What no paint has drawn yet waits.
    // A shape that only shrinks goes out whole at once.
    const std::optional<QRegion> asked = m_bounding ? std::optional(askedRegion()) : std::nullopt;
    const std::optional<QRegion> now = !asked ? m_sentBounding
        : !m_sentBounding                     ? asked
                                              : std::optional(asked->intersected(*m_sentBounding + m_paintedSince));
    if (now != m_sentBounding) {
        m_sentBounding = now;
        X11Panel::setBoundingShape(winId(), now ? std::optional(rectsOf(*now)) : std::nullopt);
    }
    if (now == asked) {
        m_boundingPending = false;
        m_paintedSince = {};
        return;
    }
    if (!m_boundingPending) {
        m_boundingPending = true;
        // A paint Qt flushes without an update request of this window has its pixels out by the next
        // turn of the event loop: what the shape still lacks then is painted again.
        QTimer::singleShot(0, this, [this] {
            m_paintedSince = {};
            sendBounding();
        });
    }
}

QRegion IslandPanel::askedRegion() const
{
    // Within the window: the outline's square top reaches a point above it, which no paint ever draws.
    const double dpr = devicePixelRatioF();
    const QRect window(0, 0, int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    return m_bounding ? regionOf(toPixels(*m_bounding)).intersected(window) : QRegion(window);
}

void IslandPanel::sendBounding()
{
    if (!m_boundingPending)
        return;
    m_boundingPending = false;
    if (!m_bounding) {
        if (m_sentBounding) {
            m_sentBounding.reset();
            X11Panel::setBoundingShape(winId(), std::nullopt);
        }
        return;
    }
    const QRegion asked = askedRegion();
    // The pixels painted are out: what the shape did not take in before they went was dropped, so the
    // shape keeps to what shows already, and the rest is painted again.
    const QRegion shown = m_sentBounding ? asked.intersected(*m_sentBounding) : asked;
    if (shown != m_sentBounding) {
        m_sentBounding = shown;
        X11Panel::setBoundingShape(winId(), rectsOf(shown));
    }
    const QRegion missing = asked - shown;
    // The next paint that draws what is missing takes it in.
    m_boundingPending = !missing.isEmpty();
    if (missing.isEmpty() || !m_repaint)
        return;
    const double dpr = devicePixelRatioF();
    std::vector<RectF> rects;
    for (const QRect& r : missing)
        rects.push_back({ r.x() / dpr, height() - (r.y() + r.height()) / dpr, r.width() / dpr, r.height() / dpr });
    m_repaint(rects);
}

bool IslandPanel::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The window's update request paints the views and flushes their pixels to the server: what they
    // painted is out, so the shape may show it now.
    if (event->type() == QEvent::UpdateRequest) {
        m_paintedSince = {};
        sendBounding();
    }
    return handled;
}

void IslandPanel::applyShapes()
{
    X11Panel::setInputShape(winId(), toPixels(m_input));
    m_boundingPending = false;
    m_paintedSince = {};
    m_sentBounding = m_bounding ? std::optional(regionOf(toPixels(*m_bounding))) : std::nullopt;
    X11Panel::setBoundingShape(winId(), m_sentBounding ? std::optional(rectsOf(*m_sentBounding)) : std::nullopt);
}

void IslandPanel::fitContent()
{
    // Qt holds resize events back while a window is hidden; this does not wait for them.
    m_root->setGeometry(0, 0, width(), height());
    static_cast<IslandRootView*>(m_root)->fitChildren();
}

void IslandPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitContent();
    // The shapes are in pixels from the top edge; a new height moves them.
    if (m_configured)
        applyShapes();
}

void IslandPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A native window made again (a screen change, say) starts with a full input shape.
    applyShapes();
}
