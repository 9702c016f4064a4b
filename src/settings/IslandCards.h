#pragma once

#include <functional>

class QWidget;
class SettingsModel;

// The cards the Island tab and the cat page place but do not build. Each card's own code registers how
// it is made; a card without a factory leaves its place empty, so the tab works before every card
// exists.
enum class IslandCard {
    islandLook,
    islandStyle,
    background,
    compactSize,
    size,
    bandSize,
    expandMethod,
    animation,
    runtimeSettings,
    activitySettings,
    fileShelf,
    desktopPet,
    compactIcons,
    bandSettings,
    expandedLibrary,
    catPane,
};

namespace IslandCards {

inline constexpr int count = int(IslandCard::catPane) + 1;

// The card's view, given the model and made under `parent`, so that it finds the settings context as it
// is built; the factory reads the card's stored values itself.
using Factory = std::function<QWidget*(SettingsModel& model, QWidget* parent)>;

// Registers (or with an empty function removes) a card's factory for views made later.
void setFactory(IslandCard card, Factory factory);
bool has(IslandCard card);
// A new view of the card under `parent`; null without a factory.
QWidget* make(IslandCard card, SettingsModel& model, QWidget* parent);
// The card's name in object names and logs.
const char* name(IslandCard card);

// Registers the cards built so far and the Island tab itself with the tab content. Safe to call again.
void installStandard();

}
