/*
 * Passes the controller's calls on to the settings model it owns and keeps no other state. The
 * methods use the model without a check, so it must not be null.
 */
#include "settings/ControlledSettingsModel.h"

#include "settings/SettingsModel.h"

ControlledSettingsModel::ControlledSettingsModel(std::unique_ptr<SettingsModel> model)
    : m_model(std::move(model))
{
}

// Defined here because destroying the unique_ptr needs the complete SettingsModel, which the
// header only declares.
ControlledSettingsModel::~ControlledSettingsModel() = default;

std::optional<SettingsPane> ControlledSettingsModel::pane() const
{
    return m_model->pane();
}

void ControlledSettingsModel::selectPane(SettingsPane pane, std::optional<SettingsPane>)
{
    m_model->setPane(pane);
}

void ControlledSettingsModel::refresh()
{
    m_model->refresh();
}

void ControlledSettingsModel::setIsland(IslandController* island)
{
    m_model->setIsland(island);
}

void ControlledSettingsModel::setIntroPending(bool pending)
{
    m_model->setIntroPending(pending);
}

bool ControlledSettingsModel::windowVisible() const
{
    return m_model->windowVisible();
}

void ControlledSettingsModel::setWindowVisible(bool visible)
{
    m_model->setWindowVisible(visible);
}

void ControlledSettingsModel::updateCompactPreviewVisibility()
{
    m_model->updateCompactPreviewVisibility();
}

void ControlledSettingsModel::backdropStillChanged()
{
    // The one call whose name differs on the model's side: a changed backdrop still arrives there
    // as a changed background snapshot.
    m_model->backgroundSnapshotDidChange();
}
