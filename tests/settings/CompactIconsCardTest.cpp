/*
 * Checks how the compact icons card turns stored side, style and variant keys into a selection,
 * and what its controls write back. Each test stores its values first, then builds a model and a
 * card over it, and afterwards reads the card and the key store side by side. The fixture supplies
 * kit services whose clock, scheduler, sounds and reduced-motion flag are under test control, and
 * counted() adds a sampler that is just a counter. Later tests render tiles to images and probe
 * single pixels, drive focus by key presses, and save screenshots in both appearances.
 */
#include "settings/CompactIconsCard.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "island/CompactStyle.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/KitLabel.h"
#include "kit/KitFixture.h"
#include "settings/kit/Brand.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "support/Tools.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {

// The service callbacks capture this and read the fields when called, so a test can flip
// reduceMotion or read sounds halfway through. Anything that may call a service has to be gone
// before the fixture is.
class CompactIconsCardTest : public SettingsModelFixture {
protected:
    CompactIconsCardTest()
    {
        L10n::set(AppLanguage::en);
        KitServices s;
        s.sound = [this](const QString& name, float, double) { sounds << name; };
        s.uptime = [this] { return now; };
        s.reduceMotion = [this] { return reduceMotion; };
        s.hapticsOn = [] { return false; };
        s.haptics = &haptics;
        s.scheduler = &scheduler;
        // The scope holds raw pointers to haptics and scheduler. It is declared after both, so it
        // is destroyed before them.
        scope = std::make_unique<KitServices::Scope>(std::move(s));
    }
    ~CompactIconsCardTest() override { L10n::set(before); }

    // A card whose sampler is a counter, over a model with the window and a preview on screen.
    std::unique_ptr<CompactIconsCard> counted(SettingsModel& m)
    {
        // A visible window and one preview viewer are set up before the card exists, so that a
        // press on the card leads to a preview render that can be counted.
        m.setWindowVisible(true);
        m.addPreviewViewers(1);
        CompactIconsCard::Services s;
        s.addViewer = [this] { ++viewers; };
        // The count stops at 0, so a removal without a matching add leaves 0 instead of -1.
        s.removeViewer = [this] { viewers = std::max(0, viewers - 1); };
        // A fixed date and time keeps the time and date readouts the same on every run.
        s.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 41)); };
        return std::make_unique<CompactIconsCard>(m, s);
    }

    QStringList sounds;
    bool reduceMotion = false;
    int viewers = 0;
    InertHaptics haptics;
    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;

    // Tells a missing key, "<absent>", from a key that holds an empty string. A test that expects
    // "" therefore also demands that the key is still there.
    std::string str(const std::string& key) const { return defaults.string(key).value_or("<absent>"); }
    void store(const std::map<std::string, nlohmann::json>& values)
    {
        for (const auto& [key, value] : values)
            defaults.setValue(key, value);
    }

    // Member initialisers run before the constructor body, so this catches the language in force
    // before the body switches to English. The destructor puts it back for the tests that follow.
    AppLanguage before = L10n::choice();
};

}

// What the card resolves from the stored keys, side left.
TEST_F(CompactIconsCardTest, ResolvesSelectionAndVariantFromTheStoredKeys)
{
    // One row of stored keys and the state the card must reach from them. A missing selection
    // means that nothing is shown as chosen, even when a style is still stored.
    struct Case {
        const char* name;
        std::map<std::string, nlohmann::json> stored;
        std::optional<CompactStyle> selection;
        CompactVariant variant;
        bool resetEnabled;
    };
    // A string of 10240 characters that matches no style, to show that an oversized value ends up
    // like any unknown name.
    const std::string tenKB(10 * 1024, 'x');
    // Read together, the rows give the rules. Readouts that are off hide a kept style, an unknown
    // or non-string style counts as none, and a variant the style doesn't offer falls back to
    // standard. Reset is enabled when readouts are on or a style is kept; a lone variant isn't
    // enough.
    const std::vector<Case> cases = {
        { "nothing stored", {}, std::nullopt, CompactVariant::standard, false },
        { "off with a style kept", { { "compact.enabled", false }, { "compact.style.left", "cpu" } }, std::nullopt,
            CompactVariant::standard, true },
        { "off with only a variant", { { "compact.variant.left", "ring" } }, std::nullopt, CompactVariant::standard, false },
        { "unknown style", { { "compact.enabled", true }, { "compact.style.left", "sundial" } }, std::nullopt,
            CompactVariant::standard, true },
        { "variant the style lacks",
            { { "compact.enabled", true }, { "compact.style.left", "time" }, { "compact.variant.left", "ring" } },
            CompactStyle::time, CompactVariant::standard, true },
        { "offered variant",
            { { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.variant.left", "segments" } },
            CompactStyle::cpu, CompactVariant::segments, true },
        { "number under the style key", { { "compact.enabled", true }, { "compact.style.left", 7 } }, std::nullopt,
            CompactVariant::standard, true },
        { "10 KB style", { { "compact.enabled", true }, { "compact.style.left", tenKB } }, std::nullopt,
            CompactVariant::standard, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one key store, so it is emptied first. Otherwise the style kept by the
        // second row would still be there in the third, which expects reset to be disabled.
        for (const std::string& key : defaults.keys())
            defaults.remove(key);
        store(c.stored);
        SettingsModel& m = make();
        CompactIconsCard card(m);
        EXPECT_EQ(card.selection(), c.selection);
        EXPECT_EQ(card.currentVariant(), c.variant);
        EXPECT_EQ(card.resetButton()->isEnabled(), c.resetEnabled);
        // The summary label is checked only when nothing is selected. The expected text goes
        // through L() so that it follows the language the fixture has set.
        if (!c.selection)
            EXPECT_EQ(card.summaryLabel()->text(), L(QStringLiteral("无")));
    }
}

TEST_F(CompactIconsCardTest, ChoosingAStyleWritesOnlyThisSide)
{
    // The right side holds a full pair that must come through untouched. The left side has a
    // variant without a style, left over from an earlier choice, which selecting a style has to
    // empty.
    store({ { "compact.style.right", "battery" }, { "compact.variant.right", "ring" }, { "compact.variant.left", "bar" } });
    SettingsModel& m = make();
    m.setCompactSide(CompactSide::left);
    CompactIconsCard card(m);

    card.select(CompactStyle::cpu);
    EXPECT_EQ(str("compact.style.left"), "cpu");
    // The old "bar" is replaced by an empty string, not removed and not carried over to the new
    // style.
    EXPECT_EQ(str("compact.variant.left"), "");
    // The enabled key wasn't stored at the start: choosing a style is what turns readouts on.
    EXPECT_EQ(defaults.boolean("compact.enabled"), true);
    EXPECT_EQ(str("compact.style.right"), "battery");
    EXPECT_EQ(str("compact.variant.right"), "ring");
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
    EXPECT_EQ(card.summaryLabel()->text(), CompactStyles::title(CompactStyle::cpu));

    // The summary's clear button: none keeps readouts on.
    card.select(std::nullopt);
    EXPECT_EQ(str("compact.style.left"), "");
    EXPECT_EQ(defaults.boolean("compact.enabled"), true);
    EXPECT_EQ(card.selection(), std::nullopt);
}

TEST_F(CompactIconsCardTest, AVariantOfAnotherStyleSelectsThatStyleFirst)
{
    store({ { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.variant.left", "bar" } });
    SettingsModel& m = make();
    CompactIconsCard card(m);

    // The order inside this call matters. Choosing a style empties the variant key, so if the
    // variant were written before the style, "ring" would be lost and the key would end up empty.
    card.chooseVariant(CompactStyle::humidity, CompactVariant::ring);
    EXPECT_EQ(card.selection(), CompactStyle::humidity);
    EXPECT_EQ(card.currentVariant(), CompactVariant::ring);
    EXPECT_EQ(str("compact.variant.left"), "ring");

    // The first variant is never stored by name.
    card.chooseVariant(CompactStyle::humidity, CompactVariant::standard);
    EXPECT_EQ(str("compact.variant.left"), "");
    EXPECT_EQ(card.currentVariant(), CompactVariant::standard);
}

TEST_F(CompactIconsCardTest, SwitchingSidesWritesNothingAndReTargets)
{
    store({ { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.style.right", "uv" } });
    SettingsModel& m = make();
    m.setCompactSide(CompactSide::left);
    CompactIconsCard card(m);
    // Comparing the list of keys catches a key that is added or dropped; the check on the left
    // style further down covers its value.
    const std::vector<std::string> keysBefore = defaults.keys();

    m.setCompactSide(CompactSide::right);
    // The card was built for the left side and isn't rebuilt, so it has to follow the model's
    // change of side by itself: from "cpu" to "uv".
    EXPECT_EQ(card.selection(), CompactStyle::uv);
    EXPECT_EQ(card.summaryLabel()->text(), CompactStyles::title(CompactStyle::uv));
    EXPECT_EQ(defaults.keys(), keysBefore);
    EXPECT_EQ(str("compact.style.left"), "cpu");
}

TEST_F(CompactIconsCardTest, ResetEmptiesFourKeysAndTurnsReadoutsOff)
{
    // Both sides are filled although the card shows one at a time, because reset has to reach the
    // hidden side too.
    store({ { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.variant.left", "bar" },
        { "compact.style.right", "uv" }, { "compact.variant.right", "text" } });
    SettingsModel& m = make();
    CompactIconsCard card(m);
    ASSERT_TRUE(card.resetButton()->isEnabled());

    card.resetButton()->click();
    // The keys stay in the store with empty strings. A removed key would read as "<absent>" and
    // fail here.
    for (const char* key : { "compact.style.left", "compact.variant.left", "compact.style.right", "compact.variant.right" })
        EXPECT_EQ(str(key), "") << key;
    EXPECT_EQ(defaults.boolean("compact.enabled"), false);
    // With readouts off and no style kept, nothing is left to reset, so the button disables
    // itself.
    EXPECT_FALSE(card.resetButton()->isEnabled());
}

TEST_F(CompactIconsCardTest, PanelsAndFilterLabels)
{
    // No width means that the style has no variant panel to open.
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::lunar), std::nullopt);
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::time), 234.0);
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::cpuMemory), 356.0);
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::battery), 356.0);
    // The edge repeats every four positions: 4 behaves like 0 and 7 like 3. The first two of each
    // four open from the leading edge and the last two from the trailing one.
    const std::vector<std::pair<int, HoverPanelEdge>> edges = { { 0, HoverPanelEdge::leading },
        { 1, HoverPanelEdge::leading }, { 2, HoverPanelEdge::trailing }, { 3, HoverPanelEdge::trailing },
        { 4, HoverPanelEdge::leading }, { 7, HoverPanelEdge::trailing } };
    for (const auto& [position, edge] : edges)
        EXPECT_EQ(CompactIconsCard::panelEdge(position), edge) << position;

    // The count in the label is the number of styles under that filter, and the three categories
    // add up to the total: 10 + 8 + 12 = 30.
    EXPECT_EQ(CompactIconsCard::filterLabel(std::nullopt), QStringLiteral("All 30"));
    EXPECT_EQ(CompactIconsCard::filterLabel(CompactCategory::date), QStringLiteral("Date & Time 10"));
    EXPECT_EQ(CompactIconsCard::filterLabel(CompactCategory::system), QStringLiteral("System 8"));
    EXPECT_EQ(CompactIconsCard::filterLabel(CompactCategory::weather), QStringLiteral("Weather 12"));
}

// MARK: tiles

namespace {

// Renders one tile straight after the optional hover event, without stepping an animation in
// between. The widget is wider than its cell by the bleed on both sides, which leaves room for
// what is drawn outside the cell.
QImage tileImage(bool selected, bool hovered, int cell = 112)
{
    CapsuleTile tile(CompactStyle::battery, CompactVariant::standard, QStringLiteral("Battery"), selected, {});
    tile.resize(cell + 2 * CapsuleTile::bleedAcross, tile.sizeHint().height());
    if (hovered) {
        // No real pointer is involved, so the hover is a hand-made enter event sent directly to
        // the tile.
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QCoreApplication::sendEvent(&tile, &enter);
    }
    return kittest::render(tile);
}

}

TEST_F(CompactIconsCardTest, TheReadoutKeepsItsWidthRangeAndStaysCentred)
{
    struct Case {
        double cell;
        double width;
        double left;
    };
    // Inside the 2-point padding the tile offers w = cell − 4; the drawing is w − 6 within 60 … 112.
    const std::vector<Case> cases = { { 50, 60, -5 }, { 66, 60, 3 }, { 80, 70, 5 }, { 130, 112, 9 }, { 200, 112, 44 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // For a cell of 80, w is 76 and the drawing 70, so it starts at (80 − 70) / 2 = 5. For a
        // cell of 50, w − 6 is 40, which is raised to 60; the drawing then starts at −5, outside
        // the cell. For 200 it is held at 112 and starts at 44.
        QRectF r = CapsuleTile::readoutRect(c.cell);
        EXPECT_DOUBLE_EQ(r.width(), c.width);
        EXPECT_DOUBLE_EQ(r.left(), c.left);
        EXPECT_DOUBLE_EQ(r.left() + r.width() / 2, c.cell / 2);
        EXPECT_DOUBLE_EQ(r.height(), 36);
    }
}

TEST_F(CompactIconsCardTest, TilesDrawTheRingAndGrowOnHoverExceptUnderReducedMotion)
{
    // Offsets from the widget's corner to the cell's corner; the probes below are given in cell
    // coordinates on top of them.
    const double x0 = CapsuleTile::bleedAcross, y0 = CapsuleTile::bleedTop;
    // The ring lies inside the 112 × 40 preview's edge.
    EXPECT_TRUE(kittest::near(kittest::pixelAt(tileImage(true, false), x0 + 56, y0 + 0.5), Brand::orange(), 12));
    EXPECT_LT(kittest::pixelAt(tileImage(false, false), x0 + 56, y0 + 0.5).alpha(), 10);

    // At rest the drawing starts at x0 + 5; hovered it grows past x0 + 2.
    kittest::SteppedDriver driver;
    // Installed before the tiles are made, so that the hover growth moves on by explicit steps and
    // not by real time.
    driver.install();
    const QImage rest = tileImage(false, false);
    // The cell is 112, so the drawing is 112 − 4 − 6 = 102 wide and starts at 5. A probe at 2
    // therefore falls on empty ground until the tile grows.
    EXPECT_LT(kittest::pixelAt(rest, x0 + 2, y0 + 20).alpha(), 10);
    // Built by hand because the driver has to be stepped between the enter event and the render,
    // which tileImage() leaves no room for.
    CapsuleTile tile(CompactStyle::battery, CompactVariant::standard, QStringLiteral("Battery"), false, {});
    tile.resize(112 + 2 * CapsuleTile::bleedAcross, tile.sizeHint().height());
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(&tile, &enter);
    for (int i = 0; i < 4; ++i)
        driver.step(100);
    const QImage grown = kittest::render(tile);
    EXPECT_GT(kittest::pixelAt(grown, x0 + 2, y0 + 20).alpha(), 200);
    driver.uninstall();

    // The service reads this flag on each call, so setting it now affects the next tile without a
    // new scope.
    reduceMotion = true;
    const QImage still = tileImage(false, true);
    EXPECT_LT(kittest::pixelAt(still, x0 + 2, y0 + 20).alpha(), 200);
    // The shadow still falls below the drawing.
    EXPECT_GT(kittest::pixelAt(still, x0 + 56, y0 + 2 + 36 + 4).alpha(), 20);
    // The same spot, 4 points below the 36-point drawing, is clear on a tile that isn't hovered,
    // so the shadow seen above comes from the hover.
    EXPECT_LT(kittest::pixelAt(rest, x0 + 56, y0 + 2 + 36 + 4).alpha(), 10);
}

TEST_F(CompactIconsCardTest, EveryPressSoundsOnceAndRefreshesThePreviewOnce)
{
    SettingsModel& m = make();
    auto card = counted(m);
    // Drops the renders caused by setting up the model and the card, so that the count below
    // belongs to the click alone.
    island->renders.clear();

    // Index 4 is the time tile, as the selection check below confirms.
    card->styleTiles()[4]->click();
    EXPECT_EQ(sounds, QStringList { QStringLiteral("ui.select") });
    EXPECT_EQ(island->renders.size(), 1);
    EXPECT_EQ(card->selection(), CompactStyle::time);
    EXPECT_TRUE(card->styleTiles()[4]->selected());
    EXPECT_TRUE(card->styleTiles()[4]->isChecked());
    EXPECT_FALSE(card->styleTiles()[5]->isChecked());
    // The card itself is never shown in this test, so visibility is asked relative to the card;
    // isVisible() would be false for every child. The chip takes the place of the summary label
    // once a style is selected.
    EXPECT_TRUE(card->chip()->isVisibleTo(card.get()));
    EXPECT_FALSE(card->summaryLabel()->isVisibleTo(card.get()));

    sounds.clear();
    card->clearButton()->click();
    EXPECT_EQ(card->selection(), std::nullopt);
    EXPECT_EQ(defaults.boolean("compact.enabled"), true);
    EXPECT_FALSE(card->chip()->isVisibleTo(card.get()));

    // Switching sides writes nothing and only moves the preview to collapsed.
    m.setPreviewState(IslandPreviewState::expanded);
    const std::vector<std::string> keys = defaults.keys();
    // The dump compares the stored value with its JSON type, so an empty string and a null would
    // count as different.
    const std::string stored = defaults.value("compact.style.left").value_or(nlohmann::json()).dump();
    card->sidePicker()->segment(1)->click();
    EXPECT_EQ(m.compactSide(), CompactSide::right);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
    EXPECT_EQ(defaults.keys(), keys);
    EXPECT_EQ(defaults.value("compact.style.left").value_or(nlohmann::json()).dump(), stored);
}

TEST_F(CompactIconsCardTest, FilterSectionsAndPanels)
{
    SettingsModel& m = make();
    auto card = counted(m);
    ASSERT_EQ(card->styleTiles().size(), 30u);
    // One segment for all styles and one for each of the three categories. Segment 0 clears the
    // filter, and segment 2 is system.
    ASSERT_EQ(card->filterPicker()->count(), 4);
    card->filterPicker()->segment(2)->click();
    EXPECT_EQ(card->filter(), CompactCategory::system);
    EXPECT_FALSE(card->section(CompactCategory::date)->isVisibleTo(card.get()));
    EXPECT_TRUE(card->section(CompactCategory::system)->isVisibleTo(card.get()));
    card->filterPicker()->segment(0)->click();
    EXPECT_EQ(card->filter(), std::nullopt);
    EXPECT_TRUE(card->section(CompactCategory::date)->isVisibleTo(card.get()));

    // A style without a panel width still has a panel object, but a disabled one.
    EXPECT_FALSE(card->panel(CompactStyle::lunar)->enabled());
    EXPECT_TRUE(card->panel(CompactStyle::time)->enabled());
}

TEST_F(CompactIconsCardTest, TheCardCountsAsOneSamplerViewerWhileShown)
{
    SettingsModel& m = make();
    auto card = counted(m);
    // Building the card must not start sampling; only showing it does.
    EXPECT_EQ(viewers, 0);
    card->show();
    EXPECT_EQ(viewers, 1);
    EXPECT_TRUE(card->redrawTimer()->isActive());
    // Shown again without a hide in between (a tab coming back): still one.
    QShowEvent again;
    QCoreApplication::sendEvent(card.get(), &again);
    EXPECT_EQ(viewers, 1);
    card->hide();
    EXPECT_EQ(viewers, 0);
    EXPECT_FALSE(card->redrawTimer()->isActive());
    QHideEvent twice;
    QCoreApplication::sendEvent(card.get(), &twice);
    EXPECT_EQ(viewers, 0);
    // Minimising and restoring may hide and show the card again, and must also end with one
    // viewer.
    card->show();
    card->showMinimized();
    card->showNormal();
    EXPECT_EQ(viewers, 1);
    // A card destroyed while shown gets no hide() from the test, yet it has to give its viewer
    // back.
    card.reset();
    EXPECT_EQ(viewers, 0);
}

TEST_F(CompactIconsCardTest, FocusOpensAPanelAndTabMovesIntoIt)
{
    SettingsModel& m = make();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto card = counted(m);
    column->addWidget(card.get());
    HoverPanelHost::install(&window);
    window.resize(600, 1400);
    window.show();
    // Keyboard focus goes to the active window, so focusWidget() would not report the tiles
    // without this.
    QApplication::setActiveWindow(&window);

    CapsuleTile* time = card->styleTiles()[4];
    time->setFocus(Qt::TabFocusReason);
    // The panel opens after a delay. The fake scheduler runs it at once, without a real wait.
    scheduler.advance(0.25);
    ASSERT_TRUE(card->panel(CompactStyle::time)->shown());
    std::vector<CapsuleTile*> variants = card->variantTiles(CompactStyle::time);
    ASSERT_EQ(variants.size(), 2u);
    // Tab has to enter the open panel and land on its first variant instead of the next style
    // tile.
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), variants[0]);
    // Time moves on again to show that the panel stays open after focus has left the tile that
    // opened it.
    scheduler.advance(0.25);
    EXPECT_TRUE(card->panel(CompactStyle::time)->shown());

    // No style was selected before, so this press has to choose the style as well as the variant.
    QTest::keyClick(variants[0], Qt::Key_Space);
    EXPECT_EQ(card->selection(), CompactStyle::time);
    EXPECT_EQ(card->currentVariant(), CompactVariant::standard);
    EXPECT_TRUE(variants[0]->selected());
    QTest::keyClick(variants[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), variants[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(card->currentVariant(), CompactVariant::digital);
    // The layout made the window the card's parent while the unique_ptr still owns it. Detaching
    // leaves the unique_ptr as the one owner.
    card->setParent(nullptr);
}

TEST_F(CompactIconsCardTest, ScreenshotAt980)
{
    store({ { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.variant.left", "bar" } });
    SettingsModel& m = make();
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        auto card = counted(m);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, scheme == ColorScheme::dark ? QColor(30, 30, 34) : QColor(236, 236, 240));
        page.setPalette(palette);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        // Ownership passes to the page here, because the layout reparents the card. The page
        // deletes it at the end of each round.
        column->addWidget(card.release());
        setSettingsContext(&page, { scheme, false, nullptr });
        // Wrapping content needs a height that depends on the width, so the larger of the two is
        // taken. If the layout has no such dependence, totalHeightForWidth() returns -1 and the
        // size hint wins.
        page.resize(980, std::max(page.sizeHint().height(), page.layout()->totalHeightForWidth(980)));
        page.show();
        QImage image = kittest::render(page);
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        // Creates the output directory itself if it is missing, since save() doesn't create
        // directories.
        dir.mkpath(QStringLiteral("."));
        ASSERT_TRUE(image.save(dir.filePath(scheme == ColorScheme::dark ? QStringLiteral("compact-icons-980-dark.png")
                                                                       : QStringLiteral("compact-icons-980-light.png"))));
    }
}
