#pragma once

#include "settings/SettingsController.h"

#include <memory>

class SettingsModel;

// The settings model as its controller drives it: the controller owns this, and this owns the model.
class ControlledSettingsModel final : public SettingsControllerModel {
public:
    explicit ControlledSettingsModel(std::unique_ptr<SettingsModel> model);
    ~ControlledSettingsModel() override;

    SettingsModel& model() const { return *m_model; }

    std::optional<SettingsPane> pane() const override;
    // The model's page setter runs its page-change step with the page it had.
    void selectPane(SettingsPane pane, std::optional<SettingsPane> previous) override;
    void refresh() override;
    void setIsland(IslandController* island) override;
    void setIntroPending(bool pending) override;
    bool windowVisible() const override;
    void setWindowVisible(bool visible) override;
    void updateCompactPreviewVisibility() override;
    void backdropStillChanged() override;

private:
    std::unique_ptr<SettingsModel> m_model;
};
