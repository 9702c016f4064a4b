/*
 * Runs X11WindowServer against a private X server in which one test client plays both the
 * applications and the window manager. A test creates windows, writes their properties and the
 * lists on the root window, syncs, then lets an X11WindowServer read them over a separate
 * connection and compares the result. The sync matters because X orders requests within one
 * connection, not between two. The server and the client are shared by the whole suite, so each
 * test has to leave the root window without the lists it wrote.
 */
#include "platform/X11WindowServer.h"

#include "platform/SerialQueue.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"

#include <future>
#include <gtest/gtest.h>

namespace {

using testsupport::X11Client;
using testsupport::X11Desktop;

// A bare X server without a window manager: the test writes _NET_CLIENT_LIST and every property
// itself, the wrong kinds included, and names windows that are already gone.
class X11WindowServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desktop = new X11Desktop(X11Desktop::WindowManager::none);
        client = new X11Client(desktop->display());
    }
    static void TearDownTestSuite()
    {
        // The client goes first because its connection belongs to the server that the desktop
        // holds.
        delete client;
        delete desktop;
    }
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, while TearDown still runs.
        ASSERT_TRUE(desktop->running()) << "Xvfb did not start";
        ASSERT_TRUE(client->connected());
    }
    void TearDown() override
    {
        for (xcb_window_t w : m_made)
            client->destroy(w);
        // The root window outlives the test. A list left here would, for example, give
        // NothingWithoutAListOrADisplay a list to read.
        client->deleteProperty(client->root(), "_NET_CLIENT_LIST");
        client->deleteProperty(client->root(), "_NET_CLIENT_LIST_STACKING");
        client->deleteProperty(client->root(), "_NET_ACTIVE_WINDOW");
        client->sync();
    }

    // The window stays unmapped until a test maps it. Its id is kept so that TearDown can destroy
    // it, so a window the test destroys itself must not be made here.
    xcb_window_t make(int x, int y, int width, int height)
    {
        xcb_window_t w = client->createWindow(x, y, width, height);
        m_made.push_back(w);
        return w;
    }
    // Writes the names as atoms in the order given, which counts for window types. There is no
    // sync here: callers rely on a later one, such as the one in list().
    void setAtoms(xcb_window_t w, const std::string& name, const std::vector<std::string>& atoms)
    {
        std::vector<xcb_atom_t> values;
        for (const std::string& a : atoms)
            values.push_back(client->atom(a));
        client->setProperty(w, name, XCB_ATOM_ATOM, 32, values.data(), std::uint32_t(values.size()));
    }
    // Plays the window manager's part of publishing the managed windows. The sync also covers
    // property writes made earlier on this connection, so it comes last in a test's setup.
    void list(const std::vector<xcb_window_t>& windows)
    {
        client->setProperty(
            client->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, windows.data(), std::uint32_t(windows.size()));
        client->sync();
    }

    static X11Desktop* desktop;
    static X11Client* client;
    // googletest builds a new fixture object for each test, so this starts empty, unlike the
    // static pair above.
    std::vector<xcb_window_t> m_made;
};

X11Desktop* X11WindowServerTest::desktop = nullptr;
X11Client* X11WindowServerTest::client = nullptr;

TEST_F(X11WindowServerTest, ReadsEachClientAndSkipsTheGone)
{
    xcb_window_t plain = make(10, 20, 300, 200);
    client->setCardinals(plain, "_NET_WM_PID", { 100 });
    // The order is left, right, top, bottom, as the window manager specification lays it down.
    client->setCardinals(plain, "_NET_FRAME_EXTENTS", { 2, 3, 20, 4 });
    client->setText(plain, "_NET_WM_NAME", "UTF8_STRING", "\u280B claude \u2014 proj");
    client->setText(plain, "WM_NAME", "STRING", "ignored");
    client->map(plain);

    // The pid as text is no pid; a dock; a Latin-1 WM_NAME; never mapped.
    xcb_window_t dock = make(0, 0, 100, 30);
    client->setText(dock, "_NET_WM_PID", "STRING", "100");
    setAtoms(dock, "_NET_WM_WINDOW_TYPE", { "_NET_WM_WINDOW_TYPE_DOCK" });
    client->setText(dock, "WM_NAME", "STRING", "caf\xE9");

    // A window type of the wrong kind; bad UTF-8; mapped but hidden.
    xcb_window_t odd = make(5, 5, 80, 80);
    client->setCardinals(odd, "_NET_WM_PID", { 101 });
    client->setCardinals(odd, "_NET_WM_WINDOW_TYPE", { 1 });
    // The byte FF never occurs in UTF-8. The space also ends the escape: a b right behind it would
    // be read as another hex digit.
    client->setText(odd, "WM_NAME", "UTF8_STRING", "a\xFF b");
    setAtoms(odd, "_NET_WM_STATE", { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN" });
    client->map(odd);

    // The first known type decides; in full screen among other states.
    xcb_window_t vendorThenNormal = make(0, 0, 50, 50);
    setAtoms(vendorThenNormal, "_NET_WM_WINDOW_TYPE", { "_VENDOR_WINDOW_TYPE_SPECIAL", "_NET_WM_WINDOW_TYPE_NORMAL" });
    setAtoms(vendorThenNormal, "_NET_WM_STATE", { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_FULLSCREEN" });
    xcb_window_t dialog = make(0, 0, 50, 50);
    setAtoms(dialog, "_NET_WM_WINDOW_TYPE", { "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL" });

    // A name past the cap, cut inside a character.
    xcb_window_t longName = make(0, 0, 50, 50);
    // The single leading byte puts each two-byte character at an odd offset, so a cap at an even
    // byte count falls inside one.
    std::string huge = "a";
    for (int i = 0; i < 50000; ++i)
        huge += "\xC3\xA9";
    client->setText(longName, "_NET_WM_NAME", "UTF8_STRING", huge);

    // Not made with make(), since it is destroyed before the test ends. Its id sits in the middle
    // of the list, so the indexes checked below also show that a skipped window leaves no gap:
    // seven ids, six results.
    xcb_window_t gone = client->createWindow(0, 0, 10, 10);
    client->destroy(gone);
    list({ plain, dock, odd, gone, vendorThenNormal, dialog, longName });

    X11WindowServer server(desktop->display(), 1.0);
    auto windows = server.windows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 6u);

    const ServerWindow& w0 = (*windows)[0];
    EXPECT_EQ(w0.number, plain);
    EXPECT_EQ(w0.ownerPID, 100);
    EXPECT_EQ(w0.layer, 0);
    // The frame is added around the client area: x 10 - 2 = 8, y 20 - 20 = 0, width 300 + 2 + 3 =
    // 305, height 200 + 20 + 4 = 224.
    EXPECT_EQ(w0.bounds, (WindowBounds { 8, 0, 305, 224 }));
    EXPECT_TRUE(w0.onScreen);
    EXPECT_FALSE(w0.fullScreen);
    EXPECT_EQ(w0.name, QStringLiteral("\u280B claude \u2014 proj"));

    const ServerWindow& w1 = (*windows)[1];
    EXPECT_EQ(w1.number, dock);
    EXPECT_EQ(w1.ownerPID, std::nullopt);
    EXPECT_EQ(w1.layer, 1);
    EXPECT_FALSE(w1.onScreen);
    EXPECT_EQ(w1.name, QStringLiteral("caf\u00E9"));

    const ServerWindow& w2 = (*windows)[2];
    EXPECT_EQ(w2.number, odd);
    // A type property of the wrong kind leaves the layer unknown, whereas the plain window, with
    // no type property, gets layer 0.
    EXPECT_EQ(w2.layer, std::nullopt);
    EXPECT_FALSE(w2.onScreen) << "hidden";
    EXPECT_FALSE(w2.fullScreen) << "above and hidden, not full screen";
    EXPECT_EQ(w2.name, QStringLiteral("a\uFFFD b"));

    EXPECT_EQ((*windows)[3].number, vendorThenNormal);
    EXPECT_EQ((*windows)[3].layer, 0);
    EXPECT_EQ((*windows)[3].name, std::nullopt);
    EXPECT_TRUE((*windows)[3].fullScreen);
    // The dialog type comes first and wins, although the normal type follows it.
    EXPECT_EQ((*windows)[4].layer, 1);

    const ServerWindow& w5 = (*windows)[5];
    ASSERT_TRUE(w5.name);
    // 65536 bytes hold the a, 32767 whole characters of two bytes and one odd byte: 1 + 65534 + 1.
    // Each character is one UTF-16 unit, so 32768 remain.
    EXPECT_EQ(w5.name->size(), 1 + 32767) << "64 KiB of the name, the cut character dropped";
    EXPECT_FALSE(w5.name->contains(QChar(0xFFFD)));

    // Points are device pixels over the pixel ratio.
    auto halved = X11WindowServer(desktop->display(), 2.0).windows();
    ASSERT_TRUE(halved);
    // The frame is included before dividing: 305 / 2 = 152.5, so bounds keep their fraction.
    EXPECT_EQ((*halved)[0].bounds, (WindowBounds { 4, 0, 152.5, 112 }));
}

TEST_F(X11WindowServerTest, EachThreadReadsOnItsOwnConnection)
{
    xcb_window_t w = make(0, 0, 60, 60);
    client->setCardinals(w, "_NET_WM_PID", { 7 });
    list({ w });
    X11WindowServer server(desktop->display(), 1.0);
    auto onMain = server.windows();
    SerialQueue queue("test.x11-read");
    std::promise<std::optional<std::vector<ServerWindow>>> result;
    queue.async([&] { result.set_value(server.windows()); });
    // Waiting here keeps the locals alive that the queued lambda captures by reference.
    auto onWorker = result.get_future().get();
    // Needed before the comparison, because two failed reads would compare equal as well.
    ASSERT_TRUE(onMain);
    EXPECT_EQ(onMain, onWorker);
}

TEST_F(X11WindowServerTest, NothingWithoutAListOrADisplay)
{
    // A missing list gives no value at all, which callers can tell from a list with no windows.
    EXPECT_EQ(X11WindowServer(desktop->display(), 1.0).windows(), std::nullopt) << "no window manager keeps a list";
    EXPECT_EQ(X11WindowServer(":59999", 1.0).windows(), std::nullopt) << "no server";
}

TEST_F(X11WindowServerTest, StackingListAndActiveWindowWithItsProcess)
{
    xcb_window_t lower = make(0, 0, 60, 60);
    xcb_window_t upper = make(0, 0, 80, 80);
    client->setCardinals(upper, "_NET_WM_PID", { 31 });
    list({ lower, upper });
    // The reverse of the client list, so the order of the result shows which of the two properties
    // was read.
    std::vector<xcb_window_t> stacking { upper, lower };
    client->setProperty(client->root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, stacking.data(), 2);
    client->setProperty(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &upper, 1);
    client->sync();

    X11WindowServer server(desktop->display(), 1.0);
    auto stacked = server.stackedWindows();
    ASSERT_TRUE(stacked);
    ASSERT_EQ(stacked->size(), 2u);
    EXPECT_EQ((*stacked)[0].number, upper);
    EXPECT_EQ((*stacked)[1].number, lower);
    EXPECT_EQ(server.activeWindow(), (ActiveWindow { upper, 31 }));

    // An active window that names no process; then none at all.
    client->setProperty(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &lower, 1);
    client->sync();
    EXPECT_EQ(server.activeWindow(), (ActiveWindow { lower, std::nullopt }));
    // The property still exists here but holds zero, which has to count as no active window just
    // as a missing property would.
    xcb_window_t none = XCB_WINDOW_NONE;
    client->setProperty(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &none, 1);
    client->sync();
    EXPECT_EQ(server.activeWindow(), std::nullopt);
}

TEST_F(X11WindowServerTest, ActivationAsksTheWindowManagerAsAPager)
{
    // Standing in for the window manager: the test takes the root's redirect and reads what arrives.
    xcb_connection_t* c = client->connection();
    // X grants the redirect on a window to one client at a time, so this works only because no
    // window manager is running.
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, client->root(), XCB_CW_EVENT_MASK, &mask);
    client->sync();
    xcb_window_t target = make(0, 0, 40, 40);
    client->setCardinals(target, "_NET_WM_PID", { 55 });
    list({ target });
    client->setProperty(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &target, 1);
    client->sync();

    X11WindowServer server(desktop->display(), 1.0);
    RememberedWindow memory(server);
    // The active window belongs to process 55, so passing 55 makes it the caller's own. Passing 1
    // below makes the same window a foreign one worth returning to.
    memory.remember(55);
    EXPECT_FALSE(memory.remembered()) << "the program's own window is not remembered";
    memory.remember(1);
    EXPECT_EQ(memory.remembered(), target);
    EXPECT_TRUE(memory.giveBack());
    EXPECT_FALSE(memory.giveBack()) << "given back once";

    xcb_atom_t active = client->atom("_NET_ACTIVE_WINDOW");
    // The request comes from another connection, so it is polled for. The notify mask also reports
    // the creation of the target to this connection, hence the loop passes over events that do not
    // match.
    bool seen = testsupport::waitUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            bool match = false;
            // The top bit marks an event sent by a client, as this message is. Without masking it
            // off, the type would never equal XCB_CLIENT_MESSAGE.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                match = message->type == active && message->window == target && message->format == 32
                    && message->data.data32[0] == 2;
            }
            // xcb hands over ownership of the event, and message points into it, so the match is
            // worked out before the free.
            std::free(event);
            if (match)
                return true;
        }
        return false;
    });
    // Clearing the mask gives up the redirect, so the shared connection does not go on acting as
    // window manager in later tests.
    uint32_t none = 0;
    xcb_change_window_attributes(c, client->root(), XCB_CW_EVENT_MASK, &none);
    client->sync();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(server.activate(std::int64_t(0)));
}

}

TEST_F(X11WindowServerTest, StackingListsOwnersBottomToTop)
{
    xcb_window_t lower = make(0, 0, 100, 100);
    xcb_window_t upper = make(0, 0, 100, 100);
    xcb_window_t alsoOwned = make(0, 0, 100, 100);
    client->setCardinals(lower, "_NET_WM_PID", { 100 });
    client->setCardinals(alsoOwned, "_NET_WM_PID", { 100 });
    const xcb_window_t order[] = { lower, alsoOwned, upper };
    // Only the stacking list is written, not _NET_CLIENT_LIST, so stacking() has to manage with
    // this property alone.
    client->setProperty(client->root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, order, 3);
    client->sync();

    X11WindowServer server(desktop->display(), 1.0);
    auto stacking = server.stacking();
    ASSERT_TRUE(stacking);
    EXPECT_EQ(*stacking, (std::vector<StackedWindow> { { lower, 100 }, { alsoOwned, 100 }, { upper, std::nullopt } }));
    // The search passes over upper, which names no process, and stops at alsoOwned, above lower of
    // the same process. Process 7 owns nothing, so it neither helps here nor finds anything alone
    // below.
    EXPECT_EQ(server.topmostOwnedBy({ 7, 100 }), std::optional<std::uint32_t>(alsoOwned));
    EXPECT_EQ(server.topmostOwnedBy({ 7 }), std::nullopt);
    client->deleteProperty(client->root(), "_NET_CLIENT_LIST_STACKING");
}

// Without a window manager the test takes its place: the request arrives on the root window as a
// client message, from a pager (source 2).
TEST_F(X11WindowServerTest, ActivationIsAPagerRequestForAManagedWindow)
{
    xcb_window_t managed = make(0, 0, 100, 100);
    // A real window that is left out of the list, so a refusal can only come from the list and not
    // from a dead id.
    xcb_window_t stranger = make(0, 0, 100, 100);
    list({ managed });
    xcb_connection_t* c = client->connection();
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, client->root(), XCB_CW_EVENT_MASK, &redirect);
    client->sync();

    X11WindowServer server(desktop->display(), 1.0);
    EXPECT_FALSE(server.activate(stranger)) << "not a managed window";
    EXPECT_TRUE(server.activate(managed));
    std::optional<xcb_client_message_event_t> message;
    testsupport::waitUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                message = *reinterpret_cast<xcb_client_message_event_t*>(event);
            std::free(event);
        }
        return message.has_value();
    });
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, client->atom("_NET_ACTIVE_WINDOW"));
    EXPECT_EQ(message->window, managed);
    EXPECT_EQ(message->data.data32[0], 2u);

    const std::uint32_t none = 0;
    xcb_change_window_attributes(c, client->root(), XCB_CW_EVENT_MASK, &none);
    client->sync();
}

// Another client holding the server grabbed: a read gives up after its time-out instead of waiting for
// good, and once the grab ends the same connection reads again.
TEST_F(X11WindowServerTest, AServerThatStopsAnsweringCostsOneRead)
{
    xcb_window_t w = make(0, 0, 100, 100);
    list({ w });
    X11WindowServer server(desktop->display(), 1.0);
    ASSERT_TRUE(server.windows()); // the connection exists before the grab

    xcb_grab_server(client->connection());
    // The grab must be in force before the read starts. From then on the server handles requests
    // from this client only and holds back those of the reader.
    client->sync();
    EXPECT_EQ(server.windows(), std::nullopt);
    xcb_ungrab_server(client->connection());
    client->sync();

    // The server now works off the requests it held back, so answers to the abandoned read may
    // still arrive. The new read must nevertheless return the one listed window.
    auto windows = server.windows();
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->size(), 1u);
}
