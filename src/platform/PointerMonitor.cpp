#include "platform/PointerMonitor.h"

#include "platform/XInputRawEvents.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

PointerMonitor::PointerMonitor(Handler handler)
    : m_handler(std::move(handler))
{
}

PointerMonitor::~PointerMonitor() = default;

void PointerMonitor::report(Event event)
{
    if (m_handler)
        m_handler(event);
}

namespace {

// Raw events go to the root window of a connection that selected them, whichever window has the
// pointer; a connection of our own keeps them out of Qt's event stream.
class XInputPointerMonitor final : public PointerMonitor {
public:
    static std::unique_ptr<XInputPointerMonitor> open(Handler handler)
    {
        uint8_t opcode = 0;
        xcb_connection_t* connection = openXInputRawEvents(
            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION, &opcode);
        if (!connection)
            return nullptr;
        return std::unique_ptr<XInputPointerMonitor>(new XInputPointerMonitor(std::move(handler), connection, opcode));
    }

    ~XInputPointerMonitor() override
    {
        delete m_notifier;
        xcb_disconnect(m_connection);
    }

private:
    XInputPointerMonitor(Handler handler, xcb_connection_t* connection, uint8_t opcode)
        : PointerMonitor(std::move(handler))
        , m_connection(connection)
        , m_opcode(opcode)
    {
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        // Raw events (XInput 2.1 and later) arrive also while another client holds a grab. Events read
        // while the request check waited sit in the queue already.
        QTimer::singleShot(0, this, [this] { drain(); });
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
                continue;
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension != m_opcode)
                continue;
            if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                auto* press = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                if (press->detail == 1)
                    report(Event::leftDown);
                else if (press->detail == 3)
                    report(Event::rightDown);
            } else if (generic->event_type == XCB_INPUT_RAW_MOTION) {
                scheduleMotion();
            }
        }
        if (xcb_connection_has_error(m_connection))
            m_notifier->setEnabled(false);
    }

    // A moving pointer sends hundreds of raw events a second; the reader needs one per turn.
    void scheduleMotion()
    {
        if (m_motionPending)
            return;
        m_motionPending = true;
        QTimer::singleShot(0, this, [this] {
            m_motionPending = false;
            report(Event::moved);
        });
    }

    xcb_connection_t* m_connection;
    uint8_t m_opcode;
    QSocketNotifier* m_notifier = nullptr;
    bool m_motionPending = false;
};

} // namespace

std::unique_ptr<PointerMonitor> PointerMonitor::system(Handler handler)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return XInputPointerMonitor::open(std::move(handler));
}
