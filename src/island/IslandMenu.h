#pragma once

#include "foundation/Geometry.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IslandController;
class MenuTarget;
class QMenu;
class QWidget;

// One item of the island's context menu as data: what it shows and which action it runs.
struct IslandMenuItem {
    enum class Kind {
        action,
        separator,
        submenu,
    };

    Kind kind = Kind::action;
    // The Simplified Chinese text, which is also its lookup key, and the shown (localised) title.
    QString key;
    QString title;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    // Index into the menu's actions; −1 for an item that runs nothing.
    int action = -1;
    std::vector<IslandMenuItem> submenu;
};

// The island's context menu for one right click: its items and their actions. Built anew for every right
// click and shown from the model, so everything it offers is tested without a menu on screen. Every
// action holds the island weakly and does nothing once it is gone.
struct IslandMenuModel {
    std::vector<IslandMenuItem> items;
    std::vector<std::function<void()>> actions;

    // The item with this key, also inside submenus; nothing when absent.
    const IslandMenuItem* find(const QString& key) const;
    // The keys of the top level, "-" for a separator.
    QStringList keys() const;
    // Runs the action of the item with this key; false when there is none.
    bool run(const QString& key) const;

    static IslandMenuModel build(IslandController& c, PointF p);

    // A Qt menu for the model whose items run through the target.
    std::unique_ptr<QMenu> makeMenu(MenuTarget& target, QWidget* parent) const;
};
