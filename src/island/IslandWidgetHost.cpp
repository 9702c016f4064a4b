// How widgets reach the islands: the widget-host hooks each island points at itself, and the union of
// what the islands show.

#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandWidgetText.h"
#include "sessions/Notice.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetHost.h"

#include <QPointer>

void IslandController::publishWidgetVisibility()
{
    std::set<WidgetKind> shown;
    for (IslandController* island : liveControllers())
        shown.insert(island->layout().visibleWidgets().begin(), island->layout().visibleWidgets().end());
    WidgetHost::updateVisibleKinds(shown);
}

void IslandController::installWidgetHost()
{
    QPointer<IslandController> self(this);
    WidgetHost::setLog([self](const QString& line) {
        if (self)
            self->logInput(line);
    });
    WidgetHost::setOpenSettings([self](SettingsPane pane) {
        if (!self)
            return;
        self->input().closeIsland(*self, true);
        self->input().showSettings(*self, pane);
    });
    WidgetHost::setBeginText([self](const WidgetEditorRequest& request) {
        if (self)
            self->input().beginWidgetText(*self, request);
    });
    WidgetHost::setNotify([self](const QString& title, const QString& detail, const QString& symbol) {
        if (self)
            self->presentWidgetNotice(title, detail, symbol);
    });
}

void IslandController::activateWidgetHost()
{
    QPointer<IslandController> self(this);
    WidgetHost::setBeginText([self](const WidgetEditorRequest& request) {
        if (self)
            self->input().beginWidgetText(*self, request);
    });
    // After a press the island stays open behind the settings window.
    WidgetHost::setOpenSettings([self](SettingsPane pane) {
        if (self)
            self->input().showSettings(*self, pane);
    });
    WidgetHost::setLog([self](const QString& line) {
        if (self)
            self->logInput(line);
    });
}

void IslandController::presentWidgetNotice(const QString& title, const QString& detail, const QString& symbol)
{
    if (!WidgetHost::noticePasses(prefs().notices(), symbol))
        return;
    const double now = this->now();
    Notice notice;
    notice.id = QStringLiteral("widget.") + symbol + u'.' + QString::number(static_cast<qint64>(now * 10));
    notice.tone = NoticeTone::done;
    notice.agent = QStringLiteral("symbol:") + symbol;
    notice.title = title;
    notice.status = detail;
    parts().notices->present(*this, notice, now);
}
