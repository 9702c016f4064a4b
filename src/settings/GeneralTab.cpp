#include "settings/GeneralTab.h"

#include "settings/GeneralPane.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/UpdateSource.h"
#include "settings/kit/KitContext.h"

GeneralTab::GeneralTab(SettingsModel& model, UpdateSource& updates, QWidget* parent)
    : GeneralTab(new GeneralPane(model, updates, parent), parent)
{
}

GeneralTab::GeneralTab(GeneralPane* pane, QWidget* parent)
    : TabScroll(maxWidth, splitWidth, pane, parent)
    , m_pane(pane)
{
    setObjectName(QStringLiteral("generalTab"));
}

GeneralTab* GeneralTab::make(SettingsModel& model, UpdateSource& updates)
{
    // The kit reads the embedded flag and the model from a view's parent when the view is made; the
    // tab content parents its tabs only after making them, so the tab is made under a stand-in.
    QWidget staging;
    setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
    auto* tab = new GeneralTab(model, updates, &staging);
    tab->setParent(nullptr);
    return tab;
}

void GeneralTab::install(std::shared_ptr<UpdateSource> updates)
{
    SettingsTabContent::setFactory(SettingsTab::general,
        [updates](SettingsModel& model) -> QWidget* { return make(model, *updates); });
}
