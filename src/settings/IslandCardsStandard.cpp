// The cards that exist in the program, registered for the Island tab and the cat page. A card's
// factory reads the card's stored values, with their defaults, itself.
#include "settings/CatPane.h"
#include "settings/CompactIconsCard.h"
#include "settings/ExpandedLibrary.h"
#include "settings/IslandCards.h"
#include "settings/IslandTab.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/kit/KitContext.h"

void IslandCards::installStandard()
{
    setFactory(IslandCard::compactIcons, [](SettingsModel& model, QWidget* parent) { return new CompactIconsCard(model, parent); });
    setFactory(IslandCard::expandedLibrary, [](SettingsModel& model, QWidget* parent) { return new ExpandedLibrary(model, parent); });
    setFactory(IslandCard::catPane, [](SettingsModel& model, QWidget* parent) { return new CatPane(model, parent); });

    // The tab's scroll body finds the model (for scroll requests) in the context of its parent as it is
    // made, and the tab content parents its tabs only after making them: the tab is made under a
    // stand-in. Its cards are made later, in place.
    SettingsTabContent::setFactory(SettingsTab::island, [](SettingsModel& model) -> QWidget* {
        QWidget staging;
        setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, &model });
        auto* tab = new IslandTab(model, &staging);
        tab->setParent(nullptr);
        return tab;
    });
}
