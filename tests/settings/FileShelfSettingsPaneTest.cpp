/*
 * Checks the file shelf's pane where users meet it, as a card in the Island tab's link section.
 * The pane works on real preferences and a real store in the test's own folder, and its requests
 * to the runtime are counted and passed on to a real runtime that shows a fake panel. Tests set
 * preferences or the shortcut list, call open() to build the tab, work the controls, and compare
 * the controls with what was stored. Store and shortcut changes reach the open pane through the
 * default notification center.
 */
#include "settings/FileShelfSettingsPane.h"

#include "SettingsModelFixture.h"
#include "foundation/L10nScope.h"
#include "settings/IslandCards.h"
#include "settings/IslandTab.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/SettingsCard.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"
#include "shelf/ShelfFiles.h"
#include "support/Tools.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

// Gives the path for a picture the tests leave behind, making the folder first if it does not
// exist.
QString artefact(const char* name)
{
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(QString::fromLatin1(name));
}

// An island the shelf can sit under.
class ShelfIsland final : public QObject, public FileShelfIsland {
public:
    // The island is its own guard object, so the guard disappears together with it.
    QObject* shelfGuard() override { return this; }
    RectF shelfWindowFrame() override { return { 0, 700, 1440, 200 }; }
    std::optional<RectF> shelfScreenFrame() override { return RectF { 0, 0, 1440, 900 }; }
    // Centred on the screen: 520 + 400 / 2 = 720, half of 1440. Its far edge, 150 + 50, meets the
    // window's height of 200.
    RectF currentIsland() override { return { 520, 150, 400, 50 }; }
    bool wantsOpen() override { return true; }
};

// The settings model's island, answering with its shelf island.
class SettingsIslandWithShelf final : public FakeSettingsIsland {
public:
    // Held by value, so the pointer from shelfIsland() is good for as long as the island is, and a
    // test can compare addresses with it.
    ShelfIsland shelf;
    FileShelfIsland* shelfIsland() override { return &shelf; }
};

class FakePanel final : public FileShelfPanelWindow {
public:
    PointF origin;
    bool shown = false;
    void setOrigin(PointF o) override { origin = o; }
    // The size is the runtime's fixed shelf size; only the origin follows what the runtime sets.
    RectF frame() const override { return { origin, FileShelfRuntime::shelfSize }; }
    bool isShown() const override { return shown; }
    void orderFront() override { shown = true; }
    void orderOut() override { shown = false; }
};

// The shelf pane inside the real Island tab's link section, over preferences in the test's defaults, a
// store in a temporary folder that posts as the real one does, a runtime that counts what the pane asks
// of it (and hands it on to a real runtime over a fake panel), and a Shortcuts widget's list the test
// sets. Chinese texts.
class FileShelfSettingsPaneTest : public SettingsModelFixture {
protected:
    FileShelfSettingsPaneTest()
    {
        // Replaces the fixture's island before any model is made. The plain pointer is kept
        // because the base class's pointer type does not show the shelf member.
        auto shelfIsland = std::make_shared<SettingsIslandWithShelf>();
        shelfIslandOwner = shelfIsland.get();
        island = shelfIsland;
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        kit = std::make_unique<KitServices::Scope>(std::move(s));

        FileShelfRuntime::Environment env;
        env.prefs = &shelfPrefs;
        env.store = &store;
        env.uptime = [] { return 1000.0; };
        // The same instant as the store's clock and the time passed to add() in the tests, so
        // items have no age and clean-up by retention has nothing to remove.
        env.wallNow = [] { return 1'700'000'000.0; };
        env.screenUnavailable = [] { return false; };
        env.mainScreen = [] { return std::optional<FileShelfRuntime::Screen>(); };
        env.pickedShortcuts = [] { return QStringList(); };
        env.makePanel = [this](FileShelfRuntime&) {
            auto made = std::make_unique<FakePanel>();
            // Ownership goes to the runtime, so this notes the address on the way. Until the
            // runtime makes its panel the member stays null.
            panel = made.get();
            return made;
        };
        runtime = std::make_unique<FileShelfRuntime>(env);
        // The tab builds its card through this factory, which is how the test's own preferences,
        // store and counted runtime get into the real page.
        IslandCards::setFactory(IslandCard::fileShelf, [this](SettingsModel& m, QWidget* parent) -> QWidget* {
            FileShelfSettingsPane::Runtime counted;
            counted.applyPreferences = [this] {
                // Counted first and then passed on, so tests can check the number of requests as
                // well as the effect on the shelf.
                ++applies;
                runtime->applyPreferences();
            };
            counted.open = [this](FileShelfIsland* at) {
                opened.push_back(at);
                runtime->open(at);
            };
            // The shortcut list is given as a function that reads picked when called, so a test
            // can change the list after the pane exists.
            return new FileShelfSettingsPane(
                m, shelfPrefs, store, counted, [this] { return picked; }, parent);
        });
    }
    ~FileShelfSettingsPaneTest() override
    {
        // The widgets go first, while the preferences, store and runtime the pane refers to still
        // exist. The factory is cleared because it captures this fixture and IslandCards would
        // keep it afterwards.
        host.reset();
        IslandCards::setFactory(IslandCard::fileShelf, {});
    }

    static FileShelfStore::Environment storeEnv()
    {
        FileShelfStore::Environment env;
        env.now = [] { return 1'700'000'000.0; };
        // Posts with the store as sender, straight away and on the same thread, which is why tests
        // can read the labels right after a store call.
        env.post = [](FileShelfStore& s) { NotificationCenter::defaultCenter().post(FileShelfStore::didChange, &s); };
        return env;
    }

    // The Island tab on its link section, with the shelf pane placed.
    FileShelfSettingsPane& open()
    {
        // Written before the tab is built, so that it comes up on the link section, where this
        // card is.
        defaults.setString(IslandSections::key, "link");
        // Uses the model that is there, so a test may call open() several times over the same
        // model and preferences.
        SettingsModel& m = model ? *model : make();
        // A second call deletes the earlier host with its tab and pane, so references from an
        // earlier open() must not be used after it.
        host = std::make_unique<QWidget>();
        setSettingsContext(host.get(), { ColorScheme::light, true, &m });
        tab = new IslandTab(m, host.get());
        tab->resize(980, 900);
        host->resize(980, 900);
        host->show();
        tab->settle();
        QCoreApplication::processEvents();
        pane = dynamic_cast<FileShelfSettingsPane*>(tab->card(IslandCard::fileShelf));
        EXPECT_NE(pane, nullptr) << "the link section holds no shelf pane";
        return *pane;
    }

    // Writes a real file, with its name as content, because the shelf is given URLs of files that
    // exist.
    QUrl file(const std::string& name)
    {
        dir.write("files/" + name, name);
        return ShelfPaths::fileUrl(dir.file("files/" + name));
    }

    static QStringList choices(const QComboBox* box)
    {
        QStringList titles;
        for (int i = 0; i < box->count(); ++i)
            titles << box->itemText(i);
        return titles;
    }

    // Picks a choice as the user does: the popup's activation, not a programmatic index change.
    static void choose(QComboBox* box, int index)
    {
        // setCurrentIndex() does not emit activated, so the signal is sent by hand, after the
        // index has moved, and a handler that reads the box finds the new choice.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    std::unique_ptr<KitServices::Scope> kit;
    SettingsIslandWithShelf* shelfIslandOwner = nullptr;
    FileShelfPrefs shelfPrefs { defaults };
    FileShelfStore store { dir.file("data/file-shelf.json"), storeEnv() };
    // Declared after the preferences and the store, whose addresses it holds, so it is destroyed
    // before them.
    std::unique_ptr<FileShelfRuntime> runtime;
    FakePanel* panel = nullptr;
    int applies = 0;
    std::vector<FileShelfIsland*> opened;
    std::vector<QString> picked;
    std::unique_ptr<QWidget> host;
    IslandTab* tab = nullptr;
    FileShelfSettingsPane* pane = nullptr;
};

}

TEST_F(FileShelfSettingsPaneTest, WithTheShelfOffOnlyTheSwitchAndResetStayUsable)
{
    FileShelfSettingsPane& p = open();
    // The remaining checks describe a shelf that is off, which has to be the state of untouched
    // defaults.
    ASSERT_FALSE(shelfPrefs.enabled());

    EXPECT_TRUE(p.enabledSwitch()->isEnabled());
    EXPECT_TRUE(p.resetButton()->isEnabled());
    EXPECT_FALSE(p.itemsRow()->isEnabled());
    EXPECT_FALSE(p.openButton()->isEnabled());
    EXPECT_FALSE(p.actionsCard()->isEnabled());
    EXPECT_FALSE(p.cleanupCard()->isEnabled());
    EXPECT_FALSE(p.shortcutPicker()->isEnabled());
    EXPECT_FALSE(p.retentionPicker()->isEnabled());

    QTest::mouseClick(p.enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(shelfPrefs.enabled());
    // A missing key becomes JSON null through value_or() and does not equal true, so this fails if
    // the switch changed the object without storing the value.
    EXPECT_EQ(defaults.value(FileShelfPrefs::enabledKey).value_or(nullptr), nlohmann::json(true));
    EXPECT_TRUE(p.itemsRow()->isEnabled());
    EXPECT_TRUE(p.actionsCard()->isEnabled());
    EXPECT_TRUE(p.cleanupCard()->isEnabled());
    // Inside the live card, each picker follows its own switch.
    EXPECT_FALSE(p.sensitivityPicker()->isEnabled());
    EXPECT_FALSE(p.shortcutPicker()->isEnabled());
    QTest::mouseClick(p.shakeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(p.sensitivityPicker()->isEnabled());
    QTest::mouseClick(p.actionsSwitch(), Qt::LeftButton);
    EXPECT_TRUE(p.shortcutPicker()->isEnabled());
}

// The runtime acts on on/off, shaking, quick actions and clean-up; sensitivity, the shortcut and
// removing after a drag are read when used. Showing the pane asks nothing.
TEST_F(FileShelfSettingsPaneTest, TheRuntimeAppliesOncePerChangeOfWhatItActsOn)
{
    FileShelfSettingsPane& p = open();
    EXPECT_EQ(applies, 0) << "showing the pane applied";
    // Gives the picker a second entry, so that index 1 in the shortcut step below is "Resize" and
    // index 0 is the empty choice.
    picked = { QStringLiteral("Resize") };
    p.reloadShortcuts();

    struct Step {
        const char* name;
        std::function<void()> act;
        int applies;
    };
    // The order counts: the other controls are disabled until the shelf is on, and the sensitivity
    // and shortcut pickers until their own switches are. Retention is chosen twice to show that
    // picking the same value again asks nothing of the runtime.
    const std::vector<Step> steps = {
        { "enable", [&] { QTest::mouseClick(p.enabledSwitch(), Qt::LeftButton); }, 1 },
        { "shake on", [&] { QTest::mouseClick(p.shakeSwitch(), Qt::LeftButton); }, 1 },
        { "actions on", [&] { QTest::mouseClick(p.actionsSwitch(), Qt::LeftButton); }, 1 },
        { "retention one day", [&] { choose(p.retentionPicker(), 1); }, 1 },
        { "retention the same again", [&] { choose(p.retentionPicker(), 1); }, 0 },
        { "sensitivity high", [&] { choose(p.sensitivityPicker(), 2); }, 0 },
        { "shortcut", [&] { choose(p.shortcutPicker(), 1); }, 0 },
        { "remove after drag", [&] { QTest::mouseClick(p.removeAfterDragSwitch(), Qt::LeftButton); }, 0 },
        { "disable", [&] { QTest::mouseClick(p.enabledSwitch(), Qt::LeftButton); }, 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Takes the difference for each step, so a wrong count is reported at the step that caused
        // it and does not carry over to the next.
        const int before = applies;
        step.act();
        EXPECT_EQ(applies - before, step.applies);
    }
    // The choices that asked nothing of the runtime must still have been stored.
    EXPECT_EQ(shelfPrefs.sensitivity(), FileShelfSensitivity::high);
    EXPECT_EQ(shelfPrefs.shortcut(), QStringLiteral("Resize"));
    EXPECT_EQ(shelfPrefs.retention(), FileShelfRetention::day);
    EXPECT_TRUE(shelfPrefs.removeAfterDrag());
}

TEST_F(FileShelfSettingsPaneTest, ResetTurnsEverythingOffAndTheRuntimeClosesTheShelf)
{
    // Set directly and before the pane exists, so none of this passes through its handlers and
    // applies is still 0 when reset is clicked.
    shelfPrefs.setEnabled(true);
    shelfPrefs.setRemoveAfterDrag(true);
    shelfPrefs.setShake(true);
    shelfPrefs.setActions(true);
    shelfPrefs.setSensitivity(FileShelfSensitivity::high);
    shelfPrefs.setShortcut(QStringLiteral("Resize"));
    shelfPrefs.setRetention(FileShelfRetention::week);
    FileShelfSettingsPane& p = open();

    QTest::mouseClick(p.openButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], &shelfIslandOwner->shelf) << "the shelf opens under the settings model's island";
    // panel is null if the runtime never made one, so it is tested before its flag is read.
    ASSERT_TRUE(panel && panel->shown);

    QTest::mouseClick(p.resetButton(), Qt::LeftButton);
    // Seven preferences go back at once, yet the runtime is asked to apply them a single time.
    EXPECT_EQ(applies, 1);
    EXPECT_FALSE(shelfPrefs.enabled());
    EXPECT_FALSE(shelfPrefs.removeAfterDrag());
    EXPECT_FALSE(shelfPrefs.shake());
    EXPECT_FALSE(shelfPrefs.actions());
    EXPECT_EQ(shelfPrefs.sensitivity(), FileShelfSensitivity::medium);
    EXPECT_EQ(shelfPrefs.shortcut(), QString());
    EXPECT_EQ(shelfPrefs.retention(), FileShelfRetention::never);
    EXPECT_FALSE(panel->shown) << "the runtime kept the shelf open";

    // The pane shows what the reset stored.
    EXPECT_FALSE(p.enabledSwitch()->isOn());
    EXPECT_FALSE(p.shakeSwitch()->isOn());
    EXPECT_FALSE(p.actionsSwitch()->isOn());
    EXPECT_FALSE(p.removeAfterDragSwitch()->isOn());
    EXPECT_EQ(p.sensitivityPicker()->currentText(), QStringLiteral("中"));
    EXPECT_EQ(p.shortcutPicker()->currentText(), QStringLiteral("无"));
    EXPECT_EQ(p.retentionPicker()->currentText(), QStringLiteral("从不"));
    EXPECT_FALSE(p.actionsCard()->isEnabled());
}

TEST_F(FileShelfSettingsPaneTest, OpeningWithoutAnIslandLeavesTheChoiceToTheRuntime)
{
    shelfPrefs.setEnabled(true);
    FileShelfSettingsPane& p = open();
    // Makes present() answer false after the pane was built, so the pane must look at the island
    // when the button is clicked rather than remember it.
    island->alive = false;
    QTest::mouseClick(p.openButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    // Null tells the runtime that no island was named; the request itself must still be made.
    EXPECT_EQ(opened[0], nullptr);
}

TEST_F(FileShelfSettingsPaneTest, TheShortcutChoicesFollowTheWidgetAndKeepASavedName)
{
    struct Case {
        const char* name;
        std::vector<QString> picked;
        QString saved;
        QStringList choices;
        QString shown;
    };
    // The empty choice comes first, then the widget's names in their order, then a saved name that
    // the widget no longer has: with "Resize" picked and "Gone" saved the list is 无, Resize, Gone.
    const std::vector<Case> cases = {
        { "no shortcuts still offer none", {}, QString(), { "无" }, "无" },
        { "the widget's names in order", { "Resize", "Share" }, "Share", { "无", "Resize", "Share" }, "Share" },
        { "a removed shortcut stays last", { "Resize" }, "Gone", { "无", "Resize", "Gone" }, "Gone" },
        { "markup is a name", { "<b>Bold</b>" }, "<b>Bold</b>", { "无", "<b>Bold</b>" }, "<b>Bold</b>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picked = c.picked;
        shelfPrefs.setEnabled(true);
        shelfPrefs.setActions(true);
        shelfPrefs.setShortcut(c.saved);
        // Opened anew for each case, so the list and the choice are read as they are when the pane
        // is first filled.
        FileShelfSettingsPane& p = open();
        EXPECT_EQ(choices(p.shortcutPicker()), c.choices);
        EXPECT_EQ(p.shortcutPicker()->currentText(), c.shown);
    }

    // Choosing "None" stores no name; the saved one leaves the list with it.
    FileShelfSettingsPane& p = *pane;
    choose(p.shortcutPicker(), 0);
    EXPECT_EQ(shelfPrefs.shortcut(), QString());
    EXPECT_EQ(defaults.value(FileShelfPrefs::shortcutKey).value_or(nullptr), nlohmann::json(""));
    // The bold name is still in the list because picked still has it; a name kept just for being
    // saved, like "Gone" above, would have no reason to stay.
    EXPECT_EQ(choices(p.shortcutPicker()), QStringList({ "无", "<b>Bold</b>" }));
}

TEST_F(FileShelfSettingsPaneTest, AShortcutAddedWhileThePaneIsOpenAppearsAtOnce)
{
    shelfPrefs.setEnabled(true);
    shelfPrefs.setActions(true);
    FileShelfSettingsPane& p = open();
    QComboBox* box = p.shortcutPicker();
    // The picker has focus as if the user were at it, which is when replacing the widget instead
    // of refilling it would be noticed.
    box->setFocus();

    picked = { QStringLiteral("Resize") };
    NotificationCenter::defaultCenter().post(ShortcutsStore::didChange);
    // No events are processed in between, so the list must be updated within the post itself.
    EXPECT_EQ(choices(box), QStringList({ "无", "Resize" }));
    EXPECT_EQ(p.shortcutPicker(), box) << "rebuilt instead of updated";
    EXPECT_EQ(shelfPrefs.shortcut(), QString()) << "the new name was chosen for the user";
    EXPECT_EQ(applies, 0);
}

TEST_F(FileShelfSettingsPaneTest, TheCountAndTheStoresFailureShowUnderTheirRow)
{
    shelfPrefs.setEnabled(true);
    FileShelfSettingsPane& p = open();
    EXPECT_EQ(p.itemsLabel()->text(), QStringLiteral("已暂存 0 项"));
    EXPECT_FALSE(p.messageLabel()->isVisible());

    ASSERT_TRUE(store.add({ file("a.txt"), file("b.txt"), file("c.txt") }, 1'700'000'000));
    EXPECT_EQ(p.itemsLabel()->text(), QStringLiteral("已暂存 3 项"));

    // A save that fails: a plain file stands where the data folder was (root passes permission checks).
    ASSERT_EQ(::unlink(dir.file("data/file-shelf.json").c_str()), 0);
    // rmdir() takes empty folders only, which is why the store's file is removed first. The plain
    // file written next under the same name keeps the store from making its folder again.
    ASSERT_EQ(::rmdir(dir.file("data").c_str()), 0);
    dir.write("data", "not a folder");
    EXPECT_FALSE(store.remove(store.items().front().id, true));
    // Clears the way so that the next save can create the folder and succeed.
    ASSERT_EQ(::unlink(dir.file("data").c_str()), 0);
    // Stops here if there is no message, since the optional is dereferenced below.
    ASSERT_TRUE(store.message());
    EXPECT_TRUE(p.messageLabel()->isVisible());
    EXPECT_EQ(p.messageLabel()->text(), *store.message());
    // The failed removal must leave the list as it was, so all three items are still counted.
    EXPECT_EQ(p.itemsLabel()->text(), QStringLiteral("已暂存 3 项"));

    // The next save that works clears it.
    ASSERT_TRUE(store.remove(store.items().front().id, true));
    EXPECT_FALSE(p.messageLabel()->isVisible());
    EXPECT_EQ(p.itemsLabel()->text(), QStringLiteral("已暂存 2 项"));

    // Markup in a message is text.
    store.setMessage(QStringLiteral("<b>bad</b> & <i>worse</i>"));
    EXPECT_EQ(p.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(p.messageLabel()->text(), QStringLiteral("<b>bad</b> & <i>worse</i>"));
}

TEST_F(FileShelfSettingsPaneTest, TheRetentionChoicesCountDays)
{
    FileShelfSettingsPane& p = open();
    // The entries stand at the positions choose() uses: index 1 is one day, which the earlier test
    // finds stored as FileShelfRetention::day.
    EXPECT_EQ(choices(p.retentionPicker()), QStringList({ "从不", "1 天", "7 天", "30 天" }));
    EXPECT_EQ(FileShelfSettingsPane::retentionTitle(1), L10n::format(QStringLiteral("%d 天"), { 1 }));
    EXPECT_EQ(choices(p.sensitivityPicker()), QStringList({ "低", "中", "高" }));
    for (QComboBox* box : { p.sensitivityPicker(), p.shortcutPicker(), p.retentionPicker() }) {
        EXPECT_GE(box->minimumWidth(), FileShelfSettingsPane::pickerMinimumWidth);
        EXPECT_FALSE(box->accessibleName().isEmpty());
    }
}

// Opening the tab writes nothing: the controls are filled without their handlers.
TEST_F(FileShelfSettingsPaneTest, ShowingThePaneChangesNothing)
{
    shelfPrefs.setEnabled(true);
    shelfPrefs.setShake(true);
    shelfPrefs.setRetention(FileShelfRetention::month);
    shelfPrefs.setShortcut(QStringLiteral("Gone"));
    // The spies are attached after the setup above and before open(), so they count what opening
    // causes and nothing else.
    QSignalSpy spyEnabled(&shelfPrefs, &FileShelfPrefs::enabledChanged);
    QSignalSpy spyShortcut(&shelfPrefs, &FileShelfPrefs::shortcutChanged);
    QSignalSpy spyRetention(&shelfPrefs, &FileShelfPrefs::retentionChanged);
    FileShelfSettingsPane& p = open();
    // Shows that the saved value did reach the picker, without which the zero counts below could
    // just mean an unfilled pane.
    EXPECT_EQ(p.retentionPicker()->currentText(), QStringLiteral("30 天"));
    EXPECT_EQ(spyEnabled.count() + spyShortcut.count() + spyRetention.count(), 0);
    EXPECT_EQ(applies, 0);
    EXPECT_EQ(opened.size(), 0u);
}

// The pane in both appearances, everything on, with a failure shown, for review; no title or picker
// text is cut at the tab's narrow width.
TEST_F(FileShelfSettingsPaneTest, ScreenshotsInBothAppearances)
{
    picked = { QStringLiteral("Resize Images"), QStringLiteral("Share to Notes") };
    shelfPrefs.setEnabled(true);
    shelfPrefs.setShake(true);
    shelfPrefs.setActions(true);
    shelfPrefs.setShortcut(QStringLiteral("Resize Images"));
    shelfPrefs.setRetention(FileShelfRetention::week);
    ASSERT_TRUE(store.add({ file("a.txt"), file("b.txt") }, 1'700'000'000));
    // Set after the files are added, because a save that works clears the message.
    store.setMessage(QStringLiteral("无法保存暂存列表：No space left on device"));
    FileShelfSettingsPane& p = open();
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const bool dark = scheme == ColorScheme::dark;
        // The same pane is switched over in place, so the second picture also shows that it
        // follows a change of appearance.
        setSettingsContext(host.get(), { scheme, true, model.get() });
        host->setAutoFillBackground(true);
        host->setPalette(QPalette(dark ? QColor(30, 30, 30) : QColor(236, 236, 236)));
        QCoreApplication::processEvents();
        // Twice as many pixels as points, with the ratio set to match: rendering goes on in points
        // and the picture comes out at double resolution.
        QImage image(p.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // Filled with the host's colour by hand, because DrawChildren alone leaves out the window
        // background.
        image.fill(dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
        p.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(artefact(dark ? "file-shelf-pane-dark.png" : "file-shelf-pane-light.png")));
    }
    // Hidden labels are let through, as their text need not fit while nobody sees it.
    for (KitLabel* label : p.findChildren<KitLabel*>())
        EXPECT_FALSE(label->isVisible() && label->isCut()) << label->text().toStdString();
    // Each box must hold its current text plus pickerRoom, the space the pane sets aside beside
    // the text.
    for (QComboBox* box : { p.sensitivityPicker(), p.shortcutPicker(), p.retentionPicker() })
        EXPECT_GE(box->width(),
            QFontMetricsF(box->font()).horizontalAdvance(box->currentText()) + FileShelfSettingsPane::pickerRoom)
            << box->currentText().toStdString();
}

// A shortcut's name can be any length: the picker grows for it up to a bound and the row keeps its label.
TEST_F(FileShelfSettingsPaneTest, AVeryLongShortcutNameWidensThePickerOnlyUpToItsBound)
{
    picked = { QString(200, QLatin1Char('x')) };
    shelfPrefs.setEnabled(true);
    shelfPrefs.setActions(true);
    // The long name is also the saved one, so the picker has to show it and not just list it.
    shelfPrefs.setShortcut(picked[0]);
    FileShelfSettingsPane& p = open();
    // 200 letters ask for far more than the bound, so the minimum width ends exactly on it. The
    // laid-out width may be one point more.
    EXPECT_EQ(p.shortcutPicker()->minimumWidth(), FileShelfSettingsPane::pickerMaximumWidth);
    EXPECT_LE(p.shortcutPicker()->width(), FileShelfSettingsPane::pickerMaximumWidth + 1);
}
