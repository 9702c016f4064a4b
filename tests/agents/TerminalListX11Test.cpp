#include "agents/TerminalList.h"
#include "platform/RunningApps.h"
#include "platform/X11WindowServer.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using testsupport::X11Client;
using testsupport::X11Desktop;

const QString terminalBundle = QStringLiteral("com.apple.Terminal");

// The terminals /proc finds running, plus this test process: windows the test makes itself then count
// as a terminal's.
class TerminalsAndThisProcess : public RunningApps {
public:
    std::vector<qint64> processIDs(const QString& bundleID) const override
    {
        std::vector<qint64> pids = ProcRunningApps().processIDs(bundleID);
        if (bundleID == terminalBundle) {
            pids.push_back(::getpid());
            std::sort(pids.begin(), pids.end());
        }
        return pids;
    }
};

// openbox on a private Xvfb, as a desktop with a window manager keeping _NET_CLIENT_LIST.
class TerminalListOnX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desktop = new X11Desktop();
        client = new X11Client(desktop->display());
    }
    static void TearDownTestSuite()
    {
        delete client;
        delete desktop;
    }
    void SetUp() override
    {
        ASSERT_TRUE(desktop->running()) << "Xvfb with openbox did not start";
        ASSERT_TRUE(client->connected());
    }

    TerminalList makeList()
    {
        return TerminalList(
            std::make_shared<X11WindowServer>(desktop->display(), 1.0), std::make_shared<TerminalsAndThisProcess>());
    }

    // The window the window manager manages for a window of a program (it or its parent), once it
    // carries WM_STATE; none before.
    xcb_window_t managedWindow(xcb_window_t w)
    {
        xcb_window_t managed = XCB_WINDOW_NONE;
        testsupport::waitUntil([&] {
            if (client->items(w, "WM_STATE"))
                managed = w;
            else if (xcb_window_t p = client->parent(w); p != XCB_WINDOW_NONE && client->items(p, "WM_STATE"))
                managed = p;
            return managed != XCB_WINDOW_NONE;
        });
        return managed;
    }

    // The outermost window the manager put around a client, in root coordinates.
    RectF frameOf(xcb_window_t w)
    {
        while (client->parent(w) != client->root() && client->parent(w) != XCB_WINDOW_NONE)
            w = client->parent(w);
        auto g = client->geometry(w);
        if (!g)
            return {};
        return RectF(g->x, g->y, g->width + 2.0 * g->border_width, g->height + 2.0 * g->border_width);
    }

    static X11Desktop* desktop;
    static X11Client* client;
};

X11Desktop* TerminalListOnX11::desktop = nullptr;
X11Client* TerminalListOnX11::client = nullptr;

TEST_F(TerminalListOnX11, RealXtermsListedInIdOrderWithTheirFrames)
{
    testsupport::TempDir dir;
    auto xterm = [&](const std::string& title, const std::string& geometry, bool iconic, const std::string& idFile) {
        std::vector<std::string> argv { "xterm", "-T", title, "-geometry", geometry };
        if (iconic)
            argv.push_back("-iconic");
        for (const char* a : { "-e", "sh", "-c" })
            argv.push_back(a);
        argv.push_back("echo $WINDOWID > " + dir.file(idFile) + "; exec sleep 600");
        return desktop->start(argv);
    };
    pid_t shown = xterm("alpha build", "80x24+40+60", false, "shown");
    pid_t iconified = xterm("beta notes", "60x20+300+200", true, "iconified");
    ASSERT_GT(shown, 0);
    ASSERT_GT(iconified, 0);

    auto windowID = [&](const std::string& file) -> xcb_window_t {
        auto text = dir.read(file);
        return text && !text->empty() ? xcb_window_t(std::stoul(*text)) : XCB_WINDOW_NONE;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return windowID("shown") && windowID("iconified"); }));
    xcb_window_t shownWindow = managedWindow(windowID("shown"));
    xcb_window_t iconifiedWindow = managedWindow(windowID("iconified"));
    ASSERT_NE(shownWindow, XCB_WINDOW_NONE);
    ASSERT_NE(iconifiedWindow, XCB_WINDOW_NONE);

    TerminalList list = makeList();
    std::vector<TerminalWindow> expected { { shownWindow, "alpha build" }, { iconifiedWindow, "beta notes" } };
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.id < b.id; });
    std::vector<TerminalWindow> listed;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        listed = list.current(1512, QStringLiteral("Terminal"));
        return listed == expected;
    })) << "listed "
        << listed.size() << " windows";
    EXPECT_EQ(client->items(iconifiedWindow, "WM_STATE").value_or(std::vector<std::uint32_t> { 0 })[0], 3u)
        << "the second xterm is iconified";

    auto bounds = list.bounds(shownWindow);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, frameOf(shownWindow));
    auto inner = client->geometry(shownWindow);
    ASSERT_TRUE(inner);
    EXPECT_GT(bounds->height, double(inner->height)) << "the title bar counts";

    desktop->stop(shown);
    desktop->stop(iconified);
}

TEST_F(TerminalListOnX11, SizeLimitsOnARealServer)
{
    auto make = [&](const std::string& name, int width, int height) {
        xcb_window_t w = client->createWindow(100, 100, width, height);
        client->setCardinals(w, "_NET_WM_PID", { std::uint32_t(::getpid()) });
        client->setText(w, "_NET_WM_NAME", "UTF8_STRING", name);
        // Undecorated, so the frame adds as little as the window manager allows.
        const std::uint32_t motifHints[] = { 2, 0, 0, 0, 0 };
        client->setProperty(w, "_MOTIF_WM_HINTS", client->atom("_MOTIF_WM_HINTS"), 32, motifHints, 5);
        client->map(w);
        return w;
    };
    xcb_window_t small = make("too small", 39, 49);
    xcb_window_t exact = make("just big enough", 40, 50);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return client->items(small, "WM_STATE") && client->items(exact, "WM_STATE"); }));

    // Whatever border the window manager keeps counts toward the size: shrink the clients so that the
    // framed windows measure exactly 39 × 49 and 40 × 50.
    auto fit = [&](xcb_window_t w, int width, int height) {
        std::vector<std::uint32_t> e
            = client->items(w, "_NET_FRAME_EXTENTS").value_or(std::vector<std::uint32_t> { 0, 0, 0, 0 });
        int clientWidth = width - int(e[0] + e[1]);
        int clientHeight = height - int(e[2] + e[3]);
        client->resize(w, clientWidth, clientHeight);
        return testsupport::waitUntil([&] {
            auto g = client->geometry(w);
            return g && g->width == clientWidth && g->height == clientHeight;
        });
    };
    ASSERT_TRUE(fit(small, 39, 49));
    ASSERT_TRUE(fit(exact, 40, 50));

    TerminalList list = makeList();
    EXPECT_EQ(list.bounds(small), std::nullopt);
    auto bounds = list.bounds(exact);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->size(), (SizeF { 40, 50 }));

    std::vector<TerminalWindow> listed = list.current(1512, QStringLiteral("Terminal"));
    std::vector<TerminalWindow> expected { { exact, "just big enough" } };
    EXPECT_EQ(listed, expected);

    client->destroy(small);
    client->destroy(exact);
    client->sync();
}

}
