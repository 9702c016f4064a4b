// The cards that exist in the program, registered for the Island tab and the cat page. A card's
// factory reads the card's stored values, with their defaults, itself.
#include "settings/ActivitySettingsSections.h"
#include "settings/AnimationCard.h"
#include "settings/BackgroundCard.h"
#include "settings/BandSettingsCard.h"
#include "settings/BandSizeCard.h"
#include "settings/CatPane.h"
#include "settings/CompactIconsCard.h"
#include "settings/CompactSizeCard.h"
#include "settings/ExpandMethodCard.h"
#include "settings/ExpandedLibrary.h"
#include "settings/IslandCards.h"
#include "settings/IslandLookCard.h"
#include "settings/IslandStyleCard.h"
#include "settings/RuntimeSettingsSections.h"
#include "settings/SizeCard.h"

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
    setFactory(IslandCard::expandMethod, [](SettingsModel& model) { return new ExpandMethodCard(model); });
    setFactory(IslandCard::animation, [](SettingsModel& model) { return new AnimationCard(model); });
    setFactory(IslandCard::size, [](SettingsModel& model) { return new SizeCard(model); });
    setFactory(IslandCard::compactSize, [](SettingsModel& model) { return new CompactSizeCard(model); });
    setFactory(IslandCard::runtimeSettings, [](SettingsModel& model) { return new RuntimeSettingsSections(model); });
    setFactory(
        IslandCard::activitySettings, [](SettingsModel& model) { return new ActivitySettingsSections(model); });
}
