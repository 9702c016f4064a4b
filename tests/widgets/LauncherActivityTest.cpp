#include "widgets/launcher/LauncherActivity.h"

#include "platform/X11WindowServer.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"
#include "widgets/WidgetStore.h"
#include "widgets/launcher/LauncherStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using testsupport::X11Client;
using testsupport::X11Desktop;

TEST(LauncherActivityMatch, EntriesByWindowClassFileNameOrProgram)
{
    const std::vector<LauncherActivity::Entry> entries {
        { "/apps/org.telegram.desktop.desktop", "TelegramDesktop", "telegram-desktop" },
        { "/apps/firefox.desktop", "", "firefox-esr" },
        { "/apps/code.desktop", "", "code" },
    };
    struct Row {
        const char* instance;
        const char* wmClass;
        const char* exe;
        std::optional<QString> path;
    };
    const Row rows[] = {
        { "telegram-desktop", "TelegramDesktop", "", "/apps/org.telegram.desktop.desktop" },
        { "Navigator", "Firefox", "", "/apps/firefox.desktop" },
        { "x", "y", "/usr/share/code/code", "/apps/code.desktop" },
        { "x", "y", "/usr/bin/unknown", std::nullopt },
        { "", "", "", std::nullopt },
    };
    for (const Row& row : rows)
        EXPECT_EQ(LauncherActivity::match(entries, QString::fromUtf8(row.instance), QString::fromUtf8(row.wmClass),
                      QString::fromUtf8(row.exe)),
            row.path)
            << row.instance;
}

// The test is the window manager: it keeps _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW on the root itself.
class LauncherActivityX11Test : public ::testing::Test {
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

    LauncherActivityX11Test()
    {
        WidgetStore::resetGuards();
        dir.write("apps/alpha.desktop", "[Desktop Entry]\nName=Alpha\nExec=/usr/bin/alpha\nStartupWMClass=AlphaApp\n");
        dir.write("apps/beta.desktop", "[Desktop Entry]\nName=Beta\nExec=/usr/bin/beta\n");
        LauncherStore::Environment env;
        env.save = [](const LauncherFile&) {};
        env.post = [] {};
        env.uptime = [] { return 0.0; };
        env.exists = [](const QString&) { return true; };
        env.icon = [](const QString&) { return QImage(); };
        env.localeName = [] { return QString(); };
        env.log = [](const QString&) {};
        store = std::make_unique<LauncherStore>(env);
        const QStringList folders { QString::fromStdString(dir.file("apps")) };
        activity = std::make_unique<LauncherActivity>(
            *store, [display = desktop->display()] { return X11WindowServer(display).appWindows(); },
            [folders] { return LauncherActivity::readEntries(folders, {}); }, [](std::int64_t) { return QString(); }, 1);
    }
    ~LauncherActivityX11Test() override
    {
        activity.reset();
        for (xcb_window_t w : made)
            client->destroy(w);
        client->deleteProperty(client->root(), "_NET_CLIENT_LIST");
        client->deleteProperty(client->root(), "_NET_ACTIVE_WINDOW");
        client->sync();
    }

    xcb_window_t window(const std::string& wmClass, std::uint32_t pid)
    {
        xcb_window_t w = client->createWindow(0, 0, 100, 100);
        made.push_back(w);
        client->setText(w, "WM_CLASS", "STRING", wmClass);
        client->setCardinals(w, "_NET_WM_PID", { pid });
        client->map(w);
        return w;
    }
    void list(const std::vector<xcb_window_t>& windows)
    {
        client->setProperty(
            client->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, windows.data(), std::uint32_t(windows.size()));
        client->sync();
    }
    void activate(xcb_window_t w)
    {
        client->setProperty(client->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &w, 1);
        client->sync();
    }
    void setAtoms(xcb_window_t w, const std::string& name, const std::vector<std::string>& atoms)
    {
        std::vector<xcb_atom_t> values;
        for (const std::string& a : atoms)
            values.push_back(client->atom(a));
        client->setProperty(w, name, XCB_ATOM_ATOM, 32, values.data(), std::uint32_t(values.size()));
    }
    QString entry(const char* name) const { return QString::fromStdString(dir.file(std::string("apps/") + name)); }

    static X11Desktop* desktop;
    static X11Client* client;
    testsupport::TempDir dir;
    std::unique_ptr<LauncherStore> store;
    std::unique_ptr<LauncherActivity> activity;
    std::vector<xcb_window_t> made;
};

X11Desktop* LauncherActivityX11Test::desktop = nullptr;
X11Client* LauncherActivityX11Test::client = nullptr;

TEST_F(LauncherActivityX11Test, ActivationsOrderRecentAndLeavingTheListEndsAnApp)
{
    ASSERT_TRUE(desktop->running()) << "Xvfb did not start";
    const xcb_window_t alpha = window(std::string("alpha\0AlphaApp\0", 15), 4001);
    const xcb_window_t beta = window(std::string("beta\0Beta\0", 10), 4002);
    // A window of this very process never counts.
    const xcb_window_t own = window(std::string("beta\0Beta\0", 10), 1);
    // Nor do a dialog and a window kept off the taskbar.
    const xcb_window_t dialog = window(std::string("beta\0Beta\0", 10), 4003);
    setAtoms(dialog, "_NET_WM_WINDOW_TYPE", { "_NET_WM_WINDOW_TYPE_DIALOG" });
    const xcb_window_t skipper = window(std::string("beta\0Beta\0", 10), 4004);
    setAtoms(skipper, "_NET_WM_STATE", { "_NET_WM_STATE_SKIP_TASKBAR" });

    const auto waitFor = [&](const std::vector<QString>& want) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && store->recent() != want) {
            activity->poll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return store->recent();
    };
    list({ alpha, own, dialog, skipper });
    activate(dialog);
    EXPECT_EQ(waitFor({ entry("alpha.desktop") }), (std::vector<QString> { entry("alpha.desktop") }));
    // Give the watch a few more reads to be sure the others stay out.
    for (int i = 0; i < 5; ++i) {
        activity->poll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(store->recent(), (std::vector<QString> { entry("alpha.desktop") }));
    EXPECT_FALSE(store->running(entry("beta.desktop")));

    list({ alpha, beta, own, dialog, skipper });
    activate(beta);
    EXPECT_EQ(waitFor({ entry("beta.desktop"), entry("alpha.desktop") }),
        (std::vector<QString> { entry("beta.desktop"), entry("alpha.desktop") }));
    EXPECT_TRUE(store->running(entry("beta.desktop")));

    activate(alpha);
    EXPECT_EQ(waitFor({ entry("alpha.desktop"), entry("beta.desktop") }),
        (std::vector<QString> { entry("alpha.desktop"), entry("beta.desktop") }));

    list({ alpha, own });
    EXPECT_EQ(waitFor({ entry("alpha.desktop") }), (std::vector<QString> { entry("alpha.desktop") }));
    EXPECT_FALSE(store->running(entry("beta.desktop")));
}

}
