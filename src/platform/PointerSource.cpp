#include "platform/PointerSource.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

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

class XcbPointerSource final : public PointerSource {
public:
    explicit XcbPointerSource(xcb_connection_t* connection)
        : m_connection(connection)
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        m_root = it.data ? it.data->root : XCB_NONE;
    }

    PointerState query() override
    {
        xcb_query_pointer_cookie_t cookie = xcb_query_pointer(m_connection, m_root);
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply)
            return m_last;
        QScreen* primary = QGuiApplication::primaryScreen();
        double ratio = primary ? primary->devicePixelRatio() : 1;
        if (!(ratio > 0))
            ratio = 1;
        m_last.location = fromGlobal(reply->root_x / ratio, reply->root_y / ratio);
        m_last.primaryButtonDown = (reply->mask & XCB_BUTTON_MASK_1) != 0;
        return m_last;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    PointerState m_last;
};

// Without an X display (the offscreen platform) the pointer is what Qt's own events leave: the cursor
// position and the left button as the last window-system mouse event had it. A held press then reads
// as held, so the island does not take it for one whose release went astray.
class QtPointerSource final : public PointerSource {
public:
    PointerState query() override
    {
        QPoint p = QCursor::pos();
        return { fromGlobal(p.x(), p.y()), QGuiApplication::mouseButtons().testFlag(Qt::LeftButton) };
    }
};

} // namespace

std::shared_ptr<PointerSource> PointerSource::system()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        return std::make_shared<XcbPointerSource>(x11->connection());
    return std::make_shared<QtPointerSource>();
}
