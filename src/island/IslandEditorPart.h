#pragma once

#include "island/IslandParts.h"
#include "island/IslandWidgetText.h"
#include "island/LayoutEditor.h"

#include <functional>
#include <memory>

class UserDefaults;

// The widget area of one island: its stored arrangement, loaded through the layout store, the placed
// widget under a point and the widget text editor. The island's layout editor is the controller's own
// (IslandController::editor()), made over islandEditorPort().
class IslandEditorPart : public WidgetAreaPart {
public:
    explicit IslandEditorPart(UserDefaults& defaults);
    ~IslandEditorPart() override;

    // The stored arrangement: at start the file, and once this run has saved, the model last saved, so
    // an island that reloads after another's save takes that change even when its write failed.
    LayoutModel loadModel() override;
    int layoutRevision() override;

    // The placed widget whose frame this frame holds the point.
    std::optional<WidgetKind> hitWidget(IslandController& c, PointF p) override;
    // The island's widget text editor, made on first use.
    IslandWidgetText* widgetText(IslandController& c) override;

    // An action on the island's editor for a menu entry or the settings window: it holds the island
    // weakly and does nothing once the island is gone.
    static std::function<void()> editorAction(IslandController& c, std::function<void(LayoutEditor&)> action);

private:
    class TextPort;

    UserDefaults& m_defaults;
    std::unique_ptr<TextPort> m_textPort;
    std::unique_ptr<IslandWidgetText> m_text;
};

// The layout editor's view of a live island: its state, heights, layout, focus and logs through the
// controller. The controller makes its editor over it.
std::unique_ptr<LayoutEditorPort> islandEditorPort(IslandController& c);
