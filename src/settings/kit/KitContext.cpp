#include "settings/kit/KitContext.h"

#include <QHash>
#include <QWidget>

namespace {

class ContextScope;

// The widgets given a context, so that finding the nearest one up the tree looks each ancestor up
// once instead of going through its children: every kit view reads it on every paint.
QHash<const QWidget*, ContextScope*>& scopes()
{
    // Never destroyed: a scope going with a widget late in the process's exit still finds it.
    static auto* all = new QHash<const QWidget*, ContextScope*>;
    return *all;
}

// Kept as a direct child of the widget it was given to, so it goes with that widget.
class ContextScope : public QObject {
public:
    explicit ContextScope(QWidget* owner, const SettingsContext& context)
        : QObject(owner)
        , value(context)
        , m_owner(owner)
    {
        scopes().insert(owner, this);
    }
    ~ContextScope() override { scopes().remove(m_owner); }
    SettingsContext value;

private:
    const QWidget* m_owner;
};

ContextScope* scopeOf(const QWidget* widget)
{
    return scopes().value(widget);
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
