#include "widgets/WidgetHost.h"

#include "platform/MainThread.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetRegistry.h"

#include <QCoreApplication>
#include <QThread>

namespace {

struct Hooks {
    WidgetHost::LogHook log;
    WidgetHost::NotifyHook notify;
    WidgetHost::BeginTextHook beginText;
    WidgetHost::OpenSettingsHook openSettings;
    std::optional<WidgetKind> editingKind;
    std::set<WidgetKind> visibleKinds;
};

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void logHere(const QString& line)
{
    if (hooks().log)
        hooks().log(line);
}

} // namespace

namespace WidgetHost {

void log(const QString& line)
{
    if (onMainThread()) {
        logHere(line);
        return;
    }
    // Queued on the application object, so lines from one thread keep their order.
    runOnMain(nullptr, [line] { logHere(line); });
}

void notify(const QString& title, const QString& detail, const QString& symbol)
{
    if (hooks().notify)
        hooks().notify(title, detail, symbol);
}

void beginText(const WidgetEditorRequest& request)
{
    if (hooks().beginText)
        hooks().beginText(request);
}

void openSettings(SettingsPane pane)
{
    if (hooks().openSettings)
        hooks().openSettings(pane);
}

void setLog(LogHook hook)
{
    hooks().log = std::move(hook);
}

void setNotify(NotifyHook hook)
{
    hooks().notify = std::move(hook);
}

void setBeginText(BeginTextHook hook)
{
    hooks().beginText = std::move(hook);
}

void setOpenSettings(OpenSettingsHook hook)
{
    hooks().openSettings = std::move(hook);
}

bool noticePasses(bool noticesOn, const QString& symbol)
{
    return noticesOn || symbol == QLatin1String("timer") || symbol == QLatin1String("cup.and.saucer.fill");
}

std::optional<WidgetKind> editingKind()
{
    return hooks().editingKind;
}

void setEditingKind(std::optional<WidgetKind> kind)
{
    hooks().editingKind = kind;
}

const std::set<WidgetKind>& visibleKinds()
{
    return hooks().visibleKinds;
}

void updateVisibleKinds(const std::set<WidgetKind>& shown, const WidgetSet& widgets)
{
    std::set<WidgetKind>& visible = hooks().visibleKinds;
    if (shown == visible)
        return;
    for (WidgetKind kind : visible) {
        if (!shown.contains(kind))
            widgets.widget(kind).setVisible(false);
    }
    for (WidgetKind kind : shown) {
        if (!visible.contains(kind))
            widgets.widget(kind).setVisible(true);
    }
    visible = shown;
}

void updateVisibleKinds(const std::set<WidgetKind>& shown)
{
    updateVisibleKinds(shown, WidgetRegistry::set());
}

void reset()
{
    hooks() = Hooks {};
}

}
