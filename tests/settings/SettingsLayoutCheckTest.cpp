// Every tab and page of the settings window, as the program builds it, at the window's first size and at
// the smallest one it allows, walked widget by widget: nothing squeezed below what it needs, no two
// sibling controls on top of each other, no child sticking out of its parent, no text cut that the page
// does not cut on purpose.

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "island/IslandScreens.h"
#include "settings/AITab.h"
#include "settings/GeneralTab.h"
#include "settings/IslandTab.h"
#include "settings/MusicSettingsViews.h"
#include "settings/NotifyTab.h"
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
#include "support/Tools.h"
#include "widgets/WidgetKind.h"

#include <QAbstractScrollArea>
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

class SettingsLayoutCheckTest : public SettingsModelFixture {
protected:
    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;
    std::shared_ptr<QuietUpdates> updates = std::make_shared<QuietUpdates>();

    void SetUp() override
    {
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
        L10n::set(AppLanguage::en);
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

    // One screen of the window: its name and how to reach it.
    struct Screen {
        QString name;
        std::function<void(SettingsModel&)> open;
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
        return list;
    }

    SettingsWindow* m_window = nullptr;
};

TEST_F(SettingsLayoutCheckTest, EveryScreenAtTheFirstAndTheSmallestSizeKeepsItsControlsWhole)
{
    SettingsModel& m = make();
    auto controller = SettingsWindow::makeProgramController(defaults, std::make_shared<NoScreens>(), std::move(model));
    m_window = static_cast<SettingsWindow*>(&controller->surface());
    controller->show(SettingsPane::home);
    QMainWindow* main = m_window->window();
    const int bar = main->height() - main->centralWidget()->height();
    struct Size {
        int width;
        int height;
    };
    // The window's first size (its content 980 × 720 under the menu bar), and the smallest it allows.
    for (Size size : { Size { SettingsWindow::contentWidth, SettingsWindow::contentHeight + bar },
             Size { SettingsController::minimumWidth, SettingsController::minimumHeight } }) {
        controller->setSize(size.width, size.height);
        settle();
        ASSERT_EQ(main->size(), QSize(size.width, size.height));
        for (const Screen& screen : screens()) {
            screen.open(m);
            settle();
            // A busy machine can leave a nested layout's last pass for later events: only what stays
            // wrong once those ran is a fault.
            QStringList faults = LayoutCheck::faults(m_window->rootView());
            QDeadlineTimer later(30000);
            while (!faults.isEmpty() && !later.hasExpired()) {
                QThread::msleep(10);
                settle();
                faults = LayoutCheck::faults(m_window->rootView());
            }
            const QString where = QStringLiteral("%1 at %2x%3").arg(screen.name).arg(size.width).arg(size.height);
            EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ":\n"
                                          << faults.join(QLatin1Char('\n')).toStdString();
            // A failing screen leaves its picture; TARNLIGHT_LAYOUT_SHOTS leaves every screen's, to look at.
            if (!faults.isEmpty() || qEnvironmentVariableIsSet("TARNLIGHT_LAYOUT_SHOTS")) {
                QDir dir(QString::fromStdString(testsupport::artefactDir()));
                dir.mkpath(QStringLiteral("."));
                QWidget* content = main->centralWidget();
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
        }
    }
}

} // namespace
