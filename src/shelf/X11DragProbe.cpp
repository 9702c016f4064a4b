#include "shelf/DragProbe.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// What an XdndEnter message says of its drag: the source window and the first three types it offers.
struct DragEnter {
    std::int64_t generation = 0;
    xcb_window_t source = XCB_WINDOW_NONE;
    bool offersFiles = false;
};

// The drag facilities of an X11 desktop on a connection of our own, so its events stay out of Qt's:
// XInput 2 raw presses of the left button are counted (they arrive also while a drag source holds the
// pointer grabbed), and XFixes reports every new owner of the XDND selection, which a drag source takes
// when its drag begins.
//
// What a drag offers is on its source's window only when it offers more than three types (XdndTypeList),
// and a source need not answer for its selection's targets (Qt's does not). Up to three types travel in
// the XdndEnter message the source sends to each window the pointer enters, which goes to that window's
// client alone; the RECORD extension hands this probe a copy of every SendEvent request of every client,
// on a connection of its own, and the probe keeps the types of each XdndEnter among them.
class X11DragProbe final : public DragProbe {
public:
    static std::shared_ptr<X11DragProbe> open(QString& why)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            why = QStringLiteral("no X11 connection");
            return nullptr;
        }
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!input || !input->present || !fixes || !fixes->present) {
            xcb_disconnect(c);
            why = QStringLiteral("the X server lacks XInput or XFixes");
            return nullptr;
        }
        Reply<xcb_input_xi_query_version_reply_t> inputVersion(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr), &std::free);
        Reply<xcb_xfixes_query_version_reply_t> fixesVersion(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr), &std::free);
        if (!inputVersion || inputVersion->major_version < 2 || (inputVersion->major_version == 2 && inputVersion->minor_version < 2)
            || !fixesVersion || fixesVersion->major_version < 1) {
            xcb_disconnect(c);
            why = QStringLiteral("the X server lacks XInput 2.2 or XFixes 1");
            return nullptr;
        }
        auto probe = std::shared_ptr<X11DragProbe>(new X11DragProbe(c, input->major_opcode, fixes->first_event));
        if (!probe->subscribe()) {
            why = QStringLiteral("the X server refused the drag events");
            return nullptr;
        }
        if (!probe->recordEnters())
            qInfo().noquote() << "file shelf: without the X server's RECORD extension a drag of three types or "
                                 "fewer counts as files only when its source answers for its targets";
        return probe;
    }

    ~X11DragProbe() override
    {
        delete m_recordNotifier;
        if (m_recordData) {
            xcb_record_disable_context(m_c, m_context);
            xcb_record_free_context(m_c, m_context);
            xcb_flush(m_c);
            xcb_disconnect(m_recordData);
        }
        delete m_notifier;
        xcb_disconnect(m_c);
    }

    bool available() const override { return true; }

    void refresh() override
    {
        // The reply comes after every event the server sent before it, so draining afterwards counts a
        // press that the held button belongs to.
        Reply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr), &std::free);
        if (reply) {
            m_held = (reply->mask & XCB_BUTTON_MASK_1) != 0;
            m_pointer = fromRoot(reply->root_x, reply->root_y);
        }
        drain();
    }

    bool leftButtonHeld() const override { return m_held; }
    std::uint32_t pressNumber() const override { return m_presses; }
    PointF pointer() const override { return m_pointer; }
    std::int64_t generation() const override { return m_generation; }

    bool holdsFiles(std::int64_t generation) override
    {
        drainRecord();
        if (generation != m_generation)
            return false;
        // Asked again on every sample: the source sends its XdndEnter only once the pointer enters a
        // window that takes drops, which may be well after the drag began.
        if (m_enter && m_enter->generation == generation && m_enter->source == m_owner && m_enter->offersFiles)
            return true;
        if (m_filesOf && m_filesOf->first == generation)
            return m_filesOf->second;
        bool files = typeListOffersFiles() || targetsOfferFiles();
        // A newer drag began while we asked: its answer is not this one's.
        if (generation != m_generation)
            return false;
        m_filesOf = std::make_pair(generation, files);
        return files;
    }

private:
    X11DragProbe(xcb_connection_t* c, std::uint8_t inputOpcode, std::uint8_t fixesEvent)
        : m_c(c)
        , m_inputOpcode(inputOpcode)
        , m_fixesEvent(fixesEvent)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }

    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    bool subscribe()
    {
        m_selection = atom("XdndSelection");
        m_typeList = atom("XdndTypeList");
        m_uriList = atom("text/uri-list");
        m_targets = atom("TARGETS");
        m_property = atom("TARNLIGHT_SHELF_TARGETS");
        m_enterType = atom("XdndEnter");
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } select { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS };
        xcb_generic_error_t* inputError
            = xcb_request_check(m_c, xcb_input_xi_select_events_checked(m_c, m_root, 1, &select.head));
        xcb_generic_error_t* fixesError = xcb_request_check(m_c,
            xcb_xfixes_select_selection_input_checked(
                m_c, m_window, m_selection, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER));
        bool ok = !inputError && !fixesError;
        std::free(inputError);
        std::free(fixesError);
        if (!ok)
            return false;
        // Counting goes on while nobody samples, so the events never pile up on the connection.
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_c), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { drain(); });
        drain();
        return true;
    }

    // A copy of every client's SendEvent requests, from now on, on a second connection: the one that
    // enables a recording context receives nothing else.
    bool recordEnters()
    {
        const xcb_query_extension_reply_t* record = xcb_get_extension_data(m_c, &xcb_record_id);
        if (!record || !record->present)
            return false;
        Reply<xcb_record_query_version_reply_t> version(
            xcb_record_query_version_reply(m_c, xcb_record_query_version(m_c, 1, 13), nullptr), &std::free);
        if (!version)
            return false;
        m_context = xcb_generate_id(m_c);
        xcb_record_range_t range {};
        range.core_requests.first = XCB_SEND_EVENT;
        range.core_requests.last = XCB_SEND_EVENT;
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        xcb_generic_error_t* error
            = xcb_request_check(m_c, xcb_record_create_context_checked(m_c, m_context, 0, 1, 1, &clients, &range));
        if (error) {
            std::free(error);
            return false;
        }
        xcb_connection_t* data = xcb_connect(nullptr, nullptr);
        if (!data || xcb_connection_has_error(data)) {
            if (data)
                xcb_disconnect(data);
            xcb_record_free_context(m_c, m_context);
            xcb_flush(m_c);
            return false;
        }
        m_recordData = data;
        m_recordSequence = xcb_record_enable_context(m_recordData, m_context).sequence;
        xcb_flush(m_recordData);
        m_recordNotifier = new QSocketNotifier(xcb_get_file_descriptor(m_recordData), QSocketNotifier::Read);
        QObject::connect(m_recordNotifier, &QSocketNotifier::activated, m_recordNotifier, [this] { drainRecord(); });
        return true;
    }

    // The copies that came so far. The selection's new owner is read first: a source takes the selection
    // before it sends its first XdndEnter, and the two arrive on different connections.
    void drainRecord()
    {
        drain();
        if (!m_recordData)
            return;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        while (xcb_poll_for_reply(m_recordData, m_recordSequence, &reply, &error)) {
            std::free(error);
            error = nullptr;
            if (!reply)
                break;
            readRecorded(static_cast<xcb_record_enable_context_reply_t*>(reply));
            std::free(reply);
            reply = nullptr;
        }
        // A connection the server closed stays readable: it would wake the loop for nothing from now on.
        if (xcb_connection_has_error(m_recordData))
            m_recordNotifier->setEnabled(false);
    }

    void readRecorded(const xcb_record_enable_context_reply_t* reply)
    {
        // Category 1: a request of a client, here a SendEvent: opcode, propagate, length, destination,
        // event mask, then the 32 bytes of the event.
        constexpr std::uint8_t fromClient = 1;
        if (reply->category != fromClient)
            return;
        const int length = xcb_record_enable_context_data_length(reply);
        const std::uint8_t* data = xcb_record_enable_context_data(reply);
        for (int at = 0; at + 44 <= length; at += 44) {
            const std::uint8_t* request = data + at;
            if (request[0] != XCB_SEND_EVENT)
                return;
            const std::uint8_t* event = request + 12;
            if ((event[0] & 0x7f) != XCB_CLIENT_MESSAGE || event[1] != 32)
                continue;
            // The request as its client wrote it, in that client's byte order.
            auto word = [&](int offset) {
                std::uint32_t v;
                std::memcpy(&v, event + offset, 4);
                return reply->client_swapped ? __builtin_bswap32(v) : v;
            };
            if (word(8) != m_enterType)
                continue;
            // data.l[0] the source window; data.l[2..4] the first three types, None where unused (with
            // bit 0 of data.l[1] set the source lists them all on its window besides).
            DragEnter enter;
            enter.generation = m_generation;
            enter.source = word(12);
            // Another drag's message cannot be about the drag of the day.
            if (enter.source != m_owner)
                continue;
            for (int i = 2; i <= 4; ++i)
                enter.offersFiles = enter.offersFiles || word(12 + 4 * i) == m_uriList;
            m_enter = enter;
        }
    }

    // Screen points, y up from the primary screen's bottom edge, from root-window pixels.
    static PointF fromRoot(double x, double y)
    {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary)
            return { x, -y };
        double ratio = primary->devicePixelRatio() > 0 ? primary->devicePixelRatio() : 1;
        QRect g = primary->geometry();
        return { x / ratio, double(g.y() + g.height()) - y / ratio };
    }

    void handle(xcb_generic_event_t* event)
    {
        std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS
                && reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail == 1)
                ++m_presses;
        } else if (type == m_fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection == m_selection) {
                ++m_generation;
                m_owner = notify->owner;
            }
        } else if (type == XCB_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (notify->requestor == m_window)
                m_conversionDone = true;
        }
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            handle(event);
            std::free(event);
        }
    }

    bool listHoldsUriList(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, property, type, 0, 256), nullptr),
            &std::free);
        if (!reply || reply->format != 32 || reply->type != type)
            return false;
        auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            if (atoms[i] == m_uriList)
                return true;
        }
        return false;
    }

    // A source offering more than three types lists them on its window.
    bool typeListOffersFiles()
    {
        return m_owner != XCB_WINDOW_NONE && listHoldsUriList(m_owner, m_typeList, XCB_ATOM_ATOM);
    }

    // Otherwise the selection's targets tell; the owner answers within a moment or not at all.
    bool targetsOfferFiles()
    {
        if (m_owner == XCB_WINDOW_NONE)
            return false;
        m_conversionDone = false;
        xcb_convert_selection(m_c, m_window, m_selection, m_targets, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        for (int waited = 0; waited < 100 && !m_conversionDone; waited += 10) {
            drain();
            if (m_conversionDone)
                break;
            pollfd fd { xcb_get_file_descriptor(m_c), POLLIN, 0 };
            ::poll(&fd, 1, 10);
        }
        drain();
        if (!m_conversionDone)
            return false;
        bool files = listHoldsUriList(m_window, m_property, XCB_ATOM_ATOM);
        xcb_delete_property(m_c, m_window, m_property);
        xcb_flush(m_c);
        return files;
    }

    xcb_connection_t* m_c;
    std::uint8_t m_inputOpcode;
    std::uint8_t m_fixesEvent;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_typeList = XCB_ATOM_NONE;
    xcb_atom_t m_uriList = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_enterType = XCB_ATOM_NONE;
    QSocketNotifier* m_notifier = nullptr;
    // The recording's connection and context; absent without the RECORD extension.
    xcb_connection_t* m_recordData = nullptr;
    xcb_record_context_t m_context = 0;
    unsigned int m_recordSequence = 0;
    QSocketNotifier* m_recordNotifier = nullptr;
    // The last XdndEnter that the selection's owner sent.
    std::optional<DragEnter> m_enter;
    bool m_held = false;
    PointF m_pointer;
    std::uint32_t m_presses = 0;
    std::int64_t m_generation = 0;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    bool m_conversionDone = false;
    std::optional<std::pair<std::int64_t, bool>> m_filesOf;
};

class UnavailableDragProbe final : public DragProbe {
public:
    bool available() const override { return false; }
    void refresh() override { }
    bool leftButtonHeld() const override { return false; }
    std::uint32_t pressNumber() const override { return 0; }
    PointF pointer() const override { return {}; }
    std::int64_t generation() const override { return 0; }
    bool holdsFiles(std::int64_t) override { return false; }
};

}

std::shared_ptr<DragProbe> DragProbe::system()
{
    QString why;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto probe = X11DragProbe::open(why))
            return probe;
    } else {
        why = QStringLiteral("not an X11 session (%1)").arg(QGuiApplication::platformName());
    }
    qInfo().noquote() << "file shelf: shaking a drag stays off:" << why;
    return std::make_shared<UnavailableDragProbe>();
}
