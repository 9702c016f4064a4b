#include "MusicFixture.h"
#include "platform/FakeWindowServer.h"
#include "platform/X11WindowServer.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"
#include "widgets/music/BrowserTitleReader.h"
#include "widgets/music/SystemMusicReaders.h"

#include <QTest>
#include <unistd.h>

using testsupport::X11Client;
using testsupport::X11Desktop;

namespace {

ServerWindow window(std::int64_t pid, const QString& name, int layer = 0)
{
    ServerWindow w;
    w.ownerPID = pid;
    w.layer = layer;
    w.name = name;
    return w;
}

struct TitleRow {
    const char* name;
    std::vector<ServerWindow> windows;
    std::optional<QString> title;
};

class BrowserTitleRules : public ::testing::TestWithParam<TitleRow> { };

TEST_P(BrowserTitleRules, FirstPassingWindowGivesTheTitle)
{
    EXPECT_EQ(BrowserTitleReader::titleIn(GetParam().windows, { 10, 11 }), GetParam().title);
}

ServerWindow cut(ServerWindow w)
{
    w.nameCut = true;
    return w;
}

INSTANTIATE_TEST_SUITE_P(Rows, BrowserTitleRules,
    ::testing::Values(TitleRow { "Plain", { window(10, "Song Name - YouTube Music") }, "Song Name" },
        TitleRow { "LastSeparatorCounts", { window(10, "Live - YouTube Music - YouTube Music") },
            "Live - YouTube Music" },
        TitleRow { "SpacesTrimmed", { window(10, "   Song Name    - YouTube Music") }, "Song Name" },
        TitleRow { "NothingBeforeTheSeparatorWalksOn",
            { window(10, " - YouTube Music"), window(10, "YouTube Music"), window(11, "Next - YouTube Music") },
            "Next" },
        TitleRow { "OtherLayerIgnored", { window(10, "Menu - YouTube Music", 1) }, std::nullopt },
        TitleRow { "OtherProcessIgnored", { window(12, "Song - YouTube Music") }, std::nullopt },
        TitleRow { "CutNameIgnored", { cut(window(10, "Song - YouTube Music")) }, std::nullopt },
        TitleRow { "FirstOfTwoWins", { window(11, "Upper - YouTube Music"), window(10, "Lower - YouTube Music") },
            "Upper" }),
    [](const auto& info) { return std::string(info.param.name); });

// The reader inside a centre, over a window list the test sets.
class BrowserTitleCenter : public MusicFixture {
protected:
    void SetUp() override
    {
        MusicFixture::SetUp();
        reader = std::make_unique<BrowserTitleReader>(windows);
        running->launch("com.google.Chrome", 10);
        center->tick();
        ASSERT_TRUE(center->browserRunning());
    }
    void TearDown() override { reader.reset(); }

    void quitBrowser()
    {
        running->quit("com.google.Chrome");
        center->tick();
    }

    void readAndWait()
    {
        reader->read(*center);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !center->readerState().browserQueryRunning; }, 30000));
    }

    std::shared_ptr<FakeWindowServer> windows = std::make_shared<FakeWindowServer>();
    std::unique_ptr<BrowserTitleReader> reader;
};

TEST_F(BrowserTitleCenter, TheSameTitleIsAnnouncedOnce)
{
    windows->setWindows(std::vector { window(10, "Song - YouTube Music") });
    log.clear();
    const int before = onChangeCalls;
    readAndWait();
    clock += 3;
    readAndWait();
    EXPECT_EQ(log, QStringList { "music youtubeMusic tab title found" });
    EXPECT_EQ(onChangeCalls, before + 1);
    const NowPlaying& record = center->now().at(MusicPlayerID::youtubeMusic);
    EXPECT_EQ(record.title, "Song");
    EXPECT_EQ(record.key, "Song");
    EXPECT_EQ(record.source, "window-title");
    EXPECT_EQ(record.state, PlayState::unknown);
    EXPECT_EQ(record.updated, 1000); // the time it was first seen
    EXPECT_TRUE(record.artist.isEmpty());

    // Gone from the list: removed at the first reading without it.
    windows->setWindows(std::vector<ServerWindow>());
    readAndWait();
    EXPECT_FALSE(center->now().contains(MusicPlayerID::youtubeMusic));
    EXPECT_EQ(onChangeCalls, before + 2);
}

TEST_F(BrowserTitleCenter, QueriesNeverOverlap)
{
    windows->setWindows(std::vector { window(10, "Song - YouTube Music") });
    reader->read(*center);
    reader->read(*center);
    reader->read(*center);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !center->readerState().browserQueryRunning; }, 30000));
    QTest::qWait(20);
    EXPECT_EQ(windows->reads(), 1);
}

TEST_F(BrowserTitleCenter, ASimulatedRecordStaysWhileABrowserRuns)
{
    center->simulate(MusicPlayerID::youtubeMusic, PlayState::playing, "Sim", "", 100, 5);
    windows->setWindows(std::vector { window(10, "Song - YouTube Music") });
    readAndWait();
    EXPECT_EQ(center->now().at(MusicPlayerID::youtubeMusic).source, "simulated");
    windows->setWindows(std::vector<ServerWindow>());
    readAndWait();
    EXPECT_EQ(center->now().at(MusicPlayerID::youtubeMusic).source, "simulated");

    // No browser and no YouTube Music any more: gone at once, simulated or not.
    quitBrowser();
    reader->read(*center);
    EXPECT_FALSE(center->now().contains(MusicPlayerID::youtubeMusic));
}

TEST_F(BrowserTitleCenter, QuittingTheLastBrowserRemovesTheRecordAtOnce)
{
    // A centre over the machine's readers, so its quit handling reaches the reader.
    MusicCenter::Services services;
    services.mpris = mpris;
    services.runningApps = running;
    services.installedApps = installed;
    services.icons = icons;
    services.readers = std::make_shared<SystemMusicReaders>(SystemMusicReaders::Services { nullptr, windows });
    services.defaults = &defaults;
    services.notifications = &notifications;
    services.uptime = [this] { return clock; };
    MusicCenter machine(services);
    machine.start();
    windows->setWindows(std::vector { window(10, "Song - YouTube Music") });
    for (int i = 0; i < 3; ++i)
        machine.tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.now().contains(MusicPlayerID::youtubeMusic); }, 30000));
    running->quit("com.google.Chrome");
    machine.tick();
    EXPECT_FALSE(machine.now().contains(MusicPlayerID::youtubeMusic));
}

// Real windows on a private X server, made by the test and owned by its own pid. The test keeps the
// stacking list itself, as a window manager would: openbox does not manage windows on every machine
// the tests run on.
class BrowserTitleX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desktop = new X11Desktop(X11Desktop::WindowManager::none);
        client = new X11Client(desktop->display());
    }
    static void TearDownTestSuite()
    {
        delete client;
        delete desktop;
    }
    void SetUp() override
    {
        ASSERT_TRUE(desktop->running()) << "Xvfb did not start";
        ASSERT_TRUE(client->connected());
    }
    void TearDown() override
    {
        for (xcb_window_t w : made)
            client->destroy(w);
        client->deleteProperty(client->root(), "_NET_CLIENT_LIST_STACKING");
        client->sync();
    }

    xcb_window_t make(const std::string& name, std::uint32_t pid)
    {
        xcb_window_t w = client->createWindow(10 + 20 * int(made.size()), 10, 200, 100);
        made.push_back(w);
        client->setCardinals(w, "_NET_WM_PID", { pid });
        client->setText(w, "_NET_WM_NAME", "UTF8_STRING", name);
        client->map(w);
        return w;
    }
    // Bottom to top, as _NET_CLIENT_LIST_STACKING runs.
    void stack(const std::vector<xcb_window_t>& windows)
    {
        client->setProperty(client->root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, windows.data(),
            std::uint32_t(windows.size()));
        client->sync();
    }
    // The title from a full read and from the names-only read the program makes: they must agree.
    std::optional<QString> title()
    {
        std::optional<QString> found[2];
        int i = 0;
        for (auto detail : { X11WindowServer::Detail::full, X11WindowServer::Detail::names }) {
            const X11WindowServer server(desktop->display(), 1.0, X11WindowServer::Order::frontFirst, detail);
            auto list = server.windows();
            found[i++] = list ? BrowserTitleReader::titleIn(*list, { qint64(getpid()) }) : QStringLiteral("<no list>");
        }
        EXPECT_EQ(found[0], found[1]);
        return found[1];
    }

    static X11Desktop* desktop;
    static X11Client* client;
    std::vector<xcb_window_t> made;
};

X11Desktop* BrowserTitleX11::desktop = nullptr;
X11Client* BrowserTitleX11::client = nullptr;

TEST_F(BrowserTitleX11, TheUpperMatchingWindowOfOurProcessWins)
{
    const std::uint32_t pid = std::uint32_t(getpid());
    // Never a title: a dialog, another process, a name longer than the reader takes, a window that is
    // not on the list (override-redirect windows never are).
    xcb_window_t dialog = make("Dialog - YouTube Music", pid);
    const xcb_atom_t dialogType = client->atom("_NET_WM_WINDOW_TYPE_DIALOG");
    client->setProperty(dialog, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, &dialogType, 1);
    xcb_window_t elsewhere = make("Elsewhere - YouTube Music", pid + 100000);
    xcb_window_t huge = make("Huge - YouTube Music" + std::string(1 << 20, 'x') + " - YouTube Music", pid);
    make("Unlisted - YouTube Music", pid);
    stack({ dialog, elsewhere, huge });
    EXPECT_EQ(title(), std::nullopt);

    // Bytes that are not UTF-8 read as replacement characters.
    xcb_window_t odd = make("\xff\xfe - YouTube Music \xc3", pid);
    stack({ dialog, elsewhere, odd, huge });
    EXPECT_EQ(title(), QString(2, QChar::ReplacementCharacter));

    xcb_window_t lower = make("Lower Song - YouTube Music", pid);
    xcb_window_t upper = make("  Upper Song   - YouTube Music", pid);
    stack({ odd, lower, upper, dialog, elsewhere, huge });
    EXPECT_EQ(title(), "Upper Song");
    stack({ odd, upper, lower, dialog, elsewhere, huge });
    EXPECT_EQ(title(), "Lower Song");

    // Destroyed while still listed: skipped, not a failure of the list.
    client->destroy(lower);
    client->sync();
    EXPECT_EQ(title(), "Upper Song");
}

}
