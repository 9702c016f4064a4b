#pragma once

#include "agents/RowViewModels.h"
#include "agents/SessionRowsArea.h"
#include "foundation/Geometry.h"
#include "island/SessionAreaPort.h"
#include "widgets/IslandButton.h"
#include "widgets/LayoutEnv.h"
#include "widgets/LayoutResult.h"
#include "widgets/WidgetKind.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ApprovalPresenter;
class IslandWidget;
struct Piece;
struct WidgetCanvas;

// Opens a file or folder with the desktop's default application (QDesktopServices::openUrl). An
// interface, so tests see what would open.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual bool open(const std::string& path) = 0;
};

// The session area of an island: hit testing of the approval card, the detail page's buttons and the
// session rows; presses and their release; the rows' hover and press motion and breathing; the watch for
// a refused jump; and the detail page's control (open, close, per-frame step, scrolling, copying and
// opening a changed file). It owns its island's SessionAreaState (kept by its rows' share): the rows, the
// window list, the held round, the frame count, the approval card with its held button and the rows'
// hover, press and scroll change only through its verbs, which the island's frame loop, timers, presses
// and further islands call through the port and the promo film through its adapter; each asks the
// island's frame requests for the stage it changed. The island reaches it through its port;
// the program builds one per island (ProgramIsland.cpp). Main thread; every call works on the island it is
// handed.
class SessionArea final : public SessionAreaPort, public SessionRowsArea {
public:
    struct Environment {
        // The terminals widget's canvas this frame; nothing when it is not placed in the body. The
        // island's geometry answers in the program.
        std::function<std::optional<WidgetCanvas>(IslandController&)> terminalsCanvas;
        // Writes plain text to the clipboard; false when it could not.
        std::function<bool(const QString&)> copyText;
        std::shared_ptr<FileOpener> opener;
        // The on-screen bounds of a terminal window row; nothing for a synthetic or unlisted row. When
        // not given, the island's own terminal window list answers.
        std::function<std::optional<RectF>(std::uint32_t rowID)> windowBounds;
        // The island screen's size in points.
        std::function<SizeF(IslandController&)> screenSize;
        // The approval card's presenter, on the primary island: answering the request with an id. When
        // this is empty, the area makes a presenter of its own for a primary island as it starts (which
        // watches and polls the pending folder), and a further island answers through the primary's
        // (installCallbacks).
        std::function<void(const std::string& requestID, bool allow)> decide;
        // The layout engine's environment of the island, not editing; the island's layout answers in the
        // program.
        std::function<LayoutEnv(IslandController&)> layoutEnv;
        // The panel's height, and setting it (the panel keeps hanging from the screen's top edge).
        std::function<double(IslandController&)> windowHeight;
        std::function<void(IslandController&, double)> setWindowHeight;
        // The room the level display needs below the island (the island's geometry answers in the program),
        // and whether it needs it now.
        std::function<double(IslandController&)> levelWindowFloor;
        std::function<bool(IslandController&)> levelNeedsRoom;
        // Keyboard focus: whether the island's panel has it, taking it away, whether this program is the
        // active one, and activating another X11 window (EWMH, through the window control).
        std::function<bool(IslandController&)> panelHasKeys;
        std::function<void(IslandController&)> resignKeys;
        std::function<bool()> applicationActive;
        std::function<bool(std::uint32_t window)> activateWindow;
        // The widget object of a kind, offered the wheel first when it lies under the pointer.
        std::function<IslandWidget*(WidgetKind)> widget;
        // Loads a Grok session's activity with details, skipping the freshness check.
        std::function<void(const std::string& sessionID, const std::string& cwd)> requestGrokActivity;

        // The system clipboard and opener, the panel, the keyboard focus and the screen the island is on;
        // what the geometry and the layout answer is given where the island is assembled.
        static Environment standard();
    };

    SessionArea(std::shared_ptr<const TerminalHosting> hosts, Environment environment);
    ~SessionArea() override;

    void startSessions(IslandController& island) override { SessionRowsArea::startSessions(island); }
    void refreshTerminals(IslandController& island) override { SessionRowsArea::refreshTerminals(island); }
    // A further island shows the primary's rows and its approval.
    void copyFromPrimary(IslandController& secondary, IslandController& primary) override;
    void applyRows(IslandController& island) override { SessionRowsArea::applyRows(island); }
    void holdRefresh(IslandController& island) override { SessionRowsArea::holdRefresh(island); }
    bool refreshHeld() const override { return state().terminalsDue; }
    void runHeldRefresh(IslandController& island) override { SessionRowsArea::runHeldRefresh(island); }
    const std::vector<TerminalWindow>& windows() const override { return state().rawTerminals; }
    const std::vector<TerminalWindow>& terminals() const override { return state().terminals; }
    const std::map<std::uint32_t, std::vector<AgentSession>>& rowSessions() const override
    {
        return state().rowSessions;
    }
    std::optional<AgentSession> topSession(IslandController& island, std::uint32_t rowID) override
    {
        return SessionRowsArea::topSession(island, rowID);
    }

    // Ready for the pointer: the settings preview only in its open state, otherwise a snapshot being
    // rendered or an island more than 0.9 open.
    static bool ready(const IslandController& island);

    std::optional<IslandButton> buttonAt(IslandController& island, PointF point) override;
    std::optional<std::uint32_t> rowAt(IslandController& island, PointF point) override;

    // The sessions area's share of a mouse-down: a button becomes pressed, else the row under the point.
    // True when a button took it.
    bool mouseDown(IslandController& island, PointF point);
    // The release: the pressed button is performed when it is still under the point; a row click that
    // moved at most 3 points opens that row's page when none is set. True when the area took it.
    bool mouseUp(IslandController& island, PointF point);
    // Performs a button. Approve and Reject decide only for the request whose card was shown when the
    // button went down (`pressedRequestID`, which the press consumes), and only while that card is still
    // shown and its request still waits.
    void press(IslandController& island, const IslandButton& button) override;
    void releaseRowPress(IslandController& island) override;
    void stepSessions(IslandController& island, PointF mouse) override;
    // Hands the keyboard back to the window that had it before text editing in the island took it, once
    // the island is no longer open.
    void releaseKeysIfClosed(IslandController& island) override;
    // The X11 window active when text editing took the keyboard; kept only when none is noted yet.
    void notePreviousApp(std::uint32_t window);
    std::optional<std::uint32_t> previousApp() const { return m_previousApp; }

    void jumpRow(IslandController& island, std::uint32_t rowID) override;
    void jumpToApproval(IslandController& island) override;
    // Answers through the primary's presenter, or the decision given in the environment.
    void decide(IslandController& island, const std::string& requestID, bool allow) override;

    void stepRowHover(IslandController& island, PointF mouse) override;
    void stepJumpButtons(IslandController& island, PointF mouse) override;
    double breathAlpha(IslandController& island, const std::vector<Piece>& pieces) const;

    void openDetail(IslandController& island, std::uint32_t rowID) override;
    void closeDetail(IslandController& island) override;
    void stepDetail(IslandController& island, PointF mouse) override;
    std::optional<std::uint32_t> detailRow() const override { return state().detailID; }
    std::optional<SizeF> detailPage() const override { return state().detailPage; }
    double detailProgress(double now) const override { return state().detailT.value(now); }
    bool detailHoldsOpen() const override { return state().detailID && !state().detailJumpCollapse; }
    void releaseDetailHold(IslandController& island) override;
    bool detailLaidOut() const override { return state().detailPageOn; }
    void noteDetailLaidOut(IslandController& island, bool laidOut) override;
    void clampDetailScroll(IslandController& island, double maxScroll) override;
    void fitDetailPage(IslandController& island, SizeF screen) override;
    PaintKey detailAndJumpPaintKey(double now) const override;
    // Whether the page occupies the island now: the layout editor is off and settled, a page size is
    // set, and a row is shown or the close motion still runs. The island's layout, geometry, band and
    // level display all read this one answer.
    bool detailPageActive(const IslandController& island) const;
    void scrollBy(IslandController& island, PointF point, double dy) override;
    void copyDetail(IslandController& island, IslandButton button, const std::optional<QString>& text, const QString& name);
    void openDetailFile(IslandController& island, int index);
    // Rewrites a computed layout for the page: only the ears and the terminals widget, laid out at the page
    // size.
    LayoutResult applyDetailPage(IslandController& island, const LayoutResult& layout, SizeF page);
    // Grows the panel at once for the page and shrinks it once the island has settled.
    void syncDetailWindow(IslandController& island);

    // The page size for a terminal window's bounds (560 × 480 without) on a screen of that size.
    static SizeF detailPageSize(std::optional<RectF> windowBounds, SizeF screen);
    // Whether a path from an agent's log may be handed to the default application as it is: a regular
    // file that is neither executable nor a desktop entry. Anything else opens its folder instead.
    static bool safeToOpen(const std::string& path);

    TerminalsInput terminalsInput(IslandController& island) override;
    // On a primary island without a presenter given: makes the approval card's presenter, which pulses
    // the island's chrome. A further island, which shows the primary's card, answers through it.
    void installCallbacks(IslandController& island) override;
    void notePreviousApp(IslandController& island, std::uint32_t window) override;
    ApprovalPresenter* presenter() const { return m_presenter.get(); }

    // The approvals.
    const std::optional<ApprovalRequest>& approvalRequest() const override { return state().approvalRequest; }
    int approvalCount() const override { return state().approvalCount; }
    const std::optional<ApprovalView>& approvalCard() const override { return state().approvalShown; }
    SessionAreaLook look(double now) const override;
    void holdButton(IslandController& island, const IslandButton& button) override;
    bool buttonHeld() const override { return state().pressedButton.has_value(); }
    bool releaseButton(IslandController& island, std::optional<PointF> at) override;
    void fitScroll(IslandController& island, const TerminalsPlace& place) override;
    void pressRow(IslandController& island, std::uint32_t rowID) override;
    void forgetAnswer(IslandController& island) override;
    void dropApprovalRequest(IslandController& island) override;
    // Shows the approval another island's presenter keeps: the request waiting (the first of `count`) and
    // the card built for it. A further island's frame follows the primary's this way.
    void showApproval(IslandController& island, const std::optional<ApprovalRequest>& request, int count,
        const std::optional<ApprovalView>& card);

private:
    class Pulse;
    std::optional<RectF> detailWindowBounds(IslandController& island, std::uint32_t rowID) const;
    void stepDetailPage(IslandController& island, PointF mouse);
    Environment m_env;
    std::unique_ptr<Pulse> m_pulse;
    std::unique_ptr<ApprovalPresenter> m_presenter;
    std::optional<std::uint32_t> m_previousApp;
    RowPiecesCache m_pieces;
};
