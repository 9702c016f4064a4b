/*
 * Checks the settings page that places widgets around the notch: a row of chips for each ear, and
 * one card per widget kind with a switch, a place text and, for some kinds, a panel of skins. A
 * test puts an arrangement into the fake island, makes a settings model over it and builds the
 * library on that model. Clicks travel from the control through the model to the island; the tests
 * then read the island's layout, the stored defaults, the recorded sounds and the controls. The
 * arrangement has to be in the island before the model is made.
 */
#include "settings/ExpandedLibrary.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/Chip.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/SkinThumbnailCache.h"
#include "settings/WidgetSettings.h"
#include "widgets/WidgetSkins.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QTest>

namespace {

// One call to the sound service, kept with its arguments so a test can check which sound was asked
// for as well as how often.
struct Sound {
    QString name;
    float gain;
    double gap;
};

// Replaces the kit's services for the length of a test: sounds are recorded instead of played,
// motion is reduced, and uptime is read from the fixture's own clock.
class ExpandedLibraryTest : public SettingsModelFixture {
protected:
    ExpandedLibraryTest()
    {
        // The expected texts below are English. The member initialiser of before has already run
        // at this point, so it holds the language from before this call.
        L10n::set(AppLanguage::en);
        KitServices s = KitServices::standard();
        s.sound = [this](const QString& name, float gain, double gap) { sounds.push_back({ name, gain, gap }); };
        s.reduceMotion = [] { return true; };
        s.uptime = [this] { return now; };
        kit = std::make_unique<KitServices::Scope>(std::move(s));
    }
    // Puts back the language that was chosen before the fixture, because L10n::set changes a
    // setting shared by the whole process.
    ~ExpandedLibraryTest() override { L10n::set(before); }

    SettingsModel& makeWith(LayoutModel layout)
    {
        // The model is made second so that it starts from this arrangement. Calling it again
        // within a test replaces the layout and makes a model anew, so a library built on the
        // earlier one should be gone by then.
        island->layoutModel = std::move(layout);
        return make();
    }

    QStringList soundNames() const
    {
        QStringList names;
        for (const Sound& s : sounds)
            names << s.name;
        return names;
    }

    AppLanguage before = L10n::choice();
    std::vector<Sound> sounds;
    // Declared after sounds and so destroyed before it: the services that write to sounds are
    // withdrawn while the vector still exists.
    std::unique_ptr<KitServices::Scope> kit;
};

// Builds a layout from the three places a widget can sit. Sizes stay as LayoutModel sets them, so
// a test that needs a certain size adds it to the result.
LayoutModel arranged(std::vector<WidgetKind> left, std::vector<WidgetKind> right, std::vector<WidgetKind> body)
{
    LayoutModel l;
    l.left = std::move(left);
    l.right = std::move(right);
    l.body = std::move(body);
    return l;
}

}

TEST_F(ExpandedLibraryTest, EarRowsOfferNoneAndTheThirteenKindsThatFitAnEar)
{
    SettingsModel& m = makeWith(arranged({ WidgetKind::clock }, {}, {}));
    ExpandedLibrary library(m);
    using K = WidgetKind;
    // Order matters here, since the comparison is of whole vectors and the chip positions below
    // are counted from it.
    const std::vector<WidgetKind> expected = { K::usage, K::reset, K::battery, K::clock, K::wechat, K::music,
        K::system, K::weather, K::pomodoro, K::notes, K::todo, K::stickies, K::launcher };
    for (Placement side : { Placement::leftEar, Placement::rightEar }) {
        EarPickerRow* row = library.earRow(side);
        EXPECT_EQ(row->chipKinds(), expected);
        ASSERT_EQ(row->chips().size(), 14u);
        EXPECT_EQ(row->chips().front()->accessibleName(), QStringLiteral("None"));
    }
    EXPECT_FALSE(library.earRow(Placement::leftEar)->chips().front()->selected());
    // The chips start with "None", so a kind's chip stands one place after its position in
    // chipKinds(): clock is at 3 in the list above and its chip at 4.
    EXPECT_TRUE(library.earRow(Placement::leftEar)->chips()[4]->selected()) << "clock";
    EXPECT_TRUE(library.earRow(Placement::rightEar)->chips().front()->selected());
}

// Each press goes through the model's layout edits to the island; the rows follow what it took.
TEST_F(ExpandedLibraryTest, EarChipsMoveWidgetsBetweenEarsAndOut)
{
    struct Case {
        const char* name;
        LayoutModel before;
        Placement row;
        std::optional<WidgetKind> chip; // none: the "none" chip
        LayoutModel after;
    };
    using K = WidgetKind;
    const std::vector<Case> cases = {
        { "this ear's own widget goes out", arranged({ K::usage }, {}, { K::todo }), Placement::leftEar, K::usage,
            arranged({}, {}, { K::todo }) },
        { "the other ear's widget moves over", arranged({ K::clock }, { K::battery }, { K::todo }), Placement::leftEar,
            K::battery, arranged({ K::battery }, {}, { K::todo, K::clock }) },
        { "a body widget claims the ear", arranged({}, { K::music }, { K::weather, K::todo }), Placement::rightEar,
            K::weather, arranged({}, { K::weather }, { K::todo, K::music }) },
        { "none empties the ear", arranged({}, { K::music }, {}), Placement::rightEar, std::nullopt,
            arranged({}, {}, {}) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so the sounds of the case before would otherwise be
        // counted with this one's.
        sounds.clear();
        SettingsModel& m = makeWith(c.before);
        ExpandedLibrary library(m);
        EarPickerRow* row = library.earRow(c.row);
        Chip* chip = row->chips().front();
        if (c.chip) {
            auto at = std::find(row->chipKinds().begin(), row->chipKinds().end(), *c.chip);
            // Stops before the position is used as an index; a kind that the row does not offer
            // would point past the last chip.
            ASSERT_NE(at, row->chipKinds().end());
            chip = row->chips()[size_t(at - row->chipKinds().begin()) + 1];
        }
        chip->click();
        EXPECT_EQ(island->layoutModel.left, c.after.left);
        EXPECT_EQ(island->layoutModel.right, c.after.right);
        EXPECT_EQ(island->layoutModel.body, c.after.body);
        // The model's copy is compared as well as the island's, since the two could drift apart if
        // the model did not take back what the island applied.
        EXPECT_EQ(m.layout().left, c.after.left);
        EXPECT_EQ(soundNames(), QStringList { "ui.select" });
        // "None" is lit exactly when the ear is empty. In the first case usage is pressed while it
        // sits in the ear, so the row ends empty, "None" lights up and the usage chip goes dark.
        EXPECT_EQ(row->chips().front()->selected(), row->current().empty());
        if (c.chip)
            EXPECT_EQ(chip->selected(), !row->current().empty());
    }
}

TEST_F(ExpandedLibraryTest, TheLibraryHoldsEveryKindOnceByHeading)
{
    // A damaged arrangement that names clock twice still gives one card.
    SettingsModel& m = makeWith(arranged({ WidgetKind::clock }, {}, { WidgetKind::clock, WidgetKind::todo }));
    ExpandedLibrary library(m);
    ASSERT_EQ(library.cards().size(), 19u);
    std::set<WidgetKind> seen;
    // insert() reports false in second for a kind already in the set, so a repeated card fails
    // here with its name. Together with the count of 19 this gives 19 different kinds.
    for (const WidgetToggleCard* card : library.cards())
        EXPECT_TRUE(seen.insert(card->kind()).second) << WidgetKinds::rawValue(card->kind()).toStdString();
    // Clock is named in the left ear and in the body; the ear is the place the card must show.
    EXPECT_EQ(library.card(WidgetKind::clock)->placeText(), QStringLiteral("Left of the notch"));

    using K = WidgetKind;
    // The edge tells which side of the card its hover panel lines up with. Usage, reset and
    // tokenuse take leading, center and trailing in turn, and terminals begins again at leading.
    const std::vector<std::pair<WidgetKind, HoverPanelEdge>> edges = { { K::usage, HoverPanelEdge::leading },
        { K::reset, HoverPanelEdge::center }, { K::tokenuse, HoverPanelEdge::trailing },
        { K::terminals, HoverPanelEdge::leading }, { K::shortcuts, HoverPanelEdge::center } };
    for (const auto& [kind, edge] : edges)
        EXPECT_EQ(library.card(kind)->edge(), edge) << WidgetKinds::rawValue(kind).toStdString();
    EXPECT_EQ(WidgetCategories::of(WidgetKind::cat), WidgetCategory::system);
    EXPECT_EQ(WidgetCategories::title(WidgetCategory::ai), QStringLiteral("AI & Usage"));
}

TEST_F(ExpandedLibraryTest, PlaceTextsTellWhereTheWidgetSits)
{
    LayoutModel layout = arranged({ WidgetKind::usage }, { WidgetKind::battery },
        { WidgetKind::clock, WidgetKind::weather, WidgetKind::terminals });
    // Clock and weather get a size and their texts end with it. Terminals gets none here, and its
    // expected text is the place alone.
    layout.sizes[WidgetKind::clock] = WidgetSize::small;
    layout.sizes[WidgetKind::weather] = WidgetSize::large;
    SettingsModel& m = makeWith(layout);
    ExpandedLibrary library(m);
    const std::vector<std::pair<WidgetKind, QString>> expected = {
        { WidgetKind::usage, "Left of the notch" },
        { WidgetKind::battery, "Right of the notch" },
        { WidgetKind::clock, "Below the notch · Small" },
        { WidgetKind::weather, "Below the notch · Large" },
        { WidgetKind::terminals, "Below the notch" },
        { WidgetKind::todo, "Not in the island" },
    };
    for (const auto& [kind, text] : expected) {
        SCOPED_TRACE(WidgetKinds::rawValue(kind).toStdString());
        WidgetToggleCard* card = library.card(kind);
        EXPECT_EQ(card->placeLabel()->text(), text);
        const bool in = kind != WidgetKind::todo;
        EXPECT_EQ(card->toggle()->on(), in);
        EXPECT_EQ(card->icon()->active(), in);
        // Comparing the colour test with in checks both directions: orange for a widget in the
        // island, and some other colour for one outside it.
        EXPECT_EQ(card->placeLabel()->color() == Brand::orange(), in);
    }
}

TEST_F(ExpandedLibraryTest, ATogglePlaysOnceAndSwitchesTheWidget)
{
    SettingsModel& m = makeWith(arranged({ WidgetKind::clock }, {}, { WidgetKind::todo }));
    ExpandedLibrary library(m);

    library.card(WidgetKind::notes)->click();
    // Has to stop the test when it fails, because the next lines read sounds[0].
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, QStringLiteral("ui.on"));
    EXPECT_FLOAT_EQ(sounds[0].gain, 0.8f);
    EXPECT_DOUBLE_EQ(sounds[0].gap, 0.02);
    EXPECT_EQ(island->layoutModel.body, (std::vector { WidgetKind::todo, WidgetKind::notes }));
    // "Below the notch" is 15 characters long, so cutting the text there leaves out any size that
    // follows and the check does not depend on the size notes is given.
    EXPECT_EQ(library.card(WidgetKind::notes)->placeLabel()->text().left(15), QStringLiteral("Below the notch"));

    sounds.clear();
    library.card(WidgetKind::clock)->click();
    EXPECT_EQ(soundNames(), QStringList { "ui.off" });
    EXPECT_TRUE(island->layoutModel.left.empty()) << "off takes the widget out of its ear";
    EXPECT_FALSE(library.card(WidgetKind::clock)->toggle()->on());
    // The ear row was not touched, yet it must follow the card's change and fall back to "None".
    EXPECT_TRUE(library.earRow(Placement::leftEar)->chips().front()->selected());
}

TEST_F(ExpandedLibraryTest, SkinPanelsOnlyForKindsWithSkins)
{
    SettingsModel& m = make();
    ExpandedLibrary library(m);
    for (const WidgetToggleCard* card : library.cards()) {
        const WidgetKind kind = card->kind();
        const bool skins = kind == WidgetKind::clock || kind == WidgetKind::weather || kind == WidgetKind::pomodoro
            || kind == WidgetKind::notes || kind == WidgetKind::photos || kind == WidgetKind::music;
        // Compared for equality, so a kind from the list without a panel fails just as a panel on
        // any other kind does.
        EXPECT_EQ(card->skinHover() != nullptr, skins) << WidgetKinds::rawValue(kind).toStdString();
    }
    ASSERT_GE(WidgetSkinCatalog::skins(WidgetKind::clock).size(), 3u);
    // Two tiles need 266 points and the clock's three or more need 404. The difference of 138 is
    // one tile, 128 wide as the next test checks, plus 10.
    EXPECT_DOUBLE_EQ(WidgetToggleCard::panelWidth(int(WidgetSkinCatalog::skins(WidgetKind::clock).size())), 404);
    EXPECT_DOUBLE_EQ(WidgetToggleCard::panelWidth(2), 266);
}

TEST_F(ExpandedLibraryTest, ChoosingASkinStoresItAndOpensThePreview)
{
    // A fixed time keeps the clock thumbnails the same from run to run. The cache is declared
    // before the library, which is given a pointer to it, and so outlives it.
    SkinThumbnailCache thumbnails({ .now = [] { return QDateTime(QDate(2026, 3, 1), QTime(9, 41)); } });
    SettingsModel& m = make();
    // Starts from collapsed so that finding the preview expanded later can be put down to the
    // choice of a skin.
    m.setPreviewState(IslandPreviewState::collapsed);
    ExpandedLibrary library(m, nullptr, &thumbnails);
    WidgetToggleCard* card = library.card(WidgetKind::clock);
    island->layoutModel = m.layout();
    EXPECT_EQ(card->toolTip(), WidgetSettings::summary(WidgetKind::clock));
    EXPECT_FALSE(card->toolTip().isEmpty());

    // The panel is handed over to the test, which deletes it at the end, before the library that
    // made it.
    std::unique_ptr<QWidget> panel(card->skinPanel());
    const QList<QAbstractButton*> tiles = panel->findChildren<QAbstractButton*>();
    // The tiles are picked by position below, so their number must match the catalogue first: 1 is
    // bigtime and 2 stores flip.
    ASSERT_EQ(size_t(tiles.size()), WidgetSkinCatalog::skins(WidgetKind::clock).size());
    EXPECT_EQ(tiles[1]->objectName(), QStringLiteral("skin.bigtime"));
    // The thumbnails come from the cache as they are made: 200 × 104 points shown 128 wide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails.size() == tiles.size(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tiles[0]->sizeHint().width(), 128);
    // A 200 × 104 thumbnail shown 128 wide is 128 × 104 / 200 = 66.56 high, which rounds up to 67;
    // the tile must leave at least 4 points more.
    EXPECT_GE(tiles[0]->sizeHint().height(), 67 + 4);

    // The counters are compared with their values from before the click. The skin store's revision
    // is reached by a static call, so earlier tests may already have moved it on from its start.
    const std::int64_t revision = WidgetSkinStore::revision();
    const int data = m.previewDataRevision();
    const bool wasIn = card->inIsland();
    sounds.clear();
    tiles[2]->click();
    EXPECT_EQ(soundNames(), QStringList { "ui.select" });
    EXPECT_EQ(defaults.string("widget.skin.clock"), std::optional<std::string>("flip"));
    EXPECT_EQ(WidgetSkinStore::revision(), revision + 1);
    EXPECT_EQ(card->skinTick(), 1);
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    EXPECT_EQ(m.previewDataRevision(), data + 1);
    EXPECT_EQ(card->inIsland(), wasIn) << "a skin leaves the card's switch alone";

    // The tile in use is framed in orange over the thumbnail's black frame.
    tiles[2]->resize(tiles[2]->sizeHint());
    const QImage used = tiles[2]->grab().toImage();
    // Samples 1 point in from the left edge and 40 points down, on the frame. pixelColor() counts
    // device pixels, so at a ratio of 2 this reads pixel 2, 80.
    const QColor rim = used.pixelColor(int(1 * used.devicePixelRatio()), int(40 * used.devicePixelRatio()));
    // High red with low blue accepts orange without tying the test to an exact shade; the black
    // frame of an unused tile must stay below 60 in red.
    EXPECT_GT(rim.red(), 200);
    EXPECT_LT(rim.blue(), 120);
    tiles[1]->resize(tiles[1]->sizeHint());
    const QImage other = tiles[1]->grab().toImage();
    EXPECT_LT(other.pixelColor(int(1 * other.devicePixelRatio()), int(40 * other.devicePixelRatio())).red(), 60);
    // Goes back to classic because the skin store is used through static calls, and a choice left
    // there could reach the tests that run later.
    WidgetSkinStore::choose(WidgetKind::clock, QStringLiteral("classic"), defaults);
}

TEST_F(ExpandedLibraryTest, TheDetailButtonOpensTheWidgetsPage)
{
    SettingsModel& m = make();
    ExpandedLibrary library(m);
    WidgetToggleCard* card = library.card(WidgetKind::weather);
    ASSERT_NE(card->detailButton(), nullptr);
    // A copy taken before the click; the button lies on a card that toggles when clicked, so the
    // layout has to come out unchanged.
    const LayoutModel before = m.layout();
    card->detailButton()->click();
    EXPECT_EQ(soundNames(), QStringList { "ui.select" });
    EXPECT_EQ(m.pane(), std::optional(SettingsPane::widgets));
    EXPECT_EQ(m.selectedWidget(), WidgetKind::weather);
    EXPECT_EQ(m.layout(), before) << "the detail button does not toggle the card";
}


// The skin panel comes up for keyboard focus as for the pointer, and goes when focus leaves.
TEST_F(ExpandedLibraryTest, KeyboardFocusOpensTheSkinPanel)
{
    SettingsModel& m = make();
    QWidget host;
    // The host must be in place before focus moves, since the skin panel is shown through it.
    HoverPanelHost::install(&host);
    // Owned by host, which deletes it as a child widget when the test ends.
    auto* library = new ExpandedLibrary(m, &host);
    host.resize(900, library->heightForWidth(900));
    library->resize(host.size());
    host.show();
    // Qt gives keyboard focus to widgets in the active window, so without this setFocus() would
    // not take effect.
    QApplication::setActiveWindow(&host);
    WidgetToggleCard* clock = library->card(WidgetKind::clock);
    clock->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(clock->skinHover()->onTile());
    // Battery has no skin panel of its own, so this shows that losing focus alone is enough to end
    // the clock's hover.
    library->card(WidgetKind::battery)->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(clock->skinHover()->onTile());
}
