/*
 * Checks the General page of the settings window through real widgets, with a fake update source,
 * a fake scheduler and temporary or redirected paths around it. Most tests build a model, let
 * host() put a GeneralTab on a plain widget, then click or change state and read the page back.
 * Update state travels from FakeUpdates through its changed signal to the pane, and clicks travel
 * back into the fake, which records them. Static helpers such as updateLine and abbreviateHome are
 * tested without a page. Expected texts are Chinese unless a test switches the language.
 */
#include "settings/GeneralPane.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "platform/DesktopEntries.h"
#include "platform/LoginItemStatus.h"
#include "settings/GeneralTab.h"
#include "settings/PrivacySheet.h"
#include "settings/UpdateSource.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/FakeScheduler.h"
#include "support/Tools.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using testsupport::EnvGuard;

namespace {

// Answers from plain fields that a test may write directly. Only set(), check() and skip() emit
// changed, so a direct write stays unnoticed by an open page until the next signal.
class FakeUpdates final : public UpdateSource {
public:
    UpdateStatus current;
    std::optional<QString> skippedVersion;
    QString local = QStringLiteral("1.0.0");
    // One entry for each check() call, as (userInitiated, announce) in that order.
    std::vector<std::pair<bool, bool>> checks;
    int downloads = 0;

    void set(UpdateStatus status)
    {
        // The new status must be in place before the signal, because a connected slot runs inside
        // emit and reads status() there.
        current = std::move(status);
        emit changed();
    }
    const UpdateStatus& status() const override { return current; }
    const std::optional<QString>& skipped() const override { return skippedVersion; }
    void check(bool userInitiated, bool announce) override
    {
        // No request is made and no result follows: the status stays at checking until a test
        // calls set() again.
        checks.push_back({ userInitiated, announce });
        set({ UpdateStatus::Kind::checking, {}, {}, {}, {} });
    }
    void openDownload() override { ++downloads; }
    void skip(const QString& version) override
    {
        // The status itself stays "available". Only the remembered version changes, so the page
        // has to compare the two to see that this release is skipped.
        skippedVersion = version;
        emit changed();
    }
    QString localVersion() const override { return local; }
};

QString artefact(const QString& name)
{
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    // Saving an image does not create folders, so the directory is made here first. mkpath also
    // succeeds when it already exists.
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

// Han, kana and hangul: what an English page must not show outside the language names.
bool hasCjk(const QString& text)
{
    for (QChar c : text) {
        ushort u = c.unicode();
        // The first range starts at the ideographic punctuation, so "。" (U+3002) counts, and the
        // last one catches full-width forms such as "（" (U+FF08). The ellipsis U+2026 lies outside
        // all three, so an English text may use it.
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// Every text a page shows: labels, buttons, the picker's items, card titles and footers.
QStringList shownTexts(QWidget& root)
{
    // findChildren searches the whole tree and ignores visibility, so texts of hidden labels and
    // buttons are collected too. Callers therefore need not show the page first.
    QStringList texts;
    for (auto* label : root.findChildren<QLabel*>())
        texts << label->text();
    for (auto* button : root.findChildren<QAbstractButton*>())
        texts << button->text();
    for (auto* combo : root.findChildren<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    }
    texts.removeAll(QString());
    return texts;
}

} // namespace

class GeneralPaneTest : public SettingsModelFixture {
protected:
    FakeUpdates updates;
    // Declared before scope because the services keep a raw pointer to it: members are destroyed
    // in reverse order, so the scheduler outlives the scope.
    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;

    void SetUp() override
    {
        L10n::set(AppLanguage::zhHans);
        // Starts from the standard services and replaces three: sounds do nothing, motion counts
        // as reduced, and timed work goes to the fake scheduler. The scope keeps them installed
        // for the length of one test.
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
    }
    void TearDown() override
    {
        // The scope ends while the scheduler its services point to still exists. The language is
        // not held by the fixture, so a test that switched to English would otherwise pass it on
        // to the next one.
        scope.reset();
        L10n::set(AppLanguage::system);
    }

    // The tab as the window shows it: under an embedded context with the model.
    std::unique_ptr<QWidget> host(SettingsModel& m, ColorScheme scheme = ColorScheme::light)
    {
        // The returned widget owns the tab as its Qt parent, so dropping the pointer deletes both.
        // There is no layout, which is why the tab gets its size by hand. The model and updates
        // are passed by reference and must outlive the widget.
        auto widget = std::make_unique<QWidget>();
        setSettingsContext(widget.get(), { scheme, true, &m });
        GeneralTab* tab = GeneralTab::make(m, updates);
        tab->setParent(widget.get());
        widget->resize(980, 720);
        tab->setGeometry(0, 0, 980, 720);
        return widget;
    }
    // Works only on a widget made by host(): findChild returns null for a widget without a
    // GeneralTab, and the result is used unchecked.
    static GeneralPane& pane(QWidget& host) { return *host.findChild<GeneralTab*>()->pane(); }
};

TEST_F(GeneralPaneTest, UpdateLineForEveryStatus)
{
    const QUrl url(QStringLiteral("https://example.org/r"));
    // A skipped version silences only itself. With 2.0 available and 1.9 skipped the line still
    // announces 2.0; with 2.0 skipped it says so instead.
    struct Row {
        const char* name;
        UpdateStatus status;
        std::optional<QString> skipped;
        QString line;
    } rows[] = {
        { "idle", {}, std::nullopt, "还没查过" },
        { "checking", { UpdateStatus::Kind::checking, {}, {}, {}, {} }, std::nullopt, "正在检查…" },
        { "up to date", UpdateStatus::upToDate("1.0.0"), std::nullopt, "已是最新（1.0.0）" },
        { "available, nothing skipped", UpdateStatus::available("2.0", "n", url), std::nullopt, "有新版本 2.0" },
        { "available, another skipped", UpdateStatus::available("2.0", "n", url), QString("1.9"), "有新版本 2.0" },
        { "available, this one skipped", UpdateStatus::available("2.0", "n", url), QString("2.0"), "已跳过 2.0" },
        // The checker's text is already localised and is shown as written, line feed and marks included.
        { "failed", UpdateStatus::failed("查不到更新：<b>x</b>\n\u200Fy"), std::nullopt, "查不到更新：<b>x</b>\n\u200Fy" },
        { "no update source", UpdateStatus::noSource(), std::nullopt, "没有设置更新源" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(GeneralPane::updateLine(r.status, r.skipped), r.line) << r.name;
    // The text is looked up at each call, so the same status reads differently right after the
    // switch, here with ASCII brackets in place of full-width ones.
    L10n::set(AppLanguage::en);
    EXPECT_EQ(GeneralPane::updateLine(UpdateStatus::upToDate("1.0.0"), std::nullopt), "Up to date (1.0.0)");
}

TEST_F(GeneralPaneTest, ButtonsAndNotesFollowTheStatus)
{
    SettingsModel& m = make();
    auto h = host(m);
    // isVisible() is false for every child of a hidden window, so the page must be shown before
    // the visibility columns mean anything.
    h->show();
    GeneralPane& p = pane(*h);
    const QUrl url(QStringLiteral("https://example.org/r"));
    // Checking is the one state that disables the check button. Download stays for a skipped
    // release, while skip disappears only when the skipped version equals the available one. Notes
    // need an available release with text.
    struct Row {
        const char* name;
        UpdateStatus status;
        std::optional<QString> skipped;
        bool checkEnabled, download, skip, notes;
    } rows[] = {
        { "idle", {}, std::nullopt, true, false, false, false },
        { "checking", { UpdateStatus::Kind::checking, {}, {}, {}, {} }, std::nullopt, false, false, false, false },
        { "up to date", UpdateStatus::upToDate("1.0.0"), std::nullopt, true, false, false, false },
        { "failed", UpdateStatus::failed("x"), std::nullopt, true, false, false, false },
        { "no update source", UpdateStatus::noSource(), std::nullopt, true, false, false, false },
        { "available, no notes", UpdateStatus::available("2.0", "", url), std::nullopt, true, true, true, false },
        { "available, another skipped", UpdateStatus::available("2.0", "n", url), QString("1.0"), true, true, true, true },
        { "available, this one skipped", UpdateStatus::available("2.0", "n", url), QString("2.0"), true, true, false, true },
    };
    for (const Row& r : rows) {
        // Written before set(), whose signal then refreshes the page once with both values. The
        // other way round, the page would be drawn with the previous row's skipped version.
        updates.skippedVersion = r.skipped;
        updates.set(r.status);
        EXPECT_EQ(p.checkButton()->isEnabled(), r.checkEnabled) << r.name;
        EXPECT_EQ(p.downloadButton()->isVisible(), r.download) << r.name;
        EXPECT_EQ(p.skipButton()->isVisible(), r.skip) << r.name;
        EXPECT_EQ(p.notesLabel()->isVisible(), r.notes) << r.name;
        EXPECT_EQ(p.updateLabel()->text(), GeneralPane::updateLine(r.status, r.skipped)) << r.name;
    }

    // Skipping turns the line and takes the skip button away; the download stays.
    updates.skippedVersion.reset();
    updates.set(UpdateStatus::available("2.0", "n", url));
    // The click runs through skip() and the changed signal back to the pane before it returns, so
    // the checks below need no event processing.
    p.skipButton()->click();
    EXPECT_EQ(updates.skippedVersion, QString("2.0"));
    EXPECT_EQ(p.updateLabel()->text(), "已跳过 2.0");
    EXPECT_FALSE(p.skipButton()->isVisible());
    EXPECT_TRUE(p.downloadButton()->isVisible());
    p.downloadButton()->click();
    EXPECT_EQ(updates.downloads, 1);

    // Asked for here, a check is the user's and announces a newer version on the island as well.
    p.checkButton()->click();
    // Stops the test here if no check was recorded, since the next line reads the first entry.
    ASSERT_EQ(updates.checks.size(), 1u);
    EXPECT_EQ(updates.checks[0], std::make_pair(true, true));
    EXPECT_FALSE(p.checkButton()->isEnabled());
    EXPECT_EQ(p.updateLabel()->text(), "正在检查…");
}

TEST_F(GeneralPaneTest, ReleaseNotesArePlainTextCutAtThreeLines)
{
    SettingsModel& m = make();
    auto h = host(m);
    h->show();
    GeneralPane& p = pane(*h);
    const QUrl url(QStringLiteral("https://example.org/r"));
    // Five source lines, with a tag and a right-to-left mark among them. The tag must come out as
    // typed, which shows that the notes are not read as rich text.
    updates.set(UpdateStatus::available("2.0", "<b>one</b>\ntwo\n\u200Fthree\nfour\nfive", url));
    QCoreApplication::processEvents();
    QStringList lines = p.notesLabel()->shownLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "<b>one</b>");
    EXPECT_EQ(lines[1], "two");
    // The third line keeps its own start, mark included, and ends in an ellipsis because "four"
    // and "five" were dropped.
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("\u200Fthree"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026))) << lines[2].toStdString();
    // Three line spacings plus one pixel of slack, so the label cannot keep room for the hidden
    // lines.
    EXPECT_LE(p.notesLabel()->height(), 3 * QFontMetrics(p.notesLabel()->font()).lineSpacing() + 1);

    // One long paragraph wraps, and still stops at the third line.
    updates.set(UpdateStatus::available("2.0", QString("word ").repeated(400), url));
    QCoreApplication::processEvents();
    EXPECT_EQ(p.notesLabel()->shownLines().size(), 3);

    // Two short lines stay whole.
    updates.set(UpdateStatus::available("2.0", "a\nb", url));
    QCoreApplication::processEvents();
    // Comparing the whole list also proves that no ellipsis is added when nothing was cut.
    EXPECT_EQ(p.notesLabel()->shownLines(), (QStringList { "a", "b" }));
}

TEST_F(GeneralPaneTest, VersionFallsBackAndALongOneIsCut)
{
    EXPECT_EQ(GeneralPane::versionText("1.2.3", "45"), "1.2.3 (45)");
    EXPECT_EQ(GeneralPane::versionText("", "45"), "1.0 (45)");
    EXPECT_EQ(GeneralPane::versionText("1.2.3", ""), "1.2.3 (1)");
    EXPECT_EQ(GeneralPane::versionText("", ""), "1.0 (1)");

    // Makes a version of 401 characters. It is set before host() builds the page, because a direct
    // write sends no signal.
    updates.local = QString("9.").repeated(200) + "9";
    SettingsModel& m = make();
    auto h = host(m);
    h->show();
    QCoreApplication::processEvents();
    KitLabel* version = pane(*h).versionLabel();
    EXPECT_TRUE(version->text().startsWith("版本 9.9.9"));
    EXPECT_TRUE(version->isCut());
    // The page is 980 wide, so a label below 900 shows that the long version did not push it out
    // to full width.
    EXPECT_LT(version->width(), 900);
}

TEST_F(GeneralPaneTest, HomeIsWrittenAsTildeOnlyForAWholeLeadingFolder)
{
    // The home folder must match from the start and end at a slash or at the end of the path.
    // "/home/alice/apps" begins with "/home/al" but goes on with "i", so it stays whole. A
    // trailing slash on the home folder makes no difference, and a home of "/" shortens nothing,
    // though every absolute path begins with it.
    struct Row {
        const char* path;
        const char* home;
        const char* shown;
    } rows[] = {
        { "/home/al/apps", "/home/al", "~/apps" },
        { "/home/al", "/home/al", "~" },
        { "/home/al/", "/home/al", "~/" },
        { "/home/al/apps", "/home/al/", "~/apps" },
        // Regression: every occurrence was replaced, so a longer name lost its first letters.
        { "/home/alice/apps", "/home/al", "/home/alice/apps" },
        { "/opt/tarnlight", "/home/al", "/opt/tarnlight" },
        { "/srv/home/al/x", "/home/al", "/srv/home/al/x" },
        { "/home/al/apps", "/", "/home/al/apps" },
        { "/home/al/apps", "", "/home/al/apps" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(GeneralPane::abbreviateHome(r.path, r.home), r.shown) << r.path << " with home " << r.home;
}

TEST_F(GeneralPaneTest, DataFolderIsTheOneInUse)
{
    // Stands outside the blocks so that all three cases share one home folder, while each block
    // sets its own data root.
    EnvGuard home("HOME", "/home/al");
    EnvGuard xdg("XDG_DATA_HOME", std::nullopt);
    {
        EnvGuard root("TARNLIGHT_DATA_ROOT", std::nullopt);
        EXPECT_EQ(GeneralPane::dataFolder(), "~/.local/share/Brightmoor");
        SettingsModel& m = make();
        auto h = host(m);
        EXPECT_EQ(pane(*h).dataLabel()->text(), "~/.local/share/Brightmoor");
        EXPECT_TRUE(pane(*h).dataLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    {
        // The override is the complete folder: no application name is appended to it. The third
        // case shows that an override below the home folder is still shortened.
        EnvGuard root("TARNLIGHT_DATA_ROOT", "/srv/tarnlight-data");
        EXPECT_EQ(GeneralPane::dataFolder(), "/srv/tarnlight-data");
    }
    {
        EnvGuard root("TARNLIGHT_DATA_ROOT", "/home/al/elsewhere");
        EXPECT_EQ(GeneralPane::dataFolder(), "~/elsewhere");
    }
}

TEST_F(GeneralPaneTest, PrivacyBodyIsTheShownLinesJoinedByLineFeeds)
{
    EnvGuard root("TARNLIGHT_DATA_ROOT", "/srv/tarnlight-data");
    // The last line ends in a slash that the TARNLIGHT_DATA_ROOT value does not have, so the
    // notice adds it.
    const QString expected = QString::fromUtf8(
        "tarnlight 在你的电脑上本地运行。\n"
        "\n"
        "我们不会上传你的聊天内容、终端命令或输出、文件内容、密钥或密码。\n"
        "\n"
        "读取和控制的范围：\n"
        "• 窗口标题：从 X 服务器读取终端窗口标题来认出会话，不需要额外权限。\n"
        "• 跳转与控制：通过终端自己的工具和窗口激活跳回会话；通过 MPRIS 读取和控制 Spotify、网易云音乐、QQ 音乐、YouTube Music 和 TIDAL 的 Linux 客户端，其他播放器不读取。\n"
        "• 定位：仅在你打开天气「使用当前位置」后，把大概经纬度发给 Open-Meteo 查天气。\n"
        "• 摄像头：仅在「镜子」展开可见时打开，不录制、不保存。\n"
        "• 待办同步：仅在你打开待办同步后读写你选的日历文件夹。\n"
        "\n"
        "只在设置了更新源时检查更新：先问 tarnlight.update.feed 里的地址，那里没有结果再问 tarnlight.update.api 里的发布接口；只取回版本号和更新说明。\n"
        "\n"
        "数据目录：/srv/tarnlight-data/");
    EXPECT_EQ(PrivacyCopy::body(), expected);
    EXPECT_FALSE(PrivacyCopy::body().endsWith('\n'));

    L10n::set(AppLanguage::en);
    QStringList english = PrivacyCopy::body().split('\n');
    // Blank lines count as entries: the update text is the twelfth line and the data folder the
    // fourteenth. A line feed at the end would give a fifteenth, empty one.
    ASSERT_EQ(english.size(), 14);
    EXPECT_EQ(english[0], "tarnlight runs locally on your computer.");
    EXPECT_EQ(english[13], "Data folder: /srv/tarnlight-data/");
    // The same text serves as the footer of the update card, so both places change together.
    EXPECT_EQ(english[11], PrivacyCopy::updateCheck());
    for (const QString& line : english)
        EXPECT_FALSE(hasCjk(line)) << line.toStdString();
}

TEST_F(GeneralPaneTest, PrivacySheetOpensScrollsUnderAFixedHeaderAndClosesByButtonOrEscape)
{
    SettingsModel& m = make();
    auto h = host(m);
    h->show();
    GeneralPane& p = pane(*h);
    EXPECT_FALSE(p.showPrivacy());
    // The click returns with the sheet open. The sheet is modal but does not run a blocking loop
    // of its own, or the test would stop here.
    p.noticeButton()->click();
    ASSERT_TRUE(p.showPrivacy());
    PrivacySheet* sheet = p.privacySheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->size(), QSize(520, 420));
    EXPECT_EQ(sheet->notice()->toPlainText(), PrivacyCopy::body());
    EXPECT_TRUE(sheet->notice()->isReadOnly());
    EXPECT_TRUE(sheet->notice()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // A notice longer than the sheet scrolls; the header with its button does not move.
    sheet->notice()->setPlainText(PrivacyCopy::body().repeated(4));
    QCoreApplication::processEvents();
    QScrollBar* bar = sheet->notice()->verticalScrollBar();
    // Without overflow the bar could not move, and the header check below would pass without
    // proving anything.
    ASSERT_GT(bar->maximum(), 0);
    QRect header = sheet->header()->geometry();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->header()->geometry(), header);
    EXPECT_TRUE(sheet->closeButton()->isVisible());
    EXPECT_EQ(sheet->size(), QSize(520, 420));

    sheet->closeButton()->click();
    EXPECT_FALSE(p.showPrivacy());
    // From here on the test asks the pane for the sheet again and leaves the old pointer alone,
    // since closing gave that sheet up.
    EXPECT_FALSE(p.privacySheet());

    // Opening a second time also shows that the first close left the pane ready for another sheet.
    p.noticeButton()->click();
    ASSERT_TRUE(p.privacySheet());
    QTest::keyClick(p.privacySheet(), Qt::Key_Escape);
    EXPECT_FALSE(p.showPrivacy());
    EXPECT_FALSE(p.privacySheet());
}

TEST_F(GeneralPaneTest, LanguageIsStoredAndTheRebuiltPageSpeaksIt)
{
    SettingsModel& m = make();
    auto h = host(m);
    GeneralPane& p = pane(*h);
    QComboBox* picker = p.languagePicker();
    ASSERT_EQ(picker->count(), 7);
    EXPECT_EQ(picker->itemText(0), "跟随系统");
    EXPECT_EQ(picker->itemText(3), "English");
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(picker->accessibleName(), "语言");

    // Emits the combo box's own signal, as a user's choice would. The signal does not move the
    // selection by itself, so index 3 below comes from the page's reaction to it.
    picker->activated(3);
    EXPECT_EQ(defaults.string("language"), std::string("en"));
    EXPECT_EQ(m.language(), AppLanguage::en);
    EXPECT_EQ(picker->currentIndex(), 3);

    // The window builds its views again in the new language.
    auto rebuilt = host(m);
    GeneralPane& english = pane(*rebuilt);
    // Languages are listed in their own script in every interface language, so these names are
    // allowed on an English page.
    const QStringList names { "简体中文", "繁體中文", "日本語", "한국어" };
    for (const QString& text : shownTexts(*rebuilt)) {
        if (!names.contains(text))
            EXPECT_FALSE(hasCjk(text)) << text.toStdString();
    }
    EXPECT_EQ(english.languagePicker()->itemText(0), "System Default");
    EXPECT_EQ(english.languagePicker()->currentIndex(), 3);
    QStringList cardTitles;
    for (SettingsCard* card : english.cards())
        cardTitles << card->header()->findChild<KitLabel*>()->text();
    EXPECT_EQ(cardTitles, (QStringList { "Language", "Startup", "About", "Check for Updates", "Privacy" }));

    // Choosing the system's languages stores the choice itself.
    english.languagePicker()->activated(0);
    // "system" is stored as a value of its own and not as the language it currently leads to, so
    // the page can later show that choice again.
    EXPECT_EQ(defaults.string("language"), std::string("system"));
}

TEST_F(GeneralPaneTest, FiveCardsEveryControlByTabAndOpeningWritesNothing)
{
    SettingsModel& m = make();
    // Read after make() and before the page exists, so only what the page itself writes could make
    // a difference.
    auto before = testsupport::readFile(dir.file("config/defaults.json"));
    // Set before the page is built so that the download and skip buttons are visible. Hidden
    // buttons would drop out of the Tab order checked below.
    updates.current = UpdateStatus::available("2.0", "n", QUrl("https://example.org"));
    auto h = host(m);
    h->show();
    // Keyboard focus needs an active window. Without one, focusWidget() returns null and the key
    // clicks have no target.
    QApplication::setActiveWindow(h.get());
    QCoreApplication::processEvents();
    GeneralPane& p = pane(*h);

    QStringList cardTitles;
    for (SettingsCard* card : p.cards())
        cardTitles << card->header()->findChild<KitLabel*>()->text();
    EXPECT_EQ(cardTitles, (QStringList { "语言", "启动", "关于", "检查更新", "隐私说明" }));
    EXPECT_TRUE(p.cards()[0]->footer());
    EXPECT_FALSE(p.cards()[1]->footer());
    EXPECT_FALSE(p.cards()[2]->footer());
    EXPECT_TRUE(p.cards()[3]->footer());
    EXPECT_EQ(p.cards()[3]->footer()->text(), PrivacyCopy::updateCheck());
    EXPECT_TRUE(p.cards()[4]->footer());

    p.languagePicker()->setFocus();
    std::vector<QWidget*> order { p.loginSwitch(), p.checkButton(), p.downloadButton(), p.skipButton(),
        p.noticeButton() };
    // Each Tab goes to whichever widget holds the focus now, so the list checks the order as well
    // as the reach of the keyboard.
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }

    EXPECT_EQ(testsupport::readFile(dir.file("config/defaults.json")), before);
    EXPECT_TRUE(loginCalls.empty());
    EXPECT_TRUE(updates.checks.empty());
}

TEST_F(GeneralPaneTest, LoginWritesTheAutostartEntryAndAFailureStaysOffInOrange)
{
    testsupport::TempDir config;
    // Points the autostart path into the temporary folder, so the clicks do not touch the entry of
    // the user running the tests.
    EnvGuard xdg("XDG_CONFIG_HOME", config.path());
    LoginItemStatus status([] { return DesktopEntries::readLoginStatus(); });
    SettingsModel::Services s = services();
    s.login = &status;
    // An empty string means success; anything else is the reason, which the page puts behind its
    // own prefix. "Permission denied" in the last check is this literal.
    s.setLoginItem = [](bool on) {
        bool ok = on ? DesktopEntries::installAutostart(QCoreApplication::applicationFilePath())
                     : DesktopEntries::removeAutostart();
        return ok ? QString() : QStringLiteral("Permission denied");
    };
    // Built directly instead of through make(), so that the page works with the real autostart
    // code above.
    model = std::make_unique<SettingsModel>(s);
    SettingsModel& m = *model;
    auto h = host(m);
    h->show();
    GeneralPane& p = pane(*h);
    QSignalSpy read(&status, &LoginItemStatus::valueChanged);
    // The read runs on a worker: up to thirty seconds on a busy machine.
    auto settle = [&] {
        (void)QTest::qWaitFor([&] { return !status.isReading(); }, 30000);
        m.refresh();
    };
    settle();
    EXPECT_FALSE(p.loginSwitch()->isOn());
    EXPECT_FALSE(p.loginMessage()->isVisible());

    p.loginSwitch()->click();
    // Checked before settle(): the entry is written during the click itself, and only reading the
    // status back takes time.
    EXPECT_TRUE(QFileInfo::exists(DesktopEntries::autostartPath()));
    settle();
    EXPECT_EQ(m.loginStatus(), DesktopEntries::LoginStatus::enabled);
    EXPECT_TRUE(p.loginSwitch()->isOn());
    EXPECT_FALSE(p.loginMessage()->isVisible());

    p.loginSwitch()->click();
    settle();
    EXPECT_FALSE(QFileInfo::exists(DesktopEntries::autostartPath()));
    EXPECT_FALSE(p.loginSwitch()->isOn());

    // The folder cannot be made (a file stands where it goes; the tests run as root, which ignores
    // read-only modes): the switch stays off and the failure shows in orange.
    QDir(QString::fromStdString(config.path())).rmpath(QStringLiteral("autostart"));
    config.write("autostart", "not a folder");
    p.loginSwitch()->click();
    settle();
    EXPECT_FALSE(p.loginSwitch()->isOn());
    ASSERT_TRUE(p.loginMessage()->isVisible());
    EXPECT_EQ(p.loginMessage()->text(), "没设成功：Permission denied");
    EXPECT_EQ(p.loginMessage()->color(), QColor::fromRgbF(1.0f, 0.58f, 0.0f));
}

TEST_F(GeneralPaneTest, NoApprovalHintInAnyLoginStatus)
{
    SettingsModel& m = make();
    auto h = host(m);
    GeneralPane& p = pane(*h);
    // The page stays open through all four values, so each one is also tested as a change from the
    // one before.
    for (auto status : { DesktopEntries::LoginStatus::notRegistered, DesktopEntries::LoginStatus::enabled,
             DesktopEntries::LoginStatus::requiresApproval, DesktopEntries::LoginStatus::notFound }) {
        m.setLoginStatus(status);
        EXPECT_EQ(p.loginSwitch()->isOn(), m.loginEnabled());
        for (const QString& text : shownTexts(*h)) {
            // The two phrases mean "login items" and "System Settings". Hidden labels are searched
            // as well, so a hint prepared but not yet shown would also fail.
            EXPECT_FALSE(text.contains("登录项")) << text.toStdString();
            EXPECT_FALSE(text.contains("系统设置")) << text.toStdString();
        }
    }
}

TEST_F(GeneralPaneTest, ScreenshotsInBothSchemesAndTheIconIsDrawn)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        SettingsModel& m = make();
        updates.current = UpdateStatus::available("2.0", "Faster island.\nFixes.", QUrl("https://example.org"));
        auto h = host(m, scheme);
        h->setAutoFillBackground(true);
        QPalette palette = h->palette();
        // The host paints a ground that suits the scheme, so the page's colours are seen against
        // dark or light as in a window.
        palette.setColor(QPalette::Window,
            scheme == ColorScheme::dark ? QColor::fromRgbF(0.12f, 0.12f, 0.13f) : QColor::fromRgbF(0.95f, 0.95f, 0.96f));
        h->setPalette(palette);
        h->show();
        QCoreApplication::processEvents();
        // Twice the logical size, 1960 by 1440 pixels for a page of 980 by 720. With the ratio set
        // to 2, painting still uses logical coordinates.
        QImage image(h->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, so it is cleared before drawing.
        image.fill(Qt::transparent);
        h->render(&image);
        const char* name = scheme == ColorScheme::dark ? "general-dark.png" : "general-light.png";
        // The picture is saved for viewing and not compared with a reference; the colour samples
        // below are what judge the drawing.
        EXPECT_TRUE(image.save(artefact(QString::fromLatin1(name))));

        // The icon's orange lower plate and the black island above it.
        QWidget* icon = pane(*h).aboutIcon();
        QPoint origin = icon->mapTo(h.get(), QPoint(0, 0));
        // The sample points are given inside a 72 by 72 icon, so another size would make them
        // meaningless.
        ASSERT_EQ(icon->size(), QSize(72, 72));
        // pixelColor() counts real pixels, hence the doubling: point (55, 40) of the icon lies 110
        // right and 80 down from the icon's corner in the image.
        QColor plate = image.pixelColor((origin + QPoint(55, 40)) * 2);
        EXPECT_NEAR(plate.redF(), 0.97, 0.04);
        EXPECT_NEAR(plate.greenF(), 0.53, 0.06);
        EXPECT_NEAR(plate.blueF(), 0.17, 0.06);
        QColor island = image.pixelColor((origin + QPoint(30, 14)) * 2);
        // The same limits hold in both passes, so the icon must keep its colours whatever the
        // scheme is.
        EXPECT_LT(island.lightnessF(), 0.05);
    }
}
