#include "platform/IdleTime.h"

#include <QtGlobal>
#include <cstdlib>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace {

class XcbIdleSource final : public IdleSource {
public:
    ~XcbIdleSource() override
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    double idleSeconds() override
    {
        if (!m_opened)
            open();
        if (!m_connection)
            return 0;
        if (xcb_connection_has_error(m_connection)) {
            unavailable("the X connection broke");
            return 0;
        }
        xcb_screensaver_query_info_cookie_t cookie = xcb_screensaver_query_info(m_connection, m_root);
        std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> reply(
            xcb_screensaver_query_info_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply)
            return 0;
        return double(reply->ms_since_user_input) / 1000.0;
    }

private:
    void open()
    {
        m_opened = true;
        m_connection = xcb_connect(nullptr, nullptr);
        if (!m_connection || xcb_connection_has_error(m_connection)) {
            unavailable("no X server");
            return;
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_screensaver_id);
        if (!extension || !extension->present) {
            unavailable("the X server has no screen saver extension");
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        if (!it.data) {
            unavailable("the X server has no screen");
            return;
        }
        m_root = it.data->root;
    }

    // Idle time then reads 0 for the rest of the run: the cat never falls asleep.
    void unavailable(const char* why)
    {
        qInfo("idle time: %s; the cat will not fall asleep", why);
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    bool m_opened = false;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

}

std::shared_ptr<IdleSource> IdleSource::system()
{
    static std::shared_ptr<IdleSource> shared = std::make_shared<XcbIdleSource>();
    return shared;
}
