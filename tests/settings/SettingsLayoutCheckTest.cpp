// Every tab, page and sub-page of the settings window, as the program builds it, in English, German and
// Chinese, at the window's first size and at the smallest one it allows, empty and filled (long names, a
// quota resetting days away, a chosen photo folder, a long city), walked widget by widget: nothing
// squeezed below what it needs, no two sibling controls on top of each other, no child or drawn text
// sticking out of its parent, no text cut that the page does not cut on purpose, no wrapped text broken
// inside a word or standing a word per line, no two texts drawn over each other, no text lower than
// its line.

#include "StatsPageFixture.h"
#include "foundation/L10n.h"
#include "island/IslandScreens.h"
#include "settings/AITab.h"
#include "settings/GeneralPane.h"
#include "settings/GeneralTab.h"
#include "settings/IslandTab.h"
#include "settings/MusicSettingsViews.h"
#include "settings/PrivacySheet.h"
#include "settings/NotifyTab.h"
#include "settings/QuotaLine.h"
#include "settings/SettingsTabContent.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/UpdateSource.h"
#include "settings/WidgetDetail.h"
#include "settings/WidgetSettings.h"
#include "settings/WidgetSettingsViews.h"
#include "settings/kit/FakeScheduler.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/LayoutCheck.h"
#include "support/TempDir.h"
#include "support/Tools.h"
#include "widgets/photos/PhotoWall.h"
#include "widgets/todo/TodoStore.h"
#include "widgets/weather/WeatherCenter.h"
#include "widgets/LayoutModel.h"
#include "widgets/WidgetKind.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QScrollArea>
#include <QThread>

namespace {

class NoScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
};

class QuietUpdates final : public UpdateSource {
public:
    const UpdateStatus& status() const override { return m_status; }
    const std::optional<QString>& skipped() const override { return m_skipped; }
    void check(bool, bool) override { }
    void openDownload() override { }
    void skip(const QString&) override { }
    QString localVersion() const override { return QStringLiteral("1.0.0"); }

private:
    UpdateStatus m_status;
    std::optional<QString> m_skipped;
};

// The checker's own rules, on small hand-made trees: each fault it must see, and the cases it must let be.
TEST(LayoutCheckTest, SeesEachFaultAndLetsMarkedCasesBe)
{
    QWidget root;
    root.resize(300, 200);
    auto* a = new KitLabel(
        QStringLiteral("A long title that cannot fit"), QFont(), TextRole::primary, KitLabel::Lines::one, &root);
    a->setGeometry(0, 0, 40, 20);
    auto* b = new QWidget(&root);
    b->setGeometry(20, 10, 50, 30);
    auto* squeezed = new KitLabel(
        QStringLiteral("wrapping text in a narrow box"), QFont(), TextRole::primary, KitLabel::Lines::wrap, &root);
    squeezed->setGeometry(100, 100, 60, 4);
    auto* outside = new QWidget(&root);
    outside->setGeometry(280, 190, 40, 40);
    root.show();
    QStringList faults = LayoutCheck::faults(&root);
    auto has = [&faults](const char* kind) {
        return std::any_of(
            faults.begin(), faults.end(), [kind](const QString& f) { return f.contains(QLatin1String(kind)); });
    };
    EXPECT_TRUE(has("cut")) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(has("overlaps")) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(has("below its minimum")) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(has("outside")) << faults.join(QLatin1Char('\n')).toStdString();

    a->setProperty(LayoutCheck::mayElide, true);
    b->setProperty(LayoutCheck::overlay, true);
    squeezed->setGeometry(100, 100, 60, squeezed->heightForWidth(60));
    outside->setGeometry(260, 150, 40, 40);
    faults = LayoutCheck::faults(&root);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// One walk: a language, one of the window's two sizes, and the empty or the filled state.
struct LayoutCase {
    AppLanguage language;
    bool smallest;
    bool filled;
};

// The language as the case names spell it.
std::string caseLanguage(AppLanguage language)
{
    switch (language) {
    case AppLanguage::de:
        return "German";
    case AppLanguage::zhHans:
        return "Chinese";
    case AppLanguage::zhHant:
        return "TraditionalChinese";
    case AppLanguage::ja:
        return "Japanese";
    case AppLanguage::ko:
        return "Korean";
    default:
        return "English";
    }
}

std::string caseName(const ::testing::TestParamInfo<LayoutCase>& info)
{
    const LayoutCase& c = info.param;
    return caseLanguage(c.language) + (c.smallest ? "Smallest" : "First") + (c.filled ? "Filled" : "Empty");
}

QString languageName(AppLanguage language)
{
    return AppLanguages::rawValue(language);
}

class SettingsLayoutCheckTest : public StatsPageFixture, public ::testing::WithParamInterface<LayoutCase> {
protected:
    virtual AppLanguage caseLanguage() const { return GetParam().language; }

    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;
    std::shared_ptr<QuietUpdates> updates = std::make_shared<QuietUpdates>();
    // The shared stores (photos, to-dos, weather) keep their files here, and the photo folder lies here.
    testsupport::TempDir data;
    testsupport::EnvGuard dataHome { "XDG_DATA_HOME", data.file("share") };

    void SetUp() override
    {
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
        // The shared preferences put the interface into their language when first used; that happens
        // first, as in the program, so the pages are built in the case's language throughout.
        Prefs::shared();
        prefs.setLanguage(caseLanguage());
        L10n::set(caseLanguage());
        GeneralTab::install(updates);
        // The pages the program registers when it makes the window, so the walk sees what a user sees.
        MusicSettingsViews::install();
        WidgetSettingsViews::install();
        NotifyTab::install();
        AITab::install();
    }
    void TearDown() override
    {
        L10n::set(AppLanguage::system);
        QuotaLine::setClock({});
        SettingsView::setPreviewFactory({});
        for (SettingsTab tab : SettingsTabs::allCases)
            SettingsTabContent::setFactory(tab, {});
        WidgetSettings::setDetail(WidgetKind::music, {});
        WidgetSettings::setDetail(WidgetKind::wechat, {});
        for (WidgetKind kind : WidgetKinds::allCases)
            WidgetDetail::setPane(kind, {});
        scope.reset();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // What a user who has used the program a while has: two tools followed with readings, the weekly
    // one resetting days away; a photo folder; to-dos with long titles; a city with a long name. The
    // weather service is pointed at a closed local port, so nothing leaves the machine.
    void fill(SettingsModel& m)
    {
        const QDateTime now = QDateTime::currentDateTime();
        QuotaLine::setClock([now] { return now; });
        installed[ProviderID::claude] = ProviderInstall { true, QStringLiteral("/usr/bin/claude") };
        installed[ProviderID::codex] = ProviderInstall { true, QStringLiteral("/usr/bin/codex") };
        m.setInstalls(installed);
        prefs.setQuotaProviders({ ProviderID::claude, ProviderID::codex });
        m.setQuotaProviders({ ProviderID::claude, ProviderID::codex });
        m.setProvider(ProviderID::claude);
        for (ProviderID provider : { ProviderID::claude, ProviderID::codex }) {
            QuotaSnapshot snapshot;
            snapshot.percent = 77;
            snapshot.percentExact = 76.5;
            snapshot.planName = QStringLiteral("Max (20x) Team Enterprise");
            snapshot.windowMinutes = 10080;
            snapshot.resetDate = now.addSecs(3 * 86400 + 5 * 3600);
            snapshot.asOf = now;
            snapshot.others = { QuotaWindow { 12.5, 300, now.addSecs(2 * 3600 + 17 * 60) },
                QuotaWindow { 99.5, 43200, now.addSecs(20 * 86400) } };
            reading(provider, snapshot);
        }

        // The standard layout: widgets below the notch, so their pages show where they sit and how big.
        m.apply(LayoutModel::standard(), QStringLiteral("reset"));

        const QString photos = QString::fromStdString(data.file("home/Pictures/Photos"));
        QDir().mkpath(photos);
        for (const char* name : { "beach.png", "mountain.png" }) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            picture.save(QDir(photos).filePath(QLatin1String(name)));
        }
        PhotoWall& wall = PhotoWall::shared();
        wall.update([&photos](PhotosFile& file) { file.folder = photos; });
        QDeadlineTimer listed(30000);
        while (wall.files().size() < 2 && !listed.hasExpired()) {
            QThread::msleep(10);
            settle();
        }
        ASSERT_EQ(wall.files().size(), 2u);

        TodoStore& todos = TodoStore::shared();
        todos.add(QStringLiteral("Steuererklärung für das vergangene Jahr fertigstellen und einreichen"), 1);
        todos.add(QStringLiteral("Quarterly planning document with the whole infrastructure team"), 2);

        WeatherCenter::Environment weather;
        weather.forecastBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
        weather.geocodingBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
        weather.location = nullptr;
        if (WeatherCenter::configureShared(weather)) {
            WeatherCenter::shared().setPlace(WeatherPlace { QStringLiteral("Llanfairpwllgwyngyll-Gogerychwyrndrobwll"),
                QStringLiteral("Isle of Anglesey · Wales · United Kingdom"), 53.22, -4.2 });
        }
    }

    // One screen of the window: its name and how to reach it.
    struct Screen {
        QString name;
        std::function<void(SettingsModel&)> open;
        // What the screen shows when it is a window of its own over the settings window; the window's
        // own view otherwise.
        std::function<QWidget*()> shown = {};
        // How the user leaves it, where leaving is a step of its own.
        std::function<void()> leave = {};
    };

    std::vector<Screen> screens()
    {
        std::vector<Screen> list;
        for (IslandSection section : IslandSections::allCases) {
            for (IslandPreviewState state :
                { IslandPreviewState::collapsed, IslandPreviewState::hover, IslandPreviewState::expanded }) {
                list.push_back({ QStringLiteral("island %1 %2")
                                     .arg(IslandSections::rawValue(section), IslandPreviewStates::rawValue(state)),
                    [this, section, state](SettingsModel& m) {
                        defaults.setString(IslandSections::key, IslandSections::rawValue(section).toStdString());
                        m.setPane(SettingsPane::home);
                        m.setPreviewState(state);
                        settle();
                        // The tab is no QObject subclass of its own: found by name.
                        QWidget* body = m_window->rootView()->findChild<QWidget*>(QStringLiteral("islandTab"));
                        if (auto* tab = dynamic_cast<IslandTab*>(body))
                            tab->setSection(section);
                    } });
            }
        }
        for (WidgetKind kind : WidgetKinds::allCases) {
            list.push_back({ QStringLiteral("widgets %1").arg(WidgetKinds::rawValue(kind)), [kind](SettingsModel& m) {
                                m.setPane(SettingsPane::widgets);
                                m.setSelectedWidget(kind);
                            } });
        }
        for (SettingsPane pane : { SettingsPane::providers, SettingsPane::stats, SettingsPane::terminal, SettingsPane::sound,
                 SettingsPane::general }) {
            list.push_back({ SettingsPanes::rawValue(pane), [pane](SettingsModel& m) { m.setPane(pane); } });
        }
        // The privacy notice, a sheet over the General page.
        // The pane is no QObject subclass of its own either: found by name.
        auto general = [this] {
            return dynamic_cast<GeneralPane*>(m_window->rootView()->findChild<QWidget*>(QStringLiteral("generalPane")));
        };
        list.push_back({ QStringLiteral("general privacy"),
            [general](SettingsModel& m) {
                m.setPane(SettingsPane::general);
                settle();
                if (GeneralPane* pane = general())
                    pane->setShowPrivacy(true);
            },
            [general]() -> QWidget* {
                GeneralPane* pane = general();
                return pane ? pane->privacySheet() : nullptr;
            },
            [general] {
                if (GeneralPane* pane = general())
                    pane->setShowPrivacy(false);
            } });
        return list;
    }

    SettingsWindow* m_window = nullptr;
};

TEST_P(SettingsLayoutCheckTest, EveryScreenKeepsItsControlsAndTextsWhole)
{
    const LayoutCase c = GetParam();
    SettingsModel& m = *model;
    if (c.filled) {
        fill(m);
        if (HasFatalFailure())
            return;
    }
    auto controller = SettingsWindow::makeProgramController(defaults, std::make_shared<NoScreens>(), std::move(model));
    m_window = static_cast<SettingsWindow*>(&controller->surface());
    controller->show(SettingsPane::home);
    QMainWindow* main = m_window->window();
    const int bar = main->height() - main->centralWidget()->height();
    // The window's first size (its content 980 × 720 under the menu bar), or the smallest it allows.
    const QSize size = c.smallest ? QSize(SettingsController::minimumWidth, SettingsController::minimumHeight)
                                  : QSize(SettingsWindow::contentWidth, SettingsWindow::contentHeight + bar);
    controller->setSize(size.width(), size.height());
    settle();
    ASSERT_EQ(main->size(), size);
    for (const Screen& screen : screens()) {
        screen.open(m);
        settle();
        QWidget* shown = screen.shown ? screen.shown() : m_window->rootView();
        ASSERT_NE(shown, nullptr) << screen.name.toStdString() << " does not show";
        // A busy machine can leave a nested layout's last pass for later events: only what stays
        // wrong once those ran, and stays the same for a while, is a fault.
        QStringList faults = LayoutCheck::faults(shown);
        QDeadlineTimer later(30000);
        QDeadlineTimer steady(2000);
        while (!faults.isEmpty() && !later.hasExpired() && !steady.hasExpired()) {
            QThread::msleep(10);
            settle();
            QStringList now = LayoutCheck::faults(shown);
            if (now != faults)
                steady.setRemainingTime(2000);
            faults = now;
        }
        const QString where = QStringLiteral("%1 %2 %3 at %4x%5")
                                  .arg(screen.name, languageName(c.language), c.filled ? QStringLiteral("filled") : QStringLiteral("empty"))
                                  .arg(size.width())
                                  .arg(size.height());
        EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
        // A failing screen leaves its picture; TARNLIGHT_LAYOUT_SHOTS leaves every screen's, to look at.
        if (!faults.isEmpty() || qEnvironmentVariableIsSet("TARNLIGHT_LAYOUT_SHOTS")) {
            QDir dir(QString::fromStdString(testsupport::artefactDir()));
            dir.mkpath(QStringLiteral("."));
            QWidget* content = screen.shown ? shown : main->centralWidget();
            QImage image(content->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::white);
            content->render(&image);
            const QString file = QStringLiteral("layout-%1").arg(where).replace(QLatin1Char(' '), QLatin1Char('-'));
            image.save(dir.filePath(file + QStringLiteral(".png")));
            // The shown tab's scrolled content in full, for what lies below the fold.
            for (QScrollArea* area : m_window->rootView()->findChildren<QScrollArea*>()) {
                if (area->isVisible() && area->widget())
                    area->widget()->grab().save(dir.filePath(file + QStringLiteral("-whole.png")));
            }
        }
        if (screen.leave) {
            screen.leave();
            settle();
        }
    }
}

// The same window, for what a turn of the mouse wheel does on its pages.
class SettingsWheelTest : public SettingsLayoutCheckTest {
protected:
    AppLanguage caseLanguage() const override { return AppLanguage::en; }

    // The first shown control of a kind on the shown page that lies in the visible part of a page that
    // can scroll, with that page.
    template <typename Control>
    std::pair<Control*, QScrollArea*> controlOnScrollingPage()
    {
        for (QScrollArea* area : m_window->rootView()->findChildren<QScrollArea*>()) {
            if (!area->isVisible() || area->verticalScrollBar()->maximum() <= 0 || !area->widget())
                continue;
            for (Control* control : area->widget()->findChildren<Control*>()) {
                if (control->isVisible() && control->isEnabled()) {
                    area->ensureWidgetVisible(control, 0, 40);
                    return { control, area };
                }
            }
        }
        return { nullptr, nullptr };
    }

    // One notch of the wheel over the middle of a widget: down, or up where `up`.
    static void turnWheel(QWidget* over, bool up)
    {
        const QPointF at = QRectF(over->rect()).center();
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &wheel);
        settle();
    }
};

// A slider on the compact page and a combo box on the sound page, each on a page taller than the window.
TEST_F(SettingsWheelTest, TheWheelOverASliderOrAComboBoxScrollsThePageUnlessTheControlHasTheFocus)
{
    SettingsModel& m = *model;
    auto controller = SettingsWindow::makeProgramController(defaults, std::make_shared<NoScreens>(), std::move(model));
    m_window = static_cast<SettingsWindow*>(&controller->surface());
    controller->show(SettingsPane::home);
    controller->setSize(SettingsController::minimumWidth, SettingsController::minimumHeight);
    settle();

    struct Case {
        SettingsPane pane;
        std::function<std::pair<QWidget*, QScrollArea*>()> find;
        std::function<int(QWidget*)> value;
    };
    const std::vector<Case> cases = {
        { SettingsPane::compact, [this] { return controlOnScrollingPage<QSlider>(); },
            [](QWidget* w) { return static_cast<QSlider*>(w)->value(); } },
        { SettingsPane::sound, [this] { return controlOnScrollingPage<QComboBox>(); },
            [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SettingsPanes::rawValue(c.pane).toStdString());
        m.setPane(c.pane);
        std::pair<QWidget*, QScrollArea*> found;
        QDeadlineTimer later(30000);
        while (!(found = c.find()).first && !later.hasExpired()) {
            QThread::msleep(10);
            settle();
        }
        auto [control, page] = found;
        ASSERT_TRUE(control) << "no control on a scrolling page";
        settle();
        control->clearFocus();
        QScrollBar* bar = page->verticalScrollBar();
        // Toward the end the page can still go.
        const bool up = bar->value() == bar->maximum();
        const int top = bar->value();
        const int before = c.value(control);
        turnWheel(control, up);
        EXPECT_EQ(c.value(control), before) << "the wheel changed a control without focus";
        EXPECT_NE(bar->value(), top) << "the page did not scroll";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gave the control the focus";

        // With the focus, the control takes the wheel and the page stays.
        page->ensureWidgetVisible(control, 0, 40);
        control->setFocus(Qt::TabFocusReason);
        settle();
        const int scrolled = bar->value();
        turnWheel(control, c.value(control) > 0);
        EXPECT_NE(c.value(control), before) << "a focused control ignored the wheel";
        EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
    }
}

std::vector<LayoutCase> layoutCases()
{
    std::vector<LayoutCase> cases;
    for (AppLanguage language : { AppLanguage::en, AppLanguage::de, AppLanguage::zhHans, AppLanguage::zhHant,
             AppLanguage::ja, AppLanguage::ko }) {
        for (bool smallest : { false, true }) {
            for (bool filled : { false, true })
                cases.push_back({ language, smallest, filled });
        }
    }
    return cases;
}

// Each case runs in a process of its own (see tests/CMakeLists.txt), side by side with the others.
INSTANTIATE_TEST_SUITE_P(OwnProcess, SettingsLayoutCheckTest, ::testing::ValuesIn(layoutCases()), caseName);

} // namespace
