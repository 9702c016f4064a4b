/*
 * Turns pointer and wheel input on the island's session rows, approval card and detail page into
 * actions: answering a request, jumping to a terminal, copying text, opening a file or a page. Hit
 * tests use the places of the last layout, mapped to the view through the terminals canvas. A
 * button acts only when it is released over itself; its kind then picks the action. The step
 * methods advance fades, hover and deadlines in SessionAreaState, which is read through state()
 * and written through ownState(). Changes ask for the sessions stage, running fades hold it, and
 * waits book a deadline on it.
 */
#include "agents/SessionArea.h"
#include "island/IslandEditorPart.h"
#include "island/IslandLayout.h"

#include "agents/ApprovalPresenter.h"
#include "agents/RowViewModels.h"
#include "agents/SessionRows.h"
#include "agents/TerminalHosting.h"
#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "foundation/WidgetCanvas.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandChromeDriver.h"
#include "agents/TerminalsWidget.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/PlacedCanvas.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/PaintKeyHasher.h"
#include "island/SessionAreaPort.h"
#include "island/TerminalWindows.h"
#include "island/NotchScreen.h"
#include "platform/X11WindowServer.h"
#include "sessions/GrokSessionLog.h"
#include "sessions/SessionStore.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QClipboard>
#include <QPointer>
#include <QWidget>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <sys/stat.h>
#include <tuple>

namespace {

constexpr TweenMotion ease(double duration) { return { .duration = duration, .curve = CubicBezier::standard(), .springy = false }; }

// Retargets the way the island does: from where it stands now, unless it already heads there.
void retarget(Tween& t, double to, double duration, double now) { t.retarget(to, now, ease(duration)); }

// Retargets one of the area's own tweens; when that set it moving, the sessions stage runs until it lands.
void retargetKept(IslandController& island, Tween& t, double to, double duration, double now)
{
    // The copy shows whether the retarget did anything. A tween that already heads for `to` stays
    // equal, so calling this on each step asks for no extra frames.
    const Tween before = t;
    retarget(t, to, duration, now);
    if (!(t == before))
        island.requests().keepWhile(Need::sessions, t);
}

// What the detail page shows of the area's state, to tell whether a step changed it.
auto detailShown(const SessionAreaState& s)
{
    // std::tuple stores copies here, so a snapshot taken before a step keeps the old values. With
    // references it would be compared with itself and show no change.
    return std::tuple(s.detailID, s.detailT, s.detailPage, s.detailScroll, s.detailBackHover, s.detailBottomHover,
        s.detailShownAt, s.detailEndedAt, s.detailSnap, s.detailJumpArmed, s.detailJumpCollapse);
}

bool finite(PointF p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A widget rectangle in view coordinates through the terminals canvas.
RectF toView(const WidgetCanvas& c, const RectF& r) { return c.rect(r); }

// The approval card the buttons belong to: above the list, else inside the page.
const ApprovalPlace* cardOf(const TerminalsPlace& place)
{
    // The returned pointer points into `place`, so use it only while that layout result stands.
    if (place.approval)
        return &*place.approval;
    if (place.detail && place.detail->approval)
        return &*place.detail->approval;
    return nullptr;
}

// Open far enough for the given threshold: the preview only in its open state, else a snapshot or more
// than `threshold` open (1 or more always counts).
bool openBeyond(const IslandController& island, double threshold)
{
    if (const std::optional<int> preview = island.motion().previewDrawState())
        return *preview == 2;
    if (island.widgetSnapshot().rendering())
        return true;
    const double progress = island.inspect().open().progress();
    // Below zero or not a number counts as closed. With a threshold of 0.9, progress 0.9 is still
    // too little and 0.91 is enough.
    return progress >= 0 && (progress >= 1 || progress > threshold);
}

// Hands a file to the desktop's default handler. What may be handed over is decided before this,
// in openDetailFile.
class DesktopOpener final : public FileOpener {
public:
    bool open(const std::string& path) override
    {
        // fromLocalFile treats the string as a path, so characters such as # or % in a file name
        // are not read as URL syntax.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
};

}

// Connects the area to the real clipboard, window system and island. Hooks not assigned here, such
// as terminalsCanvas and layoutEnv, are tested before use; without a canvas no button or row is
// hit.
SessionArea::Environment SessionArea::Environment::standard()
{
    Environment env;
    env.copyText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->clear();
        clipboard->setText(text);
        // The text is read back because setText reports nothing: the copy counts as done only if
        // the clipboard now holds exactly this text. copyDetail shows its flash on that answer.
        return clipboard->text() == text;
    };
    env.opener = std::make_shared<DesktopOpener>();
    env.screenSize = [](IslandController& island) { return island.notch().frame.size(); };
    env.windowHeight = [](IslandController& island) {
        // Without a window the height reads as 0, which syncDetailWindow sees as shorter than any
        // height it wants.
        return island.window() ? IslandGeometry::panelSize(island).height : 0.0;
    };
    env.setWindowHeight = [](IslandController& island, double height) {
        island.geometry().setWindowHeight(island, height);
    };
    env.levelNeedsRoom = [](IslandController& island) { return island.band().levelBusy(island); };
    env.panelHasKeys = [](IslandController& island) {
        QWidget* panel = island.window();
        // In Qt, focusWidget() also names the child that would get the focus once the window is
        // activated, so a remembered focus counts as holding the keys even while the window is
        // inactive.
        return panel && (panel->isActiveWindow() || panel->focusWidget());
    };
    env.resignKeys = [](IslandController& island) {
        if (QWidget* panel = island.window())
            if (QWidget* focus = panel->focusWidget())
                focus->clearFocus();
    };
    env.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    env.activateWindow = [](std::uint32_t window) { return X11WindowServer::system().activate(window); };
    env.widget = [](WidgetKind kind) { return &WidgetRegistry::widget(kind); };
    env.requestGrokActivity = [](const std::string& sessionID, const std::string& cwd) {
        GrokSessionLog::shared().request(sessionID, cwd, GrokSessionLog::Detail::Yes, GrokSessionLog::Force::Yes);
    };
    return env;
}

// The card's pulse, through the island's chrome part.
class SessionArea::Pulse final : public ChromePulse {
public:
    explicit Pulse(IslandController& island)
        : m_island(&island)
    {
    }
    void pulse(NoticeTone tone, double duration, double now) override
    {
        if (m_island)
            m_island->chrome().pulse(*m_island, tone, duration, now);
    }

private:
    // QPointer becomes null when the controller is destroyed, so a pulse that comes after that is
    // dropped.
    QPointer<IslandController> m_island;
};

SessionArea::SessionArea(std::shared_ptr<const TerminalHosting> hosts, Environment environment)
    : SessionRowsArea(std::move(hosts))
    , m_env(std::move(environment))
{
}

// Defined here because Pulse is a complete type only in this file, and destroying the unique_ptr
// that holds one needs the complete type.
SessionArea::~SessionArea() = default;

// Decides where Approve and Reject lead. A secondary island forwards to the primary's area, and
// the primary makes the presenter. A `decide` that the environment already has is kept, so
// repeated calls change nothing once it is set.
void SessionArea::installCallbacks(IslandController& island)
{
    if (IslandController* primary = island.primaryController(); primary && primary != &island) {
        // Only the primary's presenter writes decisions and moves on to the next request; it is asked when
        // the answer comes, since it is made as the primary starts.
        if (!m_env.decide)
            m_env.decide = [link = QPointer<IslandController>(primary)](const std::string& requestID, bool allow) {
                // The primary may be gone by the time the answer comes; the answer is then
                // dropped.
                if (link)
                    link->sessionArea().decide(*link, requestID, allow);
            };
        return;
    }
    // Without a store nothing is made, and a later call can still do it once the store is there.
    if (m_env.decide || m_presenter || !island.services().store)
        return;
    // The pulse comes first because the presenter's environment is built from it. It has to live
    // as long as the presenter does.
    m_pulse = std::make_unique<Pulse>(island);
    m_presenter = std::make_unique<ApprovalPresenter>(
        ownState(), ApprovalPresenter::Environment::forIsland(island, *m_pulse));
    // The lambda may hold a plain pointer because the check above returns once m_presenter exists,
    // so this method does not replace it.
    ApprovalPresenter* presenter = m_presenter.get();
    m_env.decide = [presenter](const std::string& requestID, bool allow) { presenter->decide(requestID, allow); };
}

void SessionArea::decide(IslandController&, const std::string& requestID, bool allow)
{
    // Until installCallbacks has found somewhere to send it, an answer is ignored.
    if (m_env.decide)
        m_env.decide(requestID, allow);
}

void SessionArea::notePreviousApp(IslandController&, std::uint32_t window)
{
    notePreviousApp(window);
}

// Clicks and the wheel count from just over 0.9 open, while hover effects wait for 0.98, so a
// press can land slightly before anything lights up.
bool SessionArea::ready(const IslandController& island) { return openBeyond(island, 0.9); }

// Finds the button under the point for presses, releases and hover alike. The approval card is
// tested first, so it wins where it overlaps the page's own buttons. Closed, dragged or edited
// islands have no buttons.
std::optional<IslandButton> SessionArea::buttonAt(IslandController& island, PointF point)
{
    if (island.editor().editing() || !ready(island) || island.editor().dragging() || !finite(point)
        || !island.layout().result().terminals || !m_env.terminalsCanvas)
        return std::nullopt;
    const TerminalsPlace& place = *island.layout().result().terminals;
    const ApprovalPlace* card = cardOf(place);
    // A card at half its opacity or less takes no clicks. One whose request has gone is still
    // drawn while it fades, but the empty approvalRequest already makes it dead to the pointer.
    const bool cardShown = card && card->alpha > 0.5 && state().approvalRequest;
    // Only the approval card and the detail page have buttons; the rows alone need no canvas, which is
    // worked out from the island's geometry.
    if (!cardShown && (!place.detail || !state().detailID))
        return std::nullopt;
    const std::optional<WidgetCanvas> canvas = m_env.terminalsCanvas(island);
    if (!canvas)
        return std::nullopt;

    if (cardShown) {
        if (toView(*canvas, card->approveRect).contains(point))
            return IslandButton::of(IslandButton::Kind::approve);
        if (toView(*canvas, card->rejectRect).contains(point))
            return IslandButton::of(IslandButton::Kind::reject);
        if (toView(*canvas, card->jumpRect).contains(point))
            return IslandButton::of(IslandButton::Kind::approvalJump);
    }

    // Tested again because a card above the list can bring us this far with no page open.
    if (!place.detail || !state().detailID)
        return std::nullopt;
    const DetailPlace& page = *place.detail;
    if (toView(*canvas, page.backRect).contains(point))
        return IslandButton::of(IslandButton::Kind::detailBack);
    // Copy buttons and file rows count only where they show inside the scrolled viewport.
    auto clippedHit = [&](const RectF& r) {
        // More than 4 units must remain in each direction. A file row 20 high with just 3 of them
        // inside the viewport can't be clicked, and neither can one with exactly 4.
        const RectF clipped = r.intersected(page.viewport);
        return clipped.width > 4 && clipped.height > 4 && toView(*canvas, clipped).contains(point);
    };
    if (page.copyCommandRect && clippedHit(*page.copyCommandRect))
        return IslandButton::of(IslandButton::Kind::detailCopyCommand);
    if (page.copyOutputRect && clippedHit(*page.copyOutputRect))
        return IslandButton::of(IslandButton::Kind::detailCopyOutput);
    // The index found here is later used by openDetailFile to look up filePaths, so fileRects and
    // filePaths must keep the same order.
    for (std::size_t i = 0; i < page.fileRects.size(); ++i)
        if (clippedHit(page.fileRects[i]))
            return IslandButton::detailFile(int(i));
    if (page.bottomRect && toView(*canvas, *page.bottomRect).contains(point))
        return IslandButton::of(IslandButton::Kind::detailGo);
    return std::nullopt;
}

// Gives the row under the point, or nothing while a detail page is open, since the page stands in
// the rows' place.
std::optional<std::uint32_t> SessionArea::rowAt(IslandController& island, PointF point)
{
    if (!ready(island) || state().detailID || !finite(point) || !island.layout().result().terminals
        || !m_env.terminalsCanvas)
        return std::nullopt;
    const std::optional<WidgetCanvas> canvas = m_env.terminalsCanvas(island);
    if (!canvas)
        return std::nullopt;
    const TerminalsPlace& place = *island.layout().result().terminals;
    // When the list scrolls, a bar can reach past the viewport, and that hidden part must not be
    // hit. A list that fits needs no such check.
    if (place.maxScroll > 0 && !toView(*canvas, place.viewport).contains(point))
        return std::nullopt;
    for (const BarPlace& bar : place.bars)
        if (bar.visible && toView(*canvas, bar.hit).contains(point))
            return bar.id;
    return std::nullopt;
}

// Returns true only for a button. A press on a row is noted but reported as unhandled; whether it
// was a click is settled in mouseUp.
bool SessionArea::mouseDown(IslandController& island, PointF point)
{
    if (!ready(island))
        return false;
    if (std::optional<IslandButton> button = buttonAt(island, point)) {
        holdButton(island, *button);
        return true;
    }
    if (std::optional<std::uint32_t> row = rowAt(island, point)) {
        pressRow(island, *row);
        // mouseUp measures from this point to tell a click from a drag.
        ownState().rowPressStart = point;
    }
    return false;
}

bool SessionArea::mouseUp(IslandController& island, PointF point)
{
    if (releaseButton(island, point))
        return true;
    // rowPressID stays set until the press fade has ended, so by itself it does not prove a live
    // press. The start point does: it is taken out here, and a second release finds none.
    const std::optional<std::uint32_t> row = state().rowPressID;
    const std::optional<PointF> start = std::exchange(ownState().rowPressStart, std::nullopt);
    releaseRowPress(island);
    if (!row || !start)
        return false;
    // A click may move up to 3 units. From (100, 100) to (102, 102) is about 2.8 and opens the
    // row; to (103, 101) is about 3.2 and does not.
    if (std::hypot(point.x - start->x, point.y - start->y) > 3)
        return false;
    // While a page size is set, a page is open or still closing, so the click is used up without
    // opening another row.
    if (state().detailPage) {
        island.logInput(QStringLiteral("  detail blank"));
        return true;
    }
    openDetail(island, *row);
    return true;
}

// Carries out a button that was released over itself. The remembered request ID is taken out at
// once, whatever the button, so it can't serve a later press.
void SessionArea::press(IslandController& island, const IslandButton& button)
{
    const SessionAreaState& own = state();
    // Requests are replaced while the button is held, and the card of a new request shows only once it is
    // built: decide only when the request that the card showed at mouse-down is still both the one shown
    // and the one the decision goes to.
    const std::optional<std::string> request = std::exchange(ownState().pressedRequestID, std::nullopt);
    const bool decides = button.kind == IslandButton::Kind::approve || button.kind == IslandButton::Kind::reject;
    if (decides
        && (!request || !own.approvalRequest || own.approvalRequest->id != *request || !own.approvalShown
            || own.approvalShown->id.toStdString() != *request)) {
        island.logInput(QStringLiteral("  button ") + button.text() + QStringLiteral(" request changed"));
        return;
    }
    island.logInput(QStringLiteral("  button ") + button.text());
    const DetailPlace* page = island.layout().result().terminals && island.layout().result().terminals->detail ? &*island.layout().result().terminals->detail : nullptr;
    switch (button.kind) {
    case IslandButton::Kind::detailFile:
        openDetailFile(island, button.file);
        break;
    case IslandButton::Kind::approve:
    case IslandButton::Kind::reject:
        // `request` holds a value here: for these two kinds an empty one has already returned
        // above.
        decide(island, *request, button.kind == IslandButton::Kind::approve);
        break;
    case IslandButton::Kind::approvalJump:
        jumpToApproval(island);
        break;
    case IslandButton::Kind::detailBack:
        closeDetail(island);
        break;
    case IslandButton::Kind::detailGo: {
        SessionAreaState& own = ownState();
        if (!own.detailID)
            break;
        TerminalBridgeService* bridge = island.services().bridge.get();
        // Read before the jump so that the watch can tell a refusal caused by this jump from one
        // that already stood. stepJumpButtons reports just the former.
        const bool denied = bridge && bridge->automationDenied();
        const std::uint32_t id = *own.detailID;
        jumpRow(island, id);
        // stepJumpButtons watches for a refusal for up to 1 s and then shows the row's error mark.
        own.jumpWatch = JumpWatch { id, island.now() + 1.0, denied };
        // An armed page makes that error mark last 3 s instead of 1.5 s.
        own.detailJumpArmed = true;
        island.requests().request(Need::sessions);
        // The watch ends at its deadline even when no refusal comes.
        island.requests().requestAt(Need::sessions, own.jumpWatch->until);
        // If automation was already refused, the island stays open with the page in view.
        // Otherwise it collapses at once to make way for the terminal.
        if (denied)
            break;
        own.detailJumpCollapse = true;
        island.input().closeIsland(island, true);
        island.logInput(QStringLiteral("detail jump collapse"));
        break;
    }
    case IslandButton::Kind::detailCopyCommand:
        // With no page in the layout the text is empty, and copyDetail then does nothing.
        copyDetail(island, button, page ? page->copyCommand : std::nullopt, L(QStringLiteral("复制命令")));
        break;
    case IslandButton::Kind::detailCopyOutput:
        copyDetail(island, button, page ? page->copyOutput : std::nullopt, L(QStringLiteral("复制输出")));
        break;
    // buttonAt does not produce this kind, so there is nothing to carry out.
    case IslandButton::Kind::rowJump:
        break;
    }
}

// Reads the tweens at one single moment, so painting gets plain numbers that belong together.
SessionAreaLook SessionArea::look(double now) const
{
    const SessionAreaState& s = state();
    SessionAreaLook look;
    look.approvalAlpha = s.approvalFade.value(now);
    look.approvalScroll = s.approvalScroll;
    look.buttonScale = s.buttonPress.value(now);
    look.pressedButton = s.pressedVisual;
    look.rowsScroll = s.termScroll;
    // rowHover is walked in row order, so each entry belongs at the end of the new map and the
    // hint spares a search.
    for (const auto& [id, tween] : s.rowHover)
        look.rowHover.emplace_hint(look.rowHover.end(), id, tween.value(now));
    look.rowPress = s.rowPress.value(now);
    look.hoverButton = s.hoverButton;
    return look;
}

// Starts a button press. The action waits for releaseButton, which lets the user cancel by moving
// away before letting go.
void SessionArea::holdButton(IslandController& island, const IslandButton& button)
{
    SessionAreaState& s = ownState();
    s.pressedButton = button;
    // pressedButton is cleared on release, but pressedVisual stays until the button has grown
    // back. Without it the scale would lose its button halfway through the return.
    s.pressedVisual = button;
    // Approve and Reject decide for the request the card shows now, whatever replaces it before the
    // release. That is the card's own: the next request's card is still being built for a moment after it
    // took the previous one's place.
    const bool decides = button.kind == IslandButton::Kind::approve || button.kind == IslandButton::Kind::reject;
    s.pressedRequestID = decides && s.approvalShown ? std::optional(s.approvalShown->id.toStdString()) : std::nullopt;
    retarget(s.buttonPress, 0.97, 0.1, island.now());
    island.requests().request(Need::sessions);
    island.requests().keepWhile(Need::sessions, s.buttonPress);
}

// Ends a held button and returns whether there was one, even if its action did not run. Pass no
// point to cancel the press.
bool SessionArea::releaseButton(IslandController& island, std::optional<PointF> at)
{
    SessionAreaState& s = ownState();
    // Taken out before anything else, so a second release finds nothing and can't run the action
    // twice.
    const std::optional<IslandButton> pressed = std::exchange(s.pressedButton, std::nullopt);
    if (!pressed)
        return false;
    retarget(s.buttonPress, 1, 0.15, island.now());
    island.requests().request(Need::sessions);
    island.requests().keepWhile(Need::sessions, s.buttonPress);
    releaseRowPress(island);
    // A release away from the button cancels it.
    if (at && buttonAt(island, *at) == pressed)
        press(island, *pressed);
    else
        s.pressedRequestID.reset();
    return true;
}

// Pulls the scroll offsets back when the content has become shorter: an offset of 120 with a
// maximum of 80 becomes 80. Offsets within their range stay, and then no frame is asked for.
void SessionArea::fitScroll(IslandController& island, const TerminalsPlace& place)
{
    SessionAreaState& s = ownState();
    const double rows = std::min(s.termScroll, place.maxScroll);
    // With no card laid out there is no limit to apply, so its offset is left as it is;
    // stepSessions resets it once the card has gone.
    const double card = place.approval ? std::min(s.approvalScroll, place.approval->maxDiffScroll) : s.approvalScroll;
    if (rows == s.termScroll && card == s.approvalScroll)
        return;
    s.termScroll = rows;
    s.approvalScroll = card;
    island.requests().request(Need::sessions);
}

void SessionArea::pressRow(IslandController& island, std::uint32_t rowID)
{
    SessionAreaState& s = ownState();
    // Kept after the release as well, so the row goes on being drawn while its press fades;
    // stepRowHover clears it.
    s.rowPressID = rowID;
    retarget(s.rowPress, 1, 0.1, island.now());
    island.requests().request(Need::sessions);
    island.requests().keepWhile(Need::sessions, s.rowPress);
}

void SessionArea::forgetAnswer(IslandController& island)
{
    // The exchange yields the old value, so only an ID that was really there leads to a new frame.
    if (!std::exchange(ownState().justAnsweredID, std::nullopt))
        return;
    island.requests().request(Need::sessions);
}

// Drops the request but leaves approvalShown, so the card can still be drawn while it fades out.
// stepSessions removes the card afterwards.
void SessionArea::dropApprovalRequest(IslandController& island)
{
    if (!std::exchange(ownState().approvalRequest, std::nullopt))
        return;
    island.requests().request(Need::sessions);
}

// Sets the request, the number waiting and the built card together. Request and card are separate
// because a new request can be current while the previous card is still shown; press checks both
// for that reason.
void SessionArea::showApproval(IslandController& island, const std::optional<ApprovalRequest>& request, int count,
    const std::optional<ApprovalView>& card)
{
    SessionAreaState& s = ownState();
    if (s.approvalRequest == request && s.approvalCount == count && s.approvalShown == card)
        return;
    s.approvalRequest = request;
    s.approvalCount = count;
    s.approvalShown = card;
    island.requests().request(Need::sessions);
}

void SessionArea::copyFromPrimary(IslandController& secondary, IslandController& primary)
{
    // Every frame: a copy that changes nothing asks for nothing.
    const SessionAreaPort& from = primary.inspect().sessions();
    showApproval(secondary, from.approvalRequest(), from.approvalCount(), from.approvalCard());
    SessionRowsArea::copyFromPrimary(secondary, primary);
}

// Lets the row's press highlight fade out. The row ID is kept, since stepRowHover still needs it
// to draw the fade and drops it at the end.
void SessionArea::releaseRowPress(IslandController& island)
{
    SessionAreaState& s = ownState();
    const double before = s.rowPress.to;
    retarget(s.rowPress, 0, ReduceMotion::on() ? 0.1 : 0.15, island.now());
    // The tween was already heading to 0, so there was no press to end. This matters because
    // releaseButton and mouseUp call this without knowing whether a row was pressed.
    if (s.rowPress.to == before)
        return;
    island.requests().request(Need::sessions);
    island.requests().keepWhile(Need::sessions, s.rowPress);
}

void SessionArea::stepSessions(IslandController& island, PointF mouse)
{
    const double now = island.now();
    SessionAreaState& own = ownState();
    // The target has to be checked too: a card that has finished fading in also has a finished
    // tween, but with a target other than 0.
    if (!own.approvalRequest && own.approvalShown && own.approvalFade.to == 0 && own.approvalFade.finished(now)) {
        own.approvalShown.reset();
        // The next card then starts at the top of its diff.
        own.approvalScroll = 0;
        island.requests().request(Need::sessions);
    }
    // The button has returned to full size, so its visual can go. While a button is still held, a
    // finished tween merely means that it is fully pressed in.
    if (!own.pressedButton && own.pressedVisual && own.buttonPress.finished(now)) {
        own.pressedVisual.reset();
        island.requests().request(Need::sessions);
    }
    std::optional<IslandButton> hovered = buttonAt(island, mouse);
    if (hovered != own.hoverButton) {
        own.hoverButton = hovered;
        island.requests().request(Need::sessions);
    }
}

// Gives the keyboard back when the island closes. keysReleased makes this happen once per closing:
// it is cleared when the island wants to be open and has passed 0.92, and set again at the end
// here.
void SessionArea::releaseKeysIfClosed(IslandController& island)
{
    SessionAreaState& s = ownState();
    // Both are needed. As soon as the island no longer wants to be open, the keys go back, without
    // waiting for the closing motion to get below 0.92.
    if (island.open().wantsOpen() && openBeyond(island, 0.92)) {
        s.keysReleased = false;
        return;
    }
    if (s.keysReleased)
        return;
    if (m_env.panelHasKeys && m_env.panelHasKeys(island)) {
        if (m_env.resignKeys)
            m_env.resignKeys(island);
        const bool active = m_env.applicationActive && m_env.applicationActive();
        island.debug(QStringLiteral("resign-key active=") + (active ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // The noted window is another program's: it is noted only while the island's panel lacks the keys.
    if (m_previousApp && m_env.applicationActive && m_env.applicationActive() && m_env.activateWindow)
        m_env.activateWindow(*m_previousApp);
    // Forgotten whether or not it was activated, so the next opening can note a window of its own.
    m_previousApp.reset();
    s.keysReleased = true;
}

void SessionArea::notePreviousApp(std::uint32_t window)
{
    // The first window noted wins until the keys are released: after 5, a call with 9 changes
    // nothing.
    if (!m_previousApp)
        m_previousApp = window;
}

// Brings the row's terminal forward through the bridge, and marks a finished or failed session as
// seen. The second part happens even when there is no bridge.
void SessionArea::jumpRow(IslandController& island, std::uint32_t rowID)
{
    const std::optional<AgentSession> session = topSession(island, rowID);
    TerminalBridgeService* bridge = island.services().bridge.get();
    // A window row is a listed window: its id has bit 31 clear. Synthetic rows (tmux, kitty, WezTerm and
    // the rest) keep their session, which is how the bridge finds their host.
    const bool window = !SessionRows::isSynthetic(rowID)
        && std::any_of(state().rawTerminals.begin(), state().rawTerminals.end(),
            [&](const TerminalWindow& w) { return w.id == rowID; });
    if (bridge) {
        if (window) {
            // For a listed window the row ID names the target. The session goes along just for
            // hosts with this bundle ID; other hosts get the window alone.
            const bool plainTerminal = session && hosts().bundle(session->host) == std::optional<std::string>("com.apple.Terminal");
            bridge->jump(plainTerminal ? &*session : nullptr, rowID);
        } else {
            // Without a window ID the session is what the bridge has to go on, and it may be null
            // when the row has none.
            bridge->jump(session ? &*session : nullptr, std::nullopt);
        }
    }
    // Jumping to a session that is done or in error counts as having seen its result. The rows are
    // applied again afterwards so that they reflect it.
    if (session && (session->state == SessionState::done || session->state == SessionState::error)) {
        if (SessionStore* store = island.services().store.get())
            store->acknowledge(session->id);
        applyRows(island);
    }
}

// Jumps to the terminal that the shown request came from. The stored session is preferred, as it
// can hold more than the request does.
void SessionArea::jumpToApproval(IslandController& island)
{
    if (!state().approvalRequest)
        return;
    const ApprovalRequest& request = *state().approvalRequest;
    AgentSession session;
    bool found = false;
    if (SessionStore* store = island.services().store.get())
        for (const AgentSession& candidate : store->sessions())
            if (candidate.id == request.session) {
                session = candidate;
                found = true;
                break;
            }
    if (!found) {
        session.id = request.session;
        session.agent = request.agent;
        session.pid = request.pid;
        session.tty = request.tty;
        session.cwd = request.cwd;
        session.host = request.host;
        session.state = SessionState::waiting;
        session.updated = request.created;
    }
    TerminalBridgeService* bridge = island.services().bridge.get();
    if (!bridge)
        return;
    // A terminal device with no entry in the bridge's map leaves this empty, and the bridge then
    // works from the session alone.
    std::optional<std::uint32_t> window;
    if (auto it = bridge->ttyWindow().find(request.tty); it != bridge->ttyWindow().end())
        window = it->second;
    bridge->jump(&session, window);
}

// Lights the row under the pointer and fades the others. rowHover holds an entry just for rows
// that are lit or still fading, so it stays small however long the list is.
void SessionArea::stepRowHover(IslandController& island, PointF mouse)
{
    if (!openBeyond(island, 0.98))
        return;
    SessionAreaState& s = ownState();
    const double now = island.now();
    const bool reduce = ReduceMotion::on();
    std::optional<std::uint32_t> hovered;
    if (!island.editor().editing() && !buttonAt(island, mouse))
        hovered = rowAt(island, mouse);
    // Every frame: only a fade that turns, starts or ends asks for the sessions stage; one that turns
    // keeps it while it runs.
    bool changed = false;
    auto fade = [&](Tween& tween, double to, double duration) {
        // Read before the retarget, which changes `to`; afterwards a turn could no longer be seen.
        const bool turns = tween.to != to;
        retarget(tween, to, duration, now);
        if (turns) {
            changed = true;
            island.requests().keepWhile(Need::sessions, tween);
        }
    };
    if (hovered) {
        // A row new to the map starts unlit. One that is still fading out keeps its tween, so it
        // brightens from where it stands rather than jumping to dark first.
        auto [it, fresh] = s.rowHover.try_emplace(*hovered, Tween::resting(0));
        changed = changed || fresh;
        fade(it->second, 1, reduce ? 0.1 : 0.15);
    }
    // With no hovered row, every ID differs from the empty optional, so all of them fade out.
    for (auto& [id, tween] : s.rowHover)
        if (id != hovered)
            fade(tween, 0, reduce ? 0.1 : 0.2);
    // The target must be 0 as well as finished, or a fully lit row would be removed from under the
    // pointer.
    if (std::erase_if(s.rowHover, [&](const auto& entry) { return entry.second.to == 0 && entry.second.finished(now); }))
        changed = true;
    if (s.rowPressID && s.rowPress.finished(now) && s.rowPress.to == 0) {
        s.rowPressID.reset();
        changed = true;
    }
    if (changed)
        island.requests().request(Need::sessions);
}

void SessionArea::stepJumpButtons(IslandController& island, PointF)
{
    SessionAreaState& s = ownState();
    const double now = island.now();
    if (s.jumpWatch) {
        TerminalBridgeService* bridge = island.services().bridge.get();
        if (!s.jumpWatch->wasDenied && bridge && bridge->automationDenied()) {
            s.jumpErrorID = s.jumpWatch->id;
            s.jumpErrorUntil = now + (s.detailJumpArmed ? 3.0 : 1.5);
            s.jumpWatch.reset();
            island.requests().request(Need::sessions);
            island.requests().requestAt(Need::sessions, s.jumpErrorUntil);
        } else if (now >= s.jumpWatch->until) {
            // Time ran out with no new refusal, so the watch ends quietly.
            s.jumpWatch.reset();
        }
    }
    if (s.jumpErrorID && s.jumpErrorUntil <= now) {
        s.jumpErrorID.reset();
        s.jumpErrorUntil = 0;
        island.requests().request(Need::sessions);
    }
    // A stage keeps only its earliest deadline: each step asks again for the ends still to come.
    if (s.jumpWatch)
        island.requests().requestAt(Need::sessions, s.jumpWatch->until);
    if (s.jumpErrorID)
        island.requests().requestAt(Need::sessions, s.jumpErrorUntil);
}

// Gives the slow pulse of the rows while a session is running. With reduced motion, an island not
// far enough open or nothing running, it is a steady 1.
double SessionArea::breathAlpha(IslandController& island, const std::vector<Piece>& pieces) const
{
    if (!openBeyond(island, 0.5) || ReduceMotion::on())
        return 1;
    if (std::none_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.state == SessionState::running; }))
        return 1;
    const double now = island.now();
    // One breath takes 1.6 s and moves between 1 and 0.45: at 0 s it is 1, at 0.4 s 0.725, at 0.8
    // s 0.45. fmod keeps the angle small however large the clock value is.
    return 0.725 + 0.275 * std::cos(2 * std::numbers::pi * std::fmod(now, 1.6) / 1.6);
}

// Sizes the page like its terminal window, or 560 by 480 when there are no bounds. A window of
// 1800 by 300 on a 1440 by 900 screen gives 1420 by 360. The screen limit is applied last, so on a
// very small screen it beats the minimum.
SizeF SessionArea::detailPageSize(std::optional<RectF> bounds, SizeF screen)
{
    const SizeF window = bounds ? SizeF { bounds->width, bounds->height } : SizeF { 560, 480 };
    const double width = std::min(std::max(window.width, 400.0), screen.width - 20);
    const double height = std::min(std::max(window.height, 360.0), screen.height - 40);
    return { std::round(width), std::round(height) };
}

// Opens the page for a row that is in the list; an unknown row is logged and ignored. Opening
// another row while a page shows swaps the content without restarting the opening fade.
void SessionArea::openDetail(IslandController& island, std::uint32_t rowID)
{
    island.logInput(QStringLiteral("detail open %1").arg(rowID));
    SessionAreaState& s = ownState();
    if (std::none_of(s.terminals.begin(), s.terminals.end(), [&](const TerminalWindow& w) { return w.id == rowID; }))
        return;
    const double now = island.now();
    // Has to be worked out before the retarget below, which sets the target to 1. It keeps
    // detailShownAt from restarting when a page that is already open changes its row.
    const bool wasClosed = s.detailT.to == 0 && s.detailT.value(now) < 0.05;
    s.detailID = rowID;
    s.detailJumpCollapse = false;
    island.open().requestOpen(IslandOpenIntent { IslandOpenIntent::Source::click, false }, now);
    s.detailScroll = 0;
    s.detailEndedAt.reset();
    s.detailSnap.reset();
    // Keeps a copy of the row as it is now. stepDetailPage refreshes it while the row exists, and
    // the copy remains once the row has gone.
    for (const Piece& piece : RowViewModels(
             s, island.layout().result(), RowViewModels::Environment::forIsland(island, hosts()))
             .pieces())
        if (piece.id == rowID)
            s.detailSnap = piece;
    if (wasClosed)
        s.detailShownAt = now;
    const SizeF screen = m_env.screenSize ? m_env.screenSize(island) : SizeF { 1440, 900 };
    const SizeF page = detailPageSize(detailWindowBounds(island, rowID), screen);
    s.detailPage = page;
    island.logInput(QStringLiteral("detail page %1x%2").arg(page.width, 0, 'f', 1).arg(page.height, 0, 'f', 1));
    island.requests().request(Need::sessions);
    retargetKept(island, s.detailT, 1, ReduceMotion::on() ? 0.12 : 0.26, now);
    // A Grok session's page shows its steps, files and output: load them in full now.
    if (std::optional<AgentSession> session = topSession(island, rowID); session && session->agent == "grok"
        && m_env.requestGrokActivity)
        m_env.requestGrokActivity(session->id, session->cwd);
}

std::optional<RectF> SessionArea::detailWindowBounds(IslandController& island, std::uint32_t rowID) const
{
    // The terminal window's own size; the island's window list answers unless the environment does.
    return m_env.windowBounds ? m_env.windowBounds(rowID) : island.terminalWindows().bounds(rowID);
}

// Follows changes of the terminal window or screen size while a page is open. An equal size
// returns early, so nothing is redrawn for it.
void SessionArea::fitDetailPage(IslandController& island, SizeF screen)
{
    SessionAreaState& s = ownState();
    if (!s.detailID)
        return;
    const SizeF page = detailPageSize(detailWindowBounds(island, *s.detailID), screen);
    if (s.detailPage == page)
        return;
    s.detailPage = page;
    island.requests().request(Need::sessions);
}

// Only starts the closing fade. detailID and the page's other state stay until stepDetailPage sees
// the fade end, since the page is still drawn until then.
void SessionArea::closeDetail(IslandController& island)
{
    SessionAreaState& s = ownState();
    const double now = island.now();
    if (!s.detailID && !(s.detailT.value(now) > 0.01))
        return;
    // Closing twice changes nothing: the fade already heads to 0, and the log line is written just
    // for the first call.
    const bool wasOpening = s.detailT.to != 0;
    retargetKept(island, s.detailT, 0, ReduceMotion::on() ? 0.1 : 0.2, now);
    if (wasOpening)
        island.logInput(QStringLiteral("detail close"));
}

bool SessionArea::detailPageActive(const IslandController& island) const
{
    const SessionAreaState& s = state();
    // The page still counts as active while it closes, down to an opacity of 0.02. Edit mode turns
    // it off, including the time its own fade needs to get below 0.01.
    return !island.editor().editing() && island.editor().editT().value(island.now()) < 0.01 && s.detailPage
        && (s.detailID || s.detailT.value(island.now()) > 0.02);
}

// Raises the same flag as a jump from the page does. openDetail clears it, and so does
// stepDetailPage when the page's state is reset.
void SessionArea::releaseDetailHold(IslandController& island)
{
    SessionAreaState& s = ownState();
    if (s.detailJumpCollapse)
        return;
    s.detailJumpCollapse = true;
    island.requests().request(Need::sessions);
}

void SessionArea::noteDetailLaidOut(IslandController& island, bool laidOut)
{
    SessionAreaState& s = ownState();
    if (s.detailPageOn == laidOut)
        return;
    s.detailPageOn = laidOut;
    island.requests().request(Need::sessions);
}

void SessionArea::clampDetailScroll(IslandController& island, double maxScroll)
{
    SessionAreaState& s = ownState();
    // Only an offset past the limit is lowered. Written this way, a limit that is not a number
    // compares false and leaves the offset alone.
    if (!(s.detailScroll > maxScroll))
        return;
    s.detailScroll = maxScroll;
    island.requests().request(Need::sessions);
}

// Builds the key that tells whether the page and jump marks have to be painted again: moving
// amounts go in as numbers, the rest as a hash. Anything new that these parts draw must be added,
// or a change in it would leave the key equal.
PaintKey SessionArea::detailAndJumpPaintKey(double now) const
{
    const SessionAreaState& s = state();
    PaintKey key;
    key.values = { s.jumpNudge.value(now), s.jumpFly.value(now), s.detailT.value(now), s.detailBackHover.value(now),
        s.detailBottomHover.value(now), s.detailScroll };
    // Maps are ordered by row id, so equal contents give equal lists whatever the insertion order.
    for (const auto& [id, tween] : s.jumpHover)
        key.values.push_back(tween.value(now));
    for (const auto& [id, tint] : s.jumpTint)
        key.values.push_back(tint.fade.value(now));
    // The copy flash's fade, while it runs.
    if (s.detailID && now < s.copiedUntil)
        key.values.push_back(now - (s.copiedUntil - 1.2));
    PaintKeyHasher h;
    h.add(s.jumpErrorID);
    h.add(s.detailID);
    h.add(s.detailID.has_value() && now < s.copiedUntil);
    // Whether there is a button goes in before its fields, so that the hash tells no button from
    // one whose fields are all zero.
    h.add(s.copiedButton.has_value());
    if (s.copiedButton) {
        h.add(int(s.copiedButton->kind));
        h.add(s.copiedButton->row);
        h.add(s.copiedButton->file);
    }
    // Just the fact that the row has ended counts; hashing the time itself would add nothing to
    // see.
    h.add(s.detailEndedAt.has_value());
    key.content = h.value();
    return key;
}

// Compares the page's state around the whole step, so stepDetailPage can change fields freely and
// return early without asking for a frame itself.
void SessionArea::stepDetail(IslandController& island, PointF mouse)
{
    SessionAreaState& s = ownState();
    const auto before = detailShown(s);
    stepDetailPage(island, mouse);
    if (detailShown(s) != before)
        island.requests().request(Need::sessions);
}

void SessionArea::stepDetailPage(IslandController& island, PointF mouse)
{
    SessionAreaState& s = ownState();
    const double now = island.now();
    const std::optional<int> preview = island.motion().previewDrawState();
    // A far lower bar than for clicks: page state is kept until the island is nearly shut, so the
    // page remains during most of the closing motion.
    const bool open = preview ? *preview == 2 : island.widgetSnapshot().rendering() || island.open().progress() >= 0.05;
    if (!open) {
        // openDetail can set up a page on an island that is still shut. Until the opening gets
        // past 0.05 this return protects that page from the reset below.
        if (island.open().wantsOpen())
            return;
        // Already cleared, so a shut island does no further work here.
        if (!s.detailID && !(s.detailT.value(now) > 0.001) && s.detailScroll == 0 && !s.detailPage)
            return;
        s.detailID.reset();
        // Set to rest at 0 with no fade, as the island is too far shut to show one.
        s.detailT = Tween::resting(0);
        s.detailBackHover = Tween::resting(0);
        s.detailBottomHover = Tween::resting(0);
        s.detailScroll = 0;
        s.detailEndedAt.reset();
        s.detailSnap.reset();
        s.detailPage.reset();
        s.detailJumpArmed = false;
        s.detailJumpCollapse = false;
        return;
    }
    if (s.detailID) {
        const std::uint32_t id = *s.detailID;
        if (std::any_of(s.terminals.begin(), s.terminals.end(), [&](const TerminalWindow& w) { return w.id == id; })) {
            // The row is in the list, so any earlier absence is forgotten. A row gone at 10.0 and
            // back at 11.5 keeps its page; one still missing at 12.0 loses it.
            s.detailEndedAt.reset();
            for (const Piece& piece : RowViewModels(s, island.layout().result(),
                     RowViewModels::Environment::forIsland(island, hosts()))
                                          .pieces())
                if (piece.id == id)
                    s.detailSnap = piece;
        } else if (!s.detailEndedAt) {
            // The first step without the row just notes the time. Terminals can drop out of the
            // list briefly, and the page holds its last copy of the row meanwhile.
            s.detailEndedAt = now;
        } else if (now - *s.detailEndedAt >= 2) {
            closeDetail(island);
        }
        // The page closes once its row has been gone for 2 s. A stage keeps only its earliest deadline, so
        // each step asks again.
        if (s.detailEndedAt && !(now - *s.detailEndedAt >= 2))
            island.requests().requestAt(Need::sessions, *s.detailEndedAt + 2);
    }
    // The closing fade has ended, so the page's state can go. The finished check matters because
    // the target is 0 from the moment closeDetail is called.
    if (s.detailID && s.detailT.to == 0 && s.detailT.finished(now)) {
        s.detailID.reset();
        s.detailScroll = 0;
        s.detailEndedAt.reset();
        s.detailSnap.reset();
        s.detailPage.reset();
        s.detailJumpArmed = false;
        s.detailJumpCollapse = false;
    }
    if (openBeyond(island, 0.98)) {
        const std::optional<IslandButton> button = buttonAt(island, mouse);
        const bool back = button == IslandButton::of(IslandButton::Kind::detailBack);
        const bool go = button == IslandButton::of(IslandButton::Kind::detailGo);
        retargetKept(island, s.detailBackHover, back ? 1 : 0, back ? 0.16 : 0.2, now);
        retargetKept(island, s.detailBottomHover, go ? 1 : 0, go ? 0.16 : 0.2, now);
    }
}

// Offers the wheel to one taker at a time: another body widget, then the card's diff, then the
// list or the open page. Non-finite or zero amounts and points are dropped first, as they would
// spoil the offsets.
void SessionArea::scrollBy(IslandController& island, PointF point, double dy)
{
    if (island.editor().editing() || !ready(island) || !std::isfinite(dy) || dy == 0 || !finite(point))
        return;
    // Another body widget under the pointer is offered the wheel first.
    if (std::optional<WidgetKind> kind = island.widgetArea().hitWidget(island, point);
        kind && *kind != WidgetKind::terminals && m_env.widget) {
        std::optional<PlacedCanvas> placed = island.geometry().widgetCanvas(island, *kind, 1);
        IslandWidget* widget = m_env.widget(*kind);
        if (placed && placed->placement == Placement::body && widget) {
            const WidgetCanvas& canvas = placed->canvas;
            // Widget coordinates start at the top left and run downward, while the view's y runs
            // upward. With origin 100, top 500 and scale 2, the point (140, 460) becomes (20, 20).
            // The lower bound on the scale prevents a division by zero.
            const PointF local { (point.x - canvas.originX) / std::max(canvas.scaleX, 0.001),
                (canvas.topY - point.y) / std::max(canvas.scaleY, 0.001) };
            // A widget that does not use the wheel returns false, and the sessions get their turn.
            if (widget->scrollBy(dy, local, placed->size, island.layout().context()))
                return;
        }
    }
    if (!island.layout().result().terminals || !m_env.terminalsCanvas)
        return;
    const std::optional<WidgetCanvas> canvas = m_env.terminalsCanvas(island);
    if (!canvas)
        return;
    const TerminalsPlace& place = *island.layout().result().terminals;
    if (const ApprovalPlace* card = cardOf(place); card && card->maxDiffScroll > 0
        && toView(*canvas, card->diffBox).contains(point)) {
        SessionAreaState& own = ownState();
        // A positive amount moves toward the top, and the offset stays between 0 and the maximum:
        // 30 with an amount of 50 gives 0, not -20.
        own.approvalScroll = std::min(card->maxDiffScroll, std::max(0.0, own.approvalScroll - dy));
        island.requests().request(Need::sessions);
        return;
    }
    if (!place.detail || !state().detailID) {
        // The list takes the wheel without checking that the pointer is over its viewport; the
        // open page below does check.
        if (place.maxScroll > 0) {
            SessionAreaState& own = ownState();
            own.termScroll = std::min(place.maxScroll, std::max(0.0, own.termScroll - dy));
            island.requests().request(Need::sessions);
        }
        return;
    }
    const DetailPlace& page = *place.detail;
    SessionAreaState& own = ownState();
    if (page.maxScroll > 0 && toView(*canvas, page.viewport).contains(point)) {
        own.detailScroll = std::min(page.maxScroll, std::max(0.0, own.detailScroll - dy));
        island.requests().request(Need::sessions);
    }
}

void SessionArea::copyDetail(
    IslandController& island, IslandButton button, const std::optional<QString>& text, const QString& name)
{
    // Nothing to copy means no flash and no change to the clipboard.
    if (!text || text->isEmpty())
        return;
    if (m_env.copyText && m_env.copyText(*text)) {
        SessionAreaState& s = ownState();
        s.copiedButton = button;
        // detailAndJumpPaintKey subtracts the same 1.2 to find when the flash began, so the two
        // numbers must change together. A copy at 5.0 ends at 6.2, and at 5.5 the key holds 0.5.
        s.copiedUntil = island.now() + 1.2;
        // The flash fades over its 1.2 s, drawn on every frame of it.
        const double now = island.now();
        island.requests().keepWhile(
            Need::sessions, Tween { .from = 0, .to = 1, .start = now, .duration = s.copiedUntil - now });
        island.logInput(QStringLiteral("detail copy ") + name);
    } else {
        island.logInput(QStringLiteral("detail copy failed ") + name);
    }
}

// Tells whether a path may go to its default handler as itself; otherwise openDetailFile opens the
// folder. It must be an existing regular file with no execute bit and without the ending of a
// desktop entry.
bool SessionArea::safeToOpen(const std::string& path)
{
    struct stat info {};
    // stat follows links, so the type and mode are those of the target. A failed call or a folder
    // gives false.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // One execute bit for anyone is enough to refuse: mode 0644 passes, 0755 and 0645 do not.
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return false;
    return !QString::fromStdString(path).endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive);
}

void SessionArea::openDetailFile(IslandController& island, int index)
{
    if (!island.layout().result().terminals || !island.layout().result().terminals->detail)
        return;
    const std::vector<QString>& paths = island.layout().result().terminals->detail->filePaths;
    // The index comes from a hit test and the paths from the layout as it is now, so it is checked
    // against the current list.
    if (index < 0 || std::size_t(index) >= paths.size() || paths[std::size_t(index)].isEmpty())
        return;
    const QString path = paths[std::size_t(index)];
    const QFileInfo info(path);
    if (!info.exists()) {
        island.logInput(QStringLiteral("detail file missing ") + info.fileName());
        return;
    }
    // The path comes from an agent's log, and default handlers run programs and desktop entries: those
    // open as their folder.
    const std::string target = safeToOpen(path.toStdString()) ? path.toStdString() : info.absolutePath().toStdString();
    if (m_env.opener)
        m_env.opener->open(target);
    island.logInput(QStringLiteral("detail file open ") + info.fileName());
}

// Turns the normal layout into that of the open page: the terminals take the whole body, other
// body widgets go, and each ear keeps at most one widget. It works on a copy, so the given layout
// stays as it was.
LayoutResult SessionArea::applyDetailPage(IslandController& island, const LayoutResult& layout, SizeF page)
{
    LayoutResult out = layout;
    const LayoutEnv env = m_env.layoutEnv ? m_env.layoutEnv(island) : LayoutEnv {};
    const double holeLeft = env.holeLeft ? env.holeLeft(page.width) : 0;
    const double holeRight = holeLeft + env.holeWidth;
    const WidgetContext& ctx = island.layout().context();

    // erase returns the next entry, so the iterator moves on just when nothing was removed;
    // advancing after an erase would use an invalid one.
    for (auto it = out.placements.begin(); it != out.placements.end();) {
        if (it->second == Placement::body && it->first != WidgetKind::terminals) {
            out.frames.erase(it->first);
            it = out.placements.erase(it);
        } else {
            ++it;
        }
    }
    // Each ear keeps its first widget when the slot beside the hole is wide enough for it.
    auto ear = [&](std::vector<WidgetKind>& shown, RectF slot, Placement placement) {
        // If the ear's first widget has no frame there is nothing to move into the slot, and the
        // ear is emptied.
        if (shown.empty() || out.frames.empty() || !out.frames.contains(shown.front())) {
            shown.clear();
            return;
        }
        for (std::size_t i = 1; i < shown.size(); ++i) {
            out.frames.erase(shown[i]);
            out.placements.erase(shown[i]);
        }
        const WidgetKind first = shown.front();
        // The left slot runs from 8 to 6 short of the hole: a hole starting at 50 leaves 36, just
        // enough, while one at 49 leaves 35 and the widget is dropped.
        if (slot.width >= 36) {
            out.frames[first] = slot;
            out.placements[first] = placement;
            shown = { first };
        } else {
            out.frames.erase(first);
            out.placements.erase(first);
            shown.clear();
        }
    };
    ear(out.leftShown, RectF(8, 0, std::max(0.0, holeLeft - 6 - 8), ctx.menuBar), Placement::leftEar);
    const double rightX = holeRight + 6;
    ear(out.rightShown, RectF(rightX, 0, std::max(0.0, page.width - 8 - rightX), ctx.menuBar), Placement::rightEar);

    const double top = ctx.safeTop + 10;
    // The 44 are the margin of 22 on both sides, matching the frame's x below. A page of 560 by
    // 480 with a safe top of 30 gives a width of 516, a top of 40 and a height of 422.
    const double width = std::max(page.width - 44, 120.0);
    const double limit = std::max(page.height - top - 18, 120.0);
    TerminalsPlace place = placeTerminals(width, limit, ctx.quota.has_value(), ctx.terminals);
    out.frames[WidgetKind::terminals] = RectF(22, top, width, limit);
    out.placements[WidgetKind::terminals] = Placement::body;
    out.width = page.width;
    out.height = page.height;
    out.holeLeft = holeLeft;
    out.holeRight = holeRight;
    out.terminals = std::move(place);
    out.contentHeight = page.height;
    out.terminalsRow = 0;
    out.terminalsHeight = limit;
    out.bodyTop = top;
    return out;
}

// Fits the panel's height to the page, the card and the level display. It grows at once so that
// nothing is cut off, but shrinks only after the island has come to rest at a smaller size. Edit
// mode leaves the height alone.
void SessionArea::syncDetailWindow(IslandController& island)
{
    if (island.editor().editing() || island.editor().editT().value(island.now()) >= 0.01 || !m_env.windowHeight
        || !m_env.setWindowHeight)
        return;
    const double H = m_env.screenSize ? m_env.screenSize(island).height : island.notch().frame.height;
    // The usual height limit. A screen 900 high with a ratio of 0.6 gives the smaller of 540 and
    // 836, so 540.
    const double m = std::min(std::floor(H * island.preferences().behavior().maxHeightRatio), std::floor(H - 64));
    // A card gets 30 more, and at least 470, within the screen: 540 becomes 570, while 440 and
    // anything lower becomes 470.
    const double base = state().approvalShown ? (m <= 440 ? std::min(470.0, H) : std::min(m + 30, H)) : m;
    const bool active = detailPageActive(island) && state().detailPage;
    const double page = active ? state().detailPage->height : 0;
    const double floor = m_env.levelWindowFloor ? m_env.levelWindowFloor(island) : 0;
    const double wanted = std::max(std::max(base, page), floor);
    const double current = m_env.windowHeight(island);
    // The margin of 0.5 keeps rounding differences from resizing the window again and again.
    if (wanted > current + 0.5) {
        m_env.setWindowHeight(island, wanted);
        return;
    }
    if (m_env.levelNeedsRoom && m_env.levelNeedsRoom(island))
        return;
    // Shrinking waits until the island's own height has settled inside the smaller panel, and never goes
    // below the level display's floor.
    const double target = std::max(active && page > 0 ? std::max(base, page) : base, floor);
    // A window of 700 that should become 540 waits until the drawn shape is at most 540.5 high and
    // its height has almost stopped changing. Shrinking sooner would cut off the shape or its
    // motion.
    if (current > target + 0.5 && target + 0.5 >= island.motion().shapeHeight()
        && std::abs(island.motion().heightSpeed()) < 1)
        m_env.setWindowHeight(island, target);
}

// Builds what the terminals widget draws from the current state and the last layout. The lambdas
// hold `this` and the island by reference, which works because the view models are used up within
// this call.
TerminalsInput SessionArea::terminalsInput(IslandController& island)
{
    RowViewModels::Environment env = RowViewModels::Environment::forIsland(island, hosts());
    env.breathAlpha = [this, &island](const std::vector<Piece>& pieces) { return breathAlpha(island, pieces); };
    env.detailPageActive = [this, &island] { return detailPageActive(island); };
    // The cache belongs to the area, so it outlasts the temporary view models and can serve the
    // next call.
    env.cache = &m_pieces;
    return RowViewModels(state(), island.layout().result(), std::move(env)).terminalsInput();
}
