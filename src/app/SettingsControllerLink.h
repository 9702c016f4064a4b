#pragma once

#include "island/SettingsWindowLink.h"

#include <QPointer>

// The program's settings link: the controller the application delegate makes, held weakly. The
// delegate owns the controller and lets it go before its islands when the process ends; an island
// asking then shows nothing instead of reaching a window that is gone.
class SettingsControllerLink final : public SettingsWindowLink {
public:
    // The controller the islands reach from now on.
    void attach(SettingsController* controller);

    void show(std::optional<SettingsPane> pane) override;
    void refresh() override;
    SettingsController* controller() const override;

private:
    QPointer<SettingsController> m_controller;
};
