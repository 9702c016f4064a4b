#include "foundation/L10nScope.h"
#include "support/TempDir.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/chat/WebAppFinder.h"

#include <QHash>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using State = WeChatStatus::State;

WeChatStatus running(int count, const QString& label)
{
    return { State::running, count, label };
}
WeChatStatus plain(State state)
{
    return { state, 0, QString() };
}

TEST(ChatBadge, ParseFindsTheLabel)
{
    struct Row {
        const char* output;
        std::optional<QString> label;
    };
    const Row rows[] = {
        { "\"StatusLabel\"={ \"label\"=\"5\" }\n", QStringLiteral("5") },
        { "\"StatusLabel\"={ \"label\"=\"99+\" }", QStringLiteral("99+") },
        { "\"StatusLabel\"=[ NULL ]", QString() },
        { "  \n ", QString() },
        { "nothing useful", std::nullopt },
    };
    for (const Row& row : rows)
        EXPECT_EQ(WeChatWatcher::parse(QString::fromUtf8(row.output)), row.label) << row.output;
}

TEST(ChatBadge, CountReadsTheLeadingNumber)
{
    struct Row {
        const char16_t* label;
        int count;
    };
    const Row rows[] = {
        { u"", 0 },
        { u"  ", 0 },
        { u"3", 3 },
        { u"99+", 99 },
        { u"•", 1 },
        { u"new", 1 },
        { u"1,234", 1 },
        { u"٣", 1 },
        { u"12五", 12 },
        { u"99999999999999999999", 1 },
        { u" 7\t", 7 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(WeChatWatcher::count(QString::fromUtf16(row.label)), row.count)
            << QString::fromUtf16(row.label).toStdString();
}

class ChatWatcherTest : public ::testing::Test {
protected:
    ChatWatcherTest() { make(); }

    void make()
    {
        WeChatWatcher::Sources s;
        s.nativeEntry = [this](const QString& id) { return native.value(id); };
        s.processes = [this](const QString& id, bool) {
            return runningIDs.contains(id) ? std::vector<qint64> { runningIDs.value(id) } : std::vector<qint64> {};
        };
        s.readBadge = [this](qint64 pid, const QString& desktopID) -> std::optional<QString> {
            askedIDs.push_back(desktopID);
            if (!badges.contains(pid))
                return std::nullopt;
            return badges.value(pid);
        };
        s.findWeb = [this](const QStringList& hosts) -> std::optional<WebHit> {
            ++webScans;
            return web.contains(hosts.front()) ? std::optional(web.value(hosts.front())) : std::nullopt;
        };
        s.icon = [](const QString&) { return QImage(4, 4, QImage::Format_ARGB32); };
        s.uptime = [this] { return uptime; };
        s.background = [this](std::function<void()> work, std::function<void()> done) {
            if (deferred) {
                held.emplace_back(std::move(work), std::move(done));
                return;
            }
            work();
            done();
        };
        s.open = [this](const QString& entry) { opened.push_back(entry); };
        s.watchWindows = [this](std::function<void()> changed) { windowsChanged = std::move(changed); };
        watcher = std::make_unique<WeChatWatcher>(s);
        watcher->onChange = [this](ChatApp app, const WeChatStatus& from, const WeChatStatus& to) {
            changes.push_back({ app, from, to });
        };
    }
    void runHeld()
    {
        auto jobs = std::move(held);
        held.clear();
        for (auto& [work, done] : jobs) {
            work();
            done();
        }
    }

    struct Change {
        ChatApp app;
        WeChatStatus from;
        WeChatStatus to;
    };
    L10nScope l10n { AppLanguage::en, QStringLiteral("US"), "Europe/Berlin" };
    QHash<QString, QString> native;
    QHash<QString, qint64> runningIDs;
    QHash<qint64, QString> badges;
    QHash<QString, WebHit> web;
    double uptime = 1000;
    bool deferred = false;
    int webScans = 0;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
    std::vector<QString> opened;
    std::vector<QString> askedIDs;
    std::vector<Change> changes;
    std::function<void()> windowsChanged;
    std::unique_ptr<WeChatWatcher> watcher;
};

// A change of the window list polls at once: an app that quits shows as not running without waiting
// for the timer.
TEST_F(ChatWatcherTest, AWindowListChangePolls)
{
    native.insert(QStringLiteral("org.telegram.desktop"), QStringLiteral("/apps/org.telegram.desktop.desktop"));
    runningIDs.insert(QStringLiteral("org.telegram.desktop"), 42);
    badges.insert(42, QStringLiteral("1"));
    watcher->start();
    ASSERT_TRUE(windowsChanged);
    EXPECT_EQ(watcher->statusOf(ChatApp::telegram), running(1, QStringLiteral("1")));
    runningIDs.clear();
    windowsChanged();
    EXPECT_EQ(watcher->statusOf(ChatApp::telegram), plain(State::notRunning));
    // Once the watcher is gone the report is dropped.
    std::function<void()> late = windowsChanged;
    watcher.reset();
    late();
}

TEST_F(ChatWatcherTest, PublishingAndSimulation)
{
    watcher->publish(ChatApp::wechat, running(3, QStringLiteral("3")));
    watcher->publish(ChatApp::wechat, running(3, QStringLiteral("3")));
    EXPECT_EQ(watcher->revision(), 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].from, plain(State::notInstalled));

    // A count of 0 with and without a label "0" are different statuses.
    watcher->publish(ChatApp::telegram, running(0, QString()));
    watcher->publish(ChatApp::telegram, running(0, QStringLiteral("0")));
    EXPECT_EQ(watcher->revision(), 3);

    watcher->setSimulated(ChatApp::wechat, QStringLiteral("0"));
    EXPECT_EQ(watcher->status(), running(0, QString()));
    watcher->setSimulated(ChatApp::wechat, QString());
    EXPECT_EQ(watcher->status(), running(0, QString()));
    watcher->setSimulated(ChatApp::wechat, QStringLiteral("5"));
    EXPECT_EQ(watcher->statusLine(ChatApp::wechat), QStringLiteral("5 unread · Simulated"));
    EXPECT_TRUE(watcher->readings()[0].simulated);
    // Reads go on underneath; clearing shows the last one at once.
    watcher->publish(ChatApp::wechat, running(8, QStringLiteral("8")));
    EXPECT_EQ(watcher->status().count, 5);
    watcher->setSimulated(ChatApp::wechat, std::nullopt);
    EXPECT_EQ(watcher->status(), running(8, QStringLiteral("8")));

    struct Row {
        WeChatStatus status;
        const char16_t* badge;
        const char16_t* line;
    };
    const Row rows[] = {
        { running(1, QStringLiteral("•")), u"•", u"• unread" },
        { running(7, QStringLiteral("7")), u"7", u"7 unread" },
        { running(99, QStringLiteral("99+")), u"99+", u"99+ unread" },
        { running(0, QString()), u"", u"No unread messages" },
        { plain(State::notRunning), u"", u"未运行" },
        { plain(State::notInstalled), u"", u"Not installed" },
    };
    for (const Row& row : rows) {
        watcher->publish(ChatApp::whatsapp, row.status);
        EXPECT_EQ(watcher->badgeText(ChatApp::whatsapp), QString::fromUtf16(row.badge));
        EXPECT_EQ(watcher->statusLine(ChatApp::whatsapp), QString::fromUtf16(row.line));
    }
}

TEST_F(ChatWatcherTest, PollsPublishWhatTheBatchFinds)
{
    native.insert(QStringLiteral("com.tencent.xinWeChat"), QStringLiteral("/apps/wechat.desktop"));
    native.insert(QStringLiteral("ru.keepcoder.Telegram"), QStringLiteral("/apps/telegram-a.desktop"));
    native.insert(QStringLiteral("org.telegram.desktop"), QStringLiteral("/apps/org.telegram.desktop.desktop"));
    runningIDs.insert(QStringLiteral("org.telegram.desktop"), 42);
    badges.insert(42, QStringLiteral("5"));
    watcher->checkInstall();
    // Of two native Telegrams, the running one.
    EXPECT_EQ(watcher->install().at(ChatApp::telegram).bundleID, QStringLiteral("org.telegram.desktop"));
    EXPECT_EQ(watcher->versionText(ChatApp::telegram), QString());

    deferred = true;
    watcher->poll();
    // Not installed at once; the rest when the batch returns.
    EXPECT_EQ(watcher->statusOf(ChatApp::facebook), plain(State::notInstalled));
    EXPECT_EQ(watcher->readings()[2].status, plain(State::notInstalled));
    EXPECT_TRUE(watcher->reading());
    watcher->poll();
    // One badge batch held; a second poll starts no second one.
    EXPECT_EQ(held.size(), 1u);
    runHeld();
    EXPECT_EQ(watcher->statusOf(ChatApp::telegram), running(5, QStringLiteral("5")));
    EXPECT_EQ(watcher->statusOf(ChatApp::wechat), plain(State::notRunning));
    EXPECT_EQ(askedIDs, std::vector<QString> { QStringLiteral("org.telegram.desktop.desktop") });

    // A failed read keeps the last status; the process gone makes it not running.
    deferred = false;
    badges.remove(42);
    watcher->poll();
    EXPECT_EQ(watcher->statusOf(ChatApp::telegram), running(5, QStringLiteral("5")));
    runningIDs.clear();
    watcher->poll();
    EXPECT_EQ(watcher->statusOf(ChatApp::telegram), plain(State::notRunning));

    watcher->activate(ChatApp::telegram);
    watcher->activate(ChatApp::instagram);
    EXPECT_EQ(opened, std::vector<QString> { QStringLiteral("/apps/org.telegram.desktop.desktop") });
}

// With a batch reader of the process table, a poll asks the table once for all its native apps and no
// longer looks each one up; web apps still go by their windows.
TEST_F(ChatWatcherTest, ABatchAsksTheProcessTableOnce)
{
    native.insert(QStringLiteral("com.tencent.xinWeChat"), QStringLiteral("/apps/wechat.desktop"));
    native.insert(QStringLiteral("org.telegram.desktop"), QStringLiteral("/apps/org.telegram.desktop.desktop"));
    web.insert(QStringLiteral("web.whatsapp.com"),
        WebHit { QStringLiteral("/apps/wa.desktop"), QStringLiteral("wa-web"), QString() });
    runningIDs.insert(QStringLiteral("wa-web"), 7);
    badges.insert(7, QStringLiteral("2"));
    std::vector<QStringList> tableReads;
    int lookups = 0;
    {
        WeChatWatcher::Sources batch;
        batch.nativeEntry = [this](const QString& id) { return native.value(id); };
        batch.processes = [this, &lookups](const QString& id, bool web) {
            if (!web)
                ++lookups;
            return runningIDs.contains(id) ? std::vector<qint64> { runningIDs.value(id) } : std::vector<qint64> {};
        };
        batch.runningAmong = [&tableReads](const QStringList& ids) {
            tableReads.push_back(ids);
            return QSet<QString> { QStringLiteral("org.telegram.desktop") };
        };
        batch.readBadge = [this](qint64 pid, const QString& desktopID) -> std::optional<QString> {
            askedIDs.push_back(desktopID);
            if (desktopID == QStringLiteral("org.telegram.desktop.desktop"))
                return QStringLiteral("4");
            return badges.contains(pid) ? std::optional(badges.value(pid)) : std::nullopt;
        };
        batch.findWeb = [this](const QStringList& hosts) -> std::optional<WebHit> {
            return web.contains(hosts.front()) ? std::optional(web.value(hosts.front())) : std::nullopt;
        };
        batch.icon = [](const QString&) { return QImage(); };
        batch.uptime = [this] { return uptime; };
        batch.background = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        batch.open = [](const QString&) {};
        watcher = std::make_unique<WeChatWatcher>(batch);
    }
    watcher->checkInstall();
    const int lookupsAfterInstall = lookups;
    watcher->poll();
    ASSERT_EQ(tableReads.size(), 1u);
    EXPECT_EQ(tableReads[0].size(), 2);
    EXPECT_EQ(lookups, lookupsAfterInstall) << "no per-app look-up in the batch";
    EXPECT_EQ(watcher->statusOf(ChatApp::telegram), running(4, QStringLiteral("4")));
    EXPECT_EQ(watcher->statusOf(ChatApp::wechat), plain(State::notRunning));
    EXPECT_EQ(watcher->statusOf(ChatApp::whatsapp), running(2, QStringLiteral("2")));
}

TEST_F(ChatWatcherTest, InstallRecordsNativeFirstWebAfterAndTheirCadence)
{
    web.insert(QStringLiteral("web.telegram.org"),
        WebHit { QStringLiteral("/apps/tg-web.desktop"), QStringLiteral("crx_tg"), {} });
    watcher->checkInstall();
    ASSERT_TRUE(watcher->canOpen(ChatApp::telegram));
    EXPECT_TRUE(watcher->install().at(ChatApp::telegram).web);
    // WeChat is never searched as a web app; four apps have hosts.
    EXPECT_EQ(webScans, 4);

    // A check during a scan keeps the web record and starts no second scan.
    deferred = true;
    uptime += 31;
    watcher->poll();
    EXPECT_TRUE(watcher->canOpen(ChatApp::telegram));
    const int scans = webScans;
    uptime += 31;
    watcher->poll();
    EXPECT_EQ(webScans, scans);
    runHeld();
    deferred = false;

    // While an app lacks a record the check comes after 30 s.
    uptime += 29;
    watcher->poll();
    const int before = webScans;
    uptime += 2;
    watcher->poll();
    EXPECT_GT(webScans, before);

    // A native install replaces the web record at the next check.
    native.insert(QStringLiteral("org.telegram.desktop"), QStringLiteral("/apps/org.telegram.desktop.desktop"));
    uptime += 31;
    watcher->poll();
    EXPECT_FALSE(watcher->install().at(ChatApp::telegram).web);
}

TEST_F(ChatWatcherTest, EveryAppInstalledIsCheckedAfterAMinute)
{
    for (const char* id : { "com.tencent.xinWeChat", "net.whatsapp.WhatsApp", "org.telegram.desktop" })
        native.insert(QString::fromUtf8(id), QStringLiteral("/apps/") + QString::fromUtf8(id));
    web.insert(QStringLiteral("facebook.com"), WebHit { QStringLiteral("/apps/fb.desktop"), QStringLiteral("fb"), {} });
    web.insert(
        QStringLiteral("instagram.com"), WebHit { QStringLiteral("/apps/ig.desktop"), QStringLiteral("ig"), {} });
    watcher->checkInstall();
    const int scans = webScans;
    uptime += 45;
    watcher->poll();
    EXPECT_EQ(webScans, scans);
    uptime += 16;
    watcher->poll();
    EXPECT_GT(webScans, scans);
}

TEST(WebAppFinderTest, BrowserShortcutsWithAnAppAddress)
{
    testsupport::TempDir dir;
    const auto entry = [&](const std::string& name, const std::string& body) {
        dir.write("apps/" + name, "[Desktop Entry]\nName=x\n" + body);
        return QString::fromStdString(dir.file("apps/" + name));
    };
    const QStringList ig { QStringLiteral("instagram.com") };
    EXPECT_EQ(WebAppFinder::match(
                  entry("a.desktop", "Exec=chromium --app=https://www.instagram.com/ %U\nStartupWMClass=crx_ig\n"), ig),
        (WebHit { QString::fromStdString(dir.file("apps/a.desktop")), QStringLiteral("crx_ig"), QString() }));
    EXPECT_FALSE(WebAppFinder::match(entry("b.desktop", "Exec=chromium --app=https://notinstagram.com/\n"), ig));
    EXPECT_FALSE(WebAppFinder::match(entry("c.desktop", "Exec=chromium --app-id=abcdef\n"), ig));
    EXPECT_FALSE(WebAppFinder::match(entry("d.desktop", "Exec=chromium --app=not a url\n"), ig));
    // Without StartupWMClass the entry's id names the app.
    const std::optional<WebHit> byId
        = WebAppFinder::match(entry("ig-app.desktop", "Exec=chromium \"--app=https://instagram.com\"\n"), ig);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->bundleID, QStringLiteral("ig-app"));
    EXPECT_FALSE(WebAppFinder::match(QString::fromStdString(dir.file("apps/ig-app.desktop")), {}));

    // Of several, the running one, else the first.
    const QStringList folders { QString::fromStdString(dir.file("apps")) };
    EXPECT_EQ(
        WebAppFinder::find(ig, folders, [](const QString&) { return false; })->bundleID, QStringLiteral("crx_ig"));
    EXPECT_EQ(
        WebAppFinder::find(ig, folders, [](const QString& id) { return id == QLatin1String("ig-app"); })->bundleID,
        QStringLiteral("ig-app"));
    EXPECT_FALSE(WebAppFinder::find({}, folders, {}));
}

// Entries are the folder's "*.desktop" files, in any case; hidden files and other names are not.
TEST(WebAppFinderTest, FindsTheFolderEntriesByTheirNames)
{
    testsupport::TempDir dir;
    const std::string body = "[Desktop Entry]\nName=x\nExec=chromium --app=https://instagram.com/\nStartupWMClass=";
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        { "plain.desktop", true },
        { "LOUD.DESKTOP", true },
        { ".hidden.desktop", false },
        { "copy.desktop.bak", false },
        { "notes.txt", false },
    };
    const QStringList folders { QString::fromStdString(dir.file("apps")) };
    const QStringList ig { QStringLiteral("instagram.com") };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(std::string("apps/") + c.name, body + c.name + "\n");
        const std::optional<WebHit> hit
            = WebAppFinder::find(ig, folders, [&](const QString& id) { return id == QLatin1String(c.name); });
        EXPECT_EQ(hit && hit->bundleID == QLatin1String(c.name), c.found);
        std::filesystem::remove(dir.file(std::string("apps/") + c.name));
    }
}

// An entry that changes is read anew, however it is written: replaced by another file, or rewritten in
// place with its size and modification time as they were.
TEST(WebAppFinderTest, AChangedEntryIsReadAnew)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("apps/a.desktop"));
    const auto body = [](const char* wmClass) {
        return std::string("[Desktop Entry]\nName=x\nExec=chromium --app=https://instagram.com/\nStartupWMClass=")
            + wmClass + "\n";
    };
    const QStringList ig { QStringLiteral("instagram.com") };
    dir.write("apps/a.desktop", body("crx_one"));
    ASSERT_EQ(WebAppFinder::match(path, ig)->bundleID, QStringLiteral("crx_one"));

    dir.write("apps/b.desktop", body("crx_two"));
    std::filesystem::rename(dir.file("apps/b.desktop"), dir.file("apps/a.desktop"));
    EXPECT_EQ(WebAppFinder::match(path, ig)->bundleID, QStringLiteral("crx_two")) << "replaced";

    struct stat before { };
    ASSERT_EQ(::stat(dir.file("apps/a.desktop").c_str(), &before), 0);
    {
        std::ofstream out(dir.file("apps/a.desktop"), std::ios::trunc);
        out << body("crx_six");
    }
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("apps/a.desktop").c_str(), times, 0), 0);
    EXPECT_EQ(WebAppFinder::match(path, ig)->bundleID, QStringLiteral("crx_six")) << "rewritten in place";
}

// The program asks the desktop's window list which web app runs: a browser gives the app's windows its
// class (or, for some browsers, its instance name).
TEST(WebAppFinderTest, TheWindowListTellsWhichWebAppRuns)
{
    testsupport::TempDir dir;
    dir.write("apps/a.desktop",
        "[Desktop Entry]\nName=x\nExec=chromium --app=https://www.instagram.com/\nStartupWMClass=crx_ig\n");
    dir.write("apps/b.desktop",
        "[Desktop Entry]\nName=x\nExec=chromium --app=https://instagram.com/\nStartupWMClass=crx_ig2\n");
    const QStringList folders { QString::fromStdString(dir.file("apps")) };
    const QStringList ig { QStringLiteral("instagram.com") };
    const auto window = [](const char* instance, const char* wmClass) {
        AppWindow w;
        w.instance = QString::fromLatin1(instance);
        w.wmClass = QString::fromLatin1(wmClass);
        return w;
    };
    struct Row {
        const char* what;
        std::vector<AppWindow> windows;
        const char* found;
    };
    const Row rows[] = {
        { "no windows: the first", {}, "crx_ig" },
        { "the second's class", { window("xterm", "XTerm"), window("chromium", "crx_ig2") }, "crx_ig2" },
        { "the second's instance", { window("crx_ig2", "Chromium") }, "crx_ig2" },
        { "both run: the first", { window("crx_ig2", "crx_ig2"), window("crx_ig", "crx_ig") }, "crx_ig" },
        { "a class that only starts alike", { window("crx_ig2x", "crx_ig2x") }, "crx_ig" },
        { "a window without a class", { window("", "") }, "crx_ig" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const AppWindows windows { row.windows, std::nullopt };
        const std::optional<WebHit> hit
            = WebAppFinder::find(ig, folders, [&](const QString& id) { return WebAppFinder::runsIn(id, windows); });
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->bundleID, QString::fromLatin1(row.found));
    }
    EXPECT_FALSE(WebAppFinder::runsIn(QString(), AppWindows { { window("", "") }, std::nullopt }))
        << "an app without an identifier never runs";
}

}
