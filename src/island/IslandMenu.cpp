/*
 * Turns a right click at a point into a context menu held as plain data. The build step asks the
 * editor, the widget area and the layout what lies at that point, then appends items and their
 * closures side by side, so an item carries only an index into the action list. The same model can
 * be searched and run by key, or be turned into a QMenu whose entries use the same indices. Items
 * and actions must therefore stay paired: reordering or dropping actions after the build would
 * make items run the wrong one.
 */
#include "island/IslandEditorPart.h"
#include "island/IslandMenu.h"

#include "foundation/L10n.h"
#include "foundation/MenuTarget.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "records/ApprovalConfig.h"
#include "sessions/SessionStore.h"
#include "widgets/WidgetRegistry.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

QString sizeKey(WidgetSize size)
{
    switch (size) {
    case WidgetSize::small:
        return QStringLiteral("小");
    case WidgetSize::medium:
        return QStringLiteral("中");
    case WidgetSize::large:
        return QStringLiteral("大");
    case WidgetSize::wide:
        return QStringLiteral("整行");
    }
    // A size without a case above ends here with an empty key.
    return {};
}

// Every mode other than `always` shares the second text.
QString modeKey(ApprovalMode mode)
{
    return mode == ApprovalMode::always ? QStringLiteral("在刘海批准") : QStringLiteral("跟随终端");
}

// Builds the items, appending each action and handing the item its index.
class Builder {
public:
    explicit Builder(IslandController& c)
        : m_island(&c)
    {
    }

    IslandMenuModel model;

    // Appends the action first and then takes size − 1 as the index, so the first action gets 0.
    // An empty function adds nothing and leaves the index at −1.
    IslandMenuItem item(const QString& key, std::function<void(IslandController&)> action)
    {
        IslandMenuItem it;
        it.key = key;
        it.title = L(key);
        if (action) {
            // A local copy lets the closure hold the weak pointer itself; capturing the builder
            // would leave it dangling once build returns.
            QPointer<IslandController> island = m_island;
            model.actions.push_back([island, action] {
                if (island)
                    action(*island);
            });
            it.action = int(model.actions.size()) - 1;
        }
        return it;
    }

    void add(IslandMenuItem it) { model.items.push_back(std::move(it)); }
    void separator() { model.items.push_back({ .kind = IslandMenuItem::Kind::separator }); }

private:
    QPointer<IslandController> m_island;
};

IslandInputSources* sourcesOf(IslandController& c)
{
    return &c.input().sources();
}

} // namespace

// Searches depth first, an item before its submenu, and the first match wins. Both approval
// submenus use the same mode keys, so such a key finds the entry under file changes, which is
// built first. The pointer leads into this model's items and is valid only while they stay
// unchanged.
const IslandMenuItem* IslandMenuModel::find(const QString& key) const
{
    std::function<const IslandMenuItem*(const std::vector<IslandMenuItem>&)> walk
        = [&](const std::vector<IslandMenuItem>& list) -> const IslandMenuItem* {
        for (const IslandMenuItem& it : list) {
            if (it.kind != IslandMenuItem::Kind::separator && it.key == key)
                return &it;
            if (const IslandMenuItem* inner = walk(it.submenu))
                return inner;
        }
        return nullptr;
    };
    return walk(items);
}

QStringList IslandMenuModel::keys() const
{
    QStringList out;
    for (const IslandMenuItem& it : items)
        out << (it.kind == IslandMenuItem::Kind::separator ? QStringLiteral("-") : it.key);
    return out;
}

// With five actions the indices 0 to 4 run; −1, a submenu's own index, does not, nor does a
// disabled item. True means the action was called, even if the island was already gone and it did
// nothing.
bool IslandMenuModel::run(const QString& key) const
{
    const IslandMenuItem* it = find(key);
    if (!it || it->action < 0 || it->action >= int(actions.size()) || !it->enabled)
        return false;
    actions[std::size_t(it->action)]();
    return true;
}

// Outside the editor and away from any body widget the top level is edit, settings, separator, the
// two approval submenus, separator, reset. A body widget puts its sizes and its removal in front
// of these.
IslandMenuModel IslandMenuModel::build(IslandController& c, PointF p)
{
    Builder b(c);

    // The widget under the pointer: a palette tile while editing, else a placed widget.
    std::optional<WidgetKind> kind;
    bool tile = false;
    if (c.editor().editing()) {
        if (auto tile = c.editor().palette().hitPaletteTile(p))
            kind = tile->first;
        tile = kind.has_value();
    }
    // Also reached while editing when no palette tile was hit, so placed widgets keep their
    // section there.
    if (!kind)
        kind = c.widgetArea().hitWidget(c, p);
    bool inBody = kind && std::find(c.layout().model().body.begin(), c.layout().model().body.end(), *kind) != c.layout().model().body.end();
    // A widget in an ear gets no widget section.
    if (kind && (tile || inBody)) {
        WidgetKind k = *kind;
        IslandInputSources* sources = sourcesOf(c);
        std::vector<WidgetSize> sizes = sources ? sources->widgetSizes(k) : WidgetRegistry::fields(k).sizes;
        // A widget with a single size offers no choice, so the size section and its separator are
        // left out.
        if (sizes.size() >= 2) {
            WidgetSize current = c.layout().model().size(k);
            for (WidgetSize size : sizes) {
                IslandMenuItem it
                    = b.item(sizeKey(size), [k, size](IslandController& island) { island.editor().setSize(k, size); });
                it.checkable = true;
                it.checked = size == current;
                // The current size stays enabled; another one only when the editor can give a
                // result for it.
                it.enabled = size == current || c.editor().sized(k, size).has_value();
                b.add(it);
            }
            b.separator();
        }
        // A palette tile is offered sizes only; removal is for a widget placed in the body.
        if (!tile) {
            b.add(b.item(QStringLiteral("移除"), [k](IslandController& island) { island.editor().removeWidget(k); }));
            b.separator();
        }
    }

    if (c.editor().editing()) {
        b.add(b.item(QStringLiteral("完成编辑"),
            [](IslandController& island) { island.editor().endEdit(QStringLiteral("menu")); }));
    } else {
        b.add(b.item(QStringLiteral("编辑小组件…"),
            [](IslandController& island) { island.editor().enterEdit(false, QStringLiteral("menu")); }));
        b.add(b.item(QStringLiteral("设置…"),
            [](IslandController& island) { island.input().showSettingsWindow(island); }));
        b.separator();
        ApprovalConfig config = c.services().store ? c.services().store->config() : ApprovalConfig {};
        for (bool shell : { false, true }) {
            // The holder gets no action of its own; its entries are added to its submenu below,
            // while their actions join the one shared list.
            IslandMenuItem holder = b.item(shell ? QStringLiteral("终端命令审批") : QStringLiteral("文件改动审批"), {});
            holder.kind = IslandMenuItem::Kind::submenu;
            ApprovalMode current = shown(config.mode(shell));
            for (ApprovalMode mode : ApprovalModes::choices) {
                IslandMenuItem it = b.item(modeKey(mode), [shell, mode](IslandController& island) {
                    island.input().setApproval(island, shell, mode);
                });
                it.checkable = true;
                it.checked = mode == current;
                holder.submenu.push_back(it);
            }
            b.add(holder);
        }
    }

    b.separator();
    b.add(b.item(QStringLiteral("恢复默认布局"), [](IslandController& island) { island.editor().resetLayout(); }));
    // The model is a member of the builder, so without the explicit move the return would copy it.
    return std::move(b.model);
}

std::unique_ptr<QMenu> IslandMenuModel::makeMenu(MenuTarget& target, QWidget* parent) const
{
    auto menu = std::make_unique<QMenu>(parent);
    // The target gets the whole list in the same order, so the index stored in each item means the
    // same action there, also after this model is gone.
    target.actions = actions;
    std::function<void(QMenu&, const std::vector<IslandMenuItem>&)> fill
        = [&](QMenu& into, const std::vector<IslandMenuItem>& list) {
              for (const IslandMenuItem& it : list) {
                  switch (it.kind) {
                  case IslandMenuItem::Kind::separator:
                      into.addSeparator();
                      break;
                  case IslandMenuItem::Kind::submenu:
                      // The parent menu owns the submenu it creates, so freeing the top menu frees
                      // them all.
                      fill(*into.addMenu(it.title), it.submenu);
                      break;
                  case IslandMenuItem::Kind::action: {
                      QAction* action = into.addAction(it.title);
                      // Qt shows a check mark only on a checkable action, so this is set before
                      // the checked state.
                      action->setCheckable(it.checkable);
                      action->setChecked(it.checked);
                      action->setEnabled(it.enabled);
                      if (it.action >= 0)
                          target.attach(action, it.action);
                      break;
                  }
                  }
              }
          };
    fill(*menu, items);
    return menu;
}
