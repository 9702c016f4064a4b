#pragma once

#include "island/IslandParts.h"
#include "island/LayoutEditor.h"

#include <memory>

class UserDefaults;

// The widget area of one island: its stored arrangement, loaded through the layout store, and its
// layout editor, reaching the island through the controller.
class IslandEditorPart : public WidgetAreaPart {
public:
    explicit IslandEditorPart(UserDefaults& defaults);
    ~IslandEditorPart() override;

    LayoutModel loadModel() override;
    void stepEdit(IslandController& c, double dt) override;
    void pinOntoGrid(IslandController& c) override;

    // The island's editor, for its menu, keys, presses and the settings window.
    LayoutEditor& editor(IslandController& c);

private:
    class Port;
    class Keys;

    UserDefaults& m_defaults;
    std::unique_ptr<Keys> m_keys;
    std::unique_ptr<Port> m_port;
    std::unique_ptr<LayoutEditor> m_editor;
};
