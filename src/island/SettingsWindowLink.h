#pragma once

#include "widgets/SettingsPane.h"

#include <optional>

class SettingsController;

// The island's one way to the settings window. The window and its controller sit above the island, so
// an island reaches them only through this link. The program's link holds the controller weakly and is
// the primary island's; the islands on further screens are given the primary's, so every island opens
// the same window.
class SettingsWindowLink {
public:
    virtual ~SettingsWindowLink() = default;
    // Shows the window on a page, or on the page it was left at; nothing while there is no controller.
    virtual void show(std::optional<SettingsPane> pane) = 0;
    // Brings the window's model up to date; nothing while there is no controller.
    virtual void refresh() = 0;
    // The controller itself, for the layers above the island that drive the window (the self-test);
    // nothing before the program makes it, or once it is gone.
    virtual SettingsController* controller() const = 0;
};
