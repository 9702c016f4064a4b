// The cards that exist in the program, registered for the Island tab and the cat page. A card's
// factory reads the card's stored values, with their defaults, itself.
#include "settings/BackgroundCard.h"
#include "settings/BandSettingsCard.h"
#include "settings/BandSizeCard.h"
#include "settings/CatPane.h"
#include "settings/CompactIconsCard.h"
#include "settings/ExpandedLibrary.h"
#include "settings/IslandCards.h"
#include "settings/IslandLookCard.h"
#include "settings/IslandStyleCard.h"

void IslandCards::installStandard()
{
    setFactory(IslandCard::islandLook, [](SettingsModel& model) { return new IslandLookCard(model); });
    setFactory(IslandCard::islandStyle, [](SettingsModel& model) { return new IslandStyleCard(model); });
    setFactory(IslandCard::background, [](SettingsModel& model) { return new BackgroundCard(model); });
    setFactory(IslandCard::bandSettings, [](SettingsModel& model) { return new BandSettingsCard(model); });
    setFactory(IslandCard::bandSize, [](SettingsModel& model) { return new BandSizeCard(model); });
    setFactory(IslandCard::compactIcons, [](SettingsModel& model) { return new CompactIconsCard(model); });
    setFactory(IslandCard::expandedLibrary, [](SettingsModel& model) { return new ExpandedLibrary(model); });
    setFactory(IslandCard::catPane, [](SettingsModel& model) { return new CatPane(model); });
}
