#include "island/IslandWidgetText.h"
#include "platform/X11WindowServer.h"
#include "support/X11Client.h"

#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// The island's text editing over a real X server. The test plays the window manager: it takes the
// root's substructure redirection, so the activation requests the program sends reach it as client
// messages, and it announces the active window itself.
class WidgetTextFocusOnX11 : public ::testing::Test {
protected:
    testsupport::X11Client client { std::getenv("DISPLAY") };
    xcb_window_t other = XCB_WINDOW_NONE;

    class Port final : public WidgetTextPort {
    public:
        QWidget widget;
        bool focused = false;
        bool islandOpen() override { return true; }
        QWidget* view() override { return &widget; }
        void holdOpen() override { }
        void logInput(const QString&) override { }
        void clearPaintKey() override { }
        bool panelFocused() override { return focused; }
        void takeKeyboard(QWidget*) override { focused = true; }
        void giveUpKeyboard() override { focused = false; }
        bool layoutEditing() override { return false; }
        bool laidOut(WidgetKind) override { return true; }
        std::optional<WidgetCanvas> visibleCanvas(WidgetKind) override { return std::nullopt; }
        std::function<void()> subscribeOutsidePresses(std::function<void()>) override { return {}; }
        const WindowServer* windowServer() override { return &X11WindowServer::system(); }
        void notePreviousWindow(std::int64_t) override { }
        std::int64_t ownPID() override { return getpid(); }
    };

    void SetUp() override
    {
        ASSERT_TRUE(client.connected());
        other = client.createWindow(0, 0, 300, 200);
        client.setProperty(client.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, &other, 1);
        client.setProperty(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &other, 1);
        std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(client.connection(), client.root(), XCB_CW_EVENT_MASK, &mask);
        client.sync();
        drain();
    }
    void TearDown() override
    {
        std::uint32_t mask = 0;
        xcb_change_window_attributes(client.connection(), client.root(), XCB_CW_EVENT_MASK, &mask);
        for (const char* name : { "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW" })
            client.deleteProperty(client.root(), name);
        client.destroy(other);
        client.sync();
    }

    struct Activation {
        xcb_window_t window = XCB_WINDOW_NONE;
        std::uint32_t source = 0;
    };
    // The activation requests that arrived; the sender waits for its request to reach the server, so
    // after its call returns they are all queued for us.
    std::vector<Activation> drain()
    {
        std::vector<Activation> seen;
        xcb_atom_t active = client.atom("_NET_ACTIVE_WINDOW");
        client.sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(client.connection())) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == active)
                    seen.push_back({ message->window, message->data.data32[0] });
            }
            free(event);
        }
        return seen;
    }
    WidgetEditorRequest request()
    {
        WidgetEditorRequest r;
        r.kind = WidgetKind::notes;
        r.local = { 0, 0, 100, 20 };
        return r;
    }
};

TEST_F(WidgetTextFocusOnX11, TheWindowThatWasActiveGetsTheKeyboardBack)
{
    client.setCardinals(other, "_NET_WM_PID", { 999999 });
    client.sync();
    Port port;
    IslandWidgetText text(port);
    text.beginWidgetText(request());
    ASSERT_EQ(text.previousWindow(), std::int64_t(other));
    EXPECT_TRUE(drain().empty()) << "nothing is sent while the edit runs";
    text.editor().end(false);
    std::vector<Activation> sent = drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].window, other);
    EXPECT_EQ(sent[0].source, 2u) << "as a pager asks";
    EXPECT_FALSE(text.previousWindow());
}

TEST_F(WidgetTextFocusOnX11, NothingIsSentForTheIslandsOwnWindow)
{
    client.setCardinals(other, "_NET_WM_PID", { std::uint32_t(getpid()) });
    client.sync();
    Port own;
    IslandWidgetText island(own);
    island.beginWidgetText(request());
    EXPECT_FALSE(island.previousWindow());
    island.editor().end(true);
    EXPECT_TRUE(drain().empty());
}

}
