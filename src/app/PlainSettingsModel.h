#pragma once

#include "settings/SettingsController.h"

// The settings model's share that the controller drives, until the settings model takes its place:
// it keeps the page and the window's visibility and has nothing to refresh.
class PlainSettingsModel final : public SettingsControllerModel {
public:
    std::optional<SettingsPane> pane() const override { return m_pane; }
    void selectPane(SettingsPane pane, std::optional<SettingsPane>) override { m_pane = pane; }
    void refresh() override { }
    void setIsland(IslandController*) override { }
    void setIntroPending(bool) override { }
    bool windowVisible() const override { return m_visible; }
    void setWindowVisible(bool visible) override { m_visible = visible; }
    void updateCompactPreviewVisibility() override { }

private:
    std::optional<SettingsPane> m_pane;
    bool m_visible = false;
};
