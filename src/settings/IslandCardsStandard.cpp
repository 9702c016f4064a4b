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
#include "settings/IslandTab.h"
#include "settings/RuntimeSettingsSections.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/SizeCard.h"
#include "settings/kit/KitContext.h"

void IslandCards::installStandard()
{
    setFactory(IslandCard::islandLook, [](SettingsModel& model, QWidget* parent) { return new IslandLookCard(model, parent); });
    setFactory(IslandCard::islandStyle, [](SettingsModel& model, QWidget* parent) { return new IslandStyleCard(model, parent); });
    setFactory(IslandCard::background, [](SettingsModel& model, QWidget* parent) { return new BackgroundCard(model, parent); });
    setFactory(IslandCard::bandSettings, [](SettingsModel& model, QWidget* parent) { return new BandSettingsCard(model, parent); });
    setFactory(IslandCard::bandSize, [](SettingsModel& model, QWidget* parent) { return new BandSizeCard(model, parent); });
    setFactory(IslandCard::compactIcons, [](SettingsModel& model, QWidget* parent) { return new CompactIconsCard(model, parent); });
    setFactory(IslandCard::expandedLibrary, [](SettingsModel& model, QWidget* parent) { return new ExpandedLibrary(model, parent); });
    setFactory(IslandCard::catPane, [](SettingsModel& model, QWidget* parent) { return new CatPane(model, parent); });
    setFactory(IslandCard::expandMethod, [](SettingsModel& model, QWidget* parent) { return new ExpandMethodCard(model, parent); });
    setFactory(IslandCard::animation, [](SettingsModel& model, QWidget* parent) { return new AnimationCard(model, parent); });
    setFactory(IslandCard::size, [](SettingsModel& model, QWidget* parent) { return new SizeCard(model, parent); });
    setFactory(IslandCard::compactSize, [](SettingsModel& model, QWidget* parent) { return new CompactSizeCard(model, parent); });
    setFactory(IslandCard::runtimeSettings, [](SettingsModel& model, QWidget* parent) { return new RuntimeSettingsSections(model, parent); });
    setFactory(IslandCard::activitySettings, [](SettingsModel& model, QWidget* parent) { return new ActivitySettingsSections(model, parent); });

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
