#pragma once

#include "island/IslandParts.h"
#include "island/IslandWidgetText.h"
#include "island/LayoutEditor.h"

#include <functional>
#include <memory>

class UserDefaults;

// The widget area of one island: its stored arrangement, loaded through the layout store, and its
// layout editor, reaching the island through the controller.
class IslandEditorPart : public WidgetAreaPart {
public:
    explicit IslandEditorPart(UserDefaults& defaults);
    ~IslandEditorPart() override;

    // The stored arrangement: at start the file, and once this run has saved, the model last saved, so
    // an island that reloads after another's save takes that change even when its write failed.
    LayoutModel loadModel() override;
    int layoutRevision() override;
    void stepEdit(IslandController& c, double dt) override;
    void pinOntoGrid(IslandController& c) override;

    // The placed widget whose frame this frame holds the point.
    std::optional<WidgetKind> hitWidget(IslandController& c, PointF p) override;
    std::optional<IslandState::DragFrame> dragFrame(IslandController& c) override;
    void enterEdit(IslandController& c, const QString& reason) override;
    void endEdit(IslandController& c, const QString& reason) override;
    bool setSize(IslandController& c, WidgetKind kind, WidgetSize size) override;
    std::optional<LayoutModel> sized(IslandController& c, WidgetKind kind, WidgetSize size) override;
    void removeWidget(IslandController& c, WidgetKind kind) override;
    void resetLayout(IslandController& c) override;

    // Presses, drags and releases go to the island's editor.
    void editMouseDown(IslandController& c, PointF p) override;
    void editMouseDragged(IslandController& c, PointF p) override;
    void editMouseUp(IslandController& c, PointF p) override;
    void beginDirectDrag(IslandController& c, WidgetKind kind, PointF from, PointF to) override;
    std::optional<WidgetDragInfo> widgetDrag(IslandController& c) override;
    std::optional<WidgetKind> hitPaletteTile(IslandController& c, PointF p) override;
    std::optional<WidgetKind> hitBadge(IslandController& c, PointF p) override;
    std::vector<RectF> badgeRects(IslandController& c) override;
    double paletteHeight(IslandController& c, double width) override;

    // The island's editor, for its menu, keys, presses and the settings window.
    LayoutEditor& editor(IslandController& c);
    LayoutEditor* layoutEditor(IslandController& c) override { return &editor(c); }
    // The island's widget text editor, made with the island's editor.
    IslandWidgetText* widgetText(IslandController& c) override;

    // An action on the island's editor for a menu entry or the settings window: it holds the island
    // weakly and does nothing once the island is gone.
    static std::function<void()> editorAction(IslandController& c, std::function<void(LayoutEditor&)> action);

private:
    class Port;
    class TextPort;

    UserDefaults& m_defaults;
    std::unique_ptr<Port> m_port;
    std::unique_ptr<LayoutEditor> m_editor;
    std::unique_ptr<TextPort> m_textPort;
    std::unique_ptr<IslandWidgetText> m_text;
};
