#include "settings/SettingsWindow.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandFixture.h"
#include "island/IslandScreens.h"
#include "settings/FakeSettingsParts.h"
#include "settings/SettingsAppearance.h"
#include "settings/SettingsBackdrop.h"
#include "settings/kit/FakeScheduler.h"
#include "support/Tools.h"

#include <QApplication>
#include <QDBusVariant>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

QString artefact(const QString& name)
{
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

class AllScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override
    {
        ScreenInfo s;
        s.frame = { -5000, -5000, 10000, 10000 };
        s.visibleFrame = s.frame;
        return { s };
    }
};

// A root view with two focusable controls, standing in for the settings view.
QWidget* plainRoot()
{
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("root"));
    root->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(new QPushButton(QStringLiteral("rail")));
    layout->addWidget(new QLineEdit());
    return root;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class SettingsWindowTest : public ::testing::Test, public IslandFixture {
protected:
    FakeScheduler scheduler;
    SettingsAppearance appearance;
    std::shared_ptr<FakeSettingsRecord> r = std::make_shared<FakeSettingsRecord>();
    SettingsWindow* window = nullptr;
    int menuBuilds = 0;
    std::unique_ptr<SettingsController> controller = make();

    std::unique_ptr<SettingsController> make()
    {
        SettingsController::Parts parts;
        auto w = std::make_unique<SettingsWindow>(defaults, &appearance, &scheduler);
        window = w.get();
        window->setRootViewFactory(plainRoot);
        window->setMenuHook([this](QMenuBar* bar) {
            ++menuBuilds;
            bar->addMenu(QStringLiteral("tarnlight"));
        });
        parts.window = std::move(w);
        parts.model = std::make_unique<FakeSettingsModel>(r);
        parts.scheduler = &scheduler;
        parts.center = &center;
        return std::make_unique<SettingsController>(std::move(parts), defaults, std::make_shared<AllScreens>());
    }
    QMainWindow* main() { return window->window(); }
};

TEST_F(SettingsWindowTest, TheWindowIsBuiltOnceWithBackdropUnderTheRootViewAndFocusInIt)
{
    controller->show();
    settle();
    ASSERT_TRUE(main());
    EXPECT_EQ(main()->windowTitle(), L(QStringLiteral("tarnlight 设置")));
    EXPECT_EQ(main()->minimumSize(), QSize(880, 600));
    QWidget* content = main()->centralWidget();
    EXPECT_EQ(content->size(), QSize(980, 720));
    QWidget* root = window->rootView();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->parentWidget(), content);
    EXPECT_EQ(window->backdrop()->parentWidget(), content);
    EXPECT_EQ(root->geometry(), content->rect());
    EXPECT_EQ(window->backdrop()->geometry(), content->rect());
    // Later children stack above earlier ones: the backdrop is first.
    EXPECT_LT(content->children().indexOf(window->backdrop()), content->children().indexOf(root));
    EXPECT_TRUE(window->backdrop()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QWidget* focus = main()->focusWidget();
    EXPECT_TRUE(focus && (focus == root || root->isAncestorOf(focus)));
    EXPECT_TRUE(window->windowVisible());
    EXPECT_TRUE(r->modelVisible);
    // Each build starts from an empty bar.
    EXPECT_GE(menuBuilds, 1);
    EXPECT_EQ(main()->menuBar()->actions().size(), 1);

    main()->grab().save(artefact(QStringLiteral("settings-window-plain.png")));

    // Closing hides and keeps it; the next showing reuses it.
    QMainWindow* first = main();
    controller->close();
    settle();
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(window->windowVisible());
    EXPECT_FALSE(controller->timerRunning());
    controller->show();
    settle();
    EXPECT_EQ(main(), first);
    EXPECT_EQ(window->rootView(), root);
}

TEST_F(SettingsWindowTest, MinimisingStopsTheRefreshAndRestoringRestartsIt)
{
    controller->show();
    settle();
    ASSERT_TRUE(controller->timerRunning());
    main()->showMinimized();
    settle();
    EXPECT_FALSE(window->windowVisible());
    EXPECT_FALSE(r->modelVisible);
    EXPECT_FALSE(controller->timerRunning());
    int before = r->refreshed;
    main()->showNormal();
    settle();
    EXPECT_TRUE(r->modelVisible);
    EXPECT_TRUE(controller->timerRunning());
    EXPECT_EQ(r->refreshed, before + 1);
}

TEST_F(SettingsWindowTest, TheFrameIsSavedHalfASecondAfterAMoveAndAReopenedWindowGetsIt)
{
    controller->show();
    settle();
    defaults.remove(SettingsController::frameKey);
    main()->setGeometry(QRect(123, 145, 1000, 700));
    settle();
    scheduler.advance(0.4);
    EXPECT_FALSE(defaults.string(SettingsController::frameKey));
    scheduler.advance(0.1);
    // With the area of the screen the frame lies on.
    EXPECT_EQ(defaults.string(SettingsController::frameKey), "123 145 1000 700 -5000 -5000 10000 10000");
    controller->setSize(500, 400);
    controller->close();
    settle();
    EXPECT_EQ(defaults.string(SettingsController::frameKey), "123 145 880 600 -5000 -5000 10000 10000");

    // A new window (the next run of the program) opens on the saved frame.
    controller = make();
    controller->show();
    settle();
    EXPECT_EQ(main()->geometry(), QRect(123, 145, 880, 600));
}

TEST_F(SettingsWindowTest, ASavedFrameThatIsNotFourNumbersCentresTheWindow)
{
    defaults.setString(SettingsController::frameKey, "12 34 wide 700");
    controller->show();
    settle();
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Within the window manager's rounding of an odd half.
    EXPECT_LE((main()->geometry().center() - area.center()).manhattanLength(), 3);
}

TEST_F(SettingsWindowTest, SizesAreClampedOnTheRealWindowWithTheTopLeftKept)
{
    controller->show();
    settle();
    main()->setGeometry(QRect(50, 70, 980, 720));
    controller->setSize(500, 400);
    EXPECT_EQ(main()->geometry(), QRect(50, 70, 880, 600));
    controller->setSize(1200, 900);
    EXPECT_EQ(main()->geometry(), QRect(50, 70, 1200, 900));
}

TEST_F(SettingsWindowTest, AForcedSchemeWinsOverTheDesktopAndSystemGoesBack)
{
    appearance.setSystem(ColorScheme::light);
    controller->show();
    QWidget* content = main()->centralWidget();
    EXPECT_EQ(settingsContext(content).scheme, ColorScheme::light);
    controller->setAppearance(QStringLiteral("dark"));
    EXPECT_EQ(settingsContext(window->rootView()).scheme, ColorScheme::dark);
    appearance.setSystem(ColorScheme::light);
    EXPECT_EQ(settingsContext(content).scheme, ColorScheme::dark);
    controller->setAppearance(QStringLiteral("system"));
    EXPECT_EQ(settingsContext(content).scheme, ColorScheme::light);
    appearance.setSystem(ColorScheme::dark);
    EXPECT_EQ(settingsContext(content).scheme, ColorScheme::dark);
}

TEST_F(SettingsWindowTest, ALanguageChangeRetitlesAndTheMenuIsRebuiltOnlyWhileVisible)
{
    controller->show();
    settle();
    int builds = menuBuilds;
    L10n::set(AppLanguage::en);
    center.post(Prefs::didChange);
    EXPECT_EQ(main()->windowTitle(), QStringLiteral("tarnlight Settings"));
    EXPECT_EQ(menuBuilds, builds + 1);
    main()->hide();
    settle();
    L10n::set(AppLanguage::de);
    center.post(Prefs::didChange);
    EXPECT_EQ(main()->windowTitle(), QStringLiteral("tarnlight-Einstellungen"));
    EXPECT_EQ(menuBuilds, builds + 1);
    L10n::set(AppLanguage::system);
}

TEST_F(SettingsWindowTest, ReplacingTheRootViewDeletesTheOldOneLater)
{
    controller->show();
    settle();
    QPointer<QWidget> old = window->rootView();
    window->setRootView(plainRoot());
    EXPECT_TRUE(old);
    EXPECT_FALSE(old->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
    EXPECT_EQ(window->rootView()->geometry(), main()->centralWidget()->rect());
}

TEST(SettingsAppearanceTest, PortalValuesMapToSchemes)
{
    const std::pair<QVariant, std::optional<ColorScheme>> cases[] = {
        { QVariant(uint(1)), ColorScheme::dark },
        { QVariant(uint(0)), ColorScheme::light },
        { QVariant(uint(2)), ColorScheme::light },
        { QVariant(int(1)), ColorScheme::dark },
        { QVariant::fromValue(QDBusVariant(QVariant(uint(1)))), ColorScheme::dark },
        { QVariant(QStringLiteral("1")), std::nullopt },
        { QVariant(), std::nullopt },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(SettingsAppearance::schemeFromPortal(value), expected) << value.typeName();
}

TEST(SettingsAppearanceTest, TheSignalFiresOnlyWhenTheSchemeChanges)
{
    SettingsAppearance a;
    int changes = 0;
    QObject::connect(&a, &SettingsAppearance::schemeChanged, [&] { ++changes; });
    a.setSystem(ColorScheme::light);
    a.setForced(ColorScheme::light);
    EXPECT_EQ(changes, 0);
    a.setSystem(ColorScheme::dark);
    EXPECT_EQ(changes, 0);
    a.setForced(std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(a.scheme(), ColorScheme::dark);
}

} // namespace
