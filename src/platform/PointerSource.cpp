#include "platform/PointerSource.h"

#include "platform/XInputRawEvents.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace {

// Points, y up from the primary screen's bottom edge, from Qt's global logical coordinates.
PointF fromGlobal(double x, double y)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return { x, -y };
    QRect g = primary->geometry();
    return { x, double(g.y() + g.height()) - y };
}

// The pointer events of the program's own windows, each reported as it is delivered. A warp makes no raw
// event, and a warp followed by a press sent inside the program (as tests and input methods send them)
// must find the pointer where it went.
class OwnPointerEvents final : public QObject {
public:
    explicit OwnPointerEvents(std::function<void()> onEvent)
        : m_onEvent(std::move(onEvent))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::DragMove:
        case QEvent::Drop:
            m_onEvent();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_onEvent;
};

// What moves or presses the pointer, heard on a connection of its own: XInput2 raw motion and button
// events, which the server sends whichever window has the pointer. The socket is only read, never
// answered, so it costs nothing while the pointer rests.
class RawPointerEvents {
public:
    // `onActivity` is called on the main thread as each batch of events is read.
    static std::unique_ptr<RawPointerEvents> open(std::function<void()> onActivity)
    {
        xcb_connection_t* connection = openXInputRawEvents(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE);
        if (!connection)
            return nullptr;
        return std::unique_ptr<RawPointerEvents>(new RawPointerEvents(connection, std::move(onActivity)));
    }

    ~RawPointerEvents()
    {
        delete m_notifier;
        xcb_disconnect(m_connection);
    }
    RawPointerEvents(const RawPointerEvents&) = delete;
    RawPointerEvents& operator=(const RawPointerEvents&) = delete;

    // Whether anything arrived since the last call; false once the connection broke, so the caller
    // then asks the server every time. With the event loop reading the socket as data comes, only what
    // is already queued is looked at: no read of an empty socket every frame.
    bool takeActivity()
    {
        if (m_notifier)
            drainQueued();
        else
            drain();
        return std::exchange(m_activity, false);
    }
    bool broken() const { return xcb_connection_has_error(m_connection) != 0; }

private:
    // Pointer events of the program's own windows count too (OwnPointerEvents).
    explicit RawPointerEvents(xcb_connection_t* connection, std::function<void()> onActivity)
        : m_connection(connection)
        , m_onActivity(std::move(onActivity))
    {
        // Drained as events come, so a program that stops asking lets nothing pile up at the server.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
            QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { drain(); });
            m_ownEvents = std::make_unique<OwnPointerEvents>([this] {
                m_activity = true;
                if (m_onActivity)
                    m_onActivity();
            });
            app->installEventFilter(m_ownEvents.get());
        }
    }

    void drainQueued()
    {
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection)) {
            any = true;
            std::free(event);
        }
        if (any)
            m_activity = true;
    }

    void drain()
    {
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            any = true;
            std::free(event);
        }
        if (any) {
            m_activity = true;
            if (m_onActivity)
                m_onActivity();
        }
        if (m_notifier && broken())
            m_notifier->setEnabled(false);
    }

    xcb_connection_t* m_connection;
    std::function<void()> m_onActivity;
    QSocketNotifier* m_notifier = nullptr;
    bool m_activity = false;
    std::unique_ptr<OwnPointerEvents> m_ownEvents;
};

// The frame loop asks for the pointer at every frame. A query is a round trip to the server, which
// wakes Qt's event reader as well; while no raw event says the pointer moved or a button changed, the
// last answer still holds. A move that makes no raw event (another program warping the pointer) is
// seen at the latest `recheckInterval` later, and while the button is held every frame asks, so a
// release is never missed. Each batch of raw events is told to the activity watchers as it is read.
class XcbPointerSource final : public PointerSource {
public:
    explicit XcbPointerSource(xcb_connection_t* connection)
        : m_connection(connection)
        , m_raw(RawPointerEvents::open([this] { noteActivity(); }))
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        m_root = it.data ? it.data->root : XCB_NONE;
    }

    PointerState query() override
    {
        const bool activity = !m_raw || m_raw->broken() || m_raw->takeActivity();
        const auto now = std::chrono::steady_clock::now();
        if (m_askedAt && !activity && !m_last.primaryButtonDown && now - *m_askedAt < recheckInterval)
            return m_last;
        xcb_query_pointer_cookie_t cookie = xcb_query_pointer(m_connection, m_root);
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply)
            return m_last;
        m_askedAt = now;
        QScreen* primary = QGuiApplication::primaryScreen();
        double ratio = primary ? primary->devicePixelRatio() : 1;
        if (!(ratio > 0))
            ratio = 1;
        m_last.location = fromGlobal(reply->root_x / ratio, reply->root_y / ratio);
        m_last.primaryButtonDown = (reply->mask & XCB_BUTTON_MASK_1) != 0;
        return m_last;
    }

    bool hearsMoves() const override { return m_raw && !m_raw->broken(); }

private:
    static constexpr std::chrono::milliseconds recheckInterval { 500 };

    xcb_connection_t* m_connection;
    std::unique_ptr<RawPointerEvents> m_raw;
    xcb_window_t m_root = XCB_NONE;
    PointerState m_last;
    std::optional<std::chrono::steady_clock::time_point> m_askedAt;
};

// Without an X display (the offscreen platform) the pointer is what Qt's own events leave: the cursor
// position and the left button as the last window-system mouse event had it. A held press then reads
// as held, so the island does not take it for one whose release went astray. Those events are all it
// learns of the pointer, and each is told to the activity watchers.
class QtPointerSource final : public PointerSource {
public:
    QtPointerSource()
    {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            m_ownEvents = std::make_unique<OwnPointerEvents>([this] { noteActivity(); });
            app->installEventFilter(m_ownEvents.get());
        }
    }

    PointerState query() override
    {
        QPoint p = QCursor::pos();
        return { fromGlobal(p.x(), p.y()), QGuiApplication::mouseButtons().testFlag(Qt::LeftButton) };
    }

private:
    std::unique_ptr<OwnPointerEvents> m_ownEvents;
};

} // namespace

int PointerSource::watchActivity(std::function<void()> onActivity)
{
    m_watches.push_back({ ++m_lastWatch, std::move(onActivity) });
    return m_lastWatch;
}

void PointerSource::unwatch(int watch)
{
    std::erase_if(m_watches, [watch](const Watch& w) { return w.id == watch; });
}

void PointerSource::noteActivity()
{
    // A watcher may stop watching from its call.
    const std::vector<Watch> watches = m_watches;
    for (const Watch& w : watches)
        if (w.onActivity)
            w.onActivity();
}

std::shared_ptr<PointerSource> PointerSource::system()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        return std::make_shared<XcbPointerSource>(x11->connection());
    return std::make_shared<QtPointerSource>();
}
