/*
 * Adapts the settings model to the interface the settings controller drives. The overrides forward
 * straight to the one owned model and add no state or checks, so the model handed to the
 * constructor must not be null.
 */
#include "settings/SettingsModelControl.h"

#include "settings/SettingsModel.h"

SettingsModelControl::SettingsModelControl(std::unique_ptr<SettingsModel> model)
    : m_model(std::move(model))
{
}

// Defaulted here and not in the header, which only declares SettingsModel: the unique_ptr needs
// the complete type to delete it.
SettingsModelControl::~SettingsModelControl() = default;

std::optional<SettingsPane> SettingsModelControl::pane() const
{
    return m_model->pane();
}

void SettingsModelControl::selectPane(SettingsPane pane, std::optional<SettingsPane>)
{
    // The model keeps the page shown before itself and runs its page-change step with it.
    m_model->setPane(pane);
}

void SettingsModelControl::refresh()
{
    m_model->refresh();
}

void SettingsModelControl::setIsland(IslandController* island)
{
    m_model->setIsland(island);
}

void SettingsModelControl::setIntroPending(bool pending)
{
    m_model->setIntroPending(pending);
}

bool SettingsModelControl::windowVisible() const
{
    return m_model->windowVisible();
}

void SettingsModelControl::setWindowVisible(bool visible)
{
    m_model->setWindowVisible(visible);
}

void SettingsModelControl::updateCompactPreviewVisibility()
{
    m_model->updateCompactPreviewVisibility();
}
