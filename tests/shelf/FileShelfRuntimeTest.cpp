/*
 * Tests the shelf's runtime and its island anchors without windows or a real pointer: where the
 * panel opens, what lies under a point, how drags and drops are answered, and how a shaken file
 * drag opens the shelf. RuntimeFixture supplies fake islands, a fake panel, and clocks, lock state
 * and screens that the runtime reads through lambdas, so a test steers it by assigning to members.
 * Timer steps are fired by hand. SamplerFixture adds the shake, feeding pointer positions one
 * sample at a time; there a release has to be sampled between presses for the runtime to know
 * where each press began.
 */
#include "foundation/L10n.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "shelf/DragProbe.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// Serves as its own guard object, so deleting the island is what tells the anchors that it is
// gone.
class FakeIsland : public QObject, public FileShelfIsland {
public:
    // Window and screen are in global coordinates with y upwards; `shape` is relative to the
    // window. The island's bottom edge is thus at 700 + 150 = 850.
    RectF window { 0, 700, 1440, 200 };
    std::optional<RectF> screen = RectF { 0, 0, 1440, 900 };
    RectF shape { 520, 150, 400, 50 };
    bool open = true;

    QObject* shelfGuard() override { return this; }
    RectF shelfWindowFrame() override { return window; }
    std::optional<RectF> shelfScreenFrame() override { return screen; }
    RectF currentIsland() override { return shape; }
    bool wantsOpen() override { return open; }
};

class FakePanel : public FileShelfPanelWindow {
public:
    // A position that no placement in these tests yields, so a panel that was not placed is easy
    // to tell.
    PointF origin { -1, -1 };
    bool shown = false;
    int fronts = 0;

    void setOrigin(PointF o) override { origin = o; }
    RectF frame() const override { return { origin, FileShelfRuntime::shelfSize }; }
    bool isShown() const override { return shown; }
    void orderFront() override
    {
        shown = true;
        ++fronts;
    }
    void orderOut() override { shown = false; }
};

// `wall` and `uptime` come before the store because its environment reads the fixture's clock. The
// islands come after the runtime and are destroyed before it, so the anchors must cope with
// islands that disappear.
struct RuntimeFixture : ::testing::Test {
    TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    FileShelfPrefs prefs { defaults };
    double wall = 1'700'000'000;
    double uptime = 1000;
    FileShelfStore store { dir.file("data/file-shelf.json"), storeEnv() };
    std::shared_ptr<FakeDragProbe> probe = std::make_shared<FakeDragProbe>();
    std::shared_ptr<FakePointerSource> pointer = std::make_shared<FakePointerSource>();
    bool locked = false;
    // The whole screen and its visible part, which ends at 876, not 900. Placement without an
    // island goes by the visible top.
    std::optional<FileShelfRuntime::Screen> mainScreen
        = FileShelfRuntime::Screen { { 0, 0, 1440, 900 }, { 0, 0, 1440, 876 } };
    QStringList picked;
    // Does not own the panel; it is null until the runtime first asks for one.
    FakePanel* panel = nullptr;
    std::vector<std::pair<FileShelfTarget, std::size_t>> performed;
    std::unique_ptr<FileShelfRuntime> runtime;
    FakeIsland a;
    FakeIsland b;

    FileShelfStore::Environment storeEnv()
    {
        FileShelfStore::Environment env;
        env.now = [this] { return wall; };
        env.post = [](FileShelfStore&) {};
        return env;
    }

    RuntimeFixture()
    {
        L10n::set(AppLanguage::zhHans);
        prefs.setEnabled(true);
        FileShelfRuntime::Environment env;
        env.prefs = &prefs;
        env.store = &store;
        env.probe = probe;
        env.pointer = pointer;
        env.uptime = [this] { return uptime; };
        env.wallNow = [this] { return wall; };
        env.screenUnavailable = [this] { return locked; };
        env.mainScreen = [this] { return mainScreen; };
        env.pickedShortcuts = [this] { return picked; };
        // Keeps a plain pointer for the checks before ownership passes to the runtime, so `panel`
        // is valid as long as the runtime keeps its window.
        env.makePanel = [this](FileShelfRuntime&) {
            auto made = std::make_unique<FakePanel>();
            panel = made.get();
            return made;
        };
        // Records the target and the number of files and carries out nothing, so the tests see
        // that an action was asked for and for how many.
        env.perform = [this](const FileShelfTarget& target, FileShelfRuntime::Accesses accesses) {
            performed.emplace_back(target, accesses.size());
        };
        runtime = std::make_unique<FileShelfRuntime>(env);
        // A second, larger screen to the right of the first. Its bottom at -180 puts its top at
        // -180 + 1080 = 900, level with the first one.
        b.window = { 1440, 700, 1920, 200 };
        b.screen = RectF { 1440, -180, 1920, 1080 };
        b.shape = { 760, 150, 400, 50 };
    }

    QUrl file(const std::string& name)
    {
        dir.write("files/" + name, name);
        return ShelfPaths::fileUrl(dir.file("files/" + name));
    }

    FileShelfDrag drag(QList<QUrl> urls)
    {
        FileShelfDrag d;
        d.urls = std::move(urls);
        return d;
    }

    // False both before a panel was ever made and after it was ordered out.
    bool shown() const { return panel && panel->shown; }

    // Runs a timer's step now, as its next firing would.
    static void fire(QTimer* timer)
    {
        // The spy needs the event loop, and wait returns after the emission is complete, so the
        // runtime's own step has run by then.
        QSignalSpy spy(timer, &QTimer::timeout);
        int interval = timer->interval();
        // Starting with 0 also overwrites the interval, which is why it was saved. It starts a
        // stopped timer too, so the step runs even where the runtime had already ended its watch.
        timer->start(0);
        ASSERT_TRUE(spy.wait(30000));
        // Restores the interval without starting a timer that the step stopped, so isActive still
        // tells what the runtime decided.
        timer->setInterval(interval);
    }
};

using FileShelfRuntimeTest = RuntimeFixture;

TEST_F(FileShelfRuntimeTest, AnchorsKeepOrderAndForgetIslandsThatAreGone)
{
    FileShelfAnchors anchors;
    auto gone = std::make_unique<FakeIsland>();
    anchors.attach(a);
    anchors.attach(*gone);
    anchors.attach(b);
    // Attaching again adds no second entry and does not move the island to the end.
    anchors.attach(a);
    EXPECT_EQ(anchors.all(), (std::vector<FileShelfIsland*> { &a, gone.get(), &b }));
    EXPECT_TRUE(anchors.setVisible(false, a));
    // The result says whether something changed, so repeating the same state gives false.
    EXPECT_FALSE(anchors.setVisible(false, a));
    EXPECT_EQ(anchors.visible(), (std::vector<FileShelfIsland*> { gone.get(), &b }));
    anchors.setOwner(gone.get());
    // Destroying the island is enough: it drops out of the owner and the lists with no call to
    // detach.
    gone.reset();
    EXPECT_EQ(anchors.owner(), nullptr);
    EXPECT_EQ(anchors.visible(), (std::vector<FileShelfIsland*> { &b }));
    anchors.detach(a);
    EXPECT_EQ(anchors.all(), (std::vector<FileShelfIsland*> { &b }));
    EXPECT_EQ(anchors.entries().size(), 1u);
    EXPECT_FALSE(anchors.setVisible(true, a)) << "an island without an entry";
}

TEST_F(FileShelfRuntimeTest, ThePanelHangsUnderTheIslandInsideTheScreen)
{
    runtime->anchors().attach(a);
    struct Case {
        const char* name;
        double shapeMidX;
        double shapeMinY;
        PointF origin;
    };
    // The panel is 358 by 258. Centred: 720 - 179 = 541 and 850 - 4 - 258 = 588. On the left 100 -
    // 179 = -79 becomes 8; on the right 1221 becomes 1440 - 8 - 358 = 1074; at the bottom 50 - 4 -
    // 258 = -212 becomes 8.
    const Case cases[] = {
        { "centred, 4 points under the island", 720, 150, { 541, 588 } },
        { "kept 8 points inside the left edge", 100, 150, { 8, 588 } },
        { "kept 8 points inside the right edge", 1400, 150, { 1074, 588 } },
        { "kept 8 points above the bottom", 720, -650, { 541, 8 } },
    };
    for (const auto& c : cases) {
        // The shape is 400 wide and the window starts at 0, so the left edge is the wanted middle
        // less 200.
        a.shape = { c.shapeMidX - 200, c.shapeMinY, 400, 50 };
        // The shelf is not closed between cases, so opening also has to move a panel that already
        // shows.
        runtime->open(&a);
        ASSERT_TRUE(shown()) << c.name;
        EXPECT_EQ(panel->origin, c.origin) << c.name;
        EXPECT_EQ(runtime->anchors().owner(), &a);
        EXPECT_FALSE(runtime->transient());
    }

    // No island: under the main screen's visible top, centred on it.
    runtime->close();
    // A hidden island is passed over when none is named, which leaves the main screen.
    runtime->anchors().setVisible(false, a);
    runtime->open();
    // Below the visible top: 876 - 4 - 258 = 614, with x centred at 720 - 179 = 541.
    EXPECT_EQ(panel->origin, (PointF { 541, 614 }));
    EXPECT_EQ(runtime->anchors().owner(), nullptr);

    // No screen at all: brought to the front where it was.
    mainScreen.reset();
    // Both sources of a screen have to be gone, since the main screen would otherwise stand in for
    // the island's.
    a.screen.reset();
    panel->origin = { 3, 4 };
    runtime->open(&a);
    EXPECT_EQ(panel->origin, (PointF { 3, 4 }));
    EXPECT_TRUE(shown());

    // Off: nothing opens.
    runtime->close();
    // The shelf was closed first; a panel still showing from the step before would hide the
    // result.
    prefs.setEnabled(false);
    runtime->open(&a);
    EXPECT_FALSE(shown());
}

// Points are relative to the shelf's lower left corner with y upwards. A point on a tile's edge
// still counts as inside, and everything outside the tiles means the store, so each point has a
// target.
TEST_F(FileShelfRuntimeTest, TargetsUnderAPoint)
{
    struct Case {
        const char* name;
        PointF at;
        FileShelfTarget::Kind kind;
    };
    runtime->setActionTray(true);
    // Two tiles cover x from 12 to 175 and from 183 to 346, and y from 12 to 50. The points stand
    // on these edges or just past them.
    const Case two[] = {
        { "first tile's left end", { 12, 30 }, FileShelfTarget::Kind::airDrop },
        { "first tile's right end", { 175, 30 }, FileShelfTarget::Kind::airDrop },
        { "gap", { 179, 30 }, FileShelfTarget::Kind::store },
        { "second tile", { 183, 30 }, FileShelfTarget::Kind::zip },
        { "second tile's right end", { 346, 30 }, FileShelfTarget::Kind::zip },
        { "beyond the tiles", { 347, 30 }, FileShelfTarget::Kind::store },
        { "left margin", { 11, 30 }, FileShelfTarget::Kind::store },
        { "tray's bottom", { 100, 12 }, FileShelfTarget::Kind::airDrop },
        { "tray's top", { 100, 50 }, FileShelfTarget::Kind::airDrop },
        { "below the tray", { 100, 11.9 }, FileShelfTarget::Kind::store },
        { "above the tray", { 100, 50.1 }, FileShelfTarget::Kind::store },
    };
    prefs.setShortcut(QStringLiteral("Resize"));
    picked = { QStringLiteral("Other") }; // chosen but not picked: two tiles
    for (const auto& c : two)
        EXPECT_EQ(runtime->target(c.at).kind, c.kind) << c.name;

    picked = { QStringLiteral("Other"), QStringLiteral("Resize") };
    // The third tile narrows the others: the ranges are now 12 to 118, 126 to 232 and 240 to 346,
    // so x = 122 falls in a gap where the first tile was.
    const Case three[] = {
        { "first", { 12, 30 }, FileShelfTarget::Kind::airDrop },
        { "first's end", { 118, 30 }, FileShelfTarget::Kind::airDrop },
        { "gap", { 122, 30 }, FileShelfTarget::Kind::store },
        { "second", { 126, 30 }, FileShelfTarget::Kind::zip },
        { "second's end", { 232, 30 }, FileShelfTarget::Kind::zip },
        { "gap", { 236, 30 }, FileShelfTarget::Kind::store },
        { "third", { 240, 30 }, FileShelfTarget::Kind::shortcut },
        { "third's end", { 346, 30 }, FileShelfTarget::Kind::shortcut },
    };
    for (const auto& c : three)
        EXPECT_EQ(runtime->target(c.at).kind, c.kind) << c.name;
    EXPECT_EQ(runtime->target({ 300, 30 }).shortcut, QStringLiteral("Resize"));
    EXPECT_EQ(runtime->target({ 300, 30 }).key(), QStringLiteral("shortcut"));
    auto laid = runtime->tiles();
    ASSERT_EQ(laid.size(), 3u);
    EXPECT_EQ(laid[2].second, (RectF { 240, 12, 106, 38 }));

    // The pick is read again for the third tile: unpicked between the two reads, no tile.
    int reads = 0;
    // A second runtime on a copy of the environment, in which just the pick's reader differs. The
    // first read lays three tiles, so x = 300 is in the third; the second finds nothing picked and
    // the store takes over. If the pick were read before target() ran, two tiles would be laid and
    // 300 would be "zip".
    auto tray = std::make_unique<FileShelfRuntime>([&] {
        FileShelfRuntime::Environment e = runtime->environment();
        e.pickedShortcuts = [&] { return ++reads == 1 ? QStringList { QStringLiteral("Resize") } : QStringList(); };
        return e;
    }());
    tray->setActionTray(true);
    EXPECT_EQ(tray->target({ 300, 30 }).kind, FileShelfTarget::Kind::store);

    // The same point was "airDrop" with the tray on; without the tray there are no tiles to hit.
    runtime->setActionTray(false);
    EXPECT_EQ(runtime->target({ 12, 30 }).kind, FileShelfTarget::Kind::store);
}

TEST_F(FileShelfRuntimeTest, ADragOverAnIslandOpensATransientShelfThatClosesOnRelease)
{
    prefs.setActions(true);
    runtime->anchors().attach(a);
    // The release watch asks the pointer source, so the button must be down there as it would be
    // in a real drag.
    pointer->state.primaryButtonDown = true;
    EXPECT_TRUE(runtime->draggingEntered(a, drag({ file("a.txt") })));
    EXPECT_TRUE(runtime->actionTray());
    ASSERT_TRUE(shown());
    EXPECT_TRUE(runtime->transient());
    ASSERT_TRUE(runtime->releaseTimer()->isActive());
    EXPECT_EQ(runtime->releaseTimer()->interval(), 150);

    // Held: the watch waits, and the island is kept open.
    fire(runtime->releaseTimer());
    // The watch found the button still down, so it leaves the shelf alone and goes on waiting.
    EXPECT_TRUE(shown());
    EXPECT_TRUE(runtime->keepsIslandOpen(a));
    // Both conditions count: the island must own the shelf and want to be open itself. `b` wants
    // to be open but owns nothing.
    a.open = false;
    EXPECT_FALSE(runtime->keepsIslandOpen(a)) << "only while the island wants to be open";
    a.open = true;
    EXPECT_FALSE(runtime->keepsIslandOpen(b));

    pointer->state.primaryButtonDown = false;
    // The first step after the release closes the shelf, takes the tray away, stops the watch and
    // gives up the owner.
    fire(runtime->releaseTimer());
    EXPECT_FALSE(shown());
    EXPECT_FALSE(runtime->actionTray());
    EXPECT_FALSE(runtime->releaseTimer()->isActive());
    EXPECT_EQ(runtime->anchors().owner(), nullptr);
}

TEST_F(FileShelfRuntimeTest, ADropOnTheTransientShelfPinsIt)
{
    prefs.setActions(true);
    runtime->anchors().attach(a);
    pointer->state.primaryButtonDown = true;
    ASSERT_TRUE(runtime->draggingEntered(a, drag({ file("a.txt") })));
    // y = 150 is above the tray's top at 50, so this drop goes to the store and not to a tile.
    EXPECT_TRUE(runtime->performShelfDrop(drag({ file("a.txt") }), { 100, 150 }));
    EXPECT_EQ(store.items().size(), 1u);
    pointer->state.primaryButtonDown = false;
    // The step runs even if the drop had stopped the timer. It has to see that the shelf is no
    // longer transient and leave it open.
    fire(runtime->releaseTimer());
    EXPECT_TRUE(shown()) << "a drop pins the shelf";
    EXPECT_FALSE(runtime->releaseTimer()->isActive());
    EXPECT_FALSE(runtime->actionTray());
}

TEST_F(FileShelfRuntimeTest, ADropOnATileGoesToTheActionOnTheNextTurn)
{
    prefs.setActions(true);
    runtime->anchors().attach(a);
    // The pointer's button is not set here, since the release watch plays no part in this test.
    ASSERT_TRUE(runtime->draggingEntered(a, drag({ file("a.txt") })));
    // Set so that the drop has a highlight to clear.
    runtime->setHighlight(QStringLiteral("zip"));
    // x = 200 lies in the second of two tiles (183 to 346), hence "zip".
    EXPECT_TRUE(runtime->performShelfDrop(drag({ file("a.txt"), file("b.txt") }), { 200, 30 }));
    EXPECT_TRUE(performed.empty()) << "not before the drop is answered";
    EXPECT_FALSE(runtime->highlight());
    // Runs the event loop, on whose next turn the action is due.
    QTest::qWait(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].first.kind, FileShelfTarget::Kind::zip);
    EXPECT_EQ(performed[0].second, 2u);
    // Files given to an action are not put on the shelf as well.
    EXPECT_TRUE(store.items().empty());
}

TEST_F(FileShelfRuntimeTest, WithoutQuickActionsADragOpensNothingButADropStoresAndPins)
{
    runtime->anchors().attach(a);
    // The drag is accepted although nothing opens; a refusal here would make the later drop
    // impossible.
    EXPECT_TRUE(runtime->draggingEntered(a, drag({ file("a.txt") })));
    EXPECT_FALSE(runtime->actionTray());
    EXPECT_FALSE(shown());
    EXPECT_TRUE(runtime->performDragOperation(a, drag({ file("a.txt") })));
    EXPECT_EQ(store.items().size(), 1u);
    ASSERT_TRUE(shown());
    // A shelf opened by a drop stays, so it is not transient and no release closes it.
    EXPECT_FALSE(runtime->transient());
    EXPECT_EQ(runtime->anchors().owner(), &a);
}

TEST_F(FileShelfRuntimeTest, DragsTheShelfRefuses)
{
    // Island and quick actions are ready, so a refusal below comes from the drag itself and not
    // from the surroundings.
    runtime->anchors().attach(a);
    prefs.setActions(true);
    struct Case {
        const char* name;
        FileShelfDrag drag;
    };
    FileShelfDrag row = drag({ file("a.txt") });
    row.fromShelfRow = true;
    FileShelfDrag moveOnly = drag({ file("a.txt") });
    moveOnly.actions = Qt::MoveAction;
    // Each case spoils one thing: the origin, the offered action, or the URLs, of which there must
    // be one naming a local file. A file URL with a foreign host names none.
    const Case cases[] = {
        { "a shelf row", row },
        { "no copy offered", moveOnly },
        { "no URL", drag({}) },
        { "a web address", drag({ QUrl(QStringLiteral("https://example.com/a.txt")) }) },
        { "another host's file", drag({ QUrl(QStringLiteral("file://otherhost/etc/hosts")) }) },
    };
    // Each entry point is tried on its own, so none of them may count on draggingEntered having
    // refused first.
    for (const auto& c : cases) {
        EXPECT_TRUE(runtime->incoming(c.drag).empty()) << c.name;
        EXPECT_FALSE(runtime->draggingEntered(a, c.drag)) << c.name;
        EXPECT_FALSE(runtime->draggingUpdated(c.drag)) << c.name;
        EXPECT_FALSE(runtime->performDragOperation(a, c.drag)) << c.name;
        EXPECT_FALSE(runtime->performShelfDrop(c.drag, { 100, 150 })) << c.name;
    }
    EXPECT_FALSE(shown());
    EXPECT_TRUE(store.items().empty());

    prefs.setEnabled(false);
    // The same kind of drag is taken elsewhere when the shelf is on, so here the preference alone
    // turns it down.
    EXPECT_FALSE(runtime->performDragOperation(a, drag({ file("a.txt") })));
    EXPECT_TRUE(store.items().empty());
    EXPECT_FALSE(runtime->draggingEntered(b, drag({ file("a.txt") }))) << "an island that is no anchor";
}

TEST_F(FileShelfRuntimeTest, ApplyingPreferencesArmsTimersAndCleansAtOnce)
{
    // Eight days old against a week's retention: this one goes as soon as the retention is
    // applied, while the item stamped now stays.
    ASSERT_TRUE(store.add({ file("old") }, wall - 8 * 86400));
    ASSERT_TRUE(store.add({ file("new") }, wall));

    prefs.setShake(true);
    runtime->applyPreferences();
    EXPECT_FALSE(runtime->activityTimer()->isActive()) << "no island shows yet";
    runtime->anchors().attach(a);
    // The sampling timer needs the shake turned on, a visible island and an available probe, and
    // it is armed by applying the preferences again.
    runtime->applyPreferences();
    ASSERT_TRUE(runtime->activityTimer()->isActive());
    // 33 ms is about 30 samples a second, the pace that SamplerFixture imitates.
    EXPECT_EQ(runtime->activityTimer()->interval(), 33);
    EXPECT_FALSE(runtime->cleanTimer()->isActive());

    prefs.setRetention(FileShelfRetention::week);
    runtime->applyPreferences();
    // The first cleaning does not wait for the hourly timer, which would keep the old item for
    // another hour.
    EXPECT_EQ(store.items().size(), 1u) << "cleaned at once";
    ASSERT_TRUE(runtime->cleanTimer()->isActive());
    EXPECT_EQ(runtime->cleanTimer()->interval(), 3600 * 1000);

    // Starts following a drag, so that turning the shake off has something to forget.
    probe->pressDown();
    probe->drag = 1;
    runtime->samplePointer();
    EXPECT_FALSE(runtime->dragShake().empty());
    prefs.setShake(false);
    runtime->applyPreferences();
    EXPECT_FALSE(runtime->activityTimer()->isActive());
    EXPECT_TRUE(runtime->dragShake().empty());

    probe->isAvailable = false;
    prefs.setShake(true);
    runtime->applyPreferences();
    EXPECT_FALSE(runtime->activityTimer()->isActive()) << "no probe, no shaking";

    // Opened so that turning the shelf off has something to close.
    runtime->open(&a);
    prefs.setEnabled(false);
    runtime->applyPreferences();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(runtime->cleanTimer()->isActive());
}

TEST_F(FileShelfRuntimeTest, APinnedShelfMovesTransientlyToAnotherIsland)
{
    prefs.setActions(true);
    runtime->anchors().attach(a);
    runtime->anchors().attach(b);
    runtime->open(&a);
    const PointF underA = panel->origin;
    pointer->state.primaryButtonDown = true;
    ASSERT_TRUE(runtime->draggingEntered(b, drag({ file("a.txt") })));
    EXPECT_EQ(runtime->anchors().owner(), &b);
    EXPECT_TRUE(runtime->transient());
    EXPECT_NE(panel->origin, underA);
    // The middle of b's shape is 760 + 200 = 960 within its window, 179 is half the panel's width,
    // and 262 is the gap of 4 plus the height of 258.
    EXPECT_EQ(panel->origin, (PointF { 1440 + 960 - 179, 700 + 150 - 262 }));
    pointer->state.primaryButtonDown = false;
    fire(runtime->releaseTimer());
    // The move replaced the pinned state: on release the shelf closes and does not return to the
    // first island.
    EXPECT_FALSE(shown());
}

TEST_F(FileShelfRuntimeTest, AHidingOwnerIslandClosesTheShelf)
{
    runtime->anchors().attach(a);
    runtime->open(&a);
    // What the island's frame step does when it stops showing.
    ASSERT_TRUE(runtime->anchors().setVisible(false, a));
    // Hiding an island does not close the shelf by itself; whoever hides it has to compare the
    // owner and close.
    if (runtime->anchors().owner() == &a)
        runtime->close();
    // Applying the preferences afterwards must not bring the shelf back.
    runtime->applyPreferences();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(runtime->keepsIslandOpen(a));
}

TEST_F(FileShelfRuntimeTest, ClosingWithTheButtonHeldBlocksThatPress)
{
    runtime->anchors().attach(a);
    runtime->open(&a);
    probe->pressDown();
    pointer->state.primaryButtonDown = true;
    // With the button down, closing remembers the current press, so the sampler does not open the
    // shelf again during the same hold.
    runtime->close();
    EXPECT_EQ(runtime->dismissedPress(), probe->press);
}

// The shake's sampling with a fake probe: the pointer shakes while a file drag is under way.
struct SamplerFixture : RuntimeFixture {
    // The island is attached before the preferences are applied, because sampling is armed only
    // with one visible. The tests then call samplePointer themselves, each call standing for one
    // firing of the timer.
    SamplerFixture()
    {
        prefs.setShake(true);
        runtime->anchors().attach(a);
        runtime->applyPreferences();
    }

    void sampleAt(double x, double y = 400)
    {
        probe->location = { x, y };
        // Time moves by one sample's length before the sample is taken, so the speed of a gesture
        // does not depend on how fast the test runs.
        uptime += 1.0 / 30;
        runtime->samplePointer();
    }

    // Right, back, right again: two reversals well within 0.65 s.
    void shake(double y = 400)
    {
        // The pointer turns at 600 and again at 500. Seven samples span six steps of 1/30 s, 0.2 s
        // in all.
        for (double x : { 500.0, 560.0, 600.0, 550.0, 500.0, 560.0, 610.0 })
            sampleAt(x, y);
    }

    // Sampling with the button up lets the runtime see the release and note the drag generation
    // reached by then. The next press is measured against that number.
    void releaseAndSample()
    {
        probe->release();
        runtime->samplePointer();
    }
};

using FileShelfSamplerTest = SamplerFixture;

TEST_F(FileShelfSamplerTest, AShakeDuringAFileDragOpensATransientShelf)
{
    releaseAndSample();
    probe->pressDown();
    runtime->samplePointer();
    probe->drag += 1; // the drag begins
    shake();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(runtime->transient());
    EXPECT_EQ(runtime->anchors().owner(), &a);
    // The press that opened the shelf is marked as used up, so it cannot open it a second time.
    EXPECT_EQ(runtime->dismissedPress(), probe->press);
    EXPECT_TRUE(runtime->releaseTimer()->isActive());
}

TEST_F(FileShelfSamplerTest, HoldingWithoutADragNeverOpens)
{
    releaseAndSample();
    // The drag generation stays where it was at the release, so these movements are no drag,
    // however much they look like a shake.
    probe->pressDown();
    shake();
    shake();
    EXPECT_FALSE(shown());
    EXPECT_EQ(probe->fileChecks, 0) << "the drag's types are read only once a drag began in this press";
}

TEST_F(FileShelfSamplerTest, ADragBegunBeforeTheFirstSampleOfAPressCounts)
{
    releaseAndSample(); // released at generation 0
    probe->pressDown();
    probe->drag = 1; // began before the press was first sampled
    // The release noted generation 0 and the first sample finds 1, so the drag belongs to this
    // press even though its start was not seen.
    shake();
    EXPECT_TRUE(shown());
}

TEST_F(FileShelfSamplerTest, WithoutTheReleaseOfThePreviousPressTheBaselineIsNow)
{
    releaseAndSample();
    probe->pressDown();
    // This release falls between two samples and goes unseen. The press count has moved by two, so
    // the old baseline no longer applies and generation 1 itself becomes the new one; the shake
    // then shows no newer drag.
    probe->release();
    probe->pressDown(); // two presses since the last sample
    probe->drag = 1;
    shake();
    EXPECT_FALSE(shown());
}

TEST_F(FileShelfSamplerTest, ANewDragMidPressStartsTheGestureOver)
{
    releaseAndSample();
    probe->pressDown();
    probe->drag = 1;
    for (double x : { 500.0, 560.0, 600.0, 550.0, 500.0 }) // one reversal
        sampleAt(x);
    // Going from 500 to 560 would be the second turn and open the shelf. The new generation
    // discards the first turn, so the count is back at 0 and a whole new shake is needed.
    probe->drag = 2;
    sampleAt(560);
    ASSERT_TRUE(runtime->dragShake().press);
    EXPECT_EQ(runtime->dragShake().press->generation, 2);
    EXPECT_EQ(runtime->dragShake().press->shake.turnCount(), 0u);
    EXPECT_FALSE(shown());
    shake();
    EXPECT_TRUE(shown());
}

TEST_F(FileShelfSamplerTest, ADismissedPressIsNotFollowedButTheNextOneIs)
{
    releaseAndSample();
    probe->pressDown();
    probe->drag = 1;
    shake();
    ASSERT_TRUE(shown());
    runtime->close();
    // Kept for comparison: a press that is no longer followed must not cause another look at the
    // drag's types.
    const int checks = probe->fileChecks;
    shake();
    EXPECT_FALSE(shown());
    EXPECT_EQ(probe->fileChecks, checks) << "no pointer for the rest of the press";

    // Sampling the release ends the dismissal. Without it the next press would be judged with the
    // old mark still in place.
    releaseAndSample();
    EXPECT_FALSE(runtime->dismissedPress());
    probe->pressDown();
    // Generation 2 is newer than the 1 noted at the release, so this counts as a new drag.
    probe->drag = 2;
    shake();
    EXPECT_TRUE(shown());
}

TEST_F(FileShelfSamplerTest, NoPointerIsFollowedWhileThePanelShows)
{
    // Opened on purpose and not by a drag; the shake must not turn this shelf into a transient one
    // that closes on release.
    runtime->open(&a);
    releaseAndSample();
    probe->pressDown();
    probe->drag = 1;
    shake();
    EXPECT_EQ(probe->fileChecks, 0);
    EXPECT_FALSE(runtime->transient());
}

TEST_F(FileShelfSamplerTest, ALockForgetsEverything)
{
    releaseAndSample();
    probe->pressDown();
    probe->drag = 1;
    sampleAt(500);
    EXPECT_FALSE(runtime->dragShake().empty());
    // Read through the environment at the next sample, which then drops the gesture under way.
    locked = true;
    sampleAt(560);
    EXPECT_TRUE(runtime->dragShake().empty());
    EXPECT_FALSE(runtime->dismissedPress());
}

TEST_F(FileShelfSamplerTest, AScreenWithoutAVisibleIslandOpensNothing)
{
    releaseAndSample();
    probe->pressDown();
    probe->drag = 1;
    shake(-500); // below every screen the islands are on
    EXPECT_FALSE(shown());

    // A new press and a new drag follow, with the pointer back on the screen, so the hidden island
    // is what keeps the shelf closed.
    runtime->anchors().setVisible(false, a);
    releaseAndSample();
    probe->pressDown();
    probe->drag = 2;
    shake();
    EXPECT_FALSE(shown());
}

TEST_F(FileShelfSamplerTest, ADragWithoutFilesIsNotFollowed)
{
    // The gesture is the one that opens the shelf in the tests above; here the probe reports a
    // drag that carries no files.
    probe->files = false;
    releaseAndSample();
    probe->pressDown();
    probe->drag = 1;
    shake();
    EXPECT_FALSE(shown());
}

}
