#include "foundation/MenuTarget.h"

#include <QAction>

MenuTarget::MenuTarget(QObject* parent)
    : QObject(parent)
{
}

void MenuTarget::attach(QAction* item, int index)
{
    setTag(item, index);
    // The target is the context: once it is destroyed the item no longer reaches it.
    connect(item, &QAction::triggered, this, [this, item] { run(item); });
}

int MenuTarget::tag(const QAction* item)
{
    bool ok = false;
    int index = item ? item->data().toInt(&ok) : -1;
    return ok ? index : -1;
}

void MenuTarget::setTag(QAction* item, int index)
{
    item->setData(index);
}

void MenuTarget::run(QAction* item)
{
    int index = tag(item);
    if (index < 0 || size_t(index) >= actions.size())
        return;
    // A copy: the action may replace the menu and with it this target or its list.
    std::function<void()> action = actions[size_t(index)];
    if (action)
        action();
}
