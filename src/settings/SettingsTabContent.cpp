#include "settings/SettingsTabContent.h"

#include "settings/SettingsModel.h"

#include <QStackedLayout>

namespace {

std::array<SettingsTabContent::Factory, 5>& factories()
{
    static std::array<SettingsTabContent::Factory, 5> list;
    return list;
}

} // namespace

void SettingsTabContent::setFactory(SettingsTab tab, Factory factory)
{
    factories()[size_t(tab)] = std::move(factory);
}

SettingsTabContent::SettingsTabContent(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("settingsTabContent"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(&m_model, &SettingsModel::paneChanged, this, [this] { follow(); });
    follow();
}

void SettingsTabContent::follow()
{
    m_shown = m_model.tab();
    QWidget*& view = m_views[size_t(m_shown)];
    if (!view) {
        const Factory& make = factories()[size_t(m_shown)];
        view = make ? make(m_model) : nullptr;
        if (!view)
            view = new QWidget();
        view->setObjectName(SettingsTabs::rawValue(m_shown) + QStringLiteral("Tab"));
        m_stack->addWidget(view);
    }
    m_stack->setCurrentWidget(view);
}
