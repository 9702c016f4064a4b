#include "app/SettingsControllerLink.h"

#include "settings/SettingsController.h"

void SettingsControllerLink::attach(SettingsController* controller)
{
    m_controller = controller;
}

void SettingsControllerLink::show(std::optional<SettingsPane> pane)
{
    if (m_controller)
        m_controller->show(pane);
}

void SettingsControllerLink::refresh()
{
    if (m_controller)
        m_controller->model().refresh();
}

SettingsController* SettingsControllerLink::controller() const
{
    return m_controller.data();
}
