#include "settings/kit/KitContext.h"

#include <QWidget>

namespace {

// Kept as a direct child of the widget it was given to, so it goes with that widget.
class ContextScope : public QObject {
public:
    explicit ContextScope(QWidget* owner, const SettingsContext& context)
        : QObject(owner)
        , value(context)
    {
    }
    SettingsContext value;
};

ContextScope* scopeOf(const QWidget* widget)
{
    // No meta-object of its own, so qobject_cast cannot tell it apart.
    for (QObject* child : widget->children()) {
        if (auto* scope = dynamic_cast<ContextScope*>(child))
            return scope;
    }
    return nullptr;
}

} // namespace

SettingsContext settingsContext(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* scope = scopeOf(w))
            return scope->value;
    }
    return {};
}

void setSettingsContext(QWidget* widget, const SettingsContext& context)
{
    if (auto* scope = scopeOf(widget)) {
        if (scope->value == context)
            return;
        scope->value = context;
    } else {
        bool same = settingsContext(widget) == context;
        new ContextScope(widget, context);
        if (same)
            return;
    }
    widget->update();
    for (auto* child : widget->findChildren<QWidget*>())
        child->update();
}
