#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QAction;

// Runs the actions of a context menu. Whoever builds the menu appends each item's closure to `actions`
// and attaches the item with the index of its closure; choosing the item runs that closure. Items do not
// own the target: the code that shows the menu keeps it alive while the menu is open, and an item whose
// target is gone does nothing. Main thread only.
//
//   auto target = std::make_unique<MenuTarget>();
//   QAction* item = menu.addAction(title);
//   target->actions.push_back([this] { openSettings(); });
//   target->attach(item, int(target->actions.size()) - 1);
class MenuTarget : public QObject {
    Q_OBJECT

public:
    explicit MenuTarget(QObject* parent = nullptr);

    std::vector<std::function<void()>> actions;

    // Gives the item its action index and makes choosing it call run().
    void attach(QAction* item, int index);

    // The item's action index; −1 for an item that has none.
    static int tag(const QAction* item);
    static void setTag(QAction* item, int index);

    // Runs actions[tag of the item]; an item without a tag or with a tag outside the list does nothing.
    void run(QAction* item);
};
