// The cards that exist in the program, registered for the Island tab and the cat page. A card's
// factory reads the card's stored values, with their defaults, itself.
#include "settings/CatPane.h"
#include "settings/CompactIconsCard.h"
#include "settings/ExpandedLibrary.h"
#include "settings/IslandCards.h"
#include "settings/IslandTab.h"
#include "settings/SettingsTabContent.h"

void IslandCards::installStandard()
{
    setFactory(IslandCard::compactIcons, [](SettingsModel& model, QWidget* parent) { return new CompactIconsCard(model, parent); });
    setFactory(IslandCard::expandedLibrary, [](SettingsModel& model, QWidget* parent) { return new ExpandedLibrary(model, parent); });
    setFactory(IslandCard::catPane, [](SettingsModel& model, QWidget* parent) { return new CatPane(model, parent); });

    SettingsTabContent::setFactory(SettingsTab::island, [](SettingsModel& model) { return new IslandTab(model); });
}
