#pragma once

#include "foundation/Geometry.h"
#include "island/TerminalWindows.h"
#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"
#include "widgets/IslandButton.h"
#include "widgets/PaintKey.h"
#include "widgets/LayoutResult.h"
#include "widgets/WidgetContext.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class IslandController;

// What the island's repaint decision reads of its session area at a moment: the approval card's fade and
// the scroll of its diff, the button drawn pressed with its press scale, and the rows' scroll, hover
// fades, press fade and the button under the pointer.
struct SessionAreaLook {
    double approvalAlpha = 0;
    double approvalScroll = 0;
    double buttonScale = 1;
    std::optional<IslandButton> pressedButton;
    double rowsScroll = 0;
    std::map<std::uint32_t, double> rowHover;
    double rowPress = 0;
    std::optional<IslandButton> hoverButton;

    bool operator==(const SessionAreaLook&) const = default;
};

// What the island asks of its session area, which lives a floor up with the agents' code: the session
// rows, the detail page and the approval card. The island's frame loop, presses, wheel, drawing and
// further islands call it; the program's session area answers every call. Main thread only, each call for
// the island it is handed.
class SessionAreaPort {
public:
    virtual ~SessionAreaPort() = default;

    // As the island starts: on the primary, the approval card's presenter; a further island answers
    // through the primary's.
    virtual void installCallbacks(IslandController&) = 0;
    // The primary's first round when it starts: heartbeat, sessions, the window list and the rows.
    virtual void startSessions(IslandController&) = 0;
    // The session round of the primary island.
    virtual void refreshTerminals(IslandController&) = 0;
    // A further island takes the primary's terminal list and rows as they are.
    virtual void copyFromPrimary(IslandController& secondary, IslandController& primary) = 0;
    // Rebuilds the session rows from the window list, the sessions and the tty map.
    virtual void applyRows(IslandController&) = 0;
    // Holds the terminal timer's round back while the island moves; the frame runs the held round once it
    // rests, and no round is held after that.
    virtual void holdRefresh(IslandController&) = 0;
    virtual bool refreshHeld() const = 0;
    virtual void runHeldRefresh(IslandController&) = 0;

    // The last terminal window list, in window-number order; the session rows in display order; and each
    // row's sessions in store order (a window row without sessions has no entry).
    virtual const std::vector<TerminalWindow>& windows() const = 0;
    virtual const std::vector<TerminalWindow>& terminals() const = 0;
    virtual const std::map<std::uint32_t, std::vector<AgentSession>>& rowSessions() const = 0;

    // The frame's steps over the pointer (a view point): the rows' hover, the jump buttons' watch, the
    // detail page, and the approval card with the buttons' hover.
    virtual void stepRowHover(IslandController&, PointF mouse) = 0;
    virtual void stepJumpButtons(IslandController&, PointF mouse) = 0;
    virtual void stepDetail(IslandController&, PointF mouse) = 0;
    virtual void stepSessions(IslandController&, PointF mouse) = 0;
    // Hands the keyboard back to the window that had it once the island is no longer open.
    virtual void releaseKeysIfClosed(IslandController&) = 0;
    // The terminals widget's input for this frame; the context the island builds carries it.
    virtual TerminalsInput terminalsInput(IslandController&) = 0;

    // Hit tests in view points: a button of the approval card or the detail page, and a session row.
    virtual std::optional<IslandButton> buttonAt(IslandController&, PointF) = 0;
    virtual std::optional<std::uint32_t> rowAt(IslandController&, PointF) = 0;
    // Performs a button on its release.
    virtual void press(IslandController&, const IslandButton&) = 0;
    // Lets a pressed row go back.
    virtual void releaseRowPress(IslandController&) = 0;
    // Scrolls the rows, the detail page or the approval diff under the point.
    virtual void scrollBy(IslandController&, PointF, double dy) = 0;
    // The session a row stands for: the most telling of the row's sessions.
    virtual std::optional<AgentSession> topSession(IslandController&, std::uint32_t rowID) = 0;
    // Opens a row's detail page, and closes the page shown.
    virtual void openDetail(IslandController&, std::uint32_t rowID) = 0;
    virtual void closeDetail(IslandController&) = 0;
    // Brings a row's terminal, or the waiting approval's, to the front.
    virtual void jumpRow(IslandController&, std::uint32_t rowID) = 0;
    virtual void jumpToApproval(IslandController&) = 0;
    // Answers the approval request with this id; a further island's card answers through the primary's.
    virtual void decide(IslandController&, const std::string& requestID, bool allow) = 0;
    // The X11 window that had the keyboard when text editing in the island took it.
    virtual void notePreviousApp(IslandController&, std::uint32_t window) = 0;

    // The detail page. The row it shows, kept while the page closes; its size while it is open or
    // closing; and how far it has opened at island time `now` (0 … 1).
    virtual std::optional<std::uint32_t> detailRow() const = 0;
    virtual std::optional<SizeF> detailPage() const = 0;
    virtual double detailProgress(double now) const = 0;
    // A page is shown and no close since it opened has let the island go.
    virtual bool detailHoldsOpen() const = 0;
    // The island is being closed: the page shown no longer holds it open.
    virtual void releaseDetailHold(IslandController&) = 0;
    // Whether the island's shown layout has the page laid out, as the layout notes it; and the page's
    // scroll kept within what the laid-out page can scroll.
    virtual bool detailLaidOut() const = 0;
    virtual void noteDetailLaidOut(IslandController&, bool laidOut) = 0;
    virtual void clampDetailScroll(IslandController&, double maxScroll) = 0;
    // The page follows its terminal window's size, kept within a screen of this size (the island moved to
    // another screen).
    virtual void fitDetailPage(IslandController&, SizeF screen) = 0;
    // The detail page's and the jump buttons' share of the island's paint key at island time `now`: the
    // values that move as they animate, and the content whose change repaints them (the page's row, the
    // copied button, the row's end and the row whose jump was refused).
    virtual PaintKey detailAndJumpPaintKey(double now) const = 0;
    // The approvals, the card's and the page's buttons, and the rows' motion.
    // The request waiting for an answer, the first of approvalCount() waiting, and the card the island
    // shows: built a moment after its request arrives (until then still the previous request's), and kept
    // while it fades out once no request waits.
    virtual const std::optional<ApprovalRequest>& approvalRequest() const = 0;
    virtual int approvalCount() const = 0;
    virtual const std::optional<ApprovalView>& approvalCard() const = 0;
    // What the picture shows of the area at island time `now`.
    virtual SessionAreaLook look(double now) const = 0;
    // A button of the card or the page goes down; it acts on its release. Approve and Reject remember the
    // request whose card is shown now, the only one their release decides.
    virtual void holdButton(IslandController&, const IslandButton&) = 0;
    virtual bool buttonHeld() const = 0;
    // The held button is let go: at a point, it is performed when it is still under the point; without one
    // (its release never arrived) it is only dropped. False when no button was held.
    virtual bool releaseButton(IslandController&, std::optional<PointF> at) = 0;
    // Keeps the rows and the card's diff scrolled no further than the laid-out widget lets them.
    virtual void fitScroll(IslandController&, const TerminalsPlace& place) = 0;
    // A row goes down: it shows pressed until the press is let go.
    virtual void pressRow(IslandController&, std::uint32_t rowID) = 0;
    // The pointer left and the island closed: the answer shown for a row is done with.
    virtual void forgetAnswer(IslandController&) = 0;
    // The promo film's scene moves on without the request it showed.
    virtual void dropApprovalRequest(IslandController&) = 0;
};
