#include "settings/WidgetsTab.h"

#include "FakeSkinWidget.h"
#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "settings/WidgetDetail.h"
#include "settings/WidgetPlacementCard.h"
#include "settings/WidgetRow.h"
#include "settings/SettingsRail.h"
#include "settings/WidgetSettings.h"
#include "support/Tools.h"
#include "widgets/WidgetSkins.h"
#include "settings/WidgetSkinPicker.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/TabScroll.h"
#include "widgets/WidgetRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// A stand-in for a widget's own settings pane: it makes its view-model when made and drops it with
// itself, and (unless it is the music page) heads itself with the placement card, as the real panes do.
struct FakeViewModel {
    static inline std::map<WidgetKind, int> alive;
    static inline std::map<WidgetKind, int> made;
    explicit FakeViewModel(WidgetKind k)
        : kind(k)
    {
        ++alive[kind];
        ++made[kind];
    }
    ~FakeViewModel() { --alive[kind]; }
    WidgetKind kind;
};

class FakePane : public QWidget {
public:
    FakePane(SettingsModel& model, WidgetKind kind, bool placementCard)
        : viewModel(kind)
    {
        setObjectName(QStringLiteral("pane.") + WidgetKinds::rawValue(kind));
        if (placementCard)
            new WidgetPlacementCard(model, kind, std::nullopt, this);
    }
    FakeViewModel viewModel;
};

const std::vector<WidgetKind> ownPanes = { WidgetKind::system, WidgetKind::weather, WidgetKind::pomodoro,
    WidgetKind::notes, WidgetKind::todo, WidgetKind::stickies, WidgetKind::launcher, WidgetKind::shortcuts,
    WidgetKind::photos, WidgetKind::mirror, WidgetKind::cat };

class WidgetsTabTest : public SettingsModelFixture {
protected:
    WidgetsTabTest()
    {
        L10n::set(AppLanguage::en);
        KitServices kit = KitServices::standard();
        kit.sound = [this](const QString& name, float, double) { sounds << name; };
        kit.reduceMotion = [] { return true; };
        m_scope = std::make_unique<KitServices::Scope>(std::move(kit));
    }
    ~WidgetsTabTest() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        L10n::set(before);
    }

    SettingsModel& makeWith(const LayoutModel& layout)
    {
        island->layoutModel = layout;
        SettingsModel& m = make();
        m.setLayout(layout);
        return m;
    }

    // Lets the rebuild after a layout change run, and the old rows go.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static std::vector<WidgetKind> rowsIn(const WidgetsTab& tab, const SettingsCard* card)
    {
        std::vector<WidgetKind> kinds;
        for (const WidgetRow* row : tab.rows()) {
            if (card && card->isAncestorOf(row))
                kinds.push_back(row->kind());
        }
        return kinds;
    }

    static LayoutModel everything()
    {
        LayoutModel layout;
        layout.left = { WidgetKind::clock };
        for (WidgetKind kind : WidgetKinds::allCases) {
            if (kind != WidgetKind::clock)
                layout.body.push_back(kind);
        }
        return layout;
    }

    AppLanguage before = L10n::choice();
    QStringList sounds;

private:
    std::unique_ptr<KitServices::Scope> m_scope;
};

}

TEST_F(WidgetsTabTest, GroupsFollowTheLayout)
{
    {
        SCOPED_TRACE("standard layout: nothing beside the notch");
        SettingsModel& m = makeWith(LayoutModel::standard());
        WidgetsTab tab(m);
        EXPECT_EQ(tab.earCard(), nullptr);
        ASSERT_NE(tab.bodyCard(), nullptr);
        ASSERT_NE(tab.offCard(), nullptr);
        EXPECT_EQ(rowsIn(tab, tab.offCard()).size(), 12u);
        EXPECT_EQ(tab.catTip(), nullptr);
    }
    {
        SCOPED_TRACE("all nineteen placed");
        SettingsModel& m = makeWith(everything());
        WidgetsTab tab(m);
        EXPECT_EQ(tab.offCard(), nullptr);
        EXPECT_EQ(rowsIn(tab, tab.earCard()), std::vector<WidgetKind>({ WidgetKind::clock }));
        EXPECT_EQ(tab.rows().size(), 19u);
    }
    {
        SCOPED_TRACE("empty body");
        LayoutModel layout;
        layout.right = { WidgetKind::battery };
        SettingsModel& m = makeWith(layout);
        WidgetsTab tab(m);
        ASSERT_NE(tab.catTip(), nullptr);
        EXPECT_TRUE(rowsIn(tab, tab.bodyCard()).empty());
        ASSERT_NE(tab.resetButton(), nullptr);
        EXPECT_TRUE(tab.bodyCard()->isAncestorOf(tab.resetButton()));
        EXPECT_EQ(rowsIn(tab, tab.offCard()).size(), 18u);
    }
}

TEST_F(WidgetsTabTest, RowsBelowTheNotchFollowTheMoveOrder)
{
    using K = WidgetKind;
    SettingsModel& m = makeWith(LayoutModel::standard());
    WidgetsTab tab(m);
    EXPECT_EQ(rowsIn(tab, tab.bodyCard()),
        std::vector<K>({ K::terminals, K::usage, K::pomodoro, K::clock, K::battery, K::launcher, K::music }));

    // Terminals never moves: both its arrows are off.
    ASSERT_NE(tab.row(K::terminals)->earlierButton(), nullptr);
    EXPECT_FALSE(tab.row(K::terminals)->earlierButton()->isEnabled());
    EXPECT_FALSE(tab.row(K::terminals)->laterButton()->isEnabled());
    // Regression: usage's ‹ was on and did nothing, since the list followed `body`, not the grid.
    EXPECT_FALSE(tab.row(K::usage)->earlierButton()->isEnabled());
    EXPECT_TRUE(tab.row(K::usage)->laterButton()->isEnabled());
    EXPECT_TRUE(tab.row(K::music)->earlierButton()->isEnabled());
    EXPECT_FALSE(tab.row(K::music)->laterButton()->isEnabled());

    tab.row(K::clock)->laterButton()->click();
    EXPECT_EQ(island->applied, QStringList({ "settings move clock 1" }));
    EXPECT_EQ(*island->layoutModel.cells.get(K::clock), (GridPos { 4, 4 }));
    EXPECT_EQ(*island->layoutModel.cells.get(K::battery), (GridPos { 0, 4 }));
    settle();
    // Regression: the clock was listed first, though it now sits after the battery.
    EXPECT_EQ(rowsIn(tab, tab.bodyCard()),
        std::vector<K>({ K::terminals, K::usage, K::pomodoro, K::battery, K::clock, K::launcher, K::music }));

    // Rows beside the notch and off the island have no arrows.
    for (const WidgetRow* row : tab.rows()) {
        if (!tab.bodyCard()->isAncestorOf(row)) {
            EXPECT_EQ(row->earlierButton(), nullptr);
        }
    }
}

TEST_F(WidgetsTabTest, ASingleMovableRowHasBothArrowsOff)
{
    LayoutModel layout;
    layout.body = { WidgetKind::terminals, WidgetKind::clock };
    SettingsModel& m = makeWith(layout);
    WidgetsTab tab(m);
    EXPECT_FALSE(tab.row(WidgetKind::clock)->earlierButton()->isEnabled());
    EXPECT_FALSE(tab.row(WidgetKind::clock)->laterButton()->isEnabled());
}

TEST_F(WidgetsTabTest, AHandEditedLayoutShowsEachKindOnce)
{
    LayoutModel layout;
    layout.left = { WidgetKind::clock, WidgetKind::clock };
    layout.body = { WidgetKind::battery, WidgetKind::clock, WidgetKind::battery, WidgetKind::music };
    layout.cells[WidgetKind::battery] = { 900, -40 };
    layout.cells[WidgetKind::music] = { -3, 1 << 30 };
    SettingsModel& m = makeWith(layout);
    WidgetsTab tab(m);
    std::set<WidgetKind> seen;
    for (const WidgetRow* row : tab.rows())
        EXPECT_TRUE(seen.insert(row->kind()).second) << WidgetKinds::rawValue(row->kind()).toStdString();
    EXPECT_EQ(seen.size(), 19u);
    EXPECT_EQ(rowsIn(tab, tab.earCard()), std::vector<WidgetKind>({ WidgetKind::clock }));
}

TEST_F(WidgetsTabTest, ClickingARowSelectsItOnce)
{
    SettingsModel& m = makeWith(LayoutModel::standard());
    m.setSelectedWidget(WidgetKind::clock);
    WidgetsTab tab(m);
    WidgetRow* battery = tab.row(WidgetKind::battery);
    QTest::mouseClick(battery, Qt::LeftButton, {}, QPoint(60, battery->height() / 2));
    EXPECT_EQ(m.selectedWidget(), WidgetKind::battery);
    EXPECT_EQ(sounds, QStringList({ "ui.select" }));
    EXPECT_TRUE(battery->selected());
    EXPECT_DOUBLE_EQ(battery->selection(), 1);
    EXPECT_DOUBLE_EQ(tab.row(WidgetKind::clock)->selection(), 0);

    QTest::mouseClick(battery, Qt::LeftButton, {}, QPoint(60, battery->height() / 2));
    EXPECT_EQ(sounds, QStringList({ "ui.select" })) << "the selected row plays nothing";

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(battery);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->state().selected);
    EXPECT_EQ(access->text(QAccessible::Name), WidgetRegistry::widget(WidgetKind::battery).title());
}

TEST_F(WidgetsTabTest, SwitchingAnUnplacedRowOnMovesItBelowTheNotch)
{
    // Without cells every widget counts as (0, 0), so the rows keep the order of `body`: the fake island
    // hands the layout back as it is, where the real one gives the newcomer the next free cell.
    LayoutModel layout;
    layout.body = { WidgetKind::terminals, WidgetKind::usage, WidgetKind::clock };
    SettingsModel& m = makeWith(layout);
    WidgetsTab tab(m);
    WidgetRow* weather = tab.row(WidgetKind::weather);
    ASSERT_TRUE(tab.offCard()->isAncestorOf(weather));
    EXPECT_FALSE(weather->icon()->active());
    EXPECT_FALSE(weather->toggle()->isOn());

    weather->toggle()->click();
    EXPECT_EQ(island->applied, QStringList({ "settings weather on" }));
    EXPECT_EQ(m.layout().body.back(), WidgetKind::weather);
    settle(); // the row that was clicked is gone now, with nothing left pointing at it
    WidgetRow* moved = tab.row(WidgetKind::weather);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(rowsIn(tab, tab.bodyCard()).back(), WidgetKind::weather);
    EXPECT_TRUE(moved->icon()->active());
    ASSERT_NE(moved->earlierButton(), nullptr);

    moved->toggle()->click();
    settle();
    EXPECT_TRUE(tab.offCard()->isAncestorOf(tab.row(WidgetKind::weather)));
}

TEST_F(WidgetsTabTest, ResetAsksFirst)
{
    LayoutModel layout;
    layout.left = { WidgetKind::battery };
    layout.body = { WidgetKind::music };
    SettingsModel& m = makeWith(layout);
    WidgetsTab tab(m);

    tab.resetButton()->click();
    ASSERT_NE(tab.resetDialog(), nullptr);
    QMessageBox* dialog = tab.resetDialog();
    EXPECT_EQ(dialog->text(), QStringLiteral("Restore the default layout?"));
    dialog->escapeButton()->click();
    settle();
    EXPECT_TRUE(island->applied.isEmpty());
    EXPECT_EQ(m.layout(), layout);

    tab.resetButton()->click();
    ASSERT_NE(tab.resetDialog(), nullptr);
    QAbstractButton* restore = nullptr;
    for (QAbstractButton* button : tab.resetDialog()->buttons()) {
        if (tab.resetDialog()->buttonRole(button) == QMessageBox::DestructiveRole)
            restore = button;
    }
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), QStringLiteral("Restore Default Layout"));
    restore->click();
    settle();
    EXPECT_EQ(island->applied, QStringList({ "settings reset" }));
    EXPECT_EQ(m.layout(), LayoutModel::standard());
    EXPECT_EQ(tab.resetDialog(), nullptr);
}

TEST_F(WidgetsTabTest, DetailPageByKind)
{
    for (WidgetKind kind : ownPanes)
        WidgetDetail::setPane(kind, [kind](SettingsModel& model) { return new FakePane(model, kind, true); });
    WidgetDetail::setPane(WidgetKind::music,
        [](SettingsModel& model) { return new FakePane(model, WidgetKind::music, false); });
    for (WidgetKind kind : { WidgetKind::wechat, WidgetKind::music })
        WidgetSettings::setDetail(kind, [](SettingsModel&) { return new QWidget; });

    SettingsModel& m = makeWith(LayoutModel::standard());
    WidgetDetail detail(m);
    const std::set<WidgetKind> skinnable(WidgetSkinCatalog::kinds().begin(), WidgetSkinCatalog::kinds().end());
    for (WidgetKind kind : WidgetKinds::allCases) {
        SCOPED_TRACE(WidgetKinds::rawValue(kind).toStdString());
        m.setSelectedWidget(kind);
        settle();
        EXPECT_EQ(detail.kind(), kind);
        EXPECT_EQ(detail.titleLabel()->text(), WidgetRegistry::widget(kind).title());
        EXPECT_EQ(detail.skinPicker() != nullptr, skinnable.count(kind) == 1);
        if (detail.skinPicker()) {
            EXPECT_EQ(detail.skinPicker()->fixedKind(), kind);
        }
        const bool options = kind == WidgetKind::wechat || kind == WidgetKind::music;
        EXPECT_EQ(detail.optionsCard() != nullptr, options);
        const bool own = std::count(ownPanes.begin(), ownPanes.end(), kind) > 0 || kind == WidgetKind::music;
        EXPECT_EQ(dynamic_cast<FakePane*>(detail.paneView()) != nullptr, own);
        EXPECT_EQ(dynamic_cast<WidgetPlacementCard*>(detail.paneView()) != nullptr, !own);
        // findChildren() would match every widget: the card has no meta-object of its own.
        int cards = 0;
        for (QWidget* child : detail.findChildren<QWidget*>())
            cards += dynamic_cast<WidgetPlacementCard*>(child) ? 1 : 0;
        EXPECT_EQ(cards, kind == WidgetKind::music ? 0 : 1);
    }

    // Switching pages swaps the panes and their view-models.
    m.setSelectedWidget(WidgetKind::todo);
    settle();
    EXPECT_EQ(FakeViewModel::alive[WidgetKind::todo], 1);
    const int notesMade = FakeViewModel::made[WidgetKind::notes];
    m.setSelectedWidget(WidgetKind::notes);
    settle();
    EXPECT_EQ(FakeViewModel::alive[WidgetKind::todo], 0);
    EXPECT_EQ(FakeViewModel::alive[WidgetKind::notes], 1);
    EXPECT_EQ(FakeViewModel::made[WidgetKind::notes], notesMade + 1);

    for (WidgetKind kind : ownPanes)
        WidgetDetail::setPane(kind, {});
    WidgetDetail::setPane(WidgetKind::music, {});
    for (WidgetKind kind : { WidgetKind::wechat, WidgetKind::music })
        WidgetSettings::setDetail(kind, {});
}

TEST_F(WidgetsTabTest, APaneThatFailsLeavesThePlacementCard)
{
    SettingsModel& m = makeWith(LayoutModel::standard());
    struct Case {
        const char* name;
        WidgetDetail::PaneFactory factory;
    };
    const std::vector<Case> cases = {
        { "not registered", {} },
        { "makes nothing", [](SettingsModel&) -> QWidget* { return nullptr; } },
        { "throws", [](SettingsModel&) -> QWidget* { throw std::runtime_error("no store"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetDetail::setPane(WidgetKind::system, c.factory);
        std::unique_ptr<QWidget> pane(WidgetDetail::pane(WidgetKind::system, m));
        EXPECT_NE(dynamic_cast<WidgetPlacementCard*>(pane.get()), nullptr);
    }
    WidgetDetail::setPane(WidgetKind::system, {});
}

TEST_F(WidgetsTabTest, TheTokenUseSummaryTakesAtMostTwoLines)
{
    SettingsModel& m = makeWith(LayoutModel::standard());
    m.setSelectedWidget(WidgetKind::tokenuse);
    WidgetDetail detail(m);
    detail.resize(300, 600);
    detail.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(detail.summaryLabel()->text(), WidgetSettings::summary(WidgetKind::tokenuse, ProviderID::grok));
    // Two lines at most; a line of Chinese in its fallback font stands taller than the font's own spacing.
    EXPECT_LT(detail.summaryLabel()->height(), QFontMetricsF(detail.summaryLabel()->font()).lineSpacing() * 3);
    EXPECT_EQ(detail.skinPicker(), nullptr);
    EXPECT_EQ(detail.optionsCard(), nullptr);
    EXPECT_NE(dynamic_cast<WidgetPlacementCard*>(detail.paneView()), nullptr);
}

TEST_F(WidgetsTabTest, KeyboardReachesRowsArrowsAndSwitches)
{
    SettingsModel& m = makeWith(LayoutModel::standard());
    m.setSelectedWidget(WidgetKind::clock);
    WidgetsTab tab(m);
    tab.resize(400, 900);
    tab.show();
    QApplication::setActiveWindow(&tab);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));

    WidgetRow* pomodoro = tab.row(WidgetKind::pomodoro);
    pomodoro->setFocus();
    QTest::keyClick(pomodoro, Qt::Key_Return);
    EXPECT_EQ(m.selectedWidget(), WidgetKind::pomodoro);
    EXPECT_EQ(sounds, QStringList({ "ui.select" }));

    // Tab: the row, its two arrows, its switch, then the next row.
    QTest::keyClick(pomodoro, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pomodoro->earlierButton());
    EXPECT_EQ(pomodoro->earlierButton()->toolTip(), pomodoro->earlierButton()->accessibleName());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pomodoro->laterButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pomodoro->toggle());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab.row(WidgetKind::clock));

    // Space works the focused row's switch; the rebuilt row keeps the focus.
    QTest::keyClick(tab.row(WidgetKind::clock), Qt::Key_Space);
    EXPECT_EQ(island->applied, QStringList({ "settings clock off" }));
    settle();
    EXPECT_TRUE(tab.offCard()->isAncestorOf(tab.row(WidgetKind::clock)));
    EXPECT_TRUE(tab.row(WidgetKind::clock)->hasFocus());
}

TEST_F(WidgetsTabTest, Screenshots)
{
    SettingsModel& m = makeWith(LayoutModel::standard());
    m.setSelectedWidget(WidgetKind::clock);
    QDir out(QString::fromStdString(testsupport::artefactDir()));
    out.mkpath(QStringLiteral("."));
    struct Case {
        const char* file;
        int width;
        ColorScheme scheme;
        bool wide;
    };
    // A tab exactly 820 wide already takes two columns (the tab scroll's rule); one point less is the
    // narrow layout.
    for (const Case& c : { Case { "widgets-tab-980-light.png", 980, ColorScheme::light, true },
             Case { "widgets-tab-980-dark.png", 980, ColorScheme::dark, true },
             Case { "widgets-tab-820-light.png", 820, ColorScheme::light, true },
             Case { "widgets-tab-819-light.png", 819, ColorScheme::light, false },
             Case { "widgets-tab-819-dark.png", 819, ColorScheme::dark, false } }) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<TabScroll> scroll(WidgetsTab::make(m));
        setSettingsContext(scroll.get(), { c.scheme, true, &m });
        // The window's backdrop stands behind the tab in the program; here a plain page colour does.
        const QColor page = c.scheme == ColorScheme::dark ? QColor(30, 30, 34) : QColor(246, 246, 248);
        QPalette palette = scroll->palette();
        palette.setColor(QPalette::Window, page);
        palette.setColor(QPalette::Base, page);
        scroll->setPalette(palette);
        scroll->resize(c.width, 720);
        scroll->show();
        QCoreApplication::processEvents();
        auto* tab = static_cast<WidgetsTab*>(scroll->content());
        EXPECT_EQ(tab->wide(), c.wide);
        if (c.wide) {
            EXPECT_EQ(tab->list()->width(), 340);
        } else {
            EXPECT_GT(tab->list()->width(), 340);
        }
        QImage shot(scroll->size() * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(page);
        scroll->render(&shot);
        EXPECT_TRUE(shot.save(out.filePath(QString::fromLatin1(c.file))));
    }
}

// At the window's smallest size (880 wide, the rail beside the tab) the skin tiles of every widget page
// show every skin's name whole, in every interface language.
TEST_F(WidgetsTabTest, SkinNamesShowWholeAtTheSmallestWindowInEveryLanguage)
{
    SettingsModel& m = makeWith(LayoutModel::standard());
    const int tabWidth = 880 - SettingsRail::railWidth;
    for (AppLanguage language : AppLanguages::allCases) {
        if (language == AppLanguage::system)
            continue;
        L10n::set(language);
        for (WidgetKind kind : WidgetSkinCatalog::kinds()) {
            SCOPED_TRACE(AppLanguages::rawValue(language).toStdString() + " " + std::to_string(int(kind)));
            m.setSelectedWidget(kind);
            std::unique_ptr<TabScroll> scroll(WidgetsTab::make(m));
            scroll->resize(tabWidth, 600);
            scroll->show();
            settle();
            auto* tab = static_cast<WidgetsTab*>(scroll->content());
            ASSERT_TRUE(tab->detail());
            WidgetSkinPicker* picker = tab->detail()->skinPicker();
            ASSERT_TRUE(picker);
            ASSERT_EQ(picker->cells().size(), WidgetSkinCatalog::skins(kind).size());
            for (const SkinCell* cell : picker->cells()) {
                ASSERT_GT(cell->width(), 0);
                const SkinCell::NameLines name = cell->paintedName();
                EXPECT_FALSE(name.cut) << cell->skin().name.toStdString() << " in a tile " << cell->width()
                                       << " wide reads " << name.lines.join(QLatin1Char('|')).toStdString();
                EXPECT_GE(cell->height(), cell->heightForWidth(cell->width())) << cell->skin().name.toStdString();
            }
            for (const SkinCategoryRow* row : picker->categoryRows())
                EXPECT_TRUE(row->titleFits()) << row->text().toStdString() << " in a row " << row->width() << " wide";
            if (language == AppLanguage::en || language == AppLanguage::de) {
                QImage shot(picker->size() * 2, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(2);
                shot.fill(QColor(246, 246, 248));
                picker->render(&shot);
                QDir out(QString::fromStdString(testsupport::artefactDir()));
                out.mkpath(QStringLiteral("."));
                shot.save(out.filePath(QStringLiteral("skin-picker-880-%1-%2.png")
                                           .arg(AppLanguages::rawValue(language))
                                           .arg(int(kind))));
            }
        }
    }
}
