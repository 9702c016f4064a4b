// The cards that exist in the program, registered for the Island tab and the cat page. A card's
// factory reads the card's stored values, with their defaults, itself.
#include "cat/DesktopPetWindow.h"
#include "settings/ActivitySettingsSections.h"
#include "settings/AnimationCard.h"
#include "settings/BackgroundCard.h"
#include "settings/BandSettingsCard.h"
#include "settings/BandSizeCard.h"
#include "settings/CatPane.h"
#include "settings/CompactIconsCard.h"
#include "settings/CompactSizeCard.h"
#include "settings/DesktopPetCard.h"
#include "settings/ExpandMethodCard.h"
#include "settings/ExpandedLibrary.h"
#include "settings/FileShelfSettingsPane.h"
#include "settings/IslandCards.h"
#include "settings/IslandLookCard.h"
#include "settings/IslandStyleCard.h"
#include "settings/IslandTab.h"
#include "settings/RuntimeSettingsSections.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/SizeCard.h"
#include "settings/kit/KitContext.h"

namespace {

// A card built under its column.
template <typename Card> IslandCards::Factory card()
{
    return [](SettingsModel& model, QWidget* parent) -> QWidget* { return new Card(model, parent); };
}

}

void IslandCards::installStandard()
{
    setFactory(IslandCard::islandLook, card<IslandLookCard>());
    setFactory(IslandCard::islandStyle, card<IslandStyleCard>());
    setFactory(IslandCard::background, card<BackgroundCard>());
    setFactory(IslandCard::compactSize, card<CompactSizeCard>());
    setFactory(IslandCard::size, card<SizeCard>());
    setFactory(IslandCard::bandSize, card<BandSizeCard>());
    setFactory(IslandCard::expandMethod, card<ExpandMethodCard>());
    setFactory(IslandCard::animation, card<AnimationCard>());
    setFactory(IslandCard::runtimeSettings, card<RuntimeSettingsSections>());
    setFactory(IslandCard::activitySettings, card<ActivitySettingsSections>());
    setFactory(IslandCard::fileShelf, &FileShelfSettingsPane::make);
    // The program's one pet, whatever page shows its card.
    setFactory(IslandCard::desktopPet,
        [](SettingsModel&, QWidget* parent) -> QWidget* { return new DesktopPetCard(desktopPetShared(), parent); });
    setFactory(IslandCard::compactIcons, card<CompactIconsCard>());
    setFactory(IslandCard::bandSettings, card<BandSettingsCard>());
    setFactory(IslandCard::expandedLibrary, card<ExpandedLibrary>());
    setFactory(IslandCard::catPane, card<CatPane>());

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
