// The island's hit rule and input shape, the monitors that see clicks elsewhere, closing the island,
// and the input log's event lines. The press chain itself is in IslandPresses.cpp.

#include "island/IslandInput.h"

#include "foundation/IslandPrefs.h"
#include "foundation/MenuTarget.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/SettingsWindowLink.h"
#include "platform/PointerSource.h"
#include "platform/ScreenState.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

RectF grownBy(const RectF& r, double d)
{
    RectF s = r.standardized();
    return { s.x - d, s.y - d, s.width + 2 * d, s.height + 2 * d };
}

QString one(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString fixed1(double v)
{
    return QString::asprintf("%.1f", v);
}

// A view rectangle as the panel pixels it touches (top-down), grown outward to whole pixels.
// A view path (y up) as the panel's pixels (y down).
QRegion pathPixels(const QPainterPath& path, double scale, double height)
{
    const QTransform toPixels(scale, 0, 0, -scale, 0, height * scale);
    return QRegion(path.toFillPolygon(toPixels).toPolygon(), Qt::WindingFill);
}

QRect pixelsOf(const RectF& r, double scale, double height)
{
    if (r.isEmpty() || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width)
        || !std::isfinite(r.height))
        return {};
    RectF s = r.standardized();
    double x0 = std::floor(s.minX() * scale), x1 = std::ceil(s.maxX() * scale);
    double y0 = std::floor((height - s.maxY()) * scale), y1 = std::ceil((height - s.minY()) * scale);
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

} // namespace

NowPlayingSource* IslandInputSources::music()
{
    return &MusicCenter::shared();
}

void IslandInputSources::musicCommand(MusicCommand command, MusicPlayerID player)
{
    MusicCenter::shared().command(command, player);
}

void IslandInputSources::togglePomodoro()
{
    Pomodoro::shared().toggle();
}

bool IslandInputSources::widgetClick(
    WidgetKind kind, PointF local, Placement placement, SizeF size, const WidgetContext& ctx)
{
    return WidgetRegistry::widget(kind).click(local, placement, size, ctx);
}

std::vector<WidgetSize> IslandInputSources::widgetSizes(WidgetKind kind)
{
    return WidgetRegistry::fields(kind).sizes;
}

bool IslandInputSources::screenUnavailable()
{
    return ScreenState::shared().unavailable();
}

bool IslandInputSources::applicationActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::unique_ptr<PointerMonitor> IslandInputSources::makeMonitor(PointerMonitor::Handler handler)
{
    return PointerMonitor::system(std::move(handler));
}

// Presses and moves inside this program, seen before any window gets them. Only the event as its
// window receives it counts: Qt hands the same press on to each widget on the way.
class IslandInput::LocalMonitor final : public QObject {
public:
    explicit LocalMonitor(PointerMonitor::Handler handler)
        : m_handler(std::move(handler))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~LocalMonitor() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWindowType())
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton)
                m_handler(PointerMonitor::Event::leftDown);
            else if (button == Qt::RightButton)
                m_handler(PointerMonitor::Event::rightDown);
        } else if (event->type() == QEvent::MouseMove) {
            m_handler(PointerMonitor::Event::moved);
        }
        return false;
    }

private:
    PointerMonitor::Handler m_handler;
};

IslandInput::IslandInput(std::shared_ptr<SettingsWindowLink> settings, std::shared_ptr<IslandInputSources> sources)
    : m_settings(std::move(settings))
    , m_sources(std::move(sources))
{
    if (!m_settings)
        qFatal("an island's input needs a settings link");
    if (!m_sources)
        qFatal("an island's input needs its sources");
}

IslandInput::~IslandInput() = default;

void IslandInput::showSettings(IslandController&, SettingsPane pane)
{
    m_settings->show(pane);
}

void IslandInput::showSettingsWindow(IslandController&)
{
    m_settings->show(std::nullopt);
}

void IslandInput::refreshSettings(IslandController&)
{
    m_settings->refresh();
}

bool IslandInput::levelHit(IslandController& c, PointF p)
{
    if (!c.parts().band->levelShown(c))
        return false;
    RectF island = c.parts().geometry->currentIsland(c);
    return levelDisplayPath(grownBy(IslandGeometry::levelHUDFrame(c, island), 4)).contains(QPointF(p.x, p.y));
}

bool IslandInput::accepts(IslandController& c, PointF p)
{
    const IslandState& s = c.state();
    IslandParts& parts = c.parts();
    // A drag keeps receiving events wherever the pointer goes.
    if (c.editor().dragging() || s.horizontalDrag)
        return true;
    if (parts.band->levelDragging(c) || levelHit(c, p) || parts.geometry->contains(c, p) || activityDropContains(c, p))
        return true;
    if (!c.editor().editing())
        return false;
    RectF island = parts.geometry->currentIsland(c);
    double w = std::max(520.0, island.width);
    double h = c.editor().palette().paletteHeight(w);
    RectF palette { island.midX() - w / 2, island.minY() - 10 - h, w, h };
    return palette.contains(p) || c.editor().hitBadge(p).has_value();
}

QRegion IslandInput::outlinePixels(IslandController& c, const RectF& island, double radius, double scale, double height)
{
    OutlineKey key { island, radius, IslandPrefs::liveTopRadius(), scale, height };
    if (m_outlineKey && *m_outlineKey == key)
        return m_outline;
    m_outlineKey = key;
    m_outline = pathPixels(islandCGPath(island, radius), scale, height);
    // A capsule floating under the screen's top edge also owns the strip above it.
    if (height - island.maxY() > 0.5)
        m_outline += pixelsOf({ island.minX(), island.maxY(), island.width, height - island.maxY() }, scale, height);
    (void)c;
    return m_outline;
}

std::vector<RectF> IslandInput::acceptedRegion(IslandController& c)
{
    const IslandState& s = c.state();
    IslandParts& parts = c.parts();
    IslandView* view = c.canvas();
    if (!view)
        return {};
    RectF bounds = view->bounds();
    double height = bounds.height;
    double scale = view->devicePixelRatioF();
    if (!(scale > 0))
        scale = 1;
    if (c.editor().dragging() || s.horizontalDrag || parts.band->levelDragging(c))
        return { bounds };

    RectF island = parts.geometry->currentIsland(c);
    double radius = parts.geometry->currentRadius(c);
    QRegion pixels = outlinePixels(c, island, radius, scale, height);
    if (parts.band->levelShown(c))
        pixels += pathPixels(levelDisplayPath(grownBy(IslandGeometry::levelHUDFrame(c, island), 4)), scale, height);
    if (parts.band->split().to == 1) {
        // Round as drawn, a little larger: a press beside a drop's rounded end reaches the window below.
        for (const ActivityDrop& drop : parts.drawing->activityDrops(c, island))
            pixels += pathPixels(activityDropPath(grownBy(drop.rect, 3)), scale, height);
    }
    if (c.editor().editing()) {
        double w = std::max(520.0, island.width);
        double h = c.editor().palette().paletteHeight(w);
        pixels += pixelsOf({ island.midX() - w / 2, island.minY() - 10 - h, w, h }, scale, height);
        for (const RectF& badge : c.editor().badgeRects())
            pixels += pixelsOf(badge, scale, height);
    }
    std::vector<RectF> region;
    region.reserve(pixels.rectCount());
    for (const QRect& r : pixels) {
        region.push_back(
            { r.x() / scale, height - (r.y() + r.height()) / scale, r.width() / scale, r.height() / scale });
    }
    return region;
}

void IslandInput::refreshMouseAcceptance(IslandController& c, PointF screenPoint, bool fromMonitor)
{
    IslandState& s = c.state();
    IslandPanel* panel = c.window();
    if (!panel)
        return;
    bool eligible = !c.motion().hiddenByRuntime() && !c.motion().hiddenByDisplayPolicy() && panel->isVisible()
        && !m_sources->screenUnavailable();
    if (eligible && c.parts().devtools->suppressLive())
        return;
    const std::optional<PointF>& standIn = c.standInPointer().point();
    if (eligible && fromMonitor && standIn)
        return;
    PointF point = standIn ? *standIn : c.canvasPoint(screenPoint);

    // The server's input shape is the accepted area, so clicks anywhere else reach the windows below
    // without passing through the island. The panel sends it only when it changed.
    std::vector<RectF> region;
    if (eligible) {
        region = acceptedRegion(c);
        if (region != panel->inputRegion())
            ++m_regionBuilds;
    }
    panel->setInputRegion(region);

    bool ignores = !eligible || !accepts(c, point);
    if (ignores == m_ignores)
        return;
    m_ignores = ignores;
    c.logInput(QStringLiteral("ignoresMouseEvents=") + one(ignores) + QStringLiteral(" mouse=") + fixed1(point.x)
        + QStringLiteral(",") + fixed1(point.y) + QStringLiteral(" open=") + fixed1(IslandGeometry::visualT(c))
        + QStringLiteral(" editing=") + one(c.editor().editing()));
}

void IslandInput::installOutsideMonitor(IslandController& c)
{
    QPointer<IslandController> island(&c);
    auto handler = [island](PointerMonitor::Event event) {
        if (!island)
            return;
        auto* input = dynamic_cast<IslandInput*>(island->parts().input.get());
        if (!input)
            return;
        PointF location = island->pointer().query().location;
        if (event == PointerMonitor::Event::moved)
            input->refreshMouseAcceptance(*island, location, true);
        else
            input->outsideClick(*island, location);
    };
    if (!m_globalMonitor)
        m_globalMonitor = m_sources->makeMonitor(handler);
    if (!m_localMonitor && QCoreApplication::instance())
        m_localMonitor = std::make_unique<LocalMonitor>(handler);
}

void IslandInput::removeOutsideMonitor(IslandController&)
{
    m_globalMonitor.reset();
    m_localMonitor.reset();
}

void IslandInput::outsideClick(IslandController& c, PointF screenPoint)
{
    IslandState& s = c.state();
    IslandParts& parts = c.parts();
    if (c.standInPointer().point() || s.menuOpen || c.editor().dragging() || s.horizontalDrag || parts.band->levelDragging(c))
        return;
    if (!c.open().wantsOpen() && c.open().progress() <= 0.001 && !c.editor().editing()
        && !parts.input->widgetEditorHasRequest(c))
        return;
    if (parts.shelf->shelfUnder(screenPoint))
        return;
    if (accepts(c, c.canvasPoint(screenPoint)))
        return;
    if (c.editor().editing())
        c.editor().endEdit(QStringLiteral("outside-click"));
    closeIsland(c, false);
}

void IslandInput::closeIsland(IslandController& c, bool)
{
    IslandState& s = c.state();
    IslandParts& parts = c.parts();
    if (c.editor().editing())
        c.editor().endEdit(QStringLiteral("outside-click"));
    parts.input->endWidgetEditor(c);
    // The shown approval no longer holds the island open; a new one will.
    OpenState& open = c.open();
    open.dismissApproval(
        s.approvalRequest ? std::optional<QString>(QString::fromStdString(s.approvalRequest->id)) : std::nullopt);
    open.requestClose(CloseReason::user, c.now());
    s.editExitPointer.reset();
    s.normalPress.reset();
    s.longPress.reset();
    s.detailJumpCollapse = true;
}

void IslandInput::beginWidgetText(IslandController& c, const WidgetEditorRequest& request)
{
    if (IslandGeometry::visualT(c) <= 0.9)
        return;
    // The island stays open while typing, and a click elsewhere closes it.
    setClickOpenState(c);
    // The editor lays its text view over the widget, takes the keyboard from the window that had it
    // and gives it back when the entry ends, however it ends.
    IslandInputPart::beginWidgetText(c, request);
    if (m_editorMonitor || !widgetEditorHasRequest(c))
        return;
    // A press in another program cancels the entry. The display reports presses on the island too:
    // those are the island's own, and a press into the text view only moves the caret.
    QPointer<IslandController> island(&c);
    m_editorMonitor = m_sources->makeMonitor([island](PointerMonitor::Event event) {
        if (!island || event == PointerMonitor::Event::moved)
            return;
        IslandInputPart& input = *island->parts().input;
        if (input.accepts(*island, island->canvasPoint(island->pointer().query().location)))
            return;
        input.endWidgetEditor(*island);
    });
}

void IslandInput::syncWidgetEditor(IslandController& c)
{
    IslandInputPart::syncWidgetEditor(c);
    // An entry ended by its own keys or by the frame's checks takes its monitor along.
    if (m_editorMonitor && !widgetEditorHasRequest(c))
        dropEditorMonitor();
}

void IslandInput::endWidgetEditor(IslandController& c)
{
    IslandInputPart::endWidgetEditor(c);
    dropEditorMonitor();
}

void IslandInput::dropEditorMonitor()
{
    // The entry's monitor goes with the entry, so later presses elsewhere do not reach a finished one.
    // Later, not now: this may run inside that very monitor's report.
    if (m_editorMonitor)
        m_editorMonitor.release()->deleteLater();
}

QString IslandInput::dragText(IslandController& c, bool withTarget)
{
    std::optional<WidgetDragInfo> drag = c.editor().dragInfo();
    if (!drag)
        return QStringLiteral("-");
    QString text = WidgetKinds::rawValue(drag->kind) + (drag->started ? QStringLiteral("*") : QString());
    if (withTarget)
        text += QStringLiteral(" target=") + (drag->target.isEmpty() ? QStringLiteral("none") : drag->target);
    return text;
}

void IslandInput::logEvent(IslandController& c, const QString& name, PointF p)
{
    const IslandState& s = c.state();
    IslandPanel* panel = c.window();
    bool key = panel && panel->isActiveWindow();
    double winH = panel ? panel->height() : 0;
    c.logInput(name + QStringLiteral(" at=") + fixed1(p.x) + QStringLiteral(",") + fixed1(p.y)
        + QStringLiteral(" open=") + fixed1(IslandGeometry::visualT(c)) + QStringLiteral(" editing=")
        + one(c.editor().editing()) + QStringLiteral(" inIsland=") + one(c.parts().geometry->contains(c, p))
        + QStringLiteral(" accepts=") + one(accepts(c, p)) + QStringLiteral(" ignores=") + one(m_ignores)
        + QStringLiteral(" key=") + one(key) + QStringLiteral(" active=") + one(m_sources->applicationActive())
        + QStringLiteral(" winH=") + fixed1(winH) + QStringLiteral(" drag=") + dragText(c, false));
}

void IslandInput::logDragged(IslandController& c, PointF p)
{
    IslandState& s = c.state();
    int n = ++s.dragEvents;
    // The first drag after a press and every 15th: enough to follow a drag without flooding the log.
    if (n != 1 && n % 15 != 0)
        return;
    c.logInput(QStringLiteral("dragged#") + QString::number(n) + QStringLiteral(" at=") + fixed1(p.x)
        + QStringLiteral(",") + fixed1(p.y) + QStringLiteral(" editing=") + one(c.editor().editing())
        + QStringLiteral(" drag=") + dragText(c, true));
}
