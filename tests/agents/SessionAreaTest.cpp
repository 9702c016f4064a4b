#include "agents/SessionArea.h"

#include "DrawingSupport.h"
#include "FakeTerminalHosting.h"
#include "agents/ApprovalPresenter.h"
#include "agents/SessionRefresh.h"
#include "agents/SessionRows.h"
#include "agents/TerminalsWidget.h"
#include "foundation/L10nScope.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandLayout.h"
#include "island/IslandFixture.h"
#include "island/PagelessSources.h"
#include "island/SessionAreaPort.h"
#include "island/TerminalWindows.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "support/WidgetAreaEdits.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

using namespace drawing;

namespace {

// Stands in for the terminal bridge: jumps are recorded instead of carried out, while the refusal
// flag and the tty map are plain fields that a test changes in mid-run to play the terminal's
// answer.
class FakeBridge final : public TerminalBridgeService {
public:
    // One recorded jump. It keeps the session's id and not the pointer, so a comparison still
    // holds after the store has reloaded its sessions.
    struct Jump {
        std::optional<std::string> session;
        std::optional<std::uint32_t> window;
        bool operator==(const Jump&) const = default;
    };
    std::vector<Jump> jumps;
    bool denied = false;
    // Maps a terminal device to its window id. Jumps sets "/dev/pts/4" to 77 and then expects the
    // approval's jump to name window 77.
    TtyWindowMap map;

    const TtyWindowMap& ttyWindow() const override { return map; }
    bool automationDenied() const override { return denied; }
    void jump(const AgentSession* session, std::optional<std::uint32_t> window) override
    {
        // A null session is recorded as no session, which is how a jump to a bare window, such as
        // row 4 in Jumps, differs from a jump to a session.
        jumps.push_back({ session ? std::optional(session->id) : std::nullopt, window });
    }
};

// Gives the island its services. The bridge is one shared object, so what a test sets on
// services->bridge is what the island sees, while each makeStore call builds a new store over
// fixed answers.
class BridgeServices final : public IslandServiceFactory {
public:
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
    std::shared_ptr<TerminalBridgeService> makeBridge() override { return bridge; }
    std::shared_ptr<SessionStore> makeStore() override
    {
        SessionStore::Environment env;
        // The wall clock stands still at this value. Sessions written by the tests carry the same
        // time as their update time, so they have an age of zero, however long the test runs.
        env.now = [] { return 1800000000.0; };
        // No live rows are reported, so the sessions the tests work with are those they write as
        // JSON and bring in with reloadSessions.
        env.liveRows = [](double) { return std::vector<AgentSession>(); };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        // No process is reported as gone, so sessions can be written with a pid such as 1 without
        // standing for a real agent.
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        return std::make_shared<SessionStore>(env);
    }
};

// Records the path of each open request and reports success, so OpeningChangedFiles can compare
// the exact paths and their order without starting a program.
class RecordingOpener final : public FileOpener {
public:
    std::vector<std::string> opened;
    bool open(const std::string& path) override
    {
        opened.push_back(path);
        return true;
    }
};

// Builds a row whose project is "p" and its id, so id 2 gives "p2". Tests that bring window lists
// by hand use the same titles, which keeps the rows equal to the ones layOut lists.
Piece pieceOf(std::uint32_t id)
{
    Piece p;
    p.id = id;
    p.project = QStringLiteral("p%1").arg(id);
    p.agent = AgentKind::claude;
    return p;
}

// The card's id must match the request that withCard shows, because Approve and Reject decide only
// when the two agree. Its thirty lines are more than the diff box holds, which gives ScrollRouting
// something to scroll.
ApprovalView cardView()
{
    ApprovalView v;
    v.id = "req-1";
    v.title = "Claude wants to edit";
    // The line numbers run from 1 to 30, as the counter starts at 0 and one is added.
    for (int i = 0; i < 30; ++i)
        v.lines.push_back({ DiffLine::Kind::same, "x", i + 1 });
    return v;
}

// Holds the area, its island and everything the area's callbacks read or write. The callbacks
// capture the fixture itself, so changing a field such as placed, screen or levelFloor takes
// effect at the next call without building the area again.
class SessionAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reduced motion shortens durations, for instance a row's hover to 0.1 s, so it is forced
        // off before anything is built; the 0.15 s and 0.2 s in the tests depend on that and not
        // on the machine's setting.
        ReduceMotion::setForced(false);
        IslandController::Environment env = fixture.env();
        env.services = services;
        SessionArea::Environment areaEnv;
        // An empty answer means that the terminals widget has no place on the island.
        // NothingWithoutAPlace and ScrollRouting clear the flag to check that clicks and scrolling
        // then do nothing.
        areaEnv.terminalsCanvas = [this](IslandController&) -> std::optional<WidgetCanvas> {
            if (!placed)
                return std::nullopt;
            return canvas;
        };
        // The text is recorded before success is reported, so a failed copy still shows up in
        // copied. CopyMovesTheFlash uses this to tell a refused clipboard from a text that was
        // never offered.
        areaEnv.copyText = [this](const QString& text) {
            copied.push_back(text);
            return clipboardWorks;
        };
        areaEnv.opener = opener;
        // A window missing from the map has no bounds, as with a row that stands for a session and
        // not a window. The page then takes its default size of 560 by 480.
        areaEnv.windowBounds = [this](std::uint32_t id) -> std::optional<RectF> {
            auto it = bounds.find(id);
            return it == bounds.end() ? std::nullopt : std::optional(it->second);
        };
        areaEnv.screenSize = [this](IslandController&) { return screen; };
        // Takes the answer in place of writing it. The flag and the id are pushed together, so
        // entry n of decisions belongs to entry n of decidedIDs.
        areaEnv.decide = [this](const std::string& requestID, bool allow) {
            decisions.push_back(allow);
            decidedIDs.push_back(requestID);
        };
        areaEnv.requestGrokActivity = [this](const std::string& id, const std::string& cwd) {
            grokRequests.emplace_back(id, cwd);
        };
        // Only the notes widget can be found, and it is null until a test fills wheelWidget. The
        // pointer handed out is borrowed; the fixture keeps ownership.
        areaEnv.widget = [this](WidgetKind kind) -> IslandWidget* { return kind == WidgetKind::notes ? wheelWidget.get() : nullptr; };
        // The height is read from and written to the same field, so syncDetailWindow sees its own
        // earlier result, and a test can set the starting height by assigning panel.
        areaEnv.windowHeight = [this](IslandController&) { return panel; };
        areaEnv.setWindowHeight = [this](IslandController&, double h) { panel = h; };
        areaEnv.levelWindowFloor = [this](IslandController&) { return levelFloor; };
        areaEnv.levelNeedsRoom = [](IslandController&) { return false; };
        areaEnv.panelHasKeys = [this](IslandController&) { return panelKeys; };
        // Giving up the keys clears the flag that panelHasKeys reads, so a second
        // releaseKeysIfClosed finds the keys already gone.
        areaEnv.resignKeys = [this](IslandController&) { panelKeys = false; };
        areaEnv.applicationActive = [] { return true; };
        areaEnv.activateWindow = [this](std::uint32_t w) {
            activated.push_back(w);
            return true;
        };
        // The hole is 200 wide and centred. For a page 560 wide it starts at (560 − 200) / 2 = 180
        // and ends at 380, and the ear frames in PageLayoutKeepsTheEarsAndTheTerminals are worked
        // out from these two edges.
        areaEnv.layoutEnv = [](IslandController&) {
            LayoutEnv env;
            env.holeWidth = 200;
            env.holeLeft = [](double w) { return (w - 200) / 2; };
            return env;
        };
        // The area has to exist before the island, since the island receives it through its
        // environment. The store and bridge then come from the island's services.
        area = std::make_shared<SessionArea>(hosts, areaEnv);
        env.sessions = area;
        island = std::make_unique<IslandController>(IslandFixture::screen(), nullptr, env);
        // Progress is put at 1 without running the opening motion. The request that follows also
        // sets the intent, which KeysGoBackOnceClosed later reverses with requestClose.
        island->open().snapTo(1);
        island->open().requestOpen(island->open().openIntent(), island->now());
    }
    // The forced value is static and would carry over into the tests that run after this one, so
    // it is taken back here.
    void TearDown() override { ReduceMotion::setForced(std::nullopt); }
    // The area's own state, to read.
    const SessionAreaState& own() const { return area->state(); }
    const IslandLayout& layout() { return island->layout(); }
    // Returns a reference to the fixture's uptime, so a test moves time on with now() += 0.2 and
    // the island and the area see the new time at their next step.
    double& now() { return fixture.uptime; }

    // The window list as the round's answer brings it; the rows follow.
    void listWindows(std::vector<TerminalWindow> windows)
    {
        area->refresh(*island).windowListArrived(std::move(windows));
    }

    // Lays the widget out from an input whose rows are the island's rows: each piece a listed window.
    void layOut(TerminalsInput input)
    {
        // The window list goes in first, so the island's own rows carry the same ids as the placed
        // bars; openDetail looks the row up and does nothing for an unknown id. The placement is
        // then written directly into the result, without a layout pass, and replaces the one
        // before.
        std::vector<TerminalWindow> windows;
        for (const Piece& p : input.pieces)
            windows.push_back({ p.id, p.project });
        listWindows(std::move(windows));
        input.count = int(input.pieces.size());
        testsupport::resultEdit(*island)->terminals = placeTerminals(400, 500, false, input);
    }

    // The view point of a widget point.
    PointF at(double x, double y) const { return { canvas.originX + x * canvas.scaleX, canvas.topY - y * canvas.scaleY }; }
    // Widget points grow downwards and view points upwards, so the conversion goes through at,
    // which subtracts y from the canvas top. The middle of a rectangle further down the widget
    // therefore comes out with a smaller view y.
    PointF centreOf(const RectF& r) const { return at(r.midX(), r.midY()); }

    // Returns an input with two rows and a card, and as a side effect shows the matching request
    // on the area. Both halves are needed: the layout gives the button its place, and the area's
    // request and card decide whether pressing it answers anything.
    TerminalsInput withCard()
    {
        TerminalsInput in;
        in.pieces = { pieceOf(1), pieceOf(2) };
        in.approval = cardView();
        ApprovalRequest request;
        request.id = "req-1";
        request.session = "s-1";
        request.agent = "claude";
        // The approval's jump finds its window by this device; Jumps puts the same string into the
        // bridge's map.
        request.tty = "/dev/pts/4";
        request.created = 1700000000;
        area->showApproval(*island, request, 1, in.approval);
        return in;
    }

    // Describes a page on row 1 that is already fully open in the layout. It leaves the area's own
    // state alone, so a test that needs the page open there as well calls showPage.
    TerminalsInput withPage()
    {
        TerminalsInput in;
        in.pieces = { pieceOf(1), pieceOf(2) };
        in.detailID = 1;
        in.detailT = 1;
        in.detailPiece = in.pieces[0];
        return in;
    }
    // The page of row 1 laid out and open, as a click on the row opens it.
    void showPage()
    {
        layOut(withPage());
        area->openDetail(*island, 1);
    }
    // Closes the page and steps past its close motion, which clears it.
    void endPage()
    {
        // Closing only starts a motion of 0.2 s. The page's id and size stay until a step runs
        // after the motion has ended, so both the clock and the step are needed here.
        area->closeDetail(*island);
        now() += 0.2;
        area->stepDetail(*island, {});
    }

    // Fixes the language and region for the test's texts. As the first member it is built before
    // the other members and destroyed after them.
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    IslandFixture fixture;
    std::shared_ptr<BridgeServices> services = std::make_shared<BridgeServices>();
    std::shared_ptr<FakeTerminalHosting> hosts = std::make_shared<FakeTerminalHosting>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // Declared before the island, so the island is destroyed first and the area is still held by
    // the fixture while that happens.
    std::shared_ptr<SessionArea> area;
    std::unique_ptr<IslandController> island;
    WidgetCanvas canvas = canvasAt(40, 700);
    bool placed = true;
    bool clipboardWorks = true;
    std::vector<QString> copied;
    std::map<std::uint32_t, RectF> bounds;
    SizeF screen { 1440, 900 };
    std::vector<bool> decisions;
    std::vector<std::string> decidedIDs;
    // The height of the island's window as the area last set it, or as a test put it in
    // beforehand.
    double panel = 0;
    // The least height that the level display needs; zero sets no floor. WindowFollowsThePage
    // raises it to 820, above the base of 792, to see it win.
    double levelFloor = 0;
    bool panelKeys = false;
    std::vector<std::uint32_t> activated;
    std::vector<std::pair<std::string, std::string>> grokRequests;
    std::unique_ptr<IslandWidget> wheelWidget;
};

// Pins the numbers of three button kinds, and checks that equality, text and hashing count the
// payload for kinds that carry one and ignore it for kinds that do not.
TEST(IslandButtonForm, OrderEqualityAndText)
{
    using K = IslandButton::Kind;
    EXPECT_EQ(int(K::approve), 0);
    EXPECT_EQ(int(K::rowJump), 3);
    EXPECT_EQ(int(K::detailFile), 8);
    EXPECT_EQ(IslandButton::detailFile(2), IslandButton::detailFile(2));
    EXPECT_NE(IslandButton::detailFile(2), IslandButton::detailFile(3));
    // The button on the right is built with payload values 7 and 9, yet equals a plain Approve,
    // because this kind takes no payload.
    EXPECT_EQ(IslandButton::of(K::approve), (IslandButton { K::approve, 7, 9 })) << "no payload, nothing else counts";
    EXPECT_EQ(IslandButton::detailFile(4).text(), "detailFile(4)");
    EXPECT_EQ(IslandButton::rowJump(12).text(), "rowJump(12)");
    EXPECT_EQ(IslandButton::of(K::detailCopyOutput).text(), "detailCopyOutput");
    // Four entries with one repeated detailFile(1) leave three. The set merges them only if equal
    // buttons also hash alike.
    std::unordered_set<IslandButton> set { IslandButton::of(K::approve), IslandButton::detailFile(1),
        IslandButton::detailFile(1), IslandButton::of(K::reject) };
    EXPECT_EQ(set.size(), 3u);
}

// Buttons answer only when the island is open far enough: progress must be greater than 0.9, so
// 0.9 itself fails, and so does NaN, for which the comparison is false. When the island is drawn
// as a preview, the preview's state decides and the progress is not looked at.
TEST_F(SessionAreaTest, Readiness)
{
    layOut(withCard());
    const PointF approve = centreOf(layout().result().terminals->approval->approveRect);
    struct Case {
        const char* name;
        double progress;
        std::optional<int> preview;
        bool ready;
    };
    // The two preview cases contradict their progress on purpose: preview 2 at progress 0 is
    // ready, and preview 1 at progress 1 is not.
    for (const Case& c : { Case { "0.9 exactly", 0.9, std::nullopt, false }, Case { "0.91", 0.91, std::nullopt, true },
             Case { "fully open", 1, std::nullopt, true }, Case { "not a number", std::nan(""), std::nullopt, false },
             Case { "preview open", 0, 2, true }, Case { "preview closed", 1, 1, false } }) {
        SCOPED_TRACE(c.name);
        island->open().snapTo(c.progress);
        island->motion().drawAsPreview(*island, c.preview);
        EXPECT_EQ(area->buttonAt(*island, approve).has_value(), c.ready);
    }
}

// Checks the order in which a point is matched: the card's buttons come before the rows, a
// half-faded card offers no buttons, and a row is reported by rowAt and not as a button.
TEST_F(SessionAreaTest, HitPriority)
{
    layOut(withCard());
    const TerminalsPlace& place = *layout().result().terminals;
    const ApprovalPlace& card = *place.approval;
    EXPECT_EQ(area->buttonAt(*island, centreOf(card.approveRect)), IslandButton::of(IslandButton::Kind::approve));
    EXPECT_EQ(area->buttonAt(*island, centreOf(card.rejectRect)), IslandButton::of(IslandButton::Kind::reject));
    EXPECT_EQ(area->buttonAt(*island, centreOf(card.jumpRect)), IslandButton::of(IslandButton::Kind::approvalJump));
    // A row under Approve: the button wins.
    testsupport::resultEdit(*island)->terminals->bars[0].hit = card.approveRect;
    // The first bar is moved onto the Approve button and made visible, so both could claim the
    // point. Without visible set, the row might be passed over for that reason and the check would
    // prove nothing.
    testsupport::resultEdit(*island)->terminals->bars[0].visible = true;
    EXPECT_EQ(area->buttonAt(*island, centreOf(card.approveRect)), IslandButton::of(IslandButton::Kind::approve));

    // A faded card or no shown request gives nothing.
    testsupport::resultEdit(*island)->terminals->approval->alpha = 0.5;
    EXPECT_FALSE(area->buttonAt(*island, centreOf(card.approveRect)));

    // A row outside card and page: no button, the row.
    layOut(withCard());
    const BarPlace& row = layout().result().terminals->bars[1];
    EXPECT_FALSE(area->buttonAt(*island, centreOf(row.hit)));
    EXPECT_EQ(area->rowAt(*island, centreOf(row.hit)), 2u);
    // Edges: left and bottom (in the view) are in.
    const RectF v = canvas.rect(row.hit);
    EXPECT_EQ(area->rowAt(*island, { v.minX(), v.minY() }), 2u);
    // The right edge is out while the left edge is in, so of two hit areas that touch side by side
    // just one claims the shared edge.
    EXPECT_FALSE(area->rowAt(*island, { v.maxX(), v.midY() }));
}

// An open page covers the list, so rows beneath it do not answer. Buttons inside the page's
// scrolling part count only where they show in the viewport, while Back and the bottom button keep
// their places outside it.
TEST_F(SessionAreaTest, ThePageBlocksRowsAndClipsItsButtons)
{
    showPage();
    const TerminalsPlace& place = *layout().result().terminals;
    ASSERT_TRUE(place.detail);
    const DetailPlace& page = *place.detail;
    const RectF rowHit = place.bars[1].hit;
    EXPECT_FALSE(area->rowAt(*island, centreOf(rowHit)));
    EXPECT_EQ(area->buttonAt(*island, centreOf(page.backRect)), IslandButton::of(IslandButton::Kind::detailBack));
    ASSERT_TRUE(page.bottomRect);
    EXPECT_EQ(area->buttonAt(*island, centreOf(*page.bottomRect)), IslandButton::of(IslandButton::Kind::detailGo));

    // A copy button 5 units into the viewport counts, 4 does not.
    testsupport::resultEdit(*island)->terminals->detail->viewport = RectF(0, 100, 400, 200);
    testsupport::resultEdit(*island)->terminals->detail->bottomRect = RectF(50, 400, 200, 48);
    // The viewport runs from y 100 to 300. A button that starts at 295 shows 5 units and can be
    // pressed; one that starts at 296 shows 4 and cannot, even though the point at y 298 lies on
    // it both times.
    testsupport::resultEdit(*island)->terminals->detail->copyCommandRect = RectF(300, 295, 24, 24);
    EXPECT_EQ(area->buttonAt(*island, at(310, 298)), IslandButton::of(IslandButton::Kind::detailCopyCommand));
    testsupport::resultEdit(*island)->terminals->detail->copyCommandRect = RectF(300, 296, 24, 24);
    EXPECT_FALSE(area->buttonAt(*island, at(310, 298)));
    EXPECT_FALSE(area->buttonAt(*island, at(310, 305))) << "outside the viewport";
    // The two file rows cover y 150 to 172 and 172 to 194, so a point at y 180 falls in the second
    // and gives index 1, which is also the index into filePaths.
    testsupport::resultEdit(*island)->terminals->detail->fileRects = { RectF(0, 150, 400, 22), RectF(0, 172, 400, 22) };
    testsupport::resultEdit(*island)->terminals->detail->filePaths = { "/a", "/b" };
    EXPECT_EQ(area->buttonAt(*island, at(100, 180)), IslandButton::detailFile(1));
    // The bottom button is not clipped.
    EXPECT_EQ(area->buttonAt(*island, at(100, 420)), IslandButton::of(IslandButton::Kind::detailGo));
}

// Follows one button from mouse-down to release. The logical press ends at once on release, while
// the drawn press lives on until its spring back has run, so pressedButton and pressedVisual part
// ways in between.
TEST_F(SessionAreaTest, PressLifecycle)
{
    layOut(withCard());
    // Taken by value, so the rectangles stay as they were whatever later happens to the layout
    // result.
    const ApprovalPlace card = *layout().result().terminals->approval;
    const PointF approve = centreOf(card.approveRect);

    const SessionAreaState& own = area->state();
    EXPECT_EQ(own.buttonPress, Tween::resting(1)) << "a fresh area's buttons rest at full size";
    EXPECT_TRUE(area->mouseDown(*island, approve));
    EXPECT_EQ(own.pressedButton, IslandButton::of(IslandButton::Kind::approve));
    EXPECT_EQ(own.pressedVisual, own.pressedButton);
    // A held button shrinks towards 97 percent of its size and returns to 1 after the release,
    // over 0.15 s.
    EXPECT_DOUBLE_EQ(own.buttonPress.to, 0.97);
    EXPECT_TRUE(area->buttonHeld());
    // The release counts as handled although it decides nothing, because the area owned the press
    // that began on its button.
    EXPECT_TRUE(area->mouseUp(*island, centreOf(card.rejectRect)));
    EXPECT_TRUE(decisions.empty()) << "a release off the button does nothing";
    EXPECT_FALSE(own.pressedButton);
    EXPECT_FALSE(area->buttonHeld());
    EXPECT_DOUBLE_EQ(own.buttonPress.to, 1);
    EXPECT_DOUBLE_EQ(own.buttonPress.duration, 0.15);
    EXPECT_EQ(area->look(now()).pressedButton, IslandButton::of(IslandButton::Kind::approve))
        << "drawn pressed while it springs back";

    // This step comes with no time passed, so it must leave the drawn press alone. The one after
    // 0.2 s, longer than the 0.15 s release, clears it. Both steps also take the pointer, which
    // sets the hovered button.
    area->stepSessions(*island, approve);
    EXPECT_TRUE(own.pressedVisual) << "the release is still running";
    now() += 0.2;
    area->stepSessions(*island, approve);
    EXPECT_FALSE(own.pressedVisual);
    EXPECT_EQ(area->look(now()).buttonScale, 1);
    EXPECT_EQ(area->state().hoverButton, IslandButton::of(IslandButton::Kind::approve));

    area->mouseDown(*island, approve);
    area->mouseUp(*island, approve);
    EXPECT_EQ(decisions, std::vector<bool> { true });

    // The request is replaced between mouse-down and mouse-up: nothing is decided.
    area->mouseDown(*island, centreOf(card.rejectRect));
    // Copies the waiting request and changes only its id, while the card on screen stays the same.
    // The press was noted for "req-1" and "req-2" now waits, so the release adds nothing to the
    // one decision made before.
    ApprovalRequest next = *area->approvalRequest();
    next.id = "req-2";
    area->showApproval(*island, next, 1, area->approvalCard());
    area->mouseUp(*island, centreOf(card.rejectRect));
    EXPECT_EQ(decisions, std::vector<bool> { true });
}

// After an answer the next request takes the card's place at once, but its card is built off the main
// thread and shows a moment later: until then the card on screen is still the answered one's.
TEST_F(SessionAreaTest, ApproveAndRejectActOnlyOnTheRequestTheCardShows)
{
    struct Case {
        const char* name;
        // The card on screen and the waiting request at mouse-down, and both at the release.
        std::optional<std::string> shownAtDown, waitingAtDown, shownAtUp, waitingAtUp;
        // An answer needs the request remembered at mouse-down, the card shown at the release and
        // the request then waiting to be the same. One differing id, or a missing request, is
        // enough to decide nothing.
        bool decides;
    };
    const std::vector<Case> cases {
        { "the card shows the waiting request", "req-1", "req-1", "req-1", "req-1", true },
        { "the next request's card is still being built", "req-1", "req-2", "req-1", "req-2", false },
        { "the next card comes up while the button is held", "req-1", "req-2", "req-2", "req-2", false },
        { "the request is answered elsewhere while held", "req-1", "req-1", "req-1", "req-2", false },
        { "the card fades out after its request went", "req-1", std::nullopt, "req-1", std::nullopt, false },
    };
    // Puts the area into one combination of shown card and waiting request. Either may be missing,
    // and the count follows the request: 1 with one waiting, 0 without.
    auto set = [&](const std::optional<std::string>& shown, const std::optional<std::string>& waiting) {
        std::optional<ApprovalView> card;
        if (shown) {
            card = cardView();
            card->id = QString::fromStdString(*shown);
        }
        std::optional<ApprovalRequest> request;
        if (waiting) {
            request.emplace();
            request->id = *waiting;
        }
        area->showApproval(*island, request, waiting ? 1 : 0, card);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (IslandButton::Kind kind : { IslandButton::Kind::approve, IslandButton::Kind::reject }) {
            decisions.clear();
            // Starts over with a matching card and request, and leaves a placed card in the
            // layout. The buttons can therefore be hit in every case, so a missing decision comes
            // from the ids and not from a missed click.
            layOut(withCard());
            const ApprovalPlace card = *layout().result().terminals->approval;
            const PointF point = centreOf(kind == IslandButton::Kind::approve ? card.approveRect : card.rejectRect);
            set(k.shownAtDown, k.waitingAtDown);
            area->mouseDown(*island, point);
            set(k.shownAtUp, k.waitingAtUp);
            area->mouseUp(*island, point);
            EXPECT_EQ(decisions.size(), k.decides ? 1u : 0u) << IslandButton::of(kind).text().toStdString();
        }
    }
}

// A further island shows the primary's card. Its Approve answers through the primary's presenter, the
// one that writes decisions, and names the request its card shows.
TEST_F(SessionAreaTest, AFurtherIslandAnswersThroughThePrimarysPresenter)
{
    // No decide callback is set, so the answer takes the area's own way through the presenter and
    // ends up as a decision file, which the test reads back. The fixture's usual area would catch
    // it in its decisions list instead.
    SessionArea::Environment plain;
    plain.terminalsCanvas = [this](IslandController&) -> std::optional<WidgetCanvas> { return canvas; };
    auto primaryArea = std::make_shared<SessionArea>(hosts, plain);
    IslandController::Environment primaryEnv = fixture.env();
    primaryEnv.services = services;
    primaryEnv.sessions = primaryArea;
    IslandController primary(IslandFixture::screen(), nullptr, primaryEnv);
    ASSERT_TRUE(primaryArea->presenter());
    auto furtherArea = std::make_shared<SessionArea>(hosts, plain);
    IslandController::Environment furtherEnv = fixture.env();
    furtherEnv.sessions = furtherArea;
    // Passing the primary makes this a further island. Its area gets no presenter and takes its
    // request and card from the primary through copyFromPrimary.
    IslandController further(IslandFixture::screen(1117, 1512, QStringLiteral("HDMI-1")), &primary, furtherEnv);
    EXPECT_FALSE(furtherArea->presenter()) << "only the primary polls and writes";

    ApprovalRequest request;
    request.id = "req-7";
    request.session = "s-7";
    request.agent = "claude";
    request.tool = "Bash";
    request.kind = "shell";
    request.command = "ls";
    // The test's own process id belongs to a process that is certainly running for as long as the
    // request waits.
    request.pid = ::getpid();
    // Ten seconds before the store's fixed time, so the request lies in the recent past on that
    // clock.
    request.created = 1800000000.0 - 10;
    writeJSON(request, SessionPaths::file(SessionPaths::pending(), request.id));
    primaryArea->presenter()->pollApprovals();
    // The card is built off the main thread and delivered later, so the test lets events run until
    // it is there, for at most twenty seconds. Polling alone would leave approvalCard empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return primaryArea->approvalCard().has_value(); }, 20000));

    // What the further island's frame takes from the primary, and its own layout of the card.
    further.requests().take(further.now());
    // The requests were emptied just before, so what asked() reports afterwards was caused by this
    // copy. The same order is repeated below for the second copy, which brings nothing new and
    // must ask for nothing.
    furtherArea->copyFromPrimary(further, primary);
    EXPECT_EQ(furtherArea->approvalRequest(), primaryArea->approvalRequest());
    EXPECT_EQ(furtherArea->approvalCard(), primaryArea->approvalCard());
    EXPECT_EQ(furtherArea->approvalCount(), 1);
    EXPECT_TRUE(further.requests().asked().has(Need::sessions)) << "the card arrived on the further island";
    further.requests().take(further.now());
    furtherArea->copyFromPrimary(further, primary);
    EXPECT_FALSE(further.requests().asked().has(Need::sessions)) << "the same card again asks for nothing";
    further.open().snapTo(1);
    TerminalsInput in;
    in.pieces = { pieceOf(1) };
    in.count = 1;
    in.approval = furtherArea->approvalCard();
    // The further island lays the card out for itself; only the card's content came from the
    // primary. The click point must therefore be taken from this island's own layout.
    testsupport::resultEdit(further)->terminals = placeTerminals(400, 500, false, in);
    const PointF approve = centreOf(further.layout().result().terminals->approval->approveRect);
    furtherArea->mouseDown(further, approve);
    furtherArea->mouseUp(further, approve);
    EXPECT_EQ(readJSON<ApprovalDecision>(SessionPaths::file(SessionPaths::decisions(), "req-7")),
        ApprovalDecision { .allow = true });
    EXPECT_FALSE(primaryArea->approvalRequest()) << "the primary moved on";
}

// Each change of the area's own state asks the island's frame for the stage that shows it.
TEST_F(SessionAreaTest, EachChangeOfTheRowsAsksForItsStage)
{
    struct Row {
        const char* name;
        std::function<void(SessionArea&, IslandController&)> change;
        Need need;
    };
    // The changes run in order on the same area and add up: the session from the first and the
    // window from the second are the two rows counted at the end.
    const Row rows[] = {
        { "the rows rebuilt over a new session",
            [](SessionArea& a, IslandController& i) {
                AgentSession session;
                session.id = "s-new";
                session.agent = "claude";
                session.pid = 1;
                session.state = SessionState::running;
                session.updated = 1800000000.0;
                writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));
                // The store reads the file only on a reload, and the area sees the store only
                // through applyRows, so the write, the reload and the apply have to come in this
                // order.
                ASSERT_TRUE(i.services().store->reloadSessions());
                a.applyRows(i);
            },
            Need::sessions },
        { "a window list arrived",
            [](SessionArea& a, IslandController& i) {
                a.refresh(i).windowListArrived({ { 3, "shell" } });
            },
            Need::sessions },
        { "a round held back", [](SessionArea& a, IslandController& i) { a.holdRefresh(i); }, Need::sessions },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptying the requests before each change keeps an earlier row's request from passing for
        // this one's.
        island->requests().take(now());
        row.change(*area, *island);
        EXPECT_TRUE(island->requests().asked().has(row.need));
    }
    EXPECT_TRUE(area->refreshHeld());

    // The terminal poll applies the rows on every read: a read that changes nothing asks nothing.
    island->requests().take(now());
    area->applyRows(*island);
    EXPECT_FALSE(island->requests().asked().has(Need::sessions));
    EXPECT_EQ(area->terminals().size(), 2u) << "the shell's window and the session's own row";
}

// A further island copies the primary's rows on every frame: a copy that brings other rows asks for the
// sessions stage, one that changes nothing asks nothing.
TEST_F(SessionAreaTest, AFurtherIslandsCopyAsksOnlyWhenTheRowsChanged)
{
    // An area with no callbacks at all is enough here, since copying rows reads them from the
    // primary's area.
    auto furtherArea = std::make_shared<SessionArea>(hosts, SessionArea::Environment {});
    IslandController::Environment furtherEnv = fixture.env();
    furtherEnv.sessions = furtherArea;
    IslandController further(IslandFixture::screen(1117, 1512, QStringLiteral("HDMI-1")), island.get(), furtherEnv);
    // The rows are brought to the primary before the first copy. That copy finds a difference and
    // asks; the second finds the rows equal and stays quiet.
    listWindows({ { 1, "p1" }, { 2, "p2" } });

    further.requests().take(now());
    furtherArea->copyFromPrimary(further, *island);
    EXPECT_TRUE(further.requests().asked().has(Need::sessions));
    EXPECT_EQ(further.inspect().sessions().terminals(), island->inspect().sessions().terminals());
    EXPECT_EQ(furtherArea->windows(), area->windows());
    EXPECT_EQ(furtherArea->rowSessions(), area->rowSessions());

    further.requests().take(now());
    furtherArea->copyFromPrimary(further, *island);
    EXPECT_FALSE(further.requests().asked().has(Need::sessions)) << "the same rows again";
}

// Each verb that changes the detail page asks the island's frame for the sessions stage; its motions keep
// the stage until they land, and a verb that changes nothing asks nothing.
TEST_F(SessionAreaTest, EachChangeOfTheDetailPageAsksForTheSessionsStage)
{
    struct Row {
        const char* name;
        std::function<void()> change;
        bool asks;
        // How long the stage is kept after the change.
        double keptFor = 0;
    };
    // The order matters, as each entry starts from what the one before it left: the same layout
    // twice, a scroll to 60 cut back to 40, the same screen twice. Entries with a time are motions
    // that keep asking until they land: 0.26 s to open, 1.2 s for the copy flash and 0.2 s to
    // close.
    const Row rows[] = {
        { "the page opened", [this] { area->openDetail(*island, 2); }, true, 0.26 },
        { "opened again", [this] { area->openDetail(*island, 2); }, true },
        { "laid out", [this] { area->noteDetailLaidOut(*island, true); }, true },
        { "laid out again", [this] { area->noteDetailLaidOut(*island, true); }, false },
        { "scrolled",
            [this] {
                // The placed page may have nothing to scroll, so a range of 100 is set first. The
                // wheel's −60 then moves the content to 60, which the next entry limits to 40.
                testsupport::resultEdit(*island)->terminals->detail->maxScroll = 100;
                area->scrollBy(*island, centreOf(layout().result().terminals->detail->viewport), -60);
            },
            true },
        { "scroll kept within a shorter page", [this] { area->clampDetailScroll(*island, 40); },
            true },
        { "scroll already within", [this] { area->clampDetailScroll(*island, 40); }, false },
        { "a command copied",
            [this] {
                area->copyDetail(*island, IslandButton::of(IslandButton::Kind::detailCopyCommand),
                    QString("npm test"), "Copy command");
            },
            true, 1.2 },
        { "another screen", [this] { area->fitDetailPage(*island, { 500, 400 }); }, true },
        { "the same screen", [this] { area->fitDetailPage(*island, { 500, 400 }); }, false },
        { "a step that moves nothing", [this] { area->stepDetail(*island, {}); }, false },
        { "the hold let go", [this] { area->releaseDetailHold(*island); }, true },
        { "let go again", [this] { area->releaseDetailHold(*island); }, false },
        { "the page closed", [this] { area->closeDetail(*island); }, true, 0.2 },
    };
    layOut(withPage());
    area->stepDetail(*island, {});
    // Takes the requests due at a given time, which also empties them. The time can lie ahead of
    // the clock, so a future frame is checked without moving the motions on.
    auto asked = [this](double at) { return island->requests().take(at).has(Need::sessions); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A second later, with whatever the last row set moving come to rest.
        now() += 1;
        island->requests().take(now());
        row.change();
        if (row.keptFor > 0) {
            // Three looks around the end of the motion: just before it and exactly at it the stage
            // is still asked for, so a last frame draws the final state, and 0.01 s later it is
            // not.
            EXPECT_TRUE(asked(now() + row.keptFor - 0.01)) << "kept while it moves";
            EXPECT_TRUE(asked(now() + row.keptFor)) << "its landing frame";
            EXPECT_FALSE(asked(now() + row.keptFor + 0.01)) << "landed";
        } else {
            EXPECT_EQ(asked(now()), row.asks);
        }
    }
    // The screen of 500 by 400 leaves 20 free in width and 40 in height, which gives 480 by 360 in
    // place of the default 560 by 480.
    EXPECT_EQ(own().detailPage, (SizeF { 480, 360 }));
    EXPECT_DOUBLE_EQ(own().detailScroll, 40);
    EXPECT_FALSE(area->detailHoldsOpen());
    EXPECT_EQ(own().detailT.to, 0);
}

// A row gone from under its page: the page waits two seconds for it, and the frame then is asked for.
TEST_F(SessionAreaTest, APageWhoseRowWentAsksForTheFrameItClosesAt)
{
    showPage();
    // Moves past the 0.26 s opening, so its own frame requests cannot be mistaken for those of the
    // missing row.
    now() += 0.3;
    area->stepDetail(*island, {});
    listWindows({ { 2, "p2" } });
    // The opening has landed, and the rows' own request is taken.
    island->requests().take(now());
    area->stepDetail(*island, {});
    ASSERT_TRUE(own().detailEndedAt);
    EXPECT_TRUE(island->requests().take(now()).has(Need::sessions)) << "the page shows its row ended";
    // Looking at 1.99 s finds nothing and does not use up the frame planned for 2 s, which the
    // next line still finds. Without that frame a resting island would not be drawn again, and the
    // page would stay open.
    EXPECT_FALSE(island->requests().take(now() + 1.99).has(Need::sessions));
    EXPECT_TRUE(island->requests().take(now() + 2).has(Need::sessions));
}

// The page's share of the island's paint key moves while the page opens, its hover fades and its copy
// flash runs, and rests with them; its content follows the row, the flashed button and the row's end.
TEST_F(SessionAreaTest, ThePagesPaintKeyMovesWithItsMotionsAndContent)
{
    auto key = [this](double at) { return area->detailAndJumpPaintKey(at); };
    const PaintKey closed = key(now());
    EXPECT_EQ(closed, key(now() + 5)) << "a closed page rests";
    showPage();
    const PaintKey opening = key(now() + 0.1);
    EXPECT_NE(opening.values, key(now() + 0.2).values) << "the opening moves it";
    EXPECT_NE(opening.content, closed.content) << "a row's page";
    now() += 0.3;
    const PaintKey open = key(now());
    EXPECT_EQ(open, key(now() + 1)) << "an open page rests";

    area->copyDetail(*island, IslandButton::of(IslandButton::Kind::detailCopyOutput), QString("ok"), "Copy output");
    const PaintKey flash = key(now() + 0.1);
    EXPECT_NE(flash.content, open.content);
    EXPECT_NE(flash.values, key(now() + 0.2).values) << "the flash moves it";
    // The flash lasts 1.2 s, so from that moment on the key stands still. The next line checks
    // that the values have returned to those of the open page and that the flash leaves nothing
    // behind in them.
    EXPECT_EQ(key(now() + 1.2), key(now() + 2)) << "the flash is over";
    EXPECT_EQ(key(now() + 1.2).values, open.values);

    now() += 1.2;
    // Read again after the flash, so the difference that follows can come only from the row's end.
    const PaintKey shown = key(now());
    listWindows({ { 2, "p2" } });
    area->stepDetail(*island, {});
    ASSERT_TRUE(own().detailEndedAt);
    EXPECT_NE(key(now()).content, shown.content) << "the row ended";
}

// The page follows its terminal window's size within the screen the island moves to.
TEST_F(SessionAreaTest, ThePageFollowsItsWindowOntoAnotherScreen)
{
    struct Case {
        const char* name;
        std::optional<RectF> window;
        SizeF screen;
        SizeF expected;
    };
    const Case cases[] = {
        { "window not listed", std::nullopt, { 1512, 982 }, { 560, 480 } },
        { "small window: minimums", RectF { 0, 0, 300, 200 }, { 1512, 982 }, { 400, 360 } },
        { "large window: screen limits", RectF { 0, 0, 2000, 1500 }, { 1000, 800 }, { 980, 760 } },
        { "halves round away from zero", RectF { 0, 0, 450.5, 400.5 }, { 1512, 982 }, { 451, 401 } },
        { "limits before the minimum would fit", std::nullopt, { 500, 400 }, { 480, 360 } },
    };
    // Called before a page is open, so it must not invent a size.
    area->fitDetailPage(*island, { 500, 400 });
    EXPECT_FALSE(own().detailPage) << "no page, nothing to fit";
    layOut(withPage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bounds.clear();
        if (c.window)
            bounds[1] = *c.window;
        // Opening measures the page against the fixture's screen of 1440 by 900. The fit that
        // follows moves it to the case's screen, as when the island changes screens with a page
        // open.
        area->openDetail(*island, 1);
        area->fitDetailPage(*island, c.screen);
        EXPECT_EQ(own().detailPage, c.expected);
    }
}

// A row click is a press and a release close together. The press reports itself as not handled but
// remembers the row, and the release opens the page if the pointer has moved no more than 3
// points.
TEST_F(SessionAreaTest, RowClickOpensThePage)
{
    TerminalsInput in;
    in.pieces = { pieceOf(1), pieceOf(2) };
    layOut(in);
    const PointF row = centreOf(layout().result().terminals->bars[1].hit);
    EXPECT_FALSE(area->mouseDown(*island, row));
    EXPECT_EQ(area->state().rowPressID, 2u);
    // Two points off in each direction is a distance of about 2.8, still a click. The second half
    // of the test moves 5 points, which is a drag and opens nothing.
    EXPECT_TRUE(area->mouseUp(*island, { row.x + 2, row.y + 2 }));
    EXPECT_EQ(own().detailID, 2u);

    // A drag of more than 3 points does not.
    endPage();
    ASSERT_FALSE(own().detailID);
    area->mouseDown(*island, row);
    EXPECT_FALSE(area->mouseUp(*island, { row.x + 5, row.y }));
    EXPECT_FALSE(own().detailID);
}

// Covers what a jump hands to the bridge: a plain window gives its id, a session without a window
// gives the session, and an approval gives a session made from the request together with the
// window found by its tty.
TEST_F(SessionAreaTest, Jumps)
{
    AgentSession done;
    done.id = "s-done";
    done.agent = "claude";
    done.pid = 1;
    done.state = SessionState::done;
    done.updated = 1800000000.0;
    done.host.bundle = "net.kovidgoyal.kitty";
    writeJSON(done, SessionPaths::file(SessionPaths::sessions(), done.id));
    ASSERT_TRUE(island->services().store->reloadSessions());
    listWindows({ { 4, "shell" } });
    area->applyRows(*island);
    // A session without a listed window gets a row id derived from the session's id, so the test
    // can work out the same id without searching the rows.
    const std::uint32_t synthetic = SessionRows::syntheticID("s-done");
    FakeBridge& bridge = *services->bridge;

    area->jumpRow(*island, 4);
    ASSERT_EQ(bridge.jumps.size(), 1u);
    EXPECT_EQ(bridge.jumps[0], (FakeBridge::Jump { std::nullopt, 4u }));

    area->jumpRow(*island, synthetic);
    ASSERT_EQ(bridge.jumps.size(), 2u);
    EXPECT_EQ(bridge.jumps[1], (FakeBridge::Jump { "s-done", std::nullopt })) << "the session finds its host";
    // Jumping to a finished session counts as having seen it: the store moves it from done to
    // idle, and the rows must be rebuilt to show that, which the next line checks.
    EXPECT_EQ(island->services().store->sessions()[0].state, SessionState::idle) << "acknowledged";
    EXPECT_EQ(area->topSession(*island, synthetic)->state, SessionState::idle) << "rows rebuilt";

    // A synthetic id that happens to be listed is still not a window.
    listWindows({ { 4, "shell" }, { synthetic, "odd" } });
    area->jumpRow(*island, synthetic);
    EXPECT_EQ(bridge.jumps.back().window, std::nullopt);

    // The approval's jump builds a session from the request when the store has none.
    layOut(withCard());
    bridge.map["/dev/pts/4"] = 77;
    area->jumpToApproval(*island);
    EXPECT_EQ(bridge.jumps.back(), (FakeBridge::Jump { "s-1", 77u }));
}

// Go to terminal starts a watch of one second for a refusal. With no refusal known the jump also
// lets the island close; with one already known the island stays open, since the jump cannot be
// counted on.
TEST_F(SessionAreaTest, DetailGoWithAndWithoutAPriorDenial)
{
    showPage();
    FakeBridge& bridge = *services->bridge;
    area->press(*island, IslandButton::of(IslandButton::Kind::detailGo));
    ASSERT_TRUE(own().jumpWatch);
    // The watch holds the row's id, the time it ends, one second after the press, and whether
    // automation was already refused at the press.
    EXPECT_EQ(*own().jumpWatch, (JumpWatch { 1, now() + 1.0, false }));
    EXPECT_TRUE(own().detailJumpArmed);
    EXPECT_TRUE(own().detailJumpCollapse);
    EXPECT_FALSE(area->detailHoldsOpen()) << "the jump closes the island";

    // The page opened again, with the terminal's refusal already known.
    area->openDetail(*island, 1);
    // Opening the page again clears the collapse left by the first jump. Otherwise the check after
    // the second press could not tell an old value from a new one.
    ASSERT_FALSE(own().detailJumpCollapse);
    bridge.denied = true;
    area->press(*island, IslandButton::of(IslandButton::Kind::detailGo));
    EXPECT_TRUE(own().jumpWatch->wasDenied);
    EXPECT_FALSE(own().detailJumpCollapse) << "the island stays open";
    EXPECT_TRUE(area->detailHoldsOpen());
    EXPECT_EQ(bridge.jumps.size(), 2u);
}

// A row's hover fades in over 0.15 s and out over 0.2 s, and its entry is removed by the first
// step after the fade out. Breathing applies to running rows on an open island; in the other cases
// the alpha is 1.
TEST_F(SessionAreaTest, RowHoverAndBreath)
{
    TerminalsInput in;
    in.pieces = { pieceOf(1), pieceOf(2) };
    layOut(in);
    const PointF first = centreOf(layout().result().terminals->bars[0].hit);
    const PointF second = centreOf(layout().result().terminals->bars[1].hit);
    area->stepRowHover(*island, first);
    ASSERT_TRUE(area->state().rowHover.contains(1));
    EXPECT_DOUBLE_EQ(area->state().rowHover.at(1).duration, 0.15);
    now() += 0.15;
    EXPECT_DOUBLE_EQ(area->state().rowHover.at(1).value(now()), 1);
    // Moving to the second row turns the first row's tween round towards 0 and starts one for the
    // second, both in the same step.
    area->stepRowHover(*island, second);
    EXPECT_DOUBLE_EQ(area->state().rowHover.at(1).duration, 0.2);
    EXPECT_EQ(area->state().rowHover.at(1).to, 0);
    now() += 0.2;
    area->stepRowHover(*island, second);
    EXPECT_FALSE(area->state().rowHover.contains(1)) << "faded entries are removed";
    EXPECT_TRUE(area->state().rowHover.contains(2));

    ReduceMotion::setForced(true);
    area->stepRowHover(*island, first);
    EXPECT_DOUBLE_EQ(area->state().rowHover.at(1).duration, 0.1);
    ReduceMotion::setForced(false);

    Piece running = pieceOf(1);
    running.state = SessionState::running;
    // Sets the clock to a fixed time and does not add to it, because the breath depends on the
    // time itself: at 0.8 a running row stands at 0.45.
    now() = 0.8;
    EXPECT_NEAR(area->breathAlpha(*island, { running }), 0.45, 1e-9);
    EXPECT_DOUBLE_EQ(area->breathAlpha(*island, { pieceOf(2) }), 1);
    island->open().snapTo(0.5);
    EXPECT_DOUBLE_EQ(area->breathAlpha(*island, { running }), 1);
}

// The watch reports a refusal only if it appears within its second and was not there at the press.
// The message then stays 3 s while the page is still open and 1.5 s when the page has gone.
TEST_F(SessionAreaTest, JumpWatch)
{
    FakeBridge& bridge = *services->bridge;
    struct Case {
        const char* name;
        bool wasDenied;
        bool deniedAt;
        // Seconds between the press and the step that looks at the bridge, including any time
        // spent closing the page.
        double after;
        bool armed;
        std::optional<double> shownFor;
    };
    layOut(withPage());
    for (const Case& c : { Case { "refusal within the second", false, true, 0.5, true, 3.0 },
             Case { "refusal after the page went", false, true, 0.5, false, 1.5 },
             Case { "already denied at the press", true, true, 0.5, true, std::nullopt },
             Case { "no refusal within the second", false, false, 1.0, true, std::nullopt } }) {
        SCOPED_TRACE(c.name);
        // "Go to terminal" on row 1's page starts the watch.
        area->openDetail(*island, 1);
        bridge.denied = c.wasDenied;
        area->press(*island, IslandButton::of(IslandButton::Kind::detailGo));
        ASSERT_TRUE(own().jumpWatch);
        double waited = 0;
        if (!c.armed) {
            endPage();
            waited = 0.2;
            ASSERT_FALSE(own().detailJumpArmed);
        }
        // Closing the page has already used 0.2 s, so 0.3 s is added to make 0.5 s in total.
        // Without the subtraction the refusal would be seen later than the table says.
        now() += c.after - waited;
        bridge.denied = c.deniedAt;
        area->stepJumpButtons(*island, {});
        if (c.shownFor) {
            EXPECT_EQ(own().jumpErrorID, 1u);
            EXPECT_DOUBLE_EQ(own().jumpErrorUntil, now() + *c.shownFor);
            EXPECT_FALSE(own().jumpWatch);
            now() += *c.shownFor;
            area->stepJumpButtons(*island, {});
        } else {
            EXPECT_FALSE(own().jumpErrorID);
            // With nothing to show, another second takes the clock past the watch's end, so the
            // step can drop the watch. In the already denied case it may still be running before
            // this.
            now() += 1.0;
            area->stepJumpButtons(*island, {});
        }
        EXPECT_FALSE(own().jumpErrorID);
        EXPECT_FALSE(own().jumpWatch);
    }
}

// The watch for a refused jump asks for the frame it ends at; a refusal shows at once and asks for the
// frame it goes at.
TEST_F(SessionAreaTest, TheJumpWatchAsksForTheFramesItChangesAt)
{
    FakeBridge& bridge = *services->bridge;
    auto asked = [this](double at) { return island->requests().take(at).has(Need::sessions); };
    showPage();
    now() += 1;
    // The result is ignored; the call empties what opening the page had asked for.
    asked(now());

    area->press(*island, IslandButton::of(IslandButton::Kind::detailGo));
    ASSERT_TRUE(own().jumpWatch);
    EXPECT_TRUE(asked(now())) << "the watch starts";
    asked(now() + 0.5);
    // The watch lasts one second, so 0.99 s asks for nothing and 1 s does. The frame at the end is
    // what gives the area a chance to drop the watch when nothing else moves.
    EXPECT_FALSE(asked(now() + 0.99));
    EXPECT_TRUE(asked(now() + 1)) << "the watch's end";
    now() += 1;
    area->stepJumpButtons(*island, {});
    EXPECT_FALSE(own().jumpWatch);

    area->openDetail(*island, 1);
    area->press(*island, IslandButton::of(IslandButton::Kind::detailGo));
    now() += 0.5;
    asked(now());
    bridge.denied = true;
    area->stepJumpButtons(*island, {});
    ASSERT_EQ(own().jumpErrorID, 1u);
    EXPECT_TRUE(asked(now())) << "the refusal shows";
    // The frame at the watch's own end, half a second on, which asks again for the refusal's end.
    now() += 0.5;
    EXPECT_TRUE(asked(now()));
    area->stepJumpButtons(*island, {});
    EXPECT_FALSE(asked(now() + 2.49));
    // The refusal was seen with the page open and so lasts 3 s. Half a second has passed since,
    // which leaves 2.5 s.
    EXPECT_TRUE(asked(now() + 2.5)) << "the refusal's end";
    now() += 2.5;
    area->stepJumpButtons(*island, {});
    EXPECT_FALSE(own().jumpErrorID);
    EXPECT_TRUE(asked(now())) << "the refusal goes";
}

// Checks the size calculation alone, then through openDetail. On a screen of 1440 by 900 a window
// of 2000 by 1200 is cut to 1420 by 860, and a width of 480.5 rounds up to 481.
TEST_F(SessionAreaTest, PageSizes)
{
    struct Case {
        const char* name;
        std::optional<RectF> window;
        SizeF screen;
        SizeF page;
    };
    for (const Case& c : { Case { "small window", RectF(0, 0, 300, 200), { 1440, 900 }, { 400, 360 } },
             Case { "large window", RectF(0, 0, 2000, 1200), { 1440, 900 }, { 1420, 860 } },
             Case { "synthetic row", std::nullopt, { 1440, 900 }, { 560, 480 } },
             Case { "half a point", RectF(0, 0, 480.5, 400), { 1440, 900 }, { 481, 400 } } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionArea::detailPageSize(c.window, c.screen), c.page);
    }
    layOut(withPage());
    bounds[2] = RectF(0, 0, 300, 200);
    area->openDetail(*island, 2);
    EXPECT_EQ(own().detailPage, (SizeF { 400, 360 }));
    EXPECT_DOUBLE_EQ(own().detailShownAt, now());
    // Row 99 is not among the rows, so the call leaves the open page on row 2 as it is.
    area->openDetail(*island, 99);
    EXPECT_EQ(own().detailID, 2u) << "no such row";
}

// The program gives no bounds of its own: the island's terminal window list sizes the page.
TEST_F(SessionAreaTest, WithoutBoundsGivenThePageTakesTheIslandsWindowList)
{
    // A window list that knows window 2 alone, so one test sees both a size taken from it, 700 by
    // 500, and the default for a window it lacks.
    class Listed final : public TerminalWindowSource {
    public:
        std::optional<RectF> bounds(std::uint32_t id) const override
        {
            return id == 2 ? std::optional(RectF(10, 20, 700, 500)) : std::nullopt;
        }
    };
    IslandController::Environment env = fixture.env();
    env.services = services;
    env.terminalWindows = std::make_shared<Listed>();
    SessionArea::Environment areaEnv;
    // Only the screen size is given and windowBounds is left unset, which sends the area to the
    // island's own terminal window source.
    areaEnv.screenSize = [](IslandController&) { return SizeF { 1440, 900 }; };
    auto plain = std::make_shared<SessionArea>(hosts, areaEnv);
    env.sessions = plain;
    IslandController other(IslandFixture::screen(), nullptr, env);
    plain->refresh(other).windowListArrived({ { 1, QStringLiteral("p1") }, { 2, QStringLiteral("p2") } });
    plain->openDetail(other, 2);
    EXPECT_EQ(plain->detailPage(), (SizeF { 700, 500 }));
    plain->openDetail(other, 1);
    EXPECT_EQ(plain->detailPage(), (SizeF { 560, 480 })) << "not on the list";
}

// A page outlives its row for two seconds, so a window that drops out of one list and returns in
// the next does not close it. After that the usual close motion runs.
TEST_F(SessionAreaTest, RowGoneClosesThePage)
{
    showPage();
    now() += 0.3;
    area->stepDetail(*island, {});
    // The row goes, and comes back within 1.5 s: the page stays.
    listWindows({ { 2, "p2" } });
    area->stepDetail(*island, {});
    ASSERT_TRUE(own().detailEndedAt);
    // The row returns before the two seconds are over. The step then forgets the end time, so when
    // the row goes again it has the full two seconds once more.
    now() += 1.5;
    listWindows({ { 1, "p1" }, { 2, "p2" } });
    area->stepDetail(*island, {});
    EXPECT_FALSE(own().detailEndedAt);
    EXPECT_EQ(own().detailID, 1u);

    // Gone for good: closed after 2 s, cleared 0.2 s later.
    listWindows({ { 2, "p2" } });
    area->stepDetail(*island, {});
    now() += 1.99;
    area->stepDetail(*island, {});
    EXPECT_EQ(own().detailT.to, 1);
    // Together with the 1.99 s before, this makes 2.01 s, just past the limit. The step only
    // starts the closing; another 0.2 s and a further step clear the id and the size.
    now() += 0.02;
    area->stepDetail(*island, {});
    EXPECT_EQ(own().detailT.to, 0);
    now() += 0.2;
    area->stepDetail(*island, {});
    EXPECT_FALSE(own().detailID);
    EXPECT_FALSE(own().detailPage);
}

TEST_F(SessionAreaTest, ScrollRouting)
{
    // With a card: over the diff it scrolls the diff, elsewhere the rows.
    TerminalsInput in = withCard();
    // Adds rows 3 to 29 to the two from withCard, which makes the list taller than its place, so
    // that the rows and the diff can both scroll.
    for (int i = 3; i < 30; ++i)
        in.pieces.push_back(pieceOf(std::uint32_t(i)));
    layOut(in);
    const TerminalsPlace& place = *layout().result().terminals;
    ASSERT_GT(place.approval->maxDiffScroll, 0);
    ASSERT_GT(place.maxScroll, 0);
    // A negative wheel step moves the content forward: −30 gives a scroll of 30. The +100 that
    // follows would lead to −70 and stops at 0.
    area->scrollBy(*island, centreOf(place.approval->diffBox), -30);
    EXPECT_DOUBLE_EQ(area->state().approvalScroll, 30);
    area->scrollBy(*island, centreOf(place.approval->diffBox), 100);
    EXPECT_DOUBLE_EQ(area->state().approvalScroll, 0);
    area->scrollBy(*island, at(-500, -500), -40);
    EXPECT_DOUBLE_EQ(area->state().termScroll, 40) << "anywhere in the island";
    // A NaN added to the scroll would stay there for good, as every later sum is NaN too, so the
    // step must be dropped and the 40 kept.
    area->scrollBy(*island, at(10, 10), std::nan(""));
    EXPECT_DOUBLE_EQ(area->state().termScroll, 40);

    // With a page: only inside its viewport.
    showPage();
    const DetailPlace& page = *layout().result().terminals->detail;
    testsupport::resultEdit(*island)->terminals->detail->maxScroll = 100;
    area->scrollBy(*island, centreOf(page.viewport), -25);
    EXPECT_DOUBLE_EQ(own().detailScroll, 25);
    // The back button lies outside the viewport. With a page open such a point scrolls nothing,
    // neither the page nor the rows behind it.
    area->scrollBy(*island, centreOf(page.backRect), -25);
    EXPECT_DOUBLE_EQ(own().detailScroll, 25);

    placed = false;
    area->scrollBy(*island, centreOf(page.viewport), -25);
    EXPECT_DOUBLE_EQ(own().detailScroll, 25) << "no canvas, no scroll";
}

// A body widget under the pointer takes the wheel first, in its own coordinates.
class WheelWidget final : public IslandWidget {
public:
    using IslandWidget::IslandWidget;
    // What scrollBy answers. A test sets it to false to have the widget decline the wheel.
    bool consumes = true;
    std::vector<std::pair<double, PointF>> offers;
    QString title() const override { return QStringLiteral("wheel"); }
    double bodyHeight(double, double, const WidgetContext&) override { return 10; }
    void draw(Surface&, const WidgetCanvas&, Placement, SizeF, const WidgetContext&) override { }
    bool scrollBy(double dy, PointF point, SizeF, const WidgetContext&) override
    {
        // The offer is recorded before the answer, so a declined one is counted as well.
        offers.emplace_back(dy, point);
        return consumes;
    }
};

TEST_F(SessionAreaTest, ABodyWidgetUnderThePointerIsOfferedTheWheelFirst)
{
    TerminalsInput in;
    for (std::uint32_t i = 1; i < 30; ++i)
        in.pieces.push_back(pieceOf(i));
    layOut(in);
    ASSERT_GT(layout().result().terminals->maxScroll, 0);
    // The raw pointer stays for reading the offers, while wheelWidget owns the object from the
    // next line on.
    auto* widget = new WheelWidget(WidgetRegistry::fields(WidgetKind::notes));
    wheelWidget.reset(widget);
    // The widget's canvas has its left edge at 100 and its top at 600. The view point 120, 580 is
    // therefore 20 to the right and 20 down inside it, the point the widget should receive.
    placeCanvas(*island, WidgetKind::notes, 100, 600, { 184, 88 }, Placement::body);

    area->scrollBy(*island, { 120, 580 }, -30);
    ASSERT_EQ(widget->offers.size(), 1u);
    EXPECT_EQ(widget->offers[0].first, -30);
    EXPECT_EQ(widget->offers[0].second, (PointF { 20, 20 })) << "120 − 100, 600 − 580";
    EXPECT_EQ(area->state().termScroll, 0) << "taken by the widget";

    widget->consumes = false;
    area->scrollBy(*island, { 120, 580 }, -30);
    EXPECT_EQ(area->state().termScroll, 30) << "declined: the rows scroll";

    // A widget in an ear is not offered the wheel.
    testsupport::resultEdit(*island)->placements[WidgetKind::notes] = Placement::leftEar;
    area->scrollBy(*island, { 120, 580 }, -10);
    // Two offers came from the calls made while the widget was in the body. The count stays there,
    // so the third wheel step passed the widget by.
    EXPECT_EQ(widget->offers.size(), 2u);
}

// Opening a page asks for the agent's activity only for a grok session, and hands over the
// session's id and working directory. The claude session goes first, to show that its page asks
// for nothing.
TEST_F(SessionAreaTest, AGrokPageLoadsItsActivityInFull)
{
    for (const char* agent : { "grok", "claude" }) {
        AgentSession session;
        session.id = std::string("s-") + agent;
        session.agent = agent;
        session.pid = 1;
        session.state = SessionState::running;
        session.updated = 1800000000.0;
        session.cwd = std::string("/work/") + agent;
        session.host.bundle = "net.kovidgoyal.kitty";
        writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));
    }
    ASSERT_TRUE(island->services().store->reloadSessions());
    area->applyRows(*island);
    area->openDetail(*island, SessionRows::syntheticID("s-claude"));
    EXPECT_TRUE(grokRequests.empty());
    area->openDetail(*island, SessionRows::syntheticID("s-grok"));
    EXPECT_EQ(grokRequests, (std::vector<std::pair<std::string, std::string>> { { "s-grok", "/work/grok" } }));
}

// Skips the hit test and calls hold and press directly. Holding notes the request whose card is
// shown, pressing uses the note up, and an answer is given only if the note still fits the card
// and the request at that moment.
TEST_F(SessionAreaTest, TheIslandsPressDecidesOnlyForTheRequestShownAtMouseDown)
{
    layOut(withCard());
    const ApprovalPlace card = *layout().result().terminals->approval;
    // What the island's own mouse chain does: the button held at mouse-down with the request then shown.
    area->holdButton(*island, IslandButton::of(IslandButton::Kind::approve));
    area->press(*island, IslandButton::of(IslandButton::Kind::approve));
    EXPECT_EQ(decisions, std::vector<bool> { true });
    EXPECT_EQ(decidedIDs, std::vector<std::string> { "req-1" }) << "the answer names its request";
    EXPECT_FALSE(area->state().pressedRequestID) << "the press consumes it";
    // A second press without a new hold finds no remembered request, so it adds no decision.
    area->press(*island, IslandButton::of(IslandButton::Kind::approve));
    EXPECT_EQ(decisions, std::vector<bool> { true }) << "no request noted at mouse-down";
    const std::optional<ApprovalRequest> waiting = area->approvalRequest();
    const std::optional<ApprovalView> shown = area->approvalCard();
    ApprovalView earlier = *shown;
    earlier.id = QStringLiteral("req-0");
    // The card on screen now belongs to "req-0" while "req-1" waits. Reject is held on that card,
    // then the right card appears before the press; the note says "req-0", so nothing is decided.
    area->showApproval(*island, waiting, 1, earlier);
    area->holdButton(*island, IslandButton::of(IslandButton::Kind::reject));
    area->showApproval(*island, waiting, 1, shown);
    area->press(*island, IslandButton::of(IslandButton::Kind::reject));
    EXPECT_EQ(decisions, std::vector<bool> { true }) << "another request is shown now";
    (void)card;
}

// The next request takes the previous one's place before its card is built: a press on Approve or Reject
// remembers the request of the card on screen, never the one behind it.
TEST_F(SessionAreaTest, ApproveAndRejectRememberTheRequestOfTheCardOnScreen)
{
    struct Case {
        const char* name;
        IslandButton button;
        std::optional<std::string> shown;
        // What the hold should remember: the id of the card on screen for Approve and Reject, and
        // nothing when there is no card or the button is one that decides nothing.
        std::optional<std::string> remembered;
    };
    const std::vector<Case> cases {
        { "approve", IslandButton::of(IslandButton::Kind::approve), "req-1", "req-1" },
        { "reject", IslandButton::of(IslandButton::Kind::reject), "req-1", "req-1" },
        { "no card on screen", IslandButton::of(IslandButton::Kind::approve), std::nullopt, std::nullopt },
        { "the jump decides nothing", IslandButton::of(IslandButton::Kind::approvalJump), "req-1", std::nullopt },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ApprovalRequest next;
        // The waiting request is "req-2" in all the cases while the card, if there is one, says
        // "req-1". Remembering "req-2" would mean the id was taken from the wrong place.
        next.id = "req-2";
        std::optional<ApprovalView> card;
        if (k.shown) {
            card = cardView();
            card->id = QString::fromStdString(*k.shown);
        }
        area->showApproval(*island, next, 1, card);
        area->holdButton(*island, k.button);
        EXPECT_EQ(area->state().pressedRequestID, k.remembered);
        EXPECT_TRUE(area->buttonHeld());
        // Released without a point, as when the mouse-up never reaches the area. It returns true
        // because a button was held, and it clears the note without answering.
        EXPECT_TRUE(area->releaseButton(*island, std::nullopt));
        EXPECT_FALSE(area->state().pressedRequestID) << "a release that never came forgets it";
        // The button goes back to full size with a plain 0.15 s tween that starts now, not a
        // springy one, the same return as after an ordinary release.
        const Tween& back = area->state().buttonPress;
        EXPECT_EQ(back.to, 1);
        EXPECT_EQ(back.duration, 0.15);
        EXPECT_EQ(back.start, now());
        EXPECT_FALSE(back.springy);
        EXPECT_TRUE(decisions.empty());
    }
}

// Each change the card's verbs make asks the island's frame for the sessions stage; a verb that changes
// nothing asks nothing.
TEST_F(SessionAreaTest, EachChangeOfTheCardAsksForTheSessionsStage)
{
    layOut(withCard());
    const ApprovalPlace card = *layout().result().terminals->approval;
    // A copy of the placement with a diff range of only 10. Given to fitScroll, it stands for a
    // layout in which the diff has become shorter than the current scroll of 30.
    TerminalsPlace shorter = *layout().result().terminals;
    shorter.approval->maxDiffScroll = 10;
    struct Row {
        const char* name;
        std::function<void()> change;
        bool asks;
    };
    // The entries run in order and depend on one another: the second lets go of the button the
    // first holds, and the scroll of 30 is what the fitting cuts to 10. The repeats find nothing
    // left to change and must stay quiet.
    const Row rows[] = {
        { "a button held", [&] { area->holdButton(*island, IslandButton::of(IslandButton::Kind::reject)); }, true },
        { "the held button let go away from it",
            [&] { EXPECT_TRUE(area->releaseButton(*island, at(-500, -500))); }, true },
        { "no button to let go", [&] { EXPECT_FALSE(area->releaseButton(*island, std::nullopt)); }, false },
        { "the diff scrolled", [&] { area->scrollBy(*island, centreOf(card.diffBox), -30); }, true },
        { "the scroll fitted to a shorter diff", [&] { area->fitScroll(*island, shorter); }, true },
        { "the scroll fits already", [&] { area->fitScroll(*island, shorter); }, false },
        { "the same approval shown again",
            [&] { area->showApproval(*island, area->approvalRequest(), 1, area->approvalCard()); }, false },
        { "the request dropped", [&] { area->dropApprovalRequest(*island); }, true },
        { "no request to drop", [&] { area->dropApprovalRequest(*island); }, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        island->requests().take(now());
        row.change();
        EXPECT_EQ(island->requests().asked().has(Need::sessions), row.asks);
    }
    EXPECT_TRUE(decisions.empty()) << "a release away from the button decides nothing";
    EXPECT_EQ(area->state().approvalScroll, 10);
    EXPECT_FALSE(area->approvalRequest());
    // Dropping the request leaves the card, which is still needed to draw the fade. A press on it
    // in that time decides nothing, because no request is waiting any more.
    EXPECT_TRUE(area->approvalCard()) << "the card stays to fade out";
}

// The rows' hover, press and scroll ask for the sessions stage as they change, and a frame that finds
// them as they were asks nothing: the hover step runs on every frame.
TEST_F(SessionAreaTest, EachChangeOfTheRowsMotionAsksForTheSessionsStage)
{
    TerminalsInput in;
    for (std::uint32_t i = 1; i < 30; ++i)
        in.pieces.push_back(pieceOf(i));
    layOut(in);
    const TerminalsPlace place = *layout().result().terminals;
    ASSERT_GT(place.maxScroll, 10);
    const PointF first = centreOf(place.bars[0].hit);
    // The same rows with a range of 10, so the scroll of 40 has to come back to 10 when it is
    // fitted.
    TerminalsPlace shorter = place;
    shorter.maxScroll = 10;
    struct Row {
        const char* name;
        std::function<void()> change;
        bool asks;
    };
    // Run in order on one area. The quiet entries matter as much as the others: stepRowHover runs
    // on every frame, and if it asked each time the island would never come to rest.
    const Row rows[] = {
        { "the pointer comes onto a row", [&] { area->stepRowHover(*island, first); }, true },
        { "the pointer rests there", [&] { area->stepRowHover(*island, first); }, false },
        { "the pointer leaves the rows", [&] { area->stepRowHover(*island, at(-500, -500)); }, true },
        { "the row's fade runs out", [&] {
             // Longer than the 0.2 s fade out, so the step that follows removes the row's entry.
             // That removal is itself a change and asks for a last frame.
             now() += 0.3;
             area->stepRowHover(*island, at(-500, -500));
         }, true },
        { "nothing hovered, nothing fading", [&] { area->stepRowHover(*island, at(-500, -500)); }, false },
        { "a row pressed", [&] { area->pressRow(*island, 1); }, true },
        { "the press let go", [&] { area->releaseRowPress(*island); }, true },
        { "let go again", [&] { area->releaseRowPress(*island); }, false },
        { "the rows scrolled", [&] { area->scrollBy(*island, at(-500, -500), -40); }, true },
        { "the scroll fitted to fewer rows", [&] { area->fitScroll(*island, shorter); }, true },
        { "the scroll fits already", [&] { area->fitScroll(*island, shorter); }, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        island->requests().take(now());
        row.change();
        EXPECT_EQ(island->requests().asked().has(Need::sessions), row.asks);
    }
    EXPECT_TRUE(area->state().rowHover.empty());
    EXPECT_EQ(area->look(now()).rowsScroll, 10);
    EXPECT_EQ(area->state().rowPressID, 1u) << "the pressed row stays until its fade back has run";
}

// The flash belongs to one button at a time. A second copy 0.5 s later takes it over and starts a
// new 1.2 s, while an empty text or a refusing clipboard leaves it where it was.
TEST_F(SessionAreaTest, CopyMovesTheFlash)
{
    showPage();
    const IslandButton command = IslandButton::of(IslandButton::Kind::detailCopyCommand);
    const IslandButton output = IslandButton::of(IslandButton::Kind::detailCopyOutput);
    area->copyDetail(*island, command, QString("npm test"), "Copy command");
    EXPECT_EQ(own().copiedButton, command);
    EXPECT_DOUBLE_EQ(own().copiedUntil, now() + 1.2);
    now() += 0.5;
    area->copyDetail(*island, output, QString("ok"), "Copy output");
    EXPECT_EQ(own().copiedButton, output);
    EXPECT_DOUBLE_EQ(own().copiedUntil, now() + 1.2);
    area->copyDetail(*island, command, QString(), "Copy command");
    EXPECT_EQ(own().copiedButton, output) << "an empty text copies nothing";
    clipboardWorks = false;
    area->copyDetail(*island, command, QString("x"), "Copy command");
    EXPECT_EQ(own().copiedButton, output);
    // The empty text is missing because it was never offered to the clipboard; "x" is listed
    // because it was offered and refused.
    EXPECT_EQ(copied, (std::vector<QString> { "npm test", "ok", "x" }));
}

// A plain file is opened itself. An executable file and a .desktop entry, which opening might run,
// lead to the folder that holds them. A missing file, an empty path and an index outside the list
// open nothing.
TEST_F(SessionAreaTest, OpeningChangedFiles)
{
    const std::string plain = fixture.dir.file("notes.txt");
    const std::string script = fixture.dir.file("run.sh");
    const std::string entry = fixture.dir.file("evil.desktop");
    for (const char* name : { "notes.txt", "run.sh", "evil.desktop" })
        fixture.dir.write(name, "x");
    ::chmod(script.c_str(), 0755);
    showPage();
    testsupport::resultEdit(*island)->terminals->detail->filePaths = { QString::fromStdString(plain), QString::fromStdString(script), QString::fromStdString(entry),
        QString::fromStdString(fixture.dir.file("gone.txt")), QString() };
    // Indexes 0 to 4 cover the five paths, and −1 and 5 lie just outside both ends. Only the first
    // three calls add an entry, the last two of them the folder.
    for (int i : { 0, 1, 2, 3, 4, -1, 5 })
        area->openDetailFile(*island, i);
    EXPECT_EQ(opener->opened, (std::vector<std::string> { plain, fixture.dir.path(), fixture.dir.path() }));
}

// With neither a canvas nor a terminals placement, each entry point must return without touching
// the clipboard or the opener.
TEST_F(SessionAreaTest, NothingWithoutAPlace)
{
    placed = false;
    testsupport::resultEdit(*island)->terminals.reset();
    EXPECT_FALSE(area->mouseDown(*island, { 10, 10 }));
    EXPECT_FALSE(area->mouseUp(*island, { 10, 10 }));
    area->scrollBy(*island, { 10, 10 }, 5);
    area->openDetailFile(*island, 0);
    area->press(*island, IslandButton::of(IslandButton::Kind::detailCopyOutput));
    EXPECT_TRUE(copied.empty());
    EXPECT_TRUE(opener->opened.empty());
}

// The window grows at once to make room for a page, but shrinks only when the page is gone, the
// island's shape is lower than the base height and the shape has nearly stopped moving. Shrinking
// earlier would cut off an island that is still drawn tall.
TEST_F(SessionAreaTest, WindowFollowsThePage)
{
    screen = { 1440, 900 };
    // The base: min(floor(900 × 0.88), 836) = 792.
    panel = 792;
    // A terminal window taller than the screen: its page is as high as the screen allows, 900 − 40.
    bounds[1] = RectF(0, 0, 560, 880);
    showPage();
    // The height of 880 is over the limit of 900 − 40 = 860 and is cut, while the width of 560
    // fits. 860 is more than the base of 792, so the window has to grow.
    ASSERT_EQ(own().detailPage, (SizeF { 560, 860 }));
    area->syncDetailWindow(*island);
    EXPECT_DOUBLE_EQ(panel, 860) << "growth is immediate";

    // Page gone: the panel waits for the island to settle, then shrinks to the base.
    endPage();
    ASSERT_FALSE(own().detailPage);
    IslandMotion& motion = island->motion();
    // The shape is still 870 high, above the base, so the window keeps its 860 although the page
    // has gone.
    motion.jumpShape(*island, { 0, 0, 560, 870 });
    area->syncDetailWindow(*island);
    EXPECT_DOUBLE_EQ(panel, 860);
    // Below the base, but still springing.
    motion.jumpShape(*island, { 0, 0, 560, 620 });
    motion.stepShape(*island, { 0, 0, 560, 600 }, false, 0.3, 1.0 / 60);
    // Makes sure the next check tests what it means to: the shape is already below 792, and only
    // its speed holds the window back.
    ASSERT_GE(std::abs(motion.heightSpeed()), 1);
    ASSERT_LT(motion.shapeHeight(), 792);
    area->syncDetailWindow(*island);
    EXPECT_DOUBLE_EQ(panel, 860);
    motion.jumpShape(*island, { 0, 0, 560, 600 });
    // The shape now rests at 600, so the window may shrink. The base would be 792, but the floor
    // of 820 is higher and wins until it is set back to 0.
    levelFloor = 820;
    area->syncDetailWindow(*island);
    EXPECT_DOUBLE_EQ(panel, 820) << "never below the level display's floor";
    levelFloor = 0;
    area->syncDetailWindow(*island);
    EXPECT_DOUBLE_EQ(panel, 792);
}

// Opening a page rewrites a finished layout: other body widgets lose their frames, the terminals
// widget takes the page, and the ear widgets stay and are stretched to the hole.
TEST_F(SessionAreaTest, PageLayoutKeepsTheEarsAndTheTerminals)
{
    LayoutResult layout;
    layout.frames = { { WidgetKind::terminals, RectF(0, 60, 300, 100) }, { WidgetKind::clock, RectF(0, 0, 100, 100) },
        { WidgetKind::battery, RectF(8, 0, 40, 38) }, { WidgetKind::music, RectF(500, 0, 40, 38) } };
    layout.placements = { { WidgetKind::terminals, Placement::body }, { WidgetKind::clock, Placement::body },
        { WidgetKind::battery, Placement::leftEar }, { WidgetKind::music, Placement::rightEar } };
    layout.leftShown = { WidgetKind::battery };
    layout.rightShown = { WidgetKind::music };
    testsupport::contextEdit(*island)->safeTop = 38;
    testsupport::contextEdit(*island)->menuBar = 38;
    testsupport::contextEdit(*island)->terminals = withPage();
    const LayoutResult page = area->applyDetailPage(*island, layout, { 560, 480 });
    EXPECT_FALSE(page.frames.contains(WidgetKind::clock));
    // The width is 560 less 22 on both sides, which is 516. The top at 48 is 10 below the menu
    // bar's 38, and 48 + 414 = 462 leaves 18 below within the height of 480.
    EXPECT_EQ(page.frames.at(WidgetKind::terminals), RectF(22, 48, 516, 414));
    EXPECT_EQ(page.frames.at(WidgetKind::battery), RectF(8, 0, 180 - 14, 38));
    // The hole ends at 380 and the ear starts 6 after it, at 386; its width of 166 ends at 552, 8
    // short of the page's right edge. The left ear mirrors this, from 8 to 174.
    EXPECT_EQ(page.frames.at(WidgetKind::music), RectF(386, 0, 166, 38));
    EXPECT_EQ(page.width, 560);
    EXPECT_EQ(page.height, 480);
    EXPECT_EQ(page.terminalsRow, 0);
    ASSERT_TRUE(page.terminals);
    EXPECT_TRUE(page.terminals->detail);
}

// When the island opens it notes the window that was in front, and once it is closing it gives up
// the keys and brings that window back. Only the first noted window counts, so a later note cannot
// replace it.
TEST_F(SessionAreaTest, KeysGoBackOnceClosed)
{
    area->notePreviousApp(0x4200007);
    area->notePreviousApp(0x999);
    panelKeys = true;
    area->releaseKeysIfClosed(*island);
    EXPECT_FALSE(area->state().keysReleased) << "open: the island keeps the keys";
    EXPECT_TRUE(activated.empty());

    island->open().requestClose(CloseReason::scripted, island->now());
    // Progress is put at 0.3 on the way to closed, so the keys go back while the island is still
    // partly open; the close request made just before is what allows it.
    island->open().snapTo(0.3);
    area->releaseKeysIfClosed(*island);
    EXPECT_TRUE(area->state().keysReleased);
    EXPECT_FALSE(panelKeys);
    EXPECT_EQ(activated, std::vector<std::uint32_t> { 0x4200007 }) << "the first noted window";
    EXPECT_FALSE(area->previousApp());
    // The keys have been released and the noted window forgotten, so calling it again on later
    // frames activates nothing more.
    area->releaseKeysIfClosed(*island);
    EXPECT_EQ(activated.size(), 1u) << "once per close";
}

}
