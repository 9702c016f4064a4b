#pragma once

#include "island/IslandWidgetText.h"
#include "island/LayoutEditor.h"

#include <functional>
#include <memory>
#include <optional>

class IslandController;
class UserDefaults;

// The arrangement an island's widget area loads. The program's is the layout store's file
// (LayoutStoreLayout); a test gives its own.
class StoredLayout {
public:
    virtual ~StoredLayout() = default;
    // What an island loads at start, and reloads once the revision moved.
    virtual LayoutModel latest() = 0;
    // Grows with every save of the stored layout.
    virtual int revision() = 0;
};

// The layout store over the user's defaults: at start the file, and once this run has saved, the model
// last saved, so an island that reloads after another's save takes that change even when its write
// failed.
class LayoutStoreLayout final : public StoredLayout {
public:
    explicit LayoutStoreLayout(UserDefaults& defaults);
    LayoutModel latest() override;
    int revision() override;

private:
    UserDefaults& m_defaults;
};

// The widget area of one island: its stored arrangement, the placed widget under a point and the widget
// text editor. Every island has one (the Environment's widgets). The island's layout editor is the
// controller's own (IslandController::editor()), made over islandEditorPort(). Main thread only.
class IslandEditorPart {
public:
    explicit IslandEditorPart(std::shared_ptr<StoredLayout> stored);
    ~IslandEditorPart();

    // The stored arrangement, and the count of its saves: a further island that sees it move reloads.
    LayoutModel loadModel();
    int layoutRevision();

    // The placed widget whose frame this frame holds the point.
    std::optional<WidgetKind> hitWidget(IslandController& c, PointF p);
    // The island's widget text editor, made on first use.
    IslandWidgetText* widgetText(IslandController& c);

    // An action on the island's editor for a menu entry or the settings window: it holds the island
    // weakly and does nothing once the island is gone.
    static std::function<void()> editorAction(IslandController& c, std::function<void(LayoutEditor&)> action);

private:
    class TextPort;

    std::shared_ptr<StoredLayout> m_stored;
    std::unique_ptr<TextPort> m_textPort;
    std::unique_ptr<IslandWidgetText> m_text;
};

// The layout editor's view of a live island: its state, heights, layout, focus and logs through the
// controller. The controller makes its editor over it.
std::unique_ptr<LayoutEditorPort> islandEditorPort(IslandController& c);
