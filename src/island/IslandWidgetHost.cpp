// How widgets reach the islands: the widget-host hooks each island points at itself, and the union of
// what the islands show.

#include "foundation/Prefs.h"
#include "island/CompactDisplay.h"
#include "island/FrameRequests.h"
#include "island/IslandBand.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandWidgetText.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sessions/Notice.h"
#include "widgets/IslandWidget.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetSkins.h"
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

void IslandController::observeWidgetChanges()
{
    if (m_env.center) {
        QPointer<IslandController> self(this);
        IslandBandSources& sources = band().sources();
        for (WidgetKind kind : WidgetKinds::allCases) {
            IslandWidget* widget = sources.widget(kind);
            if (!widget)
                continue;
            for (const QString& name : widget->changeNotices()) {
                m_env.center->addObserver(name, this, [self, kind](const Notification&) {
                    if (self && self->layout().result().placements.contains(kind))
                        self->requests().request(Need::widgets);
                });
            }
        }
        for (const QString& name : sources.changeNotices()) {
            m_env.center->addObserver(name, this, [self](const Notification&) {
                if (self)
                    self->requests().request(Need::band);
            });
        }
    }
    // A skin choice is a write to the defaults, and so are the readouts' styles and units: the skinned
    // widgets' revisions and the readouts' follow them. A style takes or lets go of the sampler and the
    // weather it reads at once, not at the runtime display's next check, which only a change it reads
    // asks for.
    struct Seen {
        std::int64_t skins = 0;
        std::int64_t readouts = 0;
    };
    auto seen = std::make_shared<Seen>(Seen { WidgetSkinStore::revision(), band().sources().compactRevision() });
    connect(m_env.defaults, &UserDefaults::changed, this, [this, seen](const QString&) {
        if (const std::int64_t skins = WidgetSkinStore::revision(); skins != seen->skins) {
            seen->skins = skins;
            requests().request(Need::widgets);
        }
        CompactDisplay::updateConsumers();
        if (const std::int64_t readouts = band().sources().compactRevision(); readouts != seen->readouts) {
            seen->readouts = readouts;
            requests().request(Need::band);
        }
    });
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
    notices().present(*this, notice, now);
}
