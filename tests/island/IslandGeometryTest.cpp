/*
 * Checks the geometry of a notch island: where it sits closed and open, how its corners round,
 * which points hit it, how tall its window must be and where its widgets are drawn. The fixture
 * builds an island around one geometry object whose neighbours are stubs, so a test sets a
 * neighbour's answer or edits the layout and then asks for a rectangle. View points start at the
 * panel's bottom and grow upwards, so the top edge is at the panel's height, 918 on the default
 * screen. The island's form comes from the defaults and the open progress, both changed in place
 * between questions.
 */
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"

#include "IslandFixture.h"
#include "foundation/DisplayText.h"
#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "foundation/L10nScope.h"
#include "foundation/ReduceMotion.h"
#include "foundation/TextMeasure.h"
#include "island/IslandCat.h"
#include "island/IslandNotices.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "support/NoSessionArea.h"
#include "support/WidgetAreaEdits.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

// Reports a snapshot that is out of date, which makes the right readout add the "未更新" label to its
// width.
class StaleQuota final : public QuotaClientService {
public:
    ProviderID provider() const override { return ProviderID::copilot; }
    bool hasSnapshot() const override { return true; }
    bool stale() const override { return true; }
};

// Hands out a stale client whichever provider is asked for, so the label appears without any real
// quota source.
class StaleServices final : public IslandServiceFactory {
public:
    std::shared_ptr<QuotaClientService> makeQuota(ProviderID) override { return std::make_shared<StaleQuota>(); }
};

// Answers of the neighbours a test sets.
class FakeSources final : public IslandGeometrySources {
public:
    std::optional<WidgetKind> hovered;
    bool detailPage = false;
    LevelPresence level;
    // Stays empty until the geometry asks the editor to move its points, so a test can tell "never
    // asked" from a move of zero.
    std::optional<double> shifted;
    std::optional<WidgetDragView> dragged;
    // Height the palette card reports, whatever the second argument is. It has an effect on the
    // paint bounds in the edit mode, and zero means no card.
    double palette = 0;

    std::optional<WidgetKind> hoveredWidget(IslandController&) override { return hovered; }
    bool detailPageActive(IslandController&) override { return detailPage; }
    LevelPresence levelPresence(IslandController&) override { return level; }
    void shiftEditorPoints(IslandController&, double dy) override { shifted = dy; }
    std::optional<WidgetDragView> drag(IslandController&) override { return dragged; }
    double paletteCardHeight(IslandController&, double) override { return palette; }
    // The cat's label beside the notch takes no room here; the cat's tests measure it.
    double catLabelWidth(IslandController&) override { return 0; }
};

// A 1512 × 982 screen with the synthetic hole at x 654, 204 wide and 38 high: the panel is 918 high,
// the hole in view points (654, 880, 204, 38).
// A session area whose detail page has the size a test gives it.
class PagedSessions final : public testsupport::NoSessionArea {
public:
    // Empty by default, which stands for a session area with no detail page to make room for.
    std::optional<SizeF> page;
    std::optional<SizeF> detailPage() const override { return page; }
};

// Holds the stubs beside the island, so a test can change an answer after the island is built. The
// geometry and its sources outlive a second make(), while the sessions and the island are
// replaced.
class IslandGeometryTest : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<PagedSessions> sessions = std::make_shared<PagedSessions>();
    std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
    std::shared_ptr<IslandGeometry> geometry = std::make_shared<IslandGeometry>(sources);
    std::unique_ptr<IslandController> c;

    void SetUp() override { make(); }

    // Can be called again inside a test to get another screen. Whatever was set on the old
    // sessions, such as an approval card, is lost and must be set again; what was set on the
    // sources remains.
    void make(NotchScreen notch = screen(982))
    {
        // Each island starts with a session area of its own, showing nothing.
        sessions = std::make_shared<PagedSessions>();
        IslandController::Environment parts = env();
        parts.geometry = geometry;
        parts.sessions = sessions;
        c = island(parts, nullptr, notch);
    }

    // The open island's highlight fully shown over `hover`, the pointer at `at`: the input follows the
    // target and its fade-in runs its course.
    void showHover(const IslandHover& hover, PointF at)
    {
        c->input().followHover(*c, hover, at);
        // One second on the test's clock is enough for the fade to finish, so the hover amount
        // reads exactly 1 afterwards.
        uptime += 1;
    }

    // The edit mode entered, the panel kept at the height it had, so the view points stay those of
    // the 918-point panel.
    void editMode()
    {
        // Read before entering, because the edit mode pins the window to the full screen height,
        // 982 instead of 918, and every expected y would move by the difference.
        const double height = IslandGeometry::panelSize(*c).height;
        enterEditMode(c->editor());
        geometry->setWindowHeight(*c, height);
    }
    // The edit mode left and faded out.
    void noEditMode()
    {
        c->editor().endEdit(QStringLiteral("test"));
        // Lets the edit mode's fade run out; until then its palette could still count towards what
        // is painted.
        uptime += 1;
    }

    // Skips both animations. The drawn island is a blend of the closed rectangle and `open`,
    // weighted by `progress`: 0 gives the closed one, 1 the open one, and values above 1
    // overshoot.
    void openTo(RectF open, double progress)
    {
        c->motion().jumpShape(*c, open);
        c->open().snapTo(progress);
    }
};

TEST_F(IslandGeometryTest, TheHoleAndTheClosedIslandSitUnderTheTopEdge)
{
    EXPECT_EQ(IslandGeometry::hole(*c), RectF(654, 880, 204, 38));
    // The cat is on by default: 72 on the left, 56 on the right.
    EXPECT_EQ(geometry->collapsedRect(*c), RectF(582, 880, 332, 38));
    // With the progress at 0 the drawn island equals the closed one. The band's middle below is
    // 880 + 38 / 2 = 899.
    EXPECT_EQ(geometry->currentIsland(*c), RectF(582, 880, 332, 38));
    EXPECT_DOUBLE_EQ(IslandGeometry::closedBandMidY(*c), 899);
}

TEST_F(IslandGeometryTest, TheCapsuleFloatsFourPointsLowerAndOwnsTheStripAbove)
{
    // Written after the island exists, so the geometry has to notice the change by itself. The
    // closed top edge drops from 918 to 914, which leaves a strip of four points up to the screen
    // edge.
    defaults.setString("island.shape", "capsule");
    RectF closed = geometry->collapsedRect(*c);
    EXPECT_EQ(closed, RectF(582, 876, 332, 38));
    EXPECT_TRUE(geometry->contains(*c, { 700, 916 }));
    // This is the capsule's extreme top-left corner, which a radius of 19 would cut away. It still
    // counts, because the strip above belongs to the island across its width; x = 570 lies left of
    // 582 and does not.
    EXPECT_TRUE(geometry->contains(*c, { 582, 914 }));
    EXPECT_FALSE(geometry->contains(*c, { 570, 916 }));
    // Radius at least half the height, top corners as round while closed, square once open.
    EXPECT_DOUBLE_EQ(geometry->currentRadius(*c), 19);
    EXPECT_DOUBLE_EQ(IslandPrefs::liveTopRadius(), 19);
    openTo({ 436, 418, 640, 500 }, 1);
    // Called for its side effect: working out the radius also publishes the live top radius that
    // the next line reads. Without this call the value from the closed capsule, 19, would still
    // stand.
    geometry->currentRadius(*c);
    EXPECT_DOUBLE_EQ(IslandPrefs::liveTopRadius(), 0);

    defaults.setString("island.shape", "notch");
    EXPECT_EQ(geometry->collapsedRect(*c).y, 880);
}

TEST_F(IslandGeometryTest, EveryWriteToTheDefaultsReshapesTheClosedIslandAtOnce)
{
    // The shape's reads of the defaults are kept between frames; after each write the kept answer must
    // be the one a geometry that never kept anything gives.
    struct Write {
        // `moves` says whether the closed rectangle must differ from the one before the write. The
        // writes build on each other, so their order matters: the readout style is set while
        // readouts are off and must change nothing until the next step turns them on.
        const char* name;
        std::function<void(UserDefaults&)> write;
        bool moves;
    };
    const std::vector<Write> writes {
        { "height offset", [](UserDefaults& d) { d.setNumber("compact.heightOffset", 12); }, true },
        { "width offset", [](UserDefaults& d) { d.setNumber("compact.widthOffset", 60); }, true },
        { "a wide left readout, while readouts are off",
            [](UserDefaults& d) { d.setString("compact.style.left", "wind"); }, false },
        { "readouts on", [](UserDefaults& d) { d.setBool("compact.enabled", true); }, true },
        { "capsule", [](UserDefaults& d) { d.setString("island.shape", "capsule"); }, true },
        { "height offset removed", [](UserDefaults& d) { d.remove("compact.heightOffset"); }, true },
        { "several at once",
            [](UserDefaults& d) {
                d.setValues({ { "compact.heightOffset", -6 }, { "island.shape", "notch" } }, { "compact.widthOffset" });
            },
            true },
        { "written on another thread",
            [](UserDefaults& d) { std::thread([&d] { d.setNumber("compact.heightOffset", 20); }).join(); }, true },
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        const RectF before = geometry->collapsedRect(*c);
        w.write(defaults);
        // Built after the write, so it has nothing kept from earlier steps and gives the reference
        // answer.
        IslandGeometry fresh(sources);
        EXPECT_EQ(geometry->collapsedRect(*c), fresh.collapsedRect(*c));
        EXPECT_DOUBLE_EQ(geometry->currentRadius(*c), fresh.currentRadius(*c));
        // Agreement alone would also pass if a write had no effect on either geometry, so the
        // expected movement is checked separately.
        EXPECT_EQ(geometry->collapsedRect(*c) != before, w.moves);
    }
}

namespace {

// A reading noted as the quota board's hook notes it: read into the island's readings as the last noted
// one (the stand-in services have no quota client), which the geometry measures. The stand-in services
// here have no hook of their own.
void noteGeometryQuota(IslandController& island, const std::optional<QuotaSnapshot>& reading)
{
    island.readings().setQuota(IslandReadings::readQuota(island.services(), island.prefs().provider(), reading));
}

} // namespace

TEST_F(IslandGeometryTest, SideWidthsFollowTheCatOrTheProviderName)
{
    c->cat().setCatOn(*c, true);
    EXPECT_DOUBLE_EQ(geometry->collapsedRect(*c).minX(), 654 - 72);

    IslandController::Environment e = env();
    // The same geometry now measures two islands with different services and cat settings, so a
    // width kept for one must not be given to the other.
    e.geometry = geometry;
    e.services = std::make_shared<StaleServices>();
    auto other = std::make_unique<IslandController>(screen(982), nullptr, std::move(e));
    other->cat().setCatOn(*other, false);
    noteGeometryQuota(*other, QuotaSnapshot { .percent = 42, .percentExact = 42.5, .resetDate = std::nullopt });
    RectF r = geometry->collapsedRect(*other);
    double name = measureText(QStringLiteral("Copilot"), systemFont(13, FontWeight::medium)).width;
    // Text width plus 30 of fixed room, never under 72. The right side adds 18 to the percentage
    // and 4 to the stale label, never under 56, and is counted from the hole's right edge at 654 +
    // 204 = 858.
    double left = std::max(name + 30, 72.0);
    double right = measureText(QStringLiteral("42.5%"), systemFont(13)).width + 18
        + measureText(L(QStringLiteral("未更新")), systemFont(10)).width + 4;
    EXPECT_NEAR(r.minX(), 654 - left, 1e-9);
    EXPECT_NEAR(r.maxX(), 858 + std::max(right, 56.0), 1e-9);
    // Proves that the text, and not the 56-point minimum, set the right edge checked above.
    EXPECT_GT(right, 56);

    // Without a snapshot the readout measures "—", which stays inside the 56-point minimum.
    c->cat().setCatOn(*c, false);
    EXPECT_DOUBLE_EQ(geometry->collapsedRect(*c).maxX(), 858 + 56);
}

// The readout widths are kept between calls: each later reading and language must still size the island.
TEST_F(IslandGeometryTest, ReadoutWidthsFollowEachReadingAndTheLanguage)
{
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    IslandController::Environment e = env();
    e.geometry = geometry;
    e.services = std::make_shared<StaleServices>();
    auto other = std::make_unique<IslandController>(screen(982), nullptr, std::move(e));
    other->cat().setCatOn(*other, false);

    // An exact value of -1 stands for "no exact percent", and the readout then shows the whole
    // number: 8 gives "8%", while 42 with 42.5 gives "42.5%".
    auto reading = [](int percent, double exact) {
        return QuotaSnapshot { .percent = percent, .percentExact = exact, .resetDate = std::nullopt };
    };
    struct Case {
        const char* name;
        std::optional<QuotaSnapshot> quota;
        AppLanguage language;
        QString shown;
    };
    // Neighbouring cases differ in few inputs on purpose. "English" and "Chinese again" change the
    // language alone, so a width kept by reading only would fail there; "same reading" repeats the
    // case before it to ask for the kept answer.
    const Case cases[] = {
        { "first reading", reading(42, 42.5), AppLanguage::zhHans, QStringLiteral("42.5%") },
        { "same reading", reading(42, 42.5), AppLanguage::zhHans, QStringLiteral("42.5%") },
        { "later reading", reading(100, 100), AppLanguage::zhHans, QStringLiteral("100%") },
        { "no exact percent", reading(8, -1), AppLanguage::zhHans, QStringLiteral("8%") },
        { "English", reading(8, -1), AppLanguage::en, QStringLiteral("8%") },
        { "no reading", std::nullopt, AppLanguage::en, QStringLiteral("—") },
        { "Chinese again", std::nullopt, AppLanguage::zhHans, QStringLiteral("—") },
    };
    for (const Case& k : cases) {
        // Set before the expected width is measured, since the stale label is translated and its
        // width follows the language.
        L10n::set(k.language);
        noteGeometryQuota(*other, k.quota);
        double right = measureText(k.shown, systemFont(13)).width + 18
            + measureText(L(QStringLiteral("未更新")), systemFont(10)).width + 4;
        EXPECT_NEAR(geometry->collapsedRect(*other).maxX(), 858 + std::max(right, 56.0), 1e-9) << k.name;
    }
}

TEST_F(IslandGeometryTest, AClosedIslandStaysInsideThePanel)
{
    c->input().placeAt(*c, 2000);
    RectF r = geometry->collapsedRect(*c);
    // The island keeps 10 points from either side: 1512 - 10 - 332 = 1170 is the furthest right it
    // can start, and 10 the furthest left.
    EXPECT_DOUBLE_EQ(r.minX(), 1512 - 10 - 332);
    c->input().placeAt(*c, -2000);
    EXPECT_DOUBLE_EQ(geometry->collapsedRect(*c).minX(), 10);
}

TEST_F(IslandGeometryTest, AnEmptyLayoutOpensToTheClosedIsland)
{
    // The layout has a size but the model has no widgets, and the missing widgets decide: the
    // target falls back to the closed island. With a clock in the body the size counts, centred on
    // 756 (756 - 320 = 436) and hung from the top (918 - 300 = 618).
    testsupport::resultEdit(*c)->width = 640;
    testsupport::resultEdit(*c)->height = 300;
    EXPECT_EQ(geometry->targetExpandedRect(*c), geometry->collapsedRect(*c));
    testsupport::modelEdit(*c)->body = { WidgetKind::clock };
    EXPECT_EQ(geometry->targetExpandedRect(*c), RectF(436, 618, 640, 300));
    // In the edit mode an empty model opens to the layout the editor refreshed for it.
    testsupport::modelEdit(*c)->body.clear();
    editMode();
    const LayoutResult& shown = c->layout().result();
    ASSERT_GT(shown.width, 0);
    EXPECT_EQ(geometry->targetExpandedRect(*c),
        RectF(IslandGeometry::clampedCardX(*c, shown.width), 918 - shown.height, shown.width, shown.height));
}

TEST_F(IslandGeometryTest, OvershootGoesFurtherButTheTopStaysAtTheEdge)
{
    // The rectangle's own y of 0 would put its top at 400, yet the drawn top must be 918: only its
    // x and size enter the blend. At 1.1 the width is 332 + 1.1 × 308 = 670.8, wider than the 640
    // asked for.
    openTo({ 436, 0, 640, 400 }, 1.1);
    RectF r = geometry->currentIsland(*c);
    EXPECT_DOUBLE_EQ(r.maxY(), 918);
    EXPECT_NEAR(r.width, 332 + 1.1 * (640 - 332), 1e-9);
    EXPECT_NEAR(r.height, 38 + 1.1 * (400 - 38), 1e-9);
    EXPECT_NEAR(r.minX(), 582 + 1.1 * (436 - 582), 1e-9);
}

TEST_F(IslandGeometryTest, EngineNonsenseNeverMakesTheIslandNonFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    testsupport::modelEdit(*c)->body = { WidgetKind::clock };
    // Neither a NaN width nor a negative height may reach the drawn rectangle, as one NaN would
    // spread through later sums. Sizes are held to at least 40 by 38, and a NaN progress counts as
    // closed.
    testsupport::resultEdit(*c)->width = nan;
    testsupport::resultEdit(*c)->height = -20;
    RectF target = geometry->targetExpandedRect(*c);
    EXPECT_TRUE(std::isfinite(target.x) && std::isfinite(target.width) && std::isfinite(target.height));
    openTo({ nan, 0, nan, -5 }, 1);
    RectF r = geometry->currentIsland(*c);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
    EXPECT_GE(r.width, 40);
    EXPECT_GE(r.height, 38);
    c->open().snapTo(nan);
    EXPECT_EQ(geometry->currentIsland(*c), geometry->collapsedRect(*c));
}

TEST_F(IslandGeometryTest, RadiiFollowNoticeBandAndOpenState)
{
    // The plain radius runs from 10 closed to 24 open, so half open gives 10 + 0.5 × 14 = 17. A
    // full notice raises the closed value to 15, and an approval card or a detail page lowers the
    // open one to 18.
    struct Case {
        const char* name;
        double notice;
        double progress;
        bool approval;
        bool detail;
        double radius;
    } cases[] = {
        { "closed", 0, 0, false, false, 10 },
        { "notice", 1, 0, false, false, 15 },
        { "open", 0, 1, false, false, 24 },
        { "approval", 0, 1, true, false, 18 },
        { "detail page", 0, 1, false, true, 18 },
        { "half open", 0, 0.5, false, false, 17 },
    };
    for (const Case& k : cases) {
        // Each case sets the notice, the progress, the card and the page anew, so nothing carries
        // over from the one before.
        c->notices().follow(*c, { .widening = Tween::resting(k.notice) });
        c->open().snapTo(k.progress);
        sessions->card = k.approval ? std::optional(ApprovalView {}) : std::nullopt;
        sources->detailPage = k.detail;
        EXPECT_DOUBLE_EQ(geometry->currentRadius(*c), k.radius) << k.name;
        EXPECT_DOUBLE_EQ(IslandPrefs::liveTopRadius(), 0) << k.name;
    }
    // The band preview state counts as fully swollen.
    c->open().snapTo(0);
    sessions->card.reset();
    sources->detailPage = false;
    c->motion().drawAsPreview(*c, 1);
    EXPECT_DOUBLE_EQ(geometry->currentRadius(*c), 24);
}

TEST_F(IslandGeometryTest, ContainsFollowsTheRoundedOutline)
{
    RectF island = geometry->currentIsland(*c);
    ASSERT_EQ(island, RectF(582, 880, 332, 38));
    // The bottom-left corner circle has its centre at (592, 890) and a radius of 10. The point
    // (583, 881) is 9 away on both axes, about 12.7 in all, so it is outside; (592, 881) is
    // straight below the centre at 9 and is inside.
    struct {
        PointF p;
        bool inside;
    } points[] = {
        { { 748, 899 }, true },
        { { 583, 916 }, true }, // square top corner
        { { 583, 881 }, false }, // cut by the bottom-left radius of 10
        { { 913, 881 }, false },
        { { 592, 881 }, true },
        { { 581, 899 }, false },
        { { 748, 879 }, false },
        { { 748, 917.5 }, true },
    };
    for (auto& k : points)
        EXPECT_EQ(geometry->contains(*c, k.p), k.inside) << k.p.x << "," << k.p.y;
    // Classic islands touch the top edge, so nothing above them counts.
    EXPECT_FALSE(geometry->contains(*c, { 748, 930 }));
}

// Frame after frame the hit test is asked for a point: each change of the point or of the island reaches
// the next answer.
TEST_F(IslandGeometryTest, ContainsFollowsEachChangeOfPointAndIsland)
{
    const PointF corner { 583, 881 }; // cut by the closed island's bottom-left radius
    const PointF beside { 592, 881 };
    // The same point is asked for again after each kind of change. An answer kept by point alone
    // would fail once the island opens, since (583, 881) lies well within the rectangle from (436,
    // 418) to (1076, 918).
    struct Step {
        const char* change;
        std::function<void()> apply;
        PointF p;
        bool inside;
    } steps[] = {
        { "the closed island", [] {}, corner, false },
        { "asked again", [] {}, corner, false },
        { "the pointer moved", [] {}, beside, true },
        { "the pointer back", [] {}, corner, false },
        { "the island opened",
            [&] {
                openTo({ 436, 418, 640, 500 }, 1);
            },
            corner, true },
        { "the island closed", [&] { openTo(geometry->collapsedRect(*c), 0); }, corner, false },
    };
    for (const Step& step : steps) {
        step.apply();
        EXPECT_EQ(geometry->contains(*c, step.p), step.inside) << step.change;
    }
}

TEST_F(IslandGeometryTest, LevelDisplayIsCappedAndKeptInside)
{
    RectF island(582, 880, 332, 38);
    // Centred under the island, 582 + 166 = 748 = 634 + 114, with its top at 872, 8 below the
    // island's bottom edge of 880.
    EXPECT_EQ(IslandGeometry::levelHUDFrame(*c, island), RectF(634, 820, 228, 52));
    // An island at the very left has its middle at 20, which would push the display off the
    // screen; it is stopped at 10 instead.
    EXPECT_DOUBLE_EQ(IslandGeometry::levelHUDFrame(*c, RectF(0, 880, 40, 38)).minX(), 10);

    NotchScreen narrow = screen(982);
    // The screen is now narrower than the usual 228-point display, so the width has to give way
    // too.
    narrow.frame.width = 150;
    narrow.holeScreen = { 20, 0, 100, 38 };
    make(narrow);
    EXPECT_DOUBLE_EQ(IslandGeometry::levelHUDFrame(*c, RectF(20, 880, 100, 38)).width, 140);
}

TEST_F(IslandGeometryTest, LevelDisplayNeedsPanelRoomOnlyWhileItShows)
{
    EXPECT_DOUBLE_EQ(geometry->levelWindowFloor(*c), 0);
    sources->level.value = 0.5;
    EXPECT_DOUBLE_EQ(geometry->levelWindowFloor(*c), 38 + 68);
    // Replaces the whole presence, which clears the value set above: a drag alone must be enough
    // to ask for the closed height of 38 plus 68.
    sources->level = { .dragged = true };
    EXPECT_DOUBLE_EQ(geometry->levelWindowFloor(*c), 38 + 68);
}

TEST_F(IslandGeometryTest, WindowHeightChangesMoveStoredPointsButNotTheHover)
{
    // The panel already has this height, so the call must do nothing, not even write a log line.
    geometry->setWindowHeight(*c, 918);
    EXPECT_TRUE(logLines().empty());

    // A press held on the open island at (700, 890), the pointer resting beside it.
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->input().mouseDown(*c, { 700, 890 });
    // The press and the long press are dereferenced below, so the test stops here if either was
    // not recorded.
    ASSERT_TRUE(c->input().normalPress());
    ASSERT_TRUE(c->input().longPress());
    c->input().notePointer(*c, { 703, 893 }, true);
    // Opening and pressing may have logged something, so only lines after this count are compared
    // at the end.
    const std::size_t before = logLines().size();
    c->standInPointer().place(PointF { 702, 892 });
    geometry->setWindowHeight(*c, 818);
    EXPECT_EQ(c->window()->geometry().height(), 818);
    EXPECT_DOUBLE_EQ(c->input().normalPress()->point.y, 790);
    EXPECT_DOUBLE_EQ(c->input().longPress()->point.y, 790);
    EXPECT_DOUBLE_EQ(c->inspect().standInPointer().point()->y, 792);
    EXPECT_EQ(sources->shifted, -100);
    EXPECT_DOUBLE_EQ(c->input().hoverPoint().y, 893);
    EXPECT_EQ(IslandGeometry::hole(*c), RectF(654, 780, 204, 38));

    geometry->setWindowHeight(*c, 918);
    EXPECT_DOUBLE_EQ(c->input().normalPress()->point.y, 890);
    std::vector<std::string> lines = logLines();
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(before));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "window height -> 818.0");
    EXPECT_EQ(lines[1], "window height -> 918.0");
}

TEST_F(IslandGeometryTest, PinnedHeightMakesRoomForAnApprovalCard)
{
    // 982 × 0.88 = 864.16; 982 − 64 = 918.
    EXPECT_EQ(geometry->pinnedWindowHeight(*c), 864);
    sessions->card = ApprovalView {};
    // Both approval heights here equal 88 % of the screen plus 30: 864.16 + 30 gives 894, and 440
    // + 30 gives 470 on the 500-point screen below.
    EXPECT_EQ(geometry->pinnedWindowHeight(*c), 894);
    editMode();
    EXPECT_EQ(geometry->pinnedWindowHeight(*c), 982);

    make(screen(500));
    // On a small screen the other limit is the lower one: 500 × 0.88 = 440, but 500 - 64 = 436.
    EXPECT_EQ(geometry->pinnedWindowHeight(*c), 436);
    sessions->card = ApprovalView {};
    EXPECT_EQ(geometry->pinnedWindowHeight(*c), 470);
    // The card is taken away first, so that the height of 480 can come from the detail page alone,
    // which is taller than the plain 436.
    sessions->card.reset();
    sources->detailPage = true;
    sessions->page = SizeF { 300, 480 };
    EXPECT_EQ(geometry->pinnedWindowHeight(*c), 480);
}

TEST_F(IslandGeometryTest, ShakeDecaysWithinSixTenths)
{
    auto shakeFrom = [this](double start) { c->notices().follow(*c, { .shakeStart = start }); };
    shakeFrom(uptime - 0.05);
    // At 0.05 seconds the sine is at its first peak, so the offset is 9 × exp(-0.325), about 6.5
    // points. It is exactly 0 at the start and again from 0.6 seconds, which lets the comparisons
    // below use equality.
    EXPECT_NEAR(IslandGeometry::shakeOffset(*c), std::sin(0.5 * M_PI) * 9 * std::exp(-0.325), 1e-9);
    shakeFrom(uptime - 0.6);
    EXPECT_EQ(IslandGeometry::shakeOffset(*c), 0);
    shakeFrom(uptime);
    EXPECT_EQ(IslandGeometry::shakeOffset(*c), 0);
}

TEST_F(IslandGeometryTest, PaintBoundsCoverIslandAndLevelDisplayWithAMargin)
{
    // A margin of 28 on every side of the closed island: 582 - 28 = 554, 880 - 28 = 852, 332 + 56
    // = 388 and 38 + 56 = 94.
    EXPECT_EQ(geometry->paintBounds(*c), RectF(554, 852, 388, 94));
    sources->level.target = 1;
    RectF area = *geometry->paintBounds(*c);
    EXPECT_DOUBLE_EQ(area.minY(), 820 - 28);
}

TEST_F(IslandGeometryTest, PaintBoundsCoverThePaletteAndTheDraggedCard)
{
    editMode();
    sources->palette = 200;
    // Palette (488, 670, 520, 200) under the island's middle at 748, grown by 4 and 12.
    EXPECT_EQ(geometry->paintBounds(*c), RectF(456, 630, 584, 316));

    noEditMode();
    // The grab is measured from the card's top-left corner, so the card spans x 90 to 178 and y
    // 432 to 520. It then grows by 14 sideways and 12 up and down, which gives the rectangle
    // below.
    sources->dragged = WidgetDragView { .kind = WidgetKind::clock,
        .started = true,
        .pointer = { 100, 500 },
        .grab = { 10, 20 },
        .size = { 88, 88 },
        .lift = 1 };
    // Card (76, 420, 116, 112).
    EXPECT_EQ(geometry->paintBounds(*c), RectF(48, 392, 894, 554));
    // In pieces: the island, and the card far from it.
    EXPECT_EQ(geometry->paintAreas(*c), (std::vector<RectF> { { 554, 852, 388, 94 }, { 48, 392, 172, 168 } }));
    // A press that has not yet become a drag paints no card, so the bounds shrink back to the
    // island.
    sources->dragged->started = false;
    EXPECT_EQ(geometry->paintBounds(*c), RectF(554, 852, 388, 94));
}

// An island with one body widget and one ear widget laid out and shown open at (436, 618, 640, 300).
class WidgetCanvasTest : public IslandGeometryTest {
protected:
    void SetUp() override
    {
        make();
        testsupport::modelEdit(*c)->body = { WidgetKind::clock };
        testsupport::modelEdit(*c)->left = { WidgetKind::usage };
        testsupport::resultEdit(*c)->width = 640;
        testsupport::resultEdit(*c)->height = 300;
        // Layout frames count from the open card's left and top edges, while the animated frames
        // below count x from the island's middle. The clock's 20 therefore becomes 20 - 640 / 2 =
        // -300, and the ear widget's 8 becomes -312.
        testsupport::resultEdit(*c)->frames[WidgetKind::clock] = { 20, 60, 184, 88 };
        testsupport::resultEdit(*c)->placements[WidgetKind::clock] = Placement::body;
        testsupport::resultEdit(*c)->frames[WidgetKind::usage] = { 8, 0, 200, 38 };
        testsupport::resultEdit(*c)->placements[WidgetKind::usage] = Placement::leftEar;
        (*testsupport::framesEdit(*c))[WidgetKind::clock] = DampedRect { { -300 }, { 60 }, { 184 }, { 88 } };
        (*testsupport::framesEdit(*c))[WidgetKind::usage] = DampedRect { { -312 }, { 0 }, { 200 }, { 38 } };
        openTo({ 436, 618, 640, 300 }, 1);
    }
};

TEST_F(WidgetCanvasTest, MapsTheAnimatedFrameOntoTheIsland)
{
    std::optional<PlacedCanvas> placed = geometry->widgetCanvas(*c, WidgetKind::clock, 0.5);
    ASSERT_TRUE(placed);
    // The middle at 756 less 300 is 456, the same place as the card's left edge plus the layout
    // offset, 436 + 20. The top is counted down from the panel's edge at 918.
    EXPECT_DOUBLE_EQ(placed->canvas.originX, 756 - 300);
    EXPECT_DOUBLE_EQ(placed->canvas.topY, 918 - 60);
    EXPECT_DOUBLE_EQ(placed->canvas.scaleX, 1);
    EXPECT_DOUBLE_EQ(placed->canvas.emphasis, 1);
    EXPECT_DOUBLE_EQ(placed->canvas.alpha, 0.5);
    EXPECT_EQ(placed->size, SizeF(184, 88));
    EXPECT_EQ(placed->placement, Placement::body);
    EXPECT_FALSE(placed->canvas.pointer);

    EXPECT_FALSE(geometry->widgetCanvas(*c, WidgetKind::music, 1));
    // The layout still lists the clock; without an animated frame there is nothing to place, so no
    // canvas is given.
    testsupport::framesEdit(*c)->erase(WidgetKind::clock);
    EXPECT_FALSE(geometry->widgetCanvas(*c, WidgetKind::clock, 1));
}

TEST_F(WidgetCanvasTest, ShrinksWithTheIslandButNeverGrows)
{
    c->open().snapTo(0.5);
    PlacedCanvas half = *geometry->widgetCanvas(*c, WidgetKind::clock, 1);
    EXPECT_LT(half.canvas.scaleX, 1);
    // Emphasis runs from 0.72 closed to 1 open, which makes 0.86 at the half. An overshoot to 1.1
    // widens the island but must leave the widget at its own size.
    EXPECT_NEAR(half.canvas.emphasis, 0.72 + 0.28 * 0.5, 1e-12);
    c->open().snapTo(1.1);
    EXPECT_DOUBLE_EQ(geometry->widgetCanvas(*c, WidgetKind::clock, 1)->canvas.scaleX, 1);
}

TEST_F(WidgetCanvasTest, FixedWidthBandScrollMovesBodyWidgetsOnly)
{
    auto originOf = [&](WidgetKind kind) { return geometry->widgetCanvas(*c, kind, 1)->canvas.originX; };
    c->band().restScroll(*c, 30);
    EXPECT_DOUBLE_EQ(originOf(WidgetKind::clock), 456);
    // The island's preferences put the band's scroll back to the start when the width mode changes, and
    // lay the island out again for it.
    defaults.setString("island.widthMode", "fixed");
    // Read again after the mode change, because the new layout may have put the clock elsewhere
    // and the earlier 456 no longer serves as the resting place.
    const double clockAtRest = originOf(WidgetKind::clock);
    c->band().restScroll(*c, 30);
    EXPECT_DOUBLE_EQ(originOf(WidgetKind::clock), clockAtRest - 30);
    EXPECT_DOUBLE_EQ(originOf(WidgetKind::usage), 756 - 312);
    // While editing, the scroll is left out, so the clock is drawn at its resting place although
    // the band still holds 30.
    editMode();
    EXPECT_DOUBLE_EQ(originOf(WidgetKind::clock), clockAtRest);
}

TEST_F(WidgetCanvasTest, PressLandingAndHoverScaleAboutTheCentre)
{
    // The clock pressed in the edit mode and held until its dip rests at 0.97.
    editMode();
    const WidgetCanvas rest = geometry->widgetCanvas(*c, WidgetKind::clock, 1)->canvas;
    // Half of the clock's 184 by 88. The y is subtracted because `topY` is the upper edge and view
    // points grow upwards.
    double cx = rest.originX + 92;
    double cy = rest.topY - 44;
    c->editor().editMouseDown({ cx, cy });
    ASSERT_EQ(c->editor().pressKind(), WidgetKind::clock);
    uptime += 1;
    WidgetCanvas pressed = geometry->widgetCanvas(*c, WidgetKind::clock, 1)->canvas;
    // Scaling about the centre moves the origin too: at 0.97 the left edge goes in by 92 × 0.03 =
    // 2.76 and the top comes down by 1.32, so the middle stays under the pointer.
    EXPECT_NEAR(pressed.originX, (rest.originX - cx) * 0.97 + cx, 1e-9);
    EXPECT_NEAR(pressed.topY, (rest.topY - cy) * 0.97 + cy, 1e-9);
    EXPECT_NEAR(pressed.scaleY, 0.97, 1e-12);
    EXPECT_NEAR(pressed.emphasis, 0.97, 1e-12);
    noEditMode();
    EXPECT_FALSE(c->editor().pressKind());

    (*testsupport::landingsEdit(*c))[WidgetKind::clock] = Tween::resting(0.5);
    EXPECT_NEAR(geometry->widgetCanvas(*c, WidgetKind::clock, 1)->canvas.scaleX, 0.5, 1e-12);
    // Removed so that the landing's half size does not multiply into the hover scale checked next.
    testsupport::landingsEdit(*c)->clear();

    // The sources name the hovered widget, while the highlight set by the next call supplies the
    // pointer and the fade.
    sources->hovered = WidgetKind::clock;
    showHover(IslandHover { WidgetKind::clock, { 450, 750, 100, 100 }, 18 }, { 500, 800 });
    WidgetCanvas hovered = geometry->widgetCanvas(*c, WidgetKind::clock, 1)->canvas;
    double scale = ReduceMotion::on() ? 1 : 1.03;
    EXPECT_NEAR(hovered.scaleX, scale, 1e-12);
    ASSERT_TRUE(hovered.pointer);
    // The pointer is given in the widget's own unscaled points with y growing downwards, hence the
    // division by the scale and the reversed subtraction for y.
    EXPECT_NEAR(hovered.pointer->x, (500 - hovered.originX) / hovered.scaleX, 1e-9);
    EXPECT_NEAR(hovered.pointer->y, (hovered.topY - 800) / hovered.scaleY, 1e-9);
    EXPECT_DOUBLE_EQ(hovered.hoverAmount, 1);
    // The terminals widget never swells under the hover.
    EXPECT_DOUBLE_EQ(geometry->hoverScale(*c, WidgetKind::terminals), 1);
}

TEST_F(WidgetCanvasTest, TerminalsCanvasOnlyForTheBodyStrip)
{
    // The fixture lays out no terminals widget, so there is no canvas until a frame, a body
    // placement and an animated frame are added below.
    EXPECT_FALSE(geometry->terminalsCanvas(*c));
    testsupport::resultEdit(*c)->frames[WidgetKind::terminals] = { 20, 160, 600, 120 };
    testsupport::resultEdit(*c)->placements[WidgetKind::terminals] = Placement::body;
    (*testsupport::framesEdit(*c))[WidgetKind::terminals] = DampedRect { { -300 }, { 160 }, { 600 }, { 120 } };
    ASSERT_TRUE(geometry->terminalsCanvas(*c));
    EXPECT_DOUBLE_EQ(geometry->terminalsCanvas(*c)->topY, 918 - 160);
}

}
