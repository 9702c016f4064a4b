/*
 * Tests the settings shell from its tab table up to the finished window. Pressing a rail button
 * sets the model's pane, and the view follows it by checking the matching button, building the
 * tab's content on first use and showing or hiding the preview stage. The fixture replaces sound,
 * motion, scheduling and the preview through process-wide hooks, which must be put back after each
 * test. The last tests hand the model to a window controller, render the content into images and
 * sample single points, or change the language and watch the view being replaced.
 */
#include "settings/SettingsView.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/SettingsAppearance.h"
#include "settings/SettingsRail.h"
#include "settings/SettingsTabButton.h"
#include "settings/SettingsTabContent.h"
#include "settings/SettingsWindow.h"
#include "island/IslandScreens.h"
#include "settings/kit/FakeScheduler.h"
#include "settings/kit/KitServices.h"
#include "support/Tools.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTest>

namespace {

// Gives the controller an empty screen list, so the window tests do not depend on the displays of
// the machine they run on.
class NoScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
};

QString artefact(const QString& name)
{
    // QImage::save does not create folders, so the directory is made here before a path into it is
    // handed out.
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

TEST(SettingsTabsTest, RawValuesParseExactlyAndTheRailColumns)
{
    EXPECT_EQ(SettingsTabs::fromRawValue(QStringLiteral("island")), SettingsTab::island);
    // Matching is case-sensitive: "island" parses, while "Island" and the empty string give no tab
    // rather than a default one.
    EXPECT_EQ(SettingsTabs::fromRawValue(QStringLiteral("Island")), std::nullopt);
    EXPECT_EQ(SettingsTabs::fromRawValue(QString()), std::nullopt);
    struct Row {
        SettingsTab tab;
        SettingsPane first;
        const char* symbol;
        const char* english;
    };
    const Row rows[] = {
        { SettingsTab::island, SettingsPane::home, "capsule.portrait.fill", "Island" },
        { SettingsTab::widgets, SettingsPane::widgets, "square.grid.2x2.fill", "Widgets" },
        { SettingsTab::ai, SettingsPane::providers, "sparkles", "AI & Terminal" },
        { SettingsTab::notify, SettingsPane::sound, "bell.badge.fill", "Notices & Sound" },
        { SettingsTab::general, SettingsPane::general, "gearshape.fill", "General" },
    };
    // Rail titles follow the current language, so it is pinned to English for the table and set
    // back at the end; otherwise later tests would inherit it.
    L10n::set(AppLanguage::en);
    for (const Row& r : rows) {
        EXPECT_EQ(SettingsTabs::firstPage(r.tab), r.first) << r.symbol;
        EXPECT_EQ(SettingsTabs::railSymbol(r.tab), QString::fromLatin1(r.symbol));
        EXPECT_EQ(SettingsTabs::railTitle(r.tab), QString::fromUtf8(r.english));
    }
    L10n::set(AppLanguage::system);
}

// Puts fakes behind the kit services and the static factories for the length of one test. The
// service callbacks capture this fixture and the scheduler is passed as a bare pointer, so the
// scope has to end while both still exist.
class SettingsShellTest : public SettingsModelFixture {
protected:
    SettingsAppearance appearance;
    FakeScheduler scheduler;
    QStringList sounds;
    bool reduceMotion = false;
    std::unique_ptr<KitServices::Scope> scope;

    void SetUp() override
    {
        KitServices s = KitServices::standard();
        s.sound = [this](const QString& name, float, double) { sounds << name; };
        // Read on every call rather than copied, so a test can switch reduced motion on after its
        // view has been built.
        s.reduceMotion = [this] { return reduceMotion; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
        // A plain widget of fixed height replaces the real preview, so shell tests can check its
        // visibility without rendering an island.
        SettingsView::setPreviewFactory([](SettingsModel&) {
            auto* stage = new QWidget();
            stage->setObjectName(QStringLiteral("stage"));
            stage->setFixedHeight(200);
            return stage;
        });
    }
    void TearDown() override
    {
        SettingsView::setPreviewFactory({});
        // Factories are static and may capture a test's locals by reference, as the counter in the
        // lazy-building test does. One left behind would be called with a dangling reference by a
        // later test.
        for (SettingsTab tab : SettingsTabs::allCases)
            SettingsTabContent::setFactory(tab, {});
        scope.reset();
    }

    // The enum value is the index into the rail, island at 0 up to general at 4. Reordering the
    // tabs on one side alone would make this return the wrong button.
    SettingsTabButton* button(SettingsView& view, SettingsTab tab) { return view.rail()->buttons()[size_t(tab)]; }
};

TEST_F(SettingsShellTest, FiveRailButtonsInOrderWithTheShownTabChecked)
{
    SettingsModel& m = make();
    // Terminal is not the first page of its tab (that is providers), so the check shows that the
    // button is found from the page's tab and not from first pages.
    m.setPane(SettingsPane::terminal);
    SettingsView view(m, appearance);
    QStringList names;
    for (auto* b : view.rail()->buttons()) {
        names << b->objectName();
        EXPECT_EQ(b->isChecked(), b->objectName() == QLatin1String("ai"));
    }
    EXPECT_EQ(names, (QStringList { "island", "widgets", "ai", "notify", "general" }));
    EXPECT_EQ(view.rail()->width(), 92);
}

TEST_F(SettingsShellTest, PressingTheShownTabSoundsAndKeepsThePage)
{
    SettingsModel& m = make();
    // Compact belongs to the island tab but is not its first page. If the press reopened the tab,
    // the pane would jump to home.
    m.setPane(SettingsPane::compact);
    SettingsView view(m, appearance);
    button(view, SettingsTab::island)->click();
    EXPECT_EQ(sounds, QStringList { "ui.tab" });
    EXPECT_EQ(m.pane(), SettingsPane::compact);
}

TEST_F(SettingsShellTest, OtherTabsOpenTheirFirstPageAndThePreviewShowsOnlyOnIslandAndWidgets)
{
    SettingsModel& m = make();
    m.setPane(SettingsPane::general);
    SettingsView view(m, appearance);
    view.resize(980, 720);
    // isVisible() is true only when the parents are shown as well, so without this call the later
    // visibility checks could not pass.
    view.show();
    ASSERT_TRUE(view.preview());
    EXPECT_FALSE(view.preview()->isVisible());
    button(view, SettingsTab::widgets)->click();
    EXPECT_EQ(m.pane(), SettingsPane::widgets);
    EXPECT_TRUE(view.preview()->isVisible());
    EXPECT_TRUE(button(view, SettingsTab::widgets)->isChecked());
    EXPECT_FALSE(button(view, SettingsTab::general)->isChecked());
    button(view, SettingsTab::general)->click();
    EXPECT_EQ(m.pane(), SettingsPane::general);
    EXPECT_FALSE(view.preview()->isVisible());
}

TEST_F(SettingsShellTest, TabsAreBuiltOnFirstShowFromTheirFactoriesAndKept)
{
    int made = 0;
    SettingsTabContent::setFactory(SettingsTab::general, [&made](SettingsModel&) {
        ++made;
        return new QWidget();
    });
    SettingsModel& m = make();
    SettingsView view(m, appearance);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(view.content()->view(SettingsTab::general));
    // No event loop runs between this and the check, so the content has to be built within the
    // pane change itself.
    m.setPane(SettingsPane::general);
    EXPECT_EQ(made, 1);
    QWidget* general = view.content()->view(SettingsTab::general);
    m.setPane(SettingsPane::home);
    m.setPane(SettingsPane::general);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(view.content()->view(SettingsTab::general), general);
    // Everything below the tabs is embedded and finds the model.
    EXPECT_TRUE(settingsContext(general).embedded);
    EXPECT_EQ(settingsContext(general).model, &m);
    EXPECT_FALSE(settingsContext(view.rail()).embedded);
}

TEST_F(SettingsShellTest, ReducedMotionChangesTheButtonsAtOnce)
{
    SettingsModel& m = make();
    SettingsView view(m, appearance);
    view.show();
    // Switched on after the view is shown, so the buttons must ask at the time of the change. The
    // fake scheduler is never advanced: an animated selection would still lie short of 1.0 and
    // 0.0.
    reduceMotion = true;
    m.setPane(SettingsPane::sound);
    EXPECT_EQ(button(view, SettingsTab::notify)->selectionAmount(), 1.0);
    EXPECT_EQ(button(view, SettingsTab::island)->selectionAmount(), 0.0);
}

TEST_F(SettingsShellTest, TabReachesEveryRailButtonInOrderAndSpacePressesIt)
{
    SettingsModel& m = make();
    SettingsView view(m, appearance);
    view.resize(980, 720);
    view.show();
    // Qt reports a focus widget only while one of the application's windows is active; without
    // this the key clicks below could be sent to a null widget.
    QApplication::setActiveWindow(&view);
    button(view, SettingsTab::island)->setFocus();
    for (SettingsTab tab : { SettingsTab::widgets, SettingsTab::ai, SettingsTab::notify, SettingsTab::general }) {
        // Each Tab goes to whatever holds the focus now, so one button that is skipped or out of
        // order also upsets the steps after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), button(view, tab)) << SettingsTabs::rawValue(tab).toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(m.pane(), SettingsPane::general);
    QTest::keyClick(button(view, SettingsTab::ai), Qt::Key_Space);
    EXPECT_EQ(m.pane(), SettingsPane::providers);
}

TEST_F(SettingsShellTest, ScreenshotsShowTheRailHairlineTheSelectedTileAndTheBackdrop)
{
    SettingsModel& m = make();
    auto controller = SettingsWindow::makeProgramController(defaults, std::make_shared<NoScreens>(), std::move(model));
    (void)m;
    auto* window = static_cast<SettingsWindow*>(&controller->surface());
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        controller->show(SettingsPane::home);
        controller->setAppearance(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QWidget* content = window->window()->centralWidget();
        ASSERT_EQ(content->size(), QSize(980, 720));
        // Two pixels per point: 980 × 720 points need 1960 × 1440 pixels. The ratio has to be set
        // before rendering, or the content would fill just the top left quarter.
        QImage image(1960, 1440, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        content->render(&image);
        image.save(artefact(scheme == ColorScheme::dark ? QStringLiteral("settings-view-980-dark.png")
                                                        : QStringLiteral("settings-view-980-light.png")));
        // Takes points and doubles them to pixels, so (91.75, 600) reads pixel (183, 1200), the
        // last column of the 92-point rail. The image stores premultiplied colours, which are
        // converted back before comparing.
        const auto at = [&](double x, double y) { return QColor::fromRgba(qUnpremultiply(image.pixel(int(x * 2), int(y * 2)))); };
        // The selected tile's centre is the accent.
        auto* island = window->rootView()->findChild<SettingsTabButton*>(QStringLiteral("island"));
        ASSERT_TRUE(island);
        // Nine points below the button's top, on its middle line, mapped to the content widget
        // because the image uses that widget's coordinates.
        QPoint tile = island->mapTo(content, QPoint(island->width() / 2, 5 + 4));
        QColor accent = at(tile.x(), tile.y());
        EXPECT_NEAR(accent.red(), LightUI::accent().red(), 12);
        EXPECT_NEAR(accent.blue(), LightUI::accent().blue(), 12);
        // The trailing hairline differs from the rail just inside it.
        EXPECT_NE(at(91.75, 600).rgb(), at(90, 600).rgb());
        // Beside the rail, the backdrop shows through (no page content at the very bottom).
        QColor beside = at(300, 715);
        EXPECT_EQ(beside.alpha(), 255);
    }
    controller->setAppearance(QStringLiteral("system"));
}

TEST_F(SettingsShellTest, ALanguageChangeReplacesTheViewOnTheNextTurn)
{
    make();
    auto controller = SettingsWindow::makeProgramController(defaults, std::make_shared<NoScreens>(), std::move(model));
    auto* window = static_cast<SettingsWindow*>(&controller->surface());
    // The fixture's pointer was moved into the controller, so the model is fetched back from
    // there.
    auto& m = static_cast<ControlledSettingsModel&>(controller->model()).model();
    controller->show();
    // QPointer turns null when the widget is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<QWidget> old = window->rootView();
    ASSERT_TRUE(old);
    // The language is set before the revision is raised, so the replacement view already reads
    // English titles when it is built.
    L10n::set(AppLanguage::en);
    m.setLanguageRevision(m.languageRevision() + 1);
    // The old view has to survive the call itself, since the change may come from a control inside
    // it.
    EXPECT_EQ(window->rootView(), old.data());
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions, so they are sent explicitly; otherwise
    // the old view would still be alive at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
    auto* view = static_cast<SettingsView*>(window->rootView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->rail()->buttons()[4]->title(), QStringLiteral("General"));
    L10n::set(AppLanguage::system);
}

// 820 points is narrower than the view allows: the window keeps its 880 × 600 minimum, so the
// narrowest screenshot is 880 wide.
TEST_F(SettingsShellTest, NarrowestScreenshotsAreTheMinimumWidth)
{
    make();
    auto controller = SettingsWindow::makeProgramController(defaults, std::make_shared<NoScreens>(), std::move(model));
    auto* window = static_cast<SettingsWindow*>(&controller->surface());
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        controller->show(SettingsPane::home);
        QWidget* content = window->window()->centralWidget();
        // The window's size holds its menu bar too; the view below it is what is asked for 720 high.
        int bar = window->window()->height() - content->height();
        controller->setSize(820, 720 + bar);
        controller->setAppearance(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        ASSERT_EQ(content->size(), QSize(880, 720));
        // Sized for the enforced 880 points, twice over, and not for the 820 asked for.
        QImage image(1760, 1440, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        content->render(&image);
        image.save(artefact(scheme == ColorScheme::dark ? QStringLiteral("settings-view-880-dark.png")
                                                        : QStringLiteral("settings-view-880-light.png")));
        const auto at = [&](double x, double y) { return QColor::fromRgba(qUnpremultiply(image.pixel(int(x * 2), int(y * 2)))); };
        auto* island = window->rootView()->findChild<SettingsTabButton*>(QStringLiteral("island"));
        ASSERT_TRUE(island);
        QPoint tile = island->mapTo(content, QPoint(island->width() / 2, 5 + 4));
        QColor accent = at(tile.x(), tile.y());
        EXPECT_NEAR(accent.red(), LightUI::accent().red(), 12);
        EXPECT_NEAR(accent.blue(), LightUI::accent().blue(), 12);
        // The same sample points as at full width, since the rail keeps its 92 points when the
        // window shrinks.
        EXPECT_NE(at(91.75, 600).rgb(), at(90, 600).rgb());
        EXPECT_EQ(at(300, 715).alpha(), 255);
    }
    controller->setAppearance(QStringLiteral("system"));
}

} // namespace
