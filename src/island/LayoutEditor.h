#pragma once

#include "island/IslandLayout.h"
#include "island/IslandParts.h"
#include "island/IslandState.h"

#include <QString>
#include <optional>
#include <vector>

// A fading image of a widget that has just left its place.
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

// What the layout editor needs of its island: its state, heights, the layout calls, focus and logs. The
// island implements it over its window; tests give a fake, so the editor runs without one.
class LayoutEditorPort {
public:
    virtual ~LayoutEditorPort() = default;
    virtual IslandState& state() = 0;
    // The animation clock.
    virtual double now() = 0;
    virtual double screenHeight() = 0;
    virtual double windowHeight() = 0;
    virtual void setWindowHeight(double height) = 0;
    // The height of the island's rectangle this frame.
    virtual double currentIslandHeight() = 0;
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
    // Keeps the ask field's unsent text and hides the field.
    virtual void stashDraft() { }
    // Neighbours built with the palette and the dragging code.
    virtual void stepPalette(double /*dt*/) { }
    virtual void updateTarget() { }
    virtual std::optional<LayoutDrag> pendingIslandDrag(WidgetKind, PointF) { return std::nullopt; }
};

// The island's layout edit mode and the changes it makes to the arrangement: entering and leaving, the
// long press, the per-frame edit step, resizing under the height cap, removing, putting back, resetting
// and adopting a layout from the settings window. Every stored model is pinned and saved. Main thread.
class LayoutEditor {
public:
    explicit LayoutEditor(LayoutEditorPort& port);

    void enterEdit(bool fromTest, const QString& reason);
    void endEdit(const QString& reason);
    void cancelDrag();
    void fireLongPress(const LongPress& press);
    void stepEdit(double dt);

    bool setSize(WidgetKind kind, WidgetSize size);
    std::optional<LayoutModel> sized(WidgetKind kind, WidgetSize size);
    void removeWidget(WidgetKind kind);
    void putAllBack();
    void resetLayout();
    void applyLayout(const LayoutModel& model, const QString& source);
    // At start: an arrangement off the grid, or one still carrying legacy row starts, is pinned, logged
    // and saved; one already on the grid is left alone.
    void pinOntoGrid();

    // ["usage", "music"]: the kinds of the ears and the body, for log lines.
    static QString listOf(const LayoutModel& model);
    // usage@8,0:large music@-:medium
    static QString cellSummary(const LayoutModel& model);
    // The grid rows where a new row may open: a widget starts there and none crosses it.
    static std::vector<int> cleanRowBoundaries(
        const LayoutResult& layout, const LayoutModel& model, const WidgetContext& ctx);

    const std::vector<Ghost>& ghosts() const { return m_ghosts; }
    // The drag this mode resets; its behaviour belongs to the dragging code.
    std::optional<LayoutDrag> drag;
    std::optional<int> lastRefusedRow;
    std::optional<NewRowPending> newRowPending;

private:
    bool islandOpen() const;
    void store(const LayoutModel& model);

    LayoutEditorPort& m_port;
    std::vector<Ghost> m_ghosts;
};
