#include "foundation/L10n.h"
#include "island/ForegroundActivity.h"
#include "island/X11Activations.h"
#include "platform/X11ActiveWindowWatcher.h"
#include "platform/X11WindowServer.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"

#include <QDeadlineTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using testsupport::X11Desktop;

double monotonic()
{
    return double(QDeadlineTimer::current().deadlineNSecs()) / 1e9;
}

// openbox and two xterms on a private Xvfb; the test switches between them the way a pager does.
class ForegroundActivityOnX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop = new X11Desktop(); }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(desktop->running()) << "Xvfb with openbox did not start";
        L10n::set(AppLanguage::en);
    }
    void TearDown() override { L10n::set(AppLanguage::system); }

    // The managed window of a program started on the desktop.
    std::uint32_t windowOf(pid_t pid)
    {
        std::uint32_t found = 0;
        X11WindowServer server(desktop->display(), 1.0);
        QTest::qWaitFor(
            [&] {
                // A window not mapped yet cannot take the focus: a busy machine maps xterm late.
                for (const ServerWindow& w : server.windows().value_or(std::vector<ServerWindow> {}))
                    if (w.ownerPID == pid && w.onScreen)
                        found = std::uint32_t(w.number);
                return found != 0;
            },
            30000);
        return found;
    }

    static X11Desktop* desktop;
};

X11Desktop* ForegroundActivityOnX11::desktop = nullptr;

TEST_F(ForegroundActivityOnX11, SwitchingXtermsShowsTheirNameOrMemoryForTheSetSeconds)
{
    pid_t first = desktop->start({ "xterm", "-T", "first", "-e", "sleep", "600" });
    pid_t second = desktop->start({ "xterm", "-T", "second", "-e", "sleep", "600" });
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    std::uint32_t firstWindow = windowOf(first);
    std::uint32_t secondWindow = windowOf(second);
    ASSERT_NE(firstWindow, 0u);
    ASSERT_NE(secondWindow, 0u);

    X11WindowServer server(desktop->display(), 1.0);
    ASSERT_TRUE(server.activate(firstWindow));
    X11ActiveWindowWatcher watcher(desktop->display());
    std::optional<ActiveApp> active;
    // openbox focuses each xterm it maps and may hand the focus to the one it mapped last even after
    // this switch, so the first may be active only for a moment: what counts is that an xterm is.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            active = watcher.current();
            return active && (active->pid == first || active->pid == second);
        },
        30000));
    EXPECT_EQ(active->windowClass, "XTerm");
    EXPECT_TRUE(active->regular);

    ForegroundActivity::Environment env;
    env.source = std::make_shared<X11ActivationSource>(desktop->display());
    env.scheduler = std::make_shared<TimerActivityScheduler>();
    env.uptime = monotonic;
    env.ownPid = ::getpid();
    ForegroundActivity activity(env);
    std::vector<std::optional<QString>> seen;
    activity.onChange = [&] { seen.push_back(activity.text()); };

    // openbox may still hand the focus to the xterm mapped last after the switch above, so the window
    // the activity starts from is not known for sure: switch to the other xterm until one switch shows.
    // Each switch goes to the xterm the last one left.
    int switches = 0;
    auto switchUntil = [&](const std::function<bool()>& shown) {
        QDeadlineTimer deadline(30000);
        while (!shown() && !deadline.hasExpired()) {
            if (!server.activate(switches++ % 2 == 0 ? secondWindow : firstWindow))
                return false;
            QTest::qWaitFor(shown, 3000);
        }
        return shown();
    };

    activity.configure(true, ForegroundActivityField::name, 1.5);
    EXPECT_FALSE(activity.text());
    // The text shows for 1.5 s only; a busy machine may not turn the loop while it does, so the test
    // reads what the activity announced rather than what it shows now.
    auto firstShown = [&] {
        for (const std::optional<QString>& text : seen)
            if (text)
                return text;
        return std::optional<QString>();
    };
    ASSERT_TRUE(switchUntil([&] { return firstShown().has_value(); }));
    // The Debian desktop entry of xterm names it.
    EXPECT_EQ(firstShown(), QString("XTerm"));
    // It ends by itself once its seconds are over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activity.text(); }, 30000));

    // Again what was announced, not what shows now: a starved test may look only after the text is gone.
    seen.clear();
    activity.configure(true, ForegroundActivityField::memory, 5);
    ASSERT_TRUE(switchUntil([&] { return firstShown().has_value(); }));
    EXPECT_TRUE(firstShown()->endsWith(" MB")) << firstShown()->toStdString();

    activity.configure(false, ForegroundActivityField::memory, 5);
    EXPECT_FALSE(activity.text());
    desktop->stop(first);
    desktop->stop(second);
}

TEST(DesktopEntryNames, MatchTheWindowClassByStartupClassOrFileName)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard home { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard dirs { "XDG_DATA_DIRS", dir.file("none") };
    auto write
        = [&](const std::string& name, const std::string& text) { dir.write("share/applications/" + name, text); };
    write("org.example.Notes.desktop", "[Desktop Entry]\nName=Notes\nName[de]=Notizen\nStartupWMClass=NotesWin\n");
    write("plainclass.desktop", "[Desktop Entry]\nName=Plain\n");
    write("gone.desktop", "[Desktop Entry]\nName=Gone\nStartupWMClass=GoneWin\nHidden=true\n");
    write("other.desktop", "[Other Group]\nName=Wrong\nStartupWMClass=OtherWin\n");

    struct Case {
        const char* windowClass;
        const char* locale;
        const char* name;
    };
    const std::vector<Case> cases {
        { "NotesWin", "en_US", "Notes" },
        { "noteswin", "de_DE", "Notizen" },
        { "PlainClass", "en_US", "Plain" },
        { "GoneWin", "en_US", "" },
        { "OtherWin", "en_US", "" },
        { "", "en_US", "" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.windowClass);
        EXPECT_EQ(X11ActiveWindowWatcher::desktopEntryName(row.windowClass, QLocale(row.locale)), row.name);
    }
}

} // namespace
