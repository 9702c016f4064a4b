/*
 * Checks the band's stored settings, and how the band swells, lays out its modules, fades them and
 * asks for frames. The settings tests write a value to the fixture's defaults, call
 * Band::useDefaults to have it read again, then compare items, scale, widths and lefts. The island
 * tests put one IslandBand inside a controller and drive it with explicit times through frame(),
 * or place it directly with restSwell, restSplit and restScroll. Geometry, alphas and frame
 * requests are then read back from that state. Band's values are shared by the whole process, so
 * both fixtures hold a BandDefaults that detaches the test's defaults at the end.
 */
#include "island/IslandBand.h"

#include "IslandFixture.h"
#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "island/Band.h"
#include "island/FrameRequests.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/PagelessSources.h"
#include "island/SessionAreaPort.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace {

// Stands in for a broken pointer position, clock or open progress. Comparisons such as less-than
// or equal are false for it, so a range check can go either way depending on how it is phrased.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Keeps the band's process-wide values on the test's own defaults file, read afresh in every test.
class BandDefaults {
public:
    explicit BandDefaults(UserDefaults& defaults) { Band::useDefaults(&defaults); }
    ~BandDefaults() { Band::useDefaults(nullptr); }
};

// Forces the reduce-motion answer for one scope, and lifts it even when a failed ASSERT returns
// early. The destructor clears the override instead of restoring an earlier one, so nested guards
// would not work.
class ReduceMotionGuard {
public:
    explicit ReduceMotionGuard(std::optional<bool> value) { ReduceMotion::setForced(value); }
    ~ReduceMotionGuard() { ReduceMotion::setForced(std::nullopt); }
};

// Order and duplicates are kept, so a comparison also catches a reordered or merged list, and a
// failure prints readable keys.
QStringList keysOf(const std::vector<BandItem>& items)
{
    QStringList keys;
    for (const BandItem& item : items)
        keys << item.key();
    return keys;
}

const QStringList defaultKeys { "sessions", "quota", "music", "clock", "focus" };

// ---- Modules and settings ----

class BandSettingsTest : public ::testing::Test, public IslandFixture {
protected:
    // Base classes are built before members and destroyed after them, so the fixture's defaults
    // exist for as long as Band points at them.
    BandDefaults scope { defaults };
};

TEST_F(BandSettingsTest, StoredItemsReadAsTheUserChoseOrAsTheDefaults)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        QStringList expected;
    };
    const std::vector<Case> cases {
        { "absent", std::nullopt, defaultKeys },
        { "not a list", nlohmann::json("clock"), defaultKeys },
        { "only unknown keys", nlohmann::json { "weather", "Sessions" }, defaultKeys },
        { "a terminals widget", nlohmann::json { "w:terminals:small" }, defaultKeys },
        { "a large widget", nlohmann::json { "w:clock:large" }, defaultKeys },
        // Skipping the number would give a one-module band the user never chose.
        { "a number among strings", nlohmann::json { "clock", 3, "music" }, defaultKeys },
        { "duplicates kept", nlohmann::json { "clock", "clock" }, { "clock", "clock" } },
        { "empty parts are left out", nlohmann::json { "w::clock:small", ":w:music:small:" },
            { "w:clock:small", "w:music:small" } },
        { "refused keys are dropped, the rest kept",
            nlohmann::json { "Sessions", "sessions ", "w:music:small:extra", "w:weather:medium", "focus" },
            { "w:weather:medium", "focus" } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.stored)
            defaults.setValue("band.items", *row.stored);
        else
            defaults.remove("band.items");
        // Band is handed the same store again because its values are read at this point. Without
        // this call a row could still see the items of the row before it.
        Band::useDefaults(&defaults);
        EXPECT_EQ(keysOf(Band::items()), row.expected);
    }
}

TEST_F(BandSettingsTest, KeysParseBackOnlyForWhatTheBandAccepts)
{
    struct Case {
        const char* key;
        std::optional<QString> parsed;
    };
    const std::vector<Case> cases {
        { "sessions", "sessions" },
        { "focus", "focus" },
        { "Sessions", std::nullopt },
        { "sessions ", std::nullopt },
        { "w:music:small", "w:music:small" },
        { "w::clock:small", "w:clock:small" },
        { ":w:music:small:", "w:music:small" },
        { "w:music:small:extra", std::nullopt },
        { "w:music:wide", std::nullopt },
        { "w:terminals:medium", std::nullopt },
        { "x:music:small", std::nullopt },
        { "w:Music:small", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.key);
        // The key is compared after a round trip through BandItem, so an accepted but untidy
        // spelling must come back tidy: "w::clock:small" loses its empty part and returns as
        // "w:clock:small". Case, spaces and a surplus part are not forgiven.
        std::optional<BandItem> item = BandItem::fromKey(QString::fromUtf8(row.key));
        EXPECT_EQ(item ? std::optional(item->key()) : std::nullopt, row.parsed);
    }
}

TEST_F(BandSettingsTest, StoredScaleIsClampedAndAnythingElseIsTheSmallest)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        double expected;
    };
    // Absent and unreadable are different cases. With no value the scale is 1, while a value of
    // the wrong type counts as 0 and is then clamped up to 0.8. The string "1.2" therefore gives
    // 0.8, not 1.2.
    const std::vector<Case> cases {
        { "absent", std::nullopt, 1 },
        { "too large", 2.0, 1.5 },
        { "too small", 0.5, 0.8 },
        { "a string reads as 0", "1.2", 0.8 },
        { "a boolean reads as 0", true, 0.8 },
        { "in range", 1.25, 1.25 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.stored)
            defaults.setValue("band.scale", *row.stored);
        else
            defaults.remove("band.scale");
        Band::useDefaults(&defaults);
        EXPECT_DOUBLE_EQ(Band::scale(), row.expected);
    }
}

TEST_F(BandSettingsTest, WidthsAndLeftsFollowItemsAndScale)
{
    // Each left is the previous left plus that module's width plus a gap of 16: 0 + 100 + 16 =
    // 116, then 116 + 138 + 16 = 270, and so on.
    EXPECT_EQ(Band::widths(), (std::vector<double> { 100, 138, 196, 118, 56 }));
    EXPECT_EQ(Band::lefts(), (std::vector<double> { 0, 116, 270, 482, 616 }));

    defaults.setValue("band.items", nlohmann::json { "w:clock:small", "w:weather:medium" });
    defaults.setValue("band.scale", 1.5);
    Band::useDefaults(&defaults);
    // The scale applies to the widths, 62 × 1.5 = 93 and 130 × 1.5 = 195, but not to the gap, so
    // the second module starts at 93 + 16 = 109.
    EXPECT_EQ(Band::widths(), (std::vector<double> { 93, 195 }));
    EXPECT_EQ(Band::lefts(), (std::vector<double> { 0, 109 }));

    // A wide widget, which no stored key gives, has no width at all.
    EXPECT_EQ(BandItem::makeWidget(WidgetKind::clock, WidgetSize::wide).baseWidth(), 0);
    // A large widget still has a base width, though a stored key for one is refused.
    EXPECT_EQ(BandItem::makeWidget(WidgetKind::clock, WidgetSize::large).baseWidth(), 130);
}

TEST_F(BandSettingsTest, SettersStoreKeysOrRemoveThemAtTheDefaults)
{
    // The counter belongs to the process and other tests may have moved it, so only the difference
    // from here is checked.
    std::int64_t revision = Band::revision();
    Band::setItems({ { BandItem::Kind::clock }, BandItem::makeWidget(WidgetKind::music, WidgetSize::medium) });
    EXPECT_EQ(defaults.value("band.items"), nlohmann::json({ "clock", "w:music:medium" }));
    EXPECT_EQ(Band::widths(), (std::vector<double> { 118, 130 }));
    EXPECT_EQ(Band::revision(), revision + 1);

    // An empty list means the defaults, which leave no key behind.
    Band::setItems({});
    EXPECT_FALSE(defaults.contains("band.items"));
    EXPECT_EQ(keysOf(Band::items()), defaultKeys);

    Band::setScale(1.2);
    EXPECT_EQ(defaults.number("band.scale"), 1.2);
    EXPECT_DOUBLE_EQ(Band::widths()[0], 120);
    Band::setScale(9);
    // The clamped value is what gets stored, so 9 is written as 1.5.
    EXPECT_EQ(defaults.number("band.scale"), 1.5);
    // Close enough to 1 to need no key, yet the run keeps the exact value.
    Band::setScale(1.0004);
    EXPECT_FALSE(defaults.contains("band.scale"));
    EXPECT_DOUBLE_EQ(Band::scale(), 1.0004);
    EXPECT_DOUBLE_EQ(Band::widths()[0], 100.04);
    // Five setter calls have been made since the start, two for items and three for scale. Each
    // adds one, including those that removed a key instead of writing it.
    EXPECT_EQ(Band::revision(), revision + 5);

    // What was stored reads back the same in the next run.
    Band::setItems({ BandItem::makeWidget(WidgetKind::weather, WidgetSize::small), { BandItem::Kind::focus } });
    Band::useDefaults(&defaults);
    EXPECT_EQ(keysOf(Band::items()), QStringList({ "w:weather:small", "focus" }));
}

TEST_F(BandSettingsTest, ItemsCompareAndHashByCaseAndWidget)
{
    BandItem clockSmall = BandItem::makeWidget(WidgetKind::clock, WidgetSize::small);
    BandItem clockMedium = BandItem::makeWidget(WidgetKind::clock, WidgetSize::medium);
    EXPECT_NE(clockSmall, clockMedium);
    EXPECT_EQ(clockSmall, *BandItem::fromKey("w:clock:small"));
    // A fixed module's unused widget fields do not count.
    EXPECT_EQ((BandItem { BandItem::Kind::quota, WidgetSize::medium, WidgetKind::clock }),
        (BandItem { BandItem::Kind::quota }));
    // Items that compare equal must hash equal, or an unordered set could hold the same module
    // twice. The ignored size field must therefore stay out of the hash too.
    std::hash<BandItem> hash;
    EXPECT_EQ(hash(BandItem { BandItem::Kind::quota, WidgetSize::medium }), hash(BandItem { BandItem::Kind::quota }));
    std::unordered_set<BandItem> set(BandItem::defaults().begin(), BandItem::defaults().end());
    set.insert(clockSmall);
    set.insert(clockMedium);
    set.insert(*BandItem::fromKey("w:clock:small"));
    // Five default modules plus two clock widgets make 7. The last insert parses to an item that
    // is already in the set and adds nothing.
    EXPECT_EQ(set.size(), 7u);
}

TEST_F(BandSettingsTest, TitlesAndOfferedKinds)
{
    // The expected title goes through L as well, so the check does not depend on the language in
    // use.
    EXPECT_EQ(BandItem { BandItem::Kind::sessions }.title(), L(QStringLiteral("会话")));
    EXPECT_EQ(BandItem { BandItem::Kind::focus }.title(), L(QStringLiteral("专注")));
    EXPECT_EQ(BandItem::makeWidget(WidgetKind::weather, WidgetSize::small).title(),
        WidgetRegistry::widget(WidgetKind::weather).title());
    // One widget kind is held back from the offer, hence one fewer than all cases. The order
    // matters too, as the next checks rely on positions.
    EXPECT_EQ(BandItem::offered().size(), WidgetKinds::allCases.size() - 1);
    EXPECT_EQ(BandItem::offered().front(), WidgetKind::usage);
    EXPECT_EQ(BandItem::offered()[2], WidgetKind::battery);
}

// ---- Swell, geometry, offsets and fades ----

class FakeBandSources final : public IslandBandSources {
public:
    // Set directly by a test. The fixture keeps its own pointer to this object, so the answer can
    // change after the band has been built with it.
    bool detailPage = false;
    bool detailPageActive(IslandController&) override { return detailPage; }
};

// A 1512 × 982 screen: the panel is 1512 × 918, the hole (654, 880, 204, 38), its centre at x 756.
class IslandBandTest : public ::testing::Test, public IslandFixture {
protected:
    BandDefaults scope { defaults };
    std::shared_ptr<FakeBandSources> sources = std::make_shared<FakeBandSources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(sources);
    std::shared_ptr<IslandGeometry> geometry
        = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    std::unique_ptr<IslandController> c;

    void SetUp() override { make(); }

    // Builds a new controller around the existing band, geometry and sources, so these outlive the
    // controller they were first used with. A test that needs an untouched band must replace the
    // member before calling this. Settings that were written to defaults also stay.
    void make(NotchScreen notch = screen(982))
    {
        IslandController::Environment parts = env();
        parts.geometry = geometry;
        parts.band = band;
        c = island(parts, nullptr, notch);
    }
    testsupport::NoSessionArea& sessions() { return sessionsOf(*c); }
    // The open island heads for a card `width` wide and 418 high, centred on the hole.
    void openTarget(double width)
    {
        // This only sets the size the island is heading for. How far it has opened is a separate
        // value, which tests place with open().snapTo.
        testsupport::modelEdit(*c)->body = { WidgetKind::clock };
        testsupport::resultEdit(*c)->width = width;
        testsupport::resultEdit(*c)->height = 418;
    }

    // One frame at island time t with the pointer inside or not.
    void frame(double t, bool inside)
    {
        // The fixture's clock moves first, so code that reads the time from the controller agrees
        // with the t passed to the step.
        uptime = t;
        band->stepBand(*c, inside, t);
    }

    void fixedWidth() { defaults.setString("island.widthMode", "fixed"); }
};

TEST_F(IslandBandTest, RestingWidensAfterTheHoverDelayAndStartsOverAfterLeaving)
{
    // With a delay of 0.25 the first rest lasts from 10 to 10.2 and is cut off at 10.21. The
    // second begins at 10.3, so 10.5 is only 0.2 into it and 10.55 is the first frame that reaches
    // the delay. Counting from 10 would have widened the band at 10.3.
    changeBehavior(*c, [&](IslandBehavior& b) { b.hoverDelay = 0.25; });
    frame(10, true);
    EXPECT_EQ(band->restingSince(), 10);
    EXPECT_EQ(band->swell().to, 0);
    frame(10.2, true);
    EXPECT_EQ(band->swell().to, 0);
    frame(10.21, false);
    EXPECT_FALSE(band->restingSince());
    frame(10.3, true);
    frame(10.5, true);
    EXPECT_EQ(band->swell().to, 0) << "the delay starts over after leaving";
    frame(10.55, true);
    EXPECT_EQ(band->swell().to, 1);
    EXPECT_EQ(band->swell().start, 10.55);
    // Leaving narrows at once.
    frame(10.6, false);
    EXPECT_EQ(band->swell().to, 0);
    EXPECT_EQ(band->swell().start, 10.6);
}

TEST_F(IslandBandTest, AHoverDelayBelowTheFloorStillWaitsFiftyMilliseconds)
{
    changeBehavior(*c, [&](IslandBehavior& b) { b.hoverDelay = 0; });
    frame(10, true);
    frame(10.04, true);
    EXPECT_EQ(band->swell().to, 0);
    frame(10.05, true);
    EXPECT_EQ(band->swell().to, 1);
}

TEST_F(IslandBandTest, BlockersKeepTheBandNarrow)
{
    struct Case {
        const char* name;
        std::function<void(OpenState&)> set;
        // The edit mode and a widget drag come through the editor's verbs.
        void (*edit)(LayoutEditor&) = nullptr;
    };
    // Captures the fixture and not the controller, because make() replaces c for each row and the
    // notice has to reach the current one.
    auto notice = [this](IslandNotices::NoticeState shown) { c->notices().follow(*c, shown); };
    const std::vector<Case> cases {
        { "a notice", [&](OpenState&) { notice({ .notice = Notice {} }); } },
        { "a notice still fading",
            [&](OpenState&) {
                // At time 11 this fade has run 1.1 of its 5 seconds, so it is still far from
                // finished although no notice is set any more.
                notice({ .widening = Tween { .from = 1, .to = 0, .start = 9.9, .duration = 5 } });
            } },
        { "editing", [](OpenState&) {}, enterEditMode },
        { "a widget drag", [](OpenState&) {}, pressAPaletteTile },
        { "a sideways drag",
            [this](OpenState&) {
                // The setting has to be on before the drag is begun. The point is the middle of
                // the hole, 756 across and 880 + 19 up, and the ASSERT makes sure a drag really
                // started, as the row would otherwise test nothing.
                defaults.setBool("island.horizontalDrag", true);
                ASSERT_TRUE(c->input().beginHorizontalDrag(*c, { 756, 899 }));
            } },
        { "the menu", [this](OpenState&) { c->input().noteMenuShown(*c, true); } },
        { "hover suppressed until exit",
            [](OpenState& open) { open.requestClose(CloseReason::user, 0); } },
        { "the island is opening", [](OpenState& open) { open.snapTo(0.01); } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        make();
        row.set(c->open());
        if (row.edit) {
            row.edit(c->editor());
            // Entering holds the island open, which keeps the band narrow by itself.
            c->open().requestClose(CloseReason::scripted, 0);
        }
        // One second of resting is far beyond the hover delay, so a band that stays narrow here
        // was stopped by the blocker and not by the wait.
        frame(10, true);
        frame(11, true);
        EXPECT_EQ(band->swell().to, 0);
    }
    // A notice tween faded down to 0.02 no longer blocks.
    make();
    c->notices().follow(*c, { .widening = Tween { .from = 0.02, .to = 0.02 } });
    frame(10, true);
    frame(11, true);
    EXPECT_EQ(band->swell().to, 1);
}

TEST_F(IslandBandTest, TheBandIsHeldWhileTheIslandOpensFromIt)
{
    frame(10, true);
    frame(11, true);
    ASSERT_EQ(band->swell().to, 1);
    // The island opens: the pointer may leave the closed shape, the band stays.
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->open().snapTo(0.4);
    frame(11.1, false);
    EXPECT_EQ(band->swell().to, 1);
    // The band stays wide because the island is opening, not because of the pointer. The rest
    // itself has ended, so a later one must wait out the delay again.
    EXPECT_FALSE(band->restingSince());
    // The open tween still heads open while the island no longer wants to be.
    c->open().move(c->now(), [](bool, double) { return TweenMotion { .duration = 1 }; });
    c->open().requestClose(CloseReason::scripted, c->now());
    frame(11.2, false);
    EXPECT_EQ(band->swell().to, 1);
    // A blocker still narrows it.
    c->input().noteMenuShown(*c, true);
    frame(11.3, false);
    EXPECT_EQ(band->swell().to, 0);
    // Closing with the pointer outside narrows it too.
    make();
    frame(10, true);
    frame(11, true);
    frame(11.1, false);
    EXPECT_EQ(band->swell().to, 0);
}

// The island's inspection reads the island's own band, the one the controller's reader gives.
TEST_F(IslandBandTest, TheInspectionReadsTheIslandsBand)
{
    EXPECT_EQ(&c->inspect().band(), band.get());
    EXPECT_EQ(&c->inspect().band(), &c->band());
    frame(10, true);
    frame(11, true);
    EXPECT_EQ(c->inspect().band().swell().to, 1);
}

TEST_F(IslandBandTest, NeitherANanPointerNorANanClockWidensTheBand)
{
    EXPECT_FALSE(c->geometry().contains(*c, { nan, nan }));
    band->stepBand(*c, c->geometry().contains(*c, { nan, nan }), 10);
    band->stepBand(*c, false, 11);
    EXPECT_EQ(band->swell().to, 0);
    // A rest that began at a NaN time could never be measured, so no start may be recorded. The
    // second call checks that repeating the bad time does not get past the delay either.
    band->stepBand(*c, true, nan);
    band->stepBand(*c, true, nan);
    EXPECT_FALSE(band->restingSince());
    EXPECT_EQ(band->swell().to, 0);
    // The clock coming back is an ordinary rest.
    frame(20, true);
    frame(20.3, true);
    EXPECT_EQ(band->swell().to, 1);
}

TEST_F(IslandBandTest, SwellMotionBySpeedBounceAndReduceMotion)
{
    struct Case {
        ExpandSpeed speed;
        const char* bounce;
        bool reduce;
        double widen;
        bool springy;
        double damping;
        double narrow;
    };
    // Speed picks both durations, and only "normal" and "bouncy" add a spring, with damping 0.72
    // and 0.5. A missing or unknown bounce gives no spring. Reduced motion overrides both
    // settings: the slowest and the fastest speed end up with the same 0.12 and 0.1.
    const std::vector<Case> cases {
        { ExpandSpeed::verySlow, "classic", false, 0.9, false, 0, 0.66 },
        { ExpandSpeed::slow, "subtle", false, 0.7, false, 0, 0.58 },
        { ExpandSpeed::medium, "normal", false, 0.52, true, 0.72, 0.44 },
        { ExpandSpeed::fast, "bouncy", false, 0.3, true, 0.5, 0.24 },
        { ExpandSpeed::veryFast, "", false, 0.2, false, 0, 0.14 },
        { ExpandSpeed::medium, "wobbly", false, 0.52, false, 0, 0.44 },
        { ExpandSpeed::verySlow, "bouncy", true, 0.12, false, 0, 0.1 },
        { ExpandSpeed::veryFast, "normal", true, 0.12, false, 0, 0.1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.bounce) + (row.reduce ? " reduced" : "") + " "
            + ExpandSpeeds::rawValue(row.speed).toStdString());
        ReduceMotionGuard reduce(row.reduce);
        if (*row.bounce)
            defaults.setString("motion.bounce", row.bounce);
        else
            defaults.remove("motion.bounce");
        make();
        changeBehavior(*c, [&](IslandBehavior& b) { b.speed = row.speed; });
        frame(10, true);
        frame(11, true);
        EXPECT_DOUBLE_EQ(band->swell().duration, row.widen);
        EXPECT_EQ(band->swell().springy, row.springy);
        // Damping means nothing without a spring, so its value is left unchecked in the other
        // rows.
        if (row.springy) {
            EXPECT_DOUBLE_EQ(band->swell().damping, row.damping);
        }
        EXPECT_EQ(band->swell().curve, CubicBezier::standard());
        // By time 20 even the longest widening, 0.9 seconds from 11, is over. Narrowing never
        // springs, whatever the bounce, and it also leaves the shared band narrow for the next
        // row.
        frame(20, false);
        EXPECT_DOUBLE_EQ(band->swell().duration, row.narrow);
        EXPECT_FALSE(band->swell().springy);
        EXPECT_EQ(band->swell().curve, CubicBezier::standard());
    }
}

TEST_F(IslandBandTest, BandWidthInBothWidthModes)
{
    // Module widths 608, four gaps of 16 and a margin of 22 on both sides: 608 + 64 + 44 = 716.
    EXPECT_EQ(IslandBand::bandWidth(*c), 716);
    fixedWidth();
    EXPECT_EQ(IslandBand::bandWidth(*c), 640);
    changeBehavior(*c, [&](IslandBehavior& b) { b.maxWidth = 600; });
    EXPECT_EQ(IslandBand::bandWidth(*c), 600);
    changeBehavior(*c, [](IslandBehavior& b) { b.maxWidth.reset(); });
    // The screen is narrower than the fixed 640, so the panel decides: 600 − 20 = 580. The hole is
    // moved as well, since its usual x of 654 would lie outside this screen.
    NotchScreen narrow = screen(982);
    narrow.frame.width = 600;
    narrow.holeScreen.x = 200;
    make(narrow);
    EXPECT_EQ(IslandBand::bandWidth(*c), 580);
}

TEST_F(IslandBandTest, TheSwelledIslandIsTheBandUnderTheNotch)
{
    RectF closed = c->geometry().collapsedRect(*c);
    EXPECT_EQ(closed, RectF(582, 880, 332, 38));
    band->restSwell(*c, 1);
    // 716 wide, centred on x 756; 38 + 8 + 62 + 14 high, hanging from the top edge.
    EXPECT_EQ(c->geometry().collapsedRect(*c), RectF(398, 918 - 122, 716, 122));
    // Every edge is halfway between closed and full: x (582 + 398) / 2 = 490, width (332 + 716) /
    // 2 = 524, height (38 + 122) / 2 = 80. The closed shape is centred on 748 and not 756, so the
    // centre moves during the swell too.
    band->restSwell(*c, 0.5);
    EXPECT_EQ(c->geometry().collapsedRect(*c), RectF(490, 918 - 80, 524, 80));
    // So small a swell counts as none, which gives exactly the closed rectangle instead of one a
    // fraction larger.
    band->restSwell(*c, 0.0005);
    EXPECT_EQ(c->geometry().collapsedRect(*c), closed);
    // The row starts 22 inside the full band's left edge, 398 + 22, although the swell is almost
    // zero here. The origin belongs to the finished band, so modules do not slide while it grows.
    EXPECT_EQ(IslandBand::bandRowOrigin(*c), PointF(420, 918 - 38 - 8));

    // The band scale grows the row's height.
    Band::setScale(1.5);
    band->restSwell(*c, 1);
    EXPECT_EQ(c->geometry().collapsedRect(*c).height, 38 + 8 + 93 + 14);
}

TEST_F(IslandBandTest, ThePanelEdgesHoldTheCard)
{
    NotchScreen left = screen(982);
    left.holeScreen.x = 20;
    // The hole's centre is now 20 + 102 = 122. A 716 wide band around it would begin at −236, so
    // it is pushed right until 10 remains.
    make(left);
    band->restSwell(*c, 1);
    EXPECT_EQ(c->geometry().collapsedRect(*c).minX(), 10);
    EXPECT_EQ(IslandBand::bandRowOrigin(*c).x, 32);

    // Wider than the panel less 20: the right margin stays, the left edge goes past 10.
    make();
    Band::setItems(std::vector<BandItem>(8, BandItem::makeWidget(WidgetKind::clock, WidgetSize::medium)));
    Band::setScale(1.5);
    band->restSwell(*c, 1);
    // This comes to 1560 + 112 + 44 = 1716, more than the 1492 that fits between the margins. With
    // the right edge held at 1502 the left one lands at −214.
    double w = 8 * 195 + 7 * 16 + 44;
    RectF r = c->geometry().collapsedRect(*c);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.maxX(), 1512 - 10);
    EXPECT_LT(r.minX(), 10);
}

TEST_F(IslandBandTest, ASpringingSwellOvershootsTheBand)
{
    defaults.setString("motion.bounce", "bouncy");
    make();
    frame(10, true);
    frame(11, true);
    ASSERT_TRUE(band->swell().springy);
    double widest = 0;
    double peak = 0;
    // Samples the first second after the widening starts, at 120 steps a second, because the
    // overshoot is brief and a single reading could miss it. The rectangle must follow past 716
    // too, not stop at the full width.
    for (double t = 11; t < 12; t += 1.0 / 120) {
        uptime = t;
        peak = std::max(peak, band->bandValue(*c));
        widest = std::max(widest, c->geometry().collapsedRect(*c).width);
    }
    EXPECT_GT(peak, 1.01);
    EXPECT_GT(widest, 716.5);
}

TEST_F(IslandBandTest, APreviewStateShowsTheBandOnlyAtOne)
{
    RectF closed = c->geometry().collapsedRect(*c);
    for (int state : { 0, 1, 2 }) {
        SCOPED_TRACE(state);
        c->motion().drawAsPreview(*c, state);
        // The swell of 0.5 is there to be ignored: a preview state gives exactly 0 or 1. Clearing
        // the preview below brings the 0.5 back.
        band->restSwell(*c, 0.5);
        EXPECT_EQ(band->bandValue(*c), state == 1 ? 1 : 0);
        RectF r = band->banded(*c, closed);
        EXPECT_EQ(r, state == 1 ? RectF(398, 918 - 122, 716, 122) : closed);
    }
    c->motion().drawAsPreview(*c, std::nullopt);
    EXPECT_EQ(band->bandValue(*c), 0.5);
}

TEST_F(IslandBandTest, ModulesSpreadOverTheOpenIslandOnlyInFitContentMode)
{
    openTarget(1200);
    const double x0 = IslandBand::bandRowOrigin(*c).x;
    ASSERT_EQ(x0, 420);
    const std::vector<double> base { 0, 116, 270, 482, 616 };
    // Widths 608 over 1200 − 44: gaps of 137, the first module at the open island's left margin (22).
    const double left = geometry->targetExpandedRect(*c).minX() + 22 - x0;
    // The card is centred on 756, so its left edge is 156 and the first offset is 156 + 22 − 420 =
    // −242. Each further one adds a module's width and 137, for example 237 + 138 + 137 = 512.
    std::vector<double> spread;
    for (double offset : { 0, 237, 512, 845, 1100 })
        spread.push_back(left + offset);

    EXPECT_EQ(band->bandLefts(*c, x0), base);
    c->open().snapTo(1);
    EXPECT_EQ(band->bandLefts(*c, x0), spread);
    c->open().snapTo(0.5);
    // Halfway open, each module is halfway between its place in the band and its place in the open
    // island.
    std::vector<double> half = band->bandLefts(*c, x0);
    for (std::size_t i = 0; i < base.size(); ++i)
        EXPECT_DOUBLE_EQ(half[i], (base[i] + spread[i]) / 2);

    c->open().snapTo(1);
    sessions().card = ApprovalView {};
    EXPECT_EQ(band->bandLefts(*c, x0), base) << "a card";
    sessions().card.reset();
    sources->detailPage = true;
    EXPECT_EQ(band->bandLefts(*c, x0), base) << "the detail page";
    sources->detailPage = false;

    // Too narrow an open island to spread.
    openTarget(716);
    // At 716 the sum leaves 716 − 44 − 608 = 64, which is the usual four gaps of 16, so there is
    // no extra room to share out.
    EXPECT_EQ(band->bandLefts(*c, x0), base);

    // One module stays where it is.
    openTarget(1200);
    Band::setItems({ { BandItem::Kind::clock } });
    EXPECT_EQ(band->bandLefts(*c, x0), std::vector<double> { 0 });
}

TEST_F(IslandBandTest, FixedWidthModeScrollsTheRowAndNeverSpreads)
{
    fixedWidth();
    openTarget(1200);
    c->open().snapTo(1);
    band->restScroll(*c, 30);
    // The scroll of 30 is taken off every left alike, 116 − 30 = 86, even though the island is
    // fully open at 1200.
    EXPECT_EQ(band->bandLefts(*c, 420), (std::vector<double> { -30, 86, 240, 452, 586 }));
}

TEST_F(IslandBandTest, ModulesFadeInLeftToRight)
{
    // Seven modules are needed because the first six are already opaque at full swell, so the
    // default five would not show the stagger there.
    defaults.setValue("band.items", nlohmann::json { "sessions", "quota", "music", "clock", "focus", "clock", "clock" });
    Band::useDefaults(&defaults);
    band->restSwell(*c, 0.5);
    // The expected numbers fit a fade over 0.34 of the swell that starts at 0.28 and 0.07 later
    // for each module. Module 3 starts at 0.49, giving 0.01 / 0.34 = 0.0294, and module 4 would
    // start at 0.56, so it is still hidden.
    EXPECT_NEAR(band->bandModuleAlpha(*c, 3), 0.0294, 0.0001);
    EXPECT_EQ(band->bandModuleAlpha(*c, 4), 0);
    band->restSwell(*c, 1);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(band->bandModuleAlpha(*c, i), 1) << i;
    EXPECT_NEAR(band->bandModuleAlpha(*c, 6), 0.882, 0.001);
    // An overshooting swell counts as 1.
    band->restSwell(*c, 1.2);
    EXPECT_NEAR(band->bandModuleAlpha(*c, 6), 0.882, 0.001);
}

TEST_F(IslandBandTest, ModulesAppearAsTheIslandOpensUnlessACardOrPageTakesOver)
{
    band->restSwell(*c, 0);
    c->open().snapTo(0.5);
    // Staggered by 0.05 from 0.3 over 0.4 of the open progress.
    EXPECT_DOUBLE_EQ(band->bandModuleAlpha(*c, 0), 0.5);
    // Module 2 starts at 0.3 + 2 × 0.05 = 0.4, so at 0.5 it has (0.5 − 0.4) / 0.4 = 0.25.
    EXPECT_DOUBLE_EQ(band->bandModuleAlpha(*c, 2), 0.25);
    c->open().snapTo(1);
    EXPECT_EQ(band->bandModuleAlpha(*c, 4), 1);

    band->restSwell(*c, 1);
    sessions().card = ApprovalView {};
    c->open().snapTo(0.25);
    // With a card the modules fade out as the island opens, here 1 − 0.25 = 0.75, and without the
    // stagger used for fading in.
    EXPECT_DOUBLE_EQ(band->bandModuleAlpha(*c, 0), 0.75);
    c->open().snapTo(1);
    EXPECT_EQ(band->bandModuleAlpha(*c, 0), 0);
    sessions().card.reset();
    sources->detailPage = true;
    c->open().snapTo(0.5);
    EXPECT_DOUBLE_EQ(band->bandModuleAlpha(*c, 1), 0.5);

    // A progress that is not a number shows the closed band.
    sources->detailPage = false;
    c->open().snapTo(nan);
    band->restSwell(*c, 0);
    EXPECT_EQ(band->bandModuleAlpha(*c, 0), 0);
}

// Each change the band makes asks its stage of the island's next frame, and keeps asking while the motion
// it started runs; once that has landed, nothing is asked.
TEST_F(IslandBandTest, EachChangeAsksItsStageUntilItsMotionHasLanded)
{
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and must work on the band
        // and controller they are given.
        void (*change)(IslandBand&, IslandController&, double now);
        Need need;
        // When the motion has landed, in seconds after the change.
        double lands;
    };
    const Row rows[] = {
        { "a rest widens the swell",
            [](IslandBand& b, IslandController& c, double now) {
                changeBehavior(c, [](IslandBehavior& behavior) { behavior.hoverDelay = 0; });
                // The rest begins a second early, past the 50 millisecond floor that a zero delay
                // still has, so the widening starts exactly at now and lands can be counted from
                // there.
                b.stepBand(c, true, now - 1);
                b.stepBand(c, true, now);
            },
            Need::band, 1 },
        { "a closing island narrows it",
            [](IslandBand& b, IslandController& c, double now) {
                // Placed wide without motion first, since a band that is already narrow would have
                // nothing to animate. The landing time of this row is the 0.4 passed below.
                b.restSwell(c, 1);
                b.narrowWithIsland(c, now, 0.4);
            },
            Need::band, 0.4 },
        { "the island splits into drops",
            [](IslandBand& b, IslandController& c, double now) { b.splitIntoDrops(c, now); }, Need::band, 1 },
        { "the drops join again",
            [](IslandBand& b, IslandController& c, double now) {
                b.restSplit(c, 1);
                b.joinDrops(c, now);
            },
            Need::band, 0.3 },
        { "the scroll eases back",
            [](IslandBand& b, IslandController& c, double now) {
                b.scrollBy(c, -40, 30);
                b.easeScrollBack(c, 30, now);
            },
            Need::band, 0.22 },
        { "a system change shows the level display",
            [](IslandBand& b, IslandController& c, double) {
                b.noteSystemLevel(c, { LevelKind::volume, 0.5f, false, 0.4f });
            },
            Need::level, 0.18 },
        { "the level display fades out",
            [](IslandBand& b, IslandController& c, double now) {
                // Shown a second earlier so that its own appearance is over and the requests seen
                // belong to the fade-out.
                b.showLevel(c, LevelKind::volume, 0.5, false, 0.5, now - 1);
                b.dismissLevel(c, now);
            },
            Need::level, 0.22 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new band per row, made before the controller that takes it, so motion left from the
        // row before cannot ask for frames here.
        band = std::make_shared<IslandBand>(sources);
        make();
        uptime = 100;
        // Empties whatever building the controller asked for, or the first check could pass
        // without the change asking for anything.
        c->requests().take(0);
        row.change(*band, *c, uptime);
        // The order of these calls matters, as each takes the requests due by its time. The frame
        // just after landing is still needed to draw the final state, and only the one after it
        // may find nothing.
        EXPECT_TRUE(c->requests().take(uptime).has(row.need)) << "at once";
        EXPECT_TRUE(c->requests().take(uptime + row.lands / 2).has(row.need)) << "while it moves";
        EXPECT_TRUE(c->requests().take(uptime + row.lands + 0.01).has(row.need)) << "the frame that lands it";
        EXPECT_FALSE(c->requests().take(uptime + row.lands + 0.02).has(row.need)) << "nothing once it rests";
    }
}

// The level display's hold is a deadline: shown, it asks for the frame in which its fade-out begins.
TEST_F(IslandBandTest, AShownLevelDisplayAsksForTheFrameItsFadeBegins)
{
    uptime = 100;
    band->noteSystemLevel(*c, { LevelKind::volume, 0.5f, false, 0.4f });
    // Takes the frames of the appearance, which lands after 0.18 seconds, so the next check sees
    // only what is asked during the hold.
    c->requests().take(uptime + 0.5);
    EXPECT_FALSE(c->requests().take(uptime + 0.6).has(Need::level)) << "held still";
    EXPECT_TRUE(c->requests().take(uptime + LevelHUD::shownFor).has(Need::level));
}

}
