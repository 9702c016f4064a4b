#pragma once

#include "island/DragState.h"
#include "island/EditDrawing.h"
#include "island/FrameRequests.h"
#include "island/FrameState.h"
#include "island/OpenState.h"
#include "island/PlacedCanvas.h"
#include "island/PointerInput.h"
#include "island/WidgetPalette.h"
#include "widgets/LayoutEnv.h"
#include "widgets/LayoutResult.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// A fading image of a widget that has just left its place.
struct LongPress;
class IslandLayout;

struct Ghost {
    WidgetKind kind = WidgetKind::usage;
    Placement placement = Placement::body;
    // Top-left corner of the widget's drawing surface, island view coordinates.
    PointF topLeft;
    SizeF size;
    double scale = 1;
    bool card = false;
    bool content = true;
    Tween fade;
};

// The row a dragged widget dwells on, waiting to open a new row there.
struct NewRowPending {
    int row = 0;
    double since = 0;
};

// What the layout editor needs of its island: its state and how far it is open, heights, the layout calls, focus and
// logs. The island implements it over its window; tests give a fake, so the editor runs without one.
class LayoutEditorPort {
public:
    virtual ~LayoutEditorPort() = default;
    // The island's widget area: the stored model, the shown layout, its context and the widgets' frames.
    virtual IslandLayout& widgets() = 0;
    virtual const OpenState& open() = 0;
    // The approval card shows, for which the panel grows.
    virtual bool approvalCardShown() = 0;
    // The island's presses in progress: the long-press candidate, and letting go of both, of the
    // ordinary press or of the candidate; and the pointer as the frame last saw it.
    virtual std::optional<LongPress> longPress() = 0;
    virtual void dropPresses() = 0;
    virtual void dropNormalPress() = 0;
    virtual void dropLongPress() = 0;
    virtual PointF pointer() = 0;
    // The widgets are being drawn into the motion's snapshot, where they show as in the open island.
    virtual bool snapshotRendering() { return false; }
    // The preview state the island is drawn in (2 open); nothing while it draws itself as it is.
    virtual std::optional<int> previewDrawState() = 0;
    // The animation clock.
    virtual double now() = 0;
    virtual double screenHeight() = 0;
    virtual double windowHeight() = 0;
    virtual void setWindowHeight(double height) = 0;
    // The height of the island's rectangle this frame.
    virtual double currentIslandHeight() = 0;
    // The island's rectangle this frame, in view coordinates (y up).
    virtual RectF currentIsland() { return { 0, 0, 0, currentIslandHeight() }; }
    // The island view's height: its bounds' maxY.
    virtual double viewTop() { return windowHeight(); }
    // The panel's device pixel ratio.
    virtual double backingScale() { return 1; }
    virtual bool reduceMotion() { return false; }
    // The new-row band of a drag targeting a new row, in view coordinates.
    virtual std::optional<RectF> insertRowBandView() { return std::nullopt; }
    // The room the level display needs below the island.
    virtual double levelWindowFloor() { return 0; }
    virtual LayoutEnv layoutEnv(bool editing) = 0;
    virtual LayoutResult computeLayout(const LayoutModel& model, bool editing) = 0;
    virtual LayoutModel pinned(const LayoutModel& model) = 0;
    virtual std::optional<PlacedCanvas> widgetCanvas(WidgetKind kind, double fade) = 0;
    virtual void refreshLayout() = 0;
    virtual void publishGeometry() { }
    virtual void logInput(const QString& line) = 0;
    virtual void debug(const QString& line) = 0;
    // Holds the island open as after a click, with the outside-click monitors installed.
    virtual void holdOpen() = 0;
    // The panel takes the keyboard (Escape, Return and Enter reach the island) or gives it up; a text
    // field's focus is dropped on entry.
    virtual void takeFocus() { }
    virtual void dropTextFocus() { }
    virtual void giveUpFocus() { }
    // The behaviour the island opens and lays out by: the open card's height cap.
    virtual const IslandBehavior& behavior() = 0;
    // The self-test or the promo film drives the pointer: the panel does not take the keyboard.
    virtual bool pointerStandsIn() = 0;
};

// What the edit mode shows and where its presses stand. The layout editor's own: only its verbs change
// it, everything else reads it through the editor's readers.
struct EditorState {
    bool editing = false;
    // 0 → 1 as the edit mode comes in, back to 0 as it goes.
    Tween editT;
    // A widget drag is pending or started; the drag's record is the editor's `drag`.
    bool dragging = false;
    // The placed widget pressed in the edit mode, and its dip (1 at rest, 0.97 pressed).
    std::optional<WidgetKind> pressKind;
    Tween pressT = Tween::resting(1);
    bool donePressed = false;
    bool resetPressed = false;
    // The dashed placeholder's fade-in for a drag from the palette.
    Tween slotFade;
    // The new-row band's fade.
    Tween rowHintT;
};

// The island's layout edit mode and the changes it makes to the arrangement: entering and leaving, the
// long press, the per-frame edit step, resizing under the height cap, removing, putting back, resetting
// and adopting a layout from the settings window. Every stored model is pinned and saved.
//
// It owns the edit mode's state (EditorState, the drag, the ghosts). The island's presses, keys, menu and
// frame loop, the settings window and the developer tools call its verbs; each verb that changes what
// the island shows asks the island's FrameRequests for the editor stage, and keeps it asked while one of
// its fades runs. Main thread only.
class LayoutEditor {
public:
    LayoutEditor(LayoutEditorPort& port, FrameRequests& requests);

    // The edit mode as it stands.
    bool editing() const { return m_state.editing; }
    const Tween& editT() const { return m_state.editT; }
    bool dragging() const { return m_state.dragging; }
    std::optional<WidgetKind> pressKind() const { return m_state.pressKind; }
    const Tween& pressT() const { return m_state.pressT; }
    bool donePressed() const { return m_state.donePressed; }
    bool resetPressed() const { return m_state.resetPressed; }
    const Tween& slotFade() const { return m_state.slotFade; }
    const Tween& rowHintT() const { return m_state.rowHintT; }
    // Fading copies of widgets after a drop or removal.
    int ghostCount() const { return int(m_ghosts.size()); }

    void enterEdit(bool fromTest, const QString& reason);
    void endEdit(const QString& reason);
    void cancelDrag();
    void fireLongPress(const LongPress& press);
    void stepEdit(double dt);

    // Dragging and dropping (view points, y up).
    std::optional<WidgetKind> hitWidget(PointF point);
    std::optional<WidgetKind> hitBadge(PointF point);
    // The squares around the remove badges that hitBadge answers for, in its order; none outside the
    // edit mode and during a started drag.
    std::vector<RectF> badgeRects();
    void editMouseDown(PointF point);
    void editMouseDragged(PointF point);
    void editMouseUp(PointF point);
    std::optional<DragState> pendingIslandDrag(WidgetKind kind, PointF point);
    void beginDirectDrag(WidgetKind kind, PointF from, PointF to);
    SizeF previewSize(WidgetKind kind);
    void drop();

    // Choosing the drop target of a started drag.
    void updateTarget();
    void setTarget(DragState& drag, const std::optional<DropTarget>& target);
    struct GridPoint {
        double col = 0;
        double row = 0;
    };
    GridPoint previewGridPoint(const DragState& drag, const LayoutResult& baseResult, const RectF& island);
    void snapToCell(DragState& drag, const LayoutModel& base, const LayoutResult& baseResult, const RectF& island);

    // The model laid out and drawn: the stored one, or during a started drag its base with the drop on the
    // current target applied.
    static LayoutModel shown(const LayoutModel& stored, const std::optional<DragState>& drag, const WidgetContext& ctx);
    LayoutModel displayModel() const;

    bool setSize(WidgetKind kind, WidgetSize size);
    // The stored model with the kind at a size, or nothing when the size cannot be had: over the height
    // cap, squeezing the session panel, or not whole at the widget's cell.
    std::optional<LayoutModel> sized(WidgetKind kind, WidgetSize size);
    void removeWidget(WidgetKind kind);
    void putAllBack();
    void resetLayout();
    void applyLayout(const LayoutModel& model, const QString& source);
    // At start: an arrangement off the grid, or one still carrying legacy row starts, is pinned, logged
    // and saved; one already on the grid is left alone.
    void pinOntoGrid();

    // The model with a kind dropped on a target; `model` is the drag's base, without the kind. `opening`
    // is the number of rows a new row opens (by the kind's size when not given).
    static LayoutModel apply(const LayoutModel& model, WidgetKind kind, const std::optional<DropTarget>& target,
        std::optional<int> opening);

    // ["usage", "music"]: the kinds of the ears and the body, for log lines.
    static QString listOf(const LayoutModel& model);
    // usage@8,0:large music@-:medium
    static QString cellSummary(const LayoutModel& model);
    // The grid rows where a new row may open: a widget starts there and none crosses it.
    static std::vector<int> cleanRowBoundaries(
        const LayoutResult& layout, const LayoutModel& model, const WidgetContext& ctx);

    // Everything a started drag changes in the edit mode's picture apart from the dragged widget under
    // the pointer: the drop target and the layout it shows, the placeholder's and the new-row band's
    // fades, the palette's tiles and the ghosts. Equal keys in two frames mean only the dragged widget
    // moved between them. Nothing while no drag has started.
    std::optional<std::int64_t> dragPictureKey();
    // A started drag's frame for the repaint: where the dragged widget is drawn, and dragPictureKey (equal
    // keys: only the widget moved). Nothing while no drag has started.
    std::optional<FrameState::DragFrame> dragFrame();
    // The drag under way, for log lines; nothing when none runs.
    std::optional<WidgetDragInfo> dragInfo() const;

    const std::vector<Ghost>& ghosts() const { return m_ghosts; }
    // Moves the stored view points (the drag's and the ghosts') by dy after the panel's height changed:
    // the panel keeps its top edge, so every y measured from its bottom moves with it.
    void shiftPoints(double dy);
    // The drag this mode resets; its behaviour belongs to the dragging code.
    std::optional<DragState> drag;
    std::optional<int> lastRefusedRow;
    std::optional<NewRowPending> newRowPending;

    WidgetPalette& palette() { return m_palette; }
    EditDrawing& drawing() { return m_drawing; }
    const WidgetPalette& palette() const { return m_palette; }
    const EditDrawing& drawing() const { return m_drawing; }

private:
    // Asks for the editor stage at the next frame; with a tween, also on every frame while it moves.
    void changed();
    void changed(const Tween& moving);
    void animate(Tween& tween, double to, double duration, double now);
    // The remove badges' centres, placed kinds in the order left, right, body.
    std::vector<std::pair<WidgetKind, PointF>> badges();
    bool islandOpen() const;
    // The palette's Done and Reset buttons in view coordinates.
    RectF doneRect() const;
    RectF resetRect() const;
    // A palette button's press area as last seen, and when it last slid under the pointer at rest:
    // the palette re-centres as the island changes width, so after a drop Reset can come to stand
    // where Done was, and a press aimed at Done would empty the island.
    struct ButtonWatch {
        std::optional<RectF> area;
        std::optional<double> arrivedAt;
        PointF pointer;
    };
    // Follows both buttons and the pointer; once a frame and before every press.
    void watchButtons();
    // Whether a press at the point hits the button only because it moved under the resting pointer
    // less than a second ago.
    bool slidUnderPointer(const ButtonWatch& watch, PointF point) const;
    // Whether a trial layout stays under the height cap without squeezing the terminals.
    bool fitsUnderCap(const LayoutResult& base, const LayoutResult& trial);
    static double rowTop(const LayoutResult& layout, int row);
    Ghost ghostOf(const DragState& drag, PointF topLeft, double lift, bool content) const;
    void syncDragging();
    void store(const LayoutModel& model);
    // `refusal` gets the reason for the log when the size is refused.
    std::optional<LayoutModel> sized(WidgetKind kind, WidgetSize size, QString* refusal);

    LayoutEditorPort& m_port;
    FrameRequests& m_requests;
    EditorState m_state;
    std::vector<Ghost> m_ghosts;
    ButtonWatch m_doneWatch;
    ButtonWatch m_resetWatch;
    std::optional<PointF> m_watchedPointer;
    WidgetPalette m_palette { m_port, drag, m_state };
    EditDrawing m_drawing { m_port, drag, m_state };
};
