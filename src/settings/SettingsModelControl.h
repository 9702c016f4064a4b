#pragma once

#include "settings/SettingsController.h"

#include <memory>

class SettingsModel;

// The settings model as the settings controller drives it: the page, the window's visibility, the
// island, the intro and the refreshes all go to the one model.
class SettingsModelControl final : public SettingsControllerModel {
public:
    // Takes the model over; it lives as long as the controller.
    explicit SettingsModelControl(std::unique_ptr<SettingsModel> model);
    ~SettingsModelControl() override;

    SettingsModel& model() { return *m_model; }

    std::optional<SettingsPane> pane() const override;
    void selectPane(SettingsPane pane, std::optional<SettingsPane> previous) override;
    void refresh() override;
    void setIsland(IslandController* island) override;
    void setIntroPending(bool pending) override;
    bool windowVisible() const override;
    void setWindowVisible(bool visible) override;
    void updateCompactPreviewVisibility() override;

private:
    std::unique_ptr<SettingsModel> m_model;
};
