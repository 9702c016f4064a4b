// The cards that exist in the program, registered for the Island tab and the cat page. A card's
// factory reads the card's stored values, with their defaults, itself.
#include "settings/CatPane.h"
#include "settings/CompactIconsCard.h"
#include "settings/ExpandedLibrary.h"
#include "settings/IslandCards.h"

void IslandCards::installStandard()
{
    setFactory(IslandCard::compactIcons, [](SettingsModel& model) { return new CompactIconsCard(model); });
    setFactory(IslandCard::expandedLibrary, [](SettingsModel& model) { return new ExpandedLibrary(model); });
    setFactory(IslandCard::catPane, [](SettingsModel& model) { return new CatPane(model); });
}
