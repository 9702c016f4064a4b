#include "settings/IslandCards.h"

#include <QString>
#include <QWidget>
#include <array>

namespace {

std::array<IslandCards::Factory, IslandCards::count>& factories()
{
    static std::array<IslandCards::Factory, IslandCards::count> list;
    return list;
}

} // namespace

namespace IslandCards {

void setFactory(IslandCard card, Factory factory)
{
    factories()[size_t(card)] = std::move(factory);
}

bool has(IslandCard card)
{
    return bool(factories()[size_t(card)]);
}

QWidget* make(IslandCard card, SettingsModel& model, QWidget* parent)
{
    const Factory& factory = factories()[size_t(card)];
    QWidget* view = factory ? factory(model, parent) : nullptr;
    if (view && view->objectName().isEmpty())
        view->setObjectName(QString::fromLatin1(name(card)));
    return view;
}

const char* name(IslandCard card)
{
    static const char* const names[] = { "islandLook", "islandStyle", "background", "compactSize", "size",
        "bandSize", "expandMethod", "animation", "runtimeSettings", "activitySettings", "fileShelf", "desktopPet",
        "compactIcons", "bandSettings", "expandedLibrary", "catPane" };
    static_assert(std::size(names) == IslandCards::count);
    return names[size_t(card)];
}

}
