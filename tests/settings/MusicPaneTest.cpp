/*
 * Drives the music settings page, the music options row and the chat app options over fake
 * players, readers and app records. A test changes a fake or the stored defaults, moves the clock
 * and ticks the centre, or puts in a record and announces it, and then reads the texts, badges and
 * visibility of the real widgets. Both fixtures replace the kit's services through a scope and
 * switch the language to simplified Chinese, because the expected texts are literals; TearDown
 * undoes both. Tests call make() before host(), which passes the settings model on to the widgets.
 */
#include "settings/MusicPane.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "settings/MusicSettings.h"
#include "settings/MusicWidgetOptions.h"
#include "settings/WeChatOptions.h"
#include "settings/WidgetSettings.h"
#include "settings/MusicSettingsViews.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/FakeScheduler.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "support/Tools.h"
#include "widgets/FakeMusicReaders.h"
#include "widgets/WidgetKind.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QTest>

namespace {

QString artefact(const QString& name)
{
    // QDir only names a directory; mkpath(".") creates it, with its parents, so that saving a file
    // there can work.
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

QString bundleOf(MusicPlayerID id)
{
    // The fakes for installs, launches and icons are all given this first identifier, so they
    // agree on the player. The player's list must not be empty.
    return MusicCenter::player(id).bundleIDs.first();
}

// Every URL the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its slot name, so open() has to stay a slot under that name. Only
    // these three schemes are caught; a URL with another scheme would go to the desktop.
    UrlRecorder()
    {
        for (const char* scheme : { "http", "https", "file" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // URL handlers belong to the whole process, so they are taken back here before the next test
    // runs.
    ~UrlRecorder() override
    {
        for (const char* scheme : { "http", "https", "file" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// The music page over a music centre of fakes, with the settings model's own fixture around it.
class MusicPaneTest : public SettingsModelFixture {
protected:
    // The fakes are shared with the centre, so a test can still change them after the centre has
    // been built.
    std::shared_ptr<FakeRunningApps> running = std::make_shared<FakeRunningApps>();
    std::shared_ptr<FakeInstalledApps> installed = std::make_shared<FakeInstalledApps>();
    std::shared_ptr<FakeMprisPlayers> mpris = std::make_shared<FakeMprisPlayers>();
    std::shared_ptr<FakeAppIcons> icons = std::make_shared<FakeAppIcons>();
    std::shared_ptr<FakeMusicReaders> readers = std::make_shared<FakeMusicReaders>();
    // Declared before the centre and the settings that use it, so it is destroyed after them.
    NotificationCenter notifications;
    // The centre's uptime in seconds. It moves only when a test adds to it, so anything the centre
    // times by it is exact.
    double clock = 1000;
    std::unique_ptr<MusicCenter> center;
    std::unique_ptr<MusicSettings> music;
    // The kit services hold its plain address, so it stays declared above the scope and outlives
    // it.
    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;

    void SetUp() override
    {
        // Set before any widget is built, as the widgets take their texts from this language.
        L10n::set(AppLanguage::zhHans);
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
        MusicCenter::Services services;
        services.mpris = mpris;
        services.runningApps = running;
        services.installedApps = installed;
        services.icons = icons;
        services.readers = readers;
        // The centre and the music settings work on the same defaults as the test, so a test can
        // write a key directly and check what either of them stored.
        services.defaults = &defaults;
        services.notifications = &notifications;
        // Reads the clock at each call, so adding to it takes effect without telling the centre.
        services.uptime = [this] { return clock; };
        services.launch = [](const QString&, const QStringList&) {};
        center = std::make_unique<MusicCenter>(services);
        music = std::make_unique<MusicSettings>(*center, notifications, defaults);
    }
    void TearDown() override
    {
        // Ends the replaced services before the members are destroyed; the language is
        // process-wide and has to go back for the tests that follow.
        scope.reset();
        L10n::set(AppLanguage::system);
    }

    void install(std::initializer_list<MusicPlayerID> ids)
    {
        for (MusicPlayerID id : ids)
            installed->install(bundleOf(id));
        // A whole hour passes, far more than launch() needs, so what the centre read earlier about
        // installed apps counts as old at the tick. Calls add up: a player installed before stays
        // installed.
        clock += 3600;
        center->tick();
    }
    // The centre reads the process table at most once per 0.1 s; the clock moves past that.
    void launch(MusicPlayerID id)
    {
        // The process id comes from the enum value, so each player gets its own, and the 900 used
        // for Firefox below stays clear of them.
        running->launch(bundleOf(id), 100 + int(id));
        clock += 1;
        center->tick();
    }

    // A stand-in for the widgets tab: pages made below it take the embedded layout.
    std::unique_ptr<QWidget> host()
    {
        auto widget = std::make_unique<QWidget>();
        // Needs make() to have run, as the context takes the model's plain pointer. It is set
        // before a page is built under the host, because the page looks upwards for it.
        setSettingsContext(widget.get(), { ColorScheme::light, true, model.get() });
        widget->resize(980, 1600);
        return widget;
    }
    template <typename T> T* place(T* content, QWidget& host)
    {
        // The host has no layout, so the size is given by hand. The content was built with the
        // host as its parent and is deleted with it.
        content->setGeometry(0, 0, host.width(), host.height());
        return content;
    }
    std::unique_ptr<QWidget> host(QWidget* content)
    {
        // For content built without a parent: the host takes it over here and deletes it at the
        // end.
        auto widget = host();
        content->setParent(widget.get());
        content->setGeometry(0, 0, 980, 1600);
        return widget;
    }

    NowPlaying record(MusicPlayerID id, PlayState state, const QString& title, const QString& artist)
    {
        NowPlaying r;
        r.player = id;
        r.state = state;
        // Stamped with the current clock, so build the record after moving the clock, not before.
        r.updated = clock;
        r.title = title;
        r.artist = artist;
        r.source = "notification";
        // The title doubles as the key, so two records with the same title carry the same key.
        r.key = title;
        return r;
    }
};

TEST_F(MusicPaneTest, PickerOffersInstalledPlayersInCatalogOrderAndYouTubeMusicAlways)
{
    make();
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    QComboBox* picker = pane->picker();
    EXPECT_EQ(picker->accessibleName(), "优先显示");
    // With nothing installed the list still has two items: the automatic choice and YouTube Music.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemData(0).toString(), "auto");
    EXPECT_EQ(picker->itemText(0), "自动（正在放的那个）");
    EXPECT_EQ(picker->itemData(1).toString(), "youtubeMusic");

    // The page is already built, so this also shows that the picker refills itself. The players
    // are installed in the opposite order to the one expected, which proves that the catalog
    // decides: auto 0, spotify 1, kugou 2, youtubeMusic 3.
    install({ MusicPlayerID::kugou, MusicPlayerID::spotify });
    QStringList tags;
    for (int i = 0; i < picker->count(); ++i)
        tags << picker->itemData(i).toString();
    EXPECT_EQ(tags, (QStringList { "auto", "spotify", "kugou", "youtubeMusic" }));
    EXPECT_EQ(picker->itemText(2), "酷狗音乐");

    // An unknown name such as "winamp" falls back to auto. "deezer" is a known player without an
    // item, so the selection keeps it while the picker shows no current item, index -1.
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        QString selection;
        int index;
    } rows[] = {
        { "absent", std::nullopt, "auto", 0 },
        { "unknown", std::string("winamp"), "auto", 0 },
        { "installed", std::string("kugou"), "kugou", 2 },
        { "neither installed nor YouTube Music: no item carries it", std::string("deezer"), "deezer", -1 },
    };
    for (const Row& r : rows) {
        if (r.stored)
            defaults.setString("music.preferred", *r.stored);
        else
            defaults.remove("music.preferred");
        // The key was written past the settings object, so bump() is what makes the page read it
        // again.
        music->bump();
        EXPECT_EQ(music->selection(), r.selection) << r.name;
        EXPECT_EQ(picker->currentIndex(), r.index) << r.name;
    }
}

TEST_F(MusicPaneTest, ChoosingStoresThroughTheCentreAndOpensNothing)
{
    make();
    UrlRecorder urls;
    install({ MusicPlayerID::qqmusic, MusicPlayerID::netease });
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    QComboBox* picker = pane->picker();
    for (const char* tag : { "qqmusic", "netease", "youtubeMusic" }) {
        int before = music->revision();
        // Emitting activated() plays the part of a user's pick. The signal alone moves no index,
        // so what follows comes from the connected handler.
        picker->activated(picker->findData(QString::fromLatin1(tag)));
        EXPECT_EQ(defaults.string("music.preferred"), std::string(tag));
        EXPECT_GT(music->revision(), before) << "the centre announced the choice";
    }
    picker->activated(picker->findData(QStringLiteral("auto")));
    // The automatic choice is stored as a missing key, the same state as the "absent" row of the
    // test above.
    EXPECT_FALSE(defaults.contains("music.preferred"));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(MusicPaneTest, RowBadgesFollowThePrecedence)
{
    make();
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    // Rows are found by enum value, so the page must keep its rows in enum order; the count is
    // asserted before the first lookup.
    auto row = [&](MusicPlayerID id) { return pane->rows()[size_t(id)]; };
    ASSERT_EQ(pane->rows().size(), 11u);

    install({ MusicPlayerID::spotify, MusicPlayerID::appleMusic });
    launch(MusicPlayerID::appleMusic);
    // Running without an install record: the badge says so, and no control line is shown.
    launch(MusicPlayerID::kugou);
    // launch() takes only music players, so the browser is started by hand with the same two
    // steps: move the clock, then tick. A running browser is enough for the YouTube Music row to
    // say "in the browser".
    running->launch(QStringLiteral("org.mozilla.firefox"), 900);
    clock += 1;
    center->tick();
    music->bump();
    // Apple Music is both installed and running and shows "running", so running wins over
    // installed. The last field is whether the control line shows: Kugou runs too, but has none.
    struct Row {
        MusicPlayerID id;
        const char* badge;
        QColor color;
        bool automation;
    } rows[] = {
        { MusicPlayerID::appleMusic, "在运行", SystemColor::blue(), true },
        { MusicPlayerID::spotify, "已安装", QColor::fromRgbF(0.20f, 0.78f, 0.35f), true },
        { MusicPlayerID::kugou, "在运行", SystemColor::blue(), false },
        { MusicPlayerID::youtubeMusic, "浏览器里", SystemColor::blue(), false },
        { MusicPlayerID::deezer, "未安装", QColor::fromRgbF(0.56f, 0.56f, 0.58f), false },
    };
    for (const Row& r : rows) {
        EXPECT_EQ(row(r.id)->badgeText(), QString::fromUtf8(r.badge)) << MusicPlayerIDs::rawValue(r.id).toStdString();
        EXPECT_EQ(row(r.id)->badgeColor(), r.color) << MusicPlayerIDs::rawValue(r.id).toStdString();
        // The host is not shown in this test, so isVisible() would be false throughout;
        // isVisibleTo() asks whether the line would show if the page did.
        EXPECT_EQ(row(r.id)->automationLine()->isVisibleTo(pane), r.automation)
            << MusicPlayerIDs::rawValue(r.id).toStdString();
    }
    // No player installed, no browser: every row but none says "not installed".
    running->quit(QStringLiteral("org.mozilla.firefox"));
    clock += 1;
    center->tick();
    music->bump();
    EXPECT_EQ(row(MusicPlayerID::youtubeMusic)->badgeText(), "未安装");
}

TEST_F(MusicPaneTest, ReadControlAndAutomationLines)
{
    struct ReadRow {
        MusicPlayerID id;
        const char* read;
        const char* control;
    } reads[] = {
        { MusicPlayerID::appleMusic, "读取：歌名、歌手、播放状态和封面来自它在会话总线上的 MPRIS 接口（不需要权限）。",
            "控制：通过 MPRIS 播放、暂停和切歌（不需要权限）。" },
        // Regression: the YouTube Music app and TIDAL's Linux client were said to have no interface, though
        // both publish MPRIS.
        { MusicPlayerID::youtubeMusic,
            "读取：YouTube Music 应用的歌名、歌手、播放状态和封面来自它在会话总线上的 MPRIS 接口；"
            "浏览器里只读前台 YouTube Music 标签页的标题（只有歌名）。",
            "控制：通过 MPRIS 播放、暂停和切歌（不需要权限）。" },
        { MusicPlayerID::tidal, "读取：歌名、歌手、播放状态和封面来自它在会话总线上的 MPRIS 接口（不需要权限）。",
            "控制：通过 MPRIS 播放、暂停和切歌（不需要权限）。" },
        { MusicPlayerID::kugou, "读取：读不到歌名（这个播放器没有公开接口）。", "控制：没有公开接口，不能从这里播放或切歌。" },
    };
    // Both texts depend only on the player's catalog entry, so they are checked without a model or
    // a page.
    for (const ReadRow& r : reads) {
        EXPECT_EQ(MusicPlayerRow::readText(MusicCenter::player(r.id)), QString::fromUtf8(r.read));
        EXPECT_EQ(MusicPlayerRow::controlText(MusicCenter::player(r.id)), QString::fromUtf8(r.control));
    }
    EXPECT_TRUE(MusicPlayerRow::readText(MusicCenter::player(MusicPlayerID::netease)).contains("播放记录"));
    EXPECT_TRUE(MusicPlayerRow::readText(MusicCenter::player(MusicPlayerID::qqmusic)).contains("会话总线"));

    make();
    install({ MusicPlayerID::appleMusic });
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    MusicPlayerRow* apple = pane->rows()[0];
    // The row without a status has to come first: the loop sets nothing for it, so it only holds
    // while no status has been stored. It reads the same as notRunning.
    struct Status {
        std::optional<AutomationStatus> status;
        const char* text;
    } statuses[] = {
        { std::nullopt, "控制：打开它之后才能查" },
        { AutomationStatus::allowed, "控制：已连上它的 MPRIS 接口" },
        { AutomationStatus::denied, "控制：它拒绝了 MPRIS 请求" },
        { AutomationStatus::notRunning, "控制：打开它之后才能查" },
        { AutomationStatus::unknown, "控制：查不到" },
    };
    for (const Status& s : statuses) {
        if (s.status)
            center->setAutomation(MusicPlayerID::appleMusic, *s.status);
        music->bump();
        EXPECT_EQ(apple->automationLine()->text(), QString::fromUtf8(s.text));
    }
    // Nothing on the page offers to fetch a helper, allow, or open a settings page.
    EXPECT_TRUE(pane->findChildren<PillButton*>().isEmpty());
}

TEST_F(MusicPaneTest, AppearingChecksTheScriptedPlayersOnceAndFollowsTheCentre)
{
    make();
    install({ MusicPlayerID::appleMusic, MusicPlayerID::spotify });
    // The fake reader gives this answer to each check, so it has to be in place before the page
    // appears.
    readers->answer = AutomationStatus::notRunning;
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    // Drops the calls made while installing and building, so the list below holds only those
    // caused by showing the page.
    readers->calls.clear();
    int before = music->revision();
    h->show();
    // Every player whose scripts can reach it: Apple Music and Spotify, and the Linux clients on MPRIS.
    EXPECT_EQ(readers->calls,
        (QStringList { "checkAutomation appleMusic", "checkAutomation spotify", "checkAutomation netease",
            "checkAutomation qqmusic", "checkAutomation youtubeMusic", "checkAutomation tidal" }));
    // Six checks raise the revision by one, not by six. The notification posted afterwards raises
    // it once more, to before + 2.
    EXPECT_EQ(music->revision(), before + 1);
    EXPECT_EQ(pane->rows()[0]->automationLine()->text(), "控制：打开它之后才能查");
    notifications.post(MusicCenter::didChange);
    EXPECT_EQ(music->revision(), before + 2);
}

TEST_F(MusicPaneTest, NowPlayingLineJoinsWhatIsThere)
{
    make();
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    EXPECT_TRUE(pane->nothingPlaying()->isVisibleTo(pane));
    EXPECT_EQ(pane->nothingPlaying()->state(), CatState::sleeping);
    EXPECT_FALSE(pane->nowRow()->isVisibleTo(pane));
    install({ MusicPlayerID::appleMusic });
    launch(MusicPlayerID::appleMusic);

    // Empty parts vanish together with their separator, and only playing and paused add a word for
    // the state. The last row checks that markup and an invisible direction mark come out as plain
    // text.
    struct Row {
        PlayState state;
        const char* title;
        const char* artist;
        const char* line;
    } rows[] = {
        { PlayState::playing, "Song", "Artist", "Song · Artist · 正在播放" },
        { PlayState::paused, "Song", "Artist", "Song · Artist · 已暂停" },
        { PlayState::stopped, "Song", "Artist", "Song · Artist" },
        { PlayState::unknown, "Song", "", "Song" },
        { PlayState::playing, "<b>Song</b>\u200F", "", "<b>Song</b>\u200F · 正在播放" },
    };
    for (const Row& r : rows) {
        // The record goes in first and changed() then announces it; the label is read straight
        // after, without waiting for events.
        center->setRecord(record(MusicPlayerID::appleMusic, r.state, r.title, r.artist));
        center->changed();
        ASSERT_TRUE(pane->nowRow()->isVisibleTo(pane)) << r.line;
        EXPECT_FALSE(pane->nothingPlaying()->isVisibleTo(pane));
        EXPECT_EQ(pane->nowValue()->text(), QString::fromUtf8(r.line));
    }
    // A very long title stays on one line, cut at its end.
    center->setRecord(record(MusicPlayerID::appleMusic, PlayState::playing, QString("长").repeated(500), "A"));
    center->changed();
    // Whether the text is cut depends on the label's real width, so the page is shown and laid out
    // first. 500 wide characters cannot fit into a page of 980 pixels.
    h->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->nowValue()->isCut());
}

TEST_F(MusicPaneTest, OptionsRowJoinsEvenAnEmptySecondLineAndOpensTheMusicPage)
{
    SettingsModel& m = make();
    // Starts from a page whose preview is the collapsed island, so the expanded preview at the end
    // must come from the click.
    m.setPane(SettingsPane::compact);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
    auto* options = new MusicWidgetOptions(m, *music);
    auto h = host(options);
    EXPECT_EQ(options->line()->text(), "没有在放音乐");

    install({ MusicPlayerID::appleMusic });
    launch(MusicPlayerID::appleMusic);
    center->setRecord(record(MusicPlayerID::appleMusic, PlayState::playing, "Song", ""));
    center->changed();
    // Unlike the page's own line, which drops an empty artist, this one keeps the separator and
    // the space after it.
    EXPECT_EQ(options->line()->text(), "Song · ");

    options->button()->click();
    EXPECT_EQ(m.pane(), SettingsPane::music);
    // The page-change step ran from the compact page: the music widget is selected and the preview
    // shows the open island.
    EXPECT_EQ(m.selectedWidget(), WidgetKind::music);
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
}

TEST_F(MusicPaneTest, OptionsViewsAreRegisteredForTheirWidgets)
{
    // Fills a registry shared by the whole process; the test empties both entries at its end so
    // that later tests don't find these builders.
    MusicSettingsViews::install();
    SettingsModel& m = make();
    std::unique_ptr<QWidget> chat(WidgetSettings::detail(WidgetKind::wechat, m));
    EXPECT_TRUE(dynamic_cast<WeChatOptions*>(chat.get()));
    // A widget without a registered view gives null, not an empty widget.
    EXPECT_FALSE(WidgetSettings::detail(WidgetKind::clock, m));
    WidgetSettings::setDetail(WidgetKind::music, {});
    WidgetSettings::setDetail(WidgetKind::wechat, {});
}

TEST_F(MusicPaneTest, OpeningWritesNothingAndThePickerIsReachedByTab)
{
    make();
    install({ MusicPlayerID::spotify });
    // Taken after install() and before the page exists, so any difference later would come from
    // opening the page.
    auto before = testsupport::readFile(dir.file("config/defaults.json"));
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    h->show();
    // Key presses go to the focused widget, and QApplication reports one only in the active
    // window.
    QApplication::setActiveWindow(h.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::readFile(dir.file("config/defaults.json")), before);
    // The picker is the page's one control, in the Tab chain.
    pane->setFocus();
    // Focus moves with each Tab, so the next key goes to whichever widget has it now. The limit of
    // 8 makes an unreachable picker fail the test instead of looping for ever.
    bool reached = false;
    for (int i = 0; i < 8 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == pane->picker();
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(pane->cards().size(), 3u);
    EXPECT_TRUE(pane->permission()->granted());
    EXPECT_EQ(pane->permission()->badgeText(), "已允许");
    EXPECT_FALSE(pane->permission()->button());
}

TEST_F(MusicPaneTest, ScreenshotWithFakePlayersAndTheBlueRunningBadge)
{
    make();
    // Only Spotify gets an icon, which is why its row shows a real one further down while Deezer's
    // shows the fallback. It is inserted before the first tick, ahead of any caching by the
    // centre.
    icons->icons.insert(bundleOf(MusicPlayerID::spotify), [] {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 215, 96));
        return image;
    }());
    install({ MusicPlayerID::appleMusic, MusicPlayerID::spotify, MusicPlayerID::netease });
    launch(MusicPlayerID::spotify);
    center->setAutomation(MusicPlayerID::spotify, AutomationStatus::allowed);
    center->setRecord(record(MusicPlayerID::spotify, PlayState::playing, "Blue in Green", "Miles Davis"));
    center->changed();
    auto h = host();
    auto* pane = place(new MusicPane(*music, h.get()), *h);
    h->setAutoFillBackground(true);
    // place() gave the page the host's 1600 pixels; now both take the height the page asks for, so
    // the picture holds the whole page and no empty rest.
    h->resize(980, pane->sizeHint().height());
    pane->setGeometry(0, 0, 980, h->height());
    h->show();
    QCoreApplication::processEvents();
    // Painting reads no icon again: the centre's cache answers.
    int iconRequests = icons->requests;
    // Two image pixels for each widget pixel in both directions, so the lookups below multiply
    // widget positions by 2.
    QImage image(h->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    h->render(&image);
    EXPECT_TRUE(image.save(artefact(QStringLiteral("music-page.png"))));
    EXPECT_EQ(icons->requests, iconRequests);

    MusicPlayerRow* spotify = pane->rows()[size_t(MusicPlayerID::spotify)];
    EXPECT_FALSE(spotify->showsFallbackIcon());
    EXPECT_TRUE(pane->rows()[size_t(MusicPlayerID::deezer)]->showsFallbackIcon());
    ASSERT_EQ(spotify->badgeText(), "在运行");
    // The picture starts at the host's corner, so the badge's position has to be mapped to the
    // host before it can be looked up.
    QRect badge(spotify->badge()->mapTo(h.get(), QPoint(0, 0)), spotify->badge()->size());
    // The capsule is the badge's blue at 14 % over the light card; the word is drawn in full blue.
    QColor capsule = image.pixelColor(QPoint(badge.left() + 3, badge.center().y()) * 2);
    EXPECT_GT(capsule.blueF() - capsule.redF(), 0.1);
    EXPECT_GT(capsule.blueF(), capsule.greenF());
    // Tests one image pixel for each widget pixel of the badge. The capsule itself doesn't count:
    // a 14 % tint over white leaves red at 0.86 or more, well above the 0.45 allowed here.
    int word = 0;
    for (int y = badge.top(); y <= badge.bottom(); ++y) {
        for (int x = badge.left(); x <= badge.right(); ++x) {
            QColor c = image.pixelColor(QPoint(x, y) * 2);
            if (c.blueF() > 0.8 && c.redF() < 0.45)
                ++word;
        }
    }
    EXPECT_GT(word, 4) << "the word is drawn in blue";
}

// MARK: chat options

class WeChatOptionsTest : public SettingsModelFixture {
protected:
    std::unique_ptr<WeChatWatcher> watcher;
    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;
    // Desktop entries handed to the watcher's open call, collected in order instead of being
    // started.
    QStringList opened;

    void SetUp() override
    {
        L10n::set(AppLanguage::zhHans);
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
    }
    void TearDown() override
    {
        scope.reset();
        L10n::set(AppLanguage::system);
    }

    // A watcher that knows WeChat's desktop entry (with an icon) and nothing else.
    void makeWatcher(bool withWeChat)
    {
        WeChatWatcher::Sources sources;
        // An empty string means that no entry was found, so with false even WeChat counts as not
        // installed.
        sources.nativeEntry = [withWeChat](const QString& bundleID) {
            return withWeChat && ChatApps::bundleIDs(ChatApp::wechat).contains(bundleID)
                ? QStringLiteral("/fake/wechat.desktop")
                : QString();
        };
        // No process, no badge and no web page is found, so the desktop entry alone decides what
        // the rows say.
        sources.processes = [](const QString&, bool) { return std::vector<qint64>(); };
        sources.readBadge = [](qint64, const QString&) { return std::optional<QString>(); };
        sources.findWeb = [](const QStringList&) { return std::optional<WebHit>(); };
        // Answers with a picture for whatever it is asked, yet Telegram still gets the fallback
        // symbol, as it has no entry.
        sources.icon = [](const QString&) {
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        };
        sources.uptime = [] { return 100.0; };
        // Runs the work and then its completion at once on the calling thread, so the result is
        // there when checkInstall() returns and no test has to wait.
        sources.background = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        // Captures the fixture, which therefore has to outlive the watcher; as a member the
        // watcher does not live longer.
        sources.open = [this](const QString& entry) { opened << entry; };
        watcher = std::make_unique<WeChatWatcher>(sources);
        watcher->checkInstall();
    }

    std::unique_ptr<QWidget> host(QWidget* content)
    {
        auto widget = std::make_unique<QWidget>();
        // The same context as the music page's host and the same need for make() first, only in a
        // smaller window.
        setSettingsContext(widget.get(), { ColorScheme::light, true, model.get() });
        content->setParent(widget.get());
        widget->resize(600, 400);
        content->setGeometry(0, 0, 600, 400);
        return widget;
    }
};

TEST_F(WeChatOptionsTest, RowsShowEachAppsStateMarkAndOpenButton)
{
    makeWatcher(true);
    // Stored before make(), so the model starts out with these two apps chosen.
    prefs.setChatApps({ ChatApp::wechat, ChatApp::telegram });
    SettingsModel& m = make();
    auto* options = new WeChatOptions(m, *watcher);
    auto h = host(options);
    // An assertion that stops the test, because the lines below index up to the fifth entry.
    ASSERT_EQ(options->checks().size(), 5u);
    QStringList order;
    for (ChatAppCheck* check : options->checks())
        order << ChatApps::rawValue(check->app());
    EXPECT_EQ(order, (QStringList { "wechat", "whatsapp", "telegram", "facebook", "instagram" }));
    EXPECT_TRUE(options->checks()[0]->selected());
    EXPECT_FALSE(options->checks()[1]->selected());
    EXPECT_TRUE(options->checks()[2]->selected());

    // Only WeChat can be opened; the others are not installed.
    EXPECT_TRUE(options->openButtons()[0]->isVisibleTo(options));
    EXPECT_EQ(options->openButtons()[0]->text(), "打开 微信");
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_FALSE(options->openButtons()[i]->isVisibleTo(options));
        EXPECT_TRUE(options->checks()[i]->lineLabel()->text().endsWith(" · 未安装"))
            << options->checks()[i]->lineLabel()->text().toStdString();
    }
    options->openButtons()[0]->click();
    EXPECT_EQ(opened, QStringList { "/fake/wechat.desktop" });

    // The icon when the watcher has one, else the fallback symbol.
    std::unique_ptr<QWidget> wechat(WeChatOptions::chatMark(ChatApp::wechat, *watcher));
    EXPECT_EQ(wechat->objectName(), "chatIcon");
    EXPECT_EQ(wechat->size(), QSize(16, 16));
    std::unique_ptr<QWidget> telegram(WeChatOptions::chatMark(ChatApp::telegram, *watcher));
    EXPECT_EQ(telegram->objectName(), "chatSymbol");
    EXPECT_TRUE(telegram->findChild<QWidget*>("paperplane.fill"));
}

TEST_F(WeChatOptionsTest, AWatcherWithoutRecordsShowsNotInstalledEverywhere)
{
    // The watcher still runs its install check but finds no entry, so the WeChat row must look
    // like the other four.
    makeWatcher(false);
    SettingsModel& m = make();
    auto* options = new WeChatOptions(m, *watcher);
    auto h = host(options);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(options->checks()[i]->lineLabel()->text().endsWith(" · 未安装"));
        EXPECT_FALSE(options->openButtons()[i]->isVisibleTo(options));
    }
}

TEST_F(WeChatOptionsTest, SpaceTogglesTheCheckAndTheNoticeSwitchFollowsTheGlobalNotices)
{
    makeWatcher(true);
    prefs.setChatApps({ ChatApp::wechat });
    SettingsModel& m = make();
    // Read after the preferences and the model are set up, so their own writes are already in the
    // file.
    auto before = testsupport::readFile(dir.file("config/defaults.json"));
    auto* options = new WeChatOptions(m, *watcher);
    auto h = host(options);
    h->show();
    QApplication::setActiveWindow(h.get());
    EXPECT_EQ(testsupport::readFile(dir.file("config/defaults.json")), before) << "opening writes nothing";

    ChatAppCheck* telegram = options->checks()[2];
    telegram->setFocus();
    QTest::keyClick(telegram, Qt::Key_Space);
    // The new app lands in the fixed order of the rows; Telegram is third there, after WeChat.
    EXPECT_EQ(m.chatApps(), (std::vector<ChatApp> { ChatApp::wechat, ChatApp::telegram }));
    EXPECT_TRUE(telegram->selected());
    // Tab goes on to the next app's check; hidden open buttons are skipped.
    QTest::keyClick(telegram, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), options->checks()[3]);

    prefs.setNotices(false);
    // The preference was changed without the model, so refresh() has to pass it on before the
    // switch can follow.
    m.refresh();
    EXPECT_FALSE(options->noticeSwitch()->isEnabled());
    prefs.setNotices(true);
    m.refresh();
    EXPECT_TRUE(options->noticeSwitch()->isEnabled());
    // Reads the current value instead of assuming a default, then expects one click to flip both
    // the stored setting and the switch.
    bool was = m.wechatNotices();
    options->noticeSwitch()->click();
    EXPECT_EQ(prefs.wechatNotices(), !was);
    EXPECT_EQ(options->noticeSwitch()->isOn(), !was);
}

#include "MusicPaneTest.moc"
