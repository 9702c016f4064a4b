/*
 * Opens a private xcb connection, confirms that the server speaks XInput 2 and selects the
 * requested events on the root window. Each failure along the way disconnects before returning
 * null, so a caller owns a connection exactly when the result is non-null.
 */
#include "platform/XInputRawEvents.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

xcb_connection_t* openXInputRawEvents(uint32_t mask, uint8_t* opcode)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through an error state on a non-null object, which still has to
    // be disconnected to be freed.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr),
        &std::free);
    if (!version || version->major_version < 2) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The protocol wants the mask words directly behind their header; the 1 is the mask's length
    // in 32-bit words.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } select { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, mask };
    xcb_generic_error_t* error
        = xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root, 1, &select.head));
    if (error) {
        std::free(error);
        xcb_disconnect(connection);
        return nullptr;
    }
    if (opcode)
        *opcode = extension->major_opcode;
    return connection;
}
