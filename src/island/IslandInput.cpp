// The island's hit rule and input shape, the monitors that see clicks elsewhere, closing the island,
// and the input log's event lines. The press chain itself is in IslandPresses.cpp.

#include "island/DevToolsPort.h"
#include "island/IslandDrawing.h"
#include "island/IslandEditorPart.h"
#include "island/IslandInput.h"

#include "foundation/IslandPrefs.h"
#include "foundation/MenuTarget.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/IslandShelf.h"
#include "island/IslandView.h"
#include "island/IslandWidgetText.h"
#include "island/SessionAreaPort.h"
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

bool IslandInput::notePointer(IslandController& c, PointF mouse, bool inside)
{
    const bool moved = mouse != m_state.hoverPoint;
    if (!moved && inside == m_state.pointerInside)
        return false;
    m_state.pointerInside = inside;
    m_state.hoverPoint = mouse;
    c.requests().request(Need::pointer);
    return moved;
}

bool IslandInput::crossedEdge(bool inside)
{
    if (inside == m_state.lastInside)
        return false;
    m_state.lastInside = inside;
    return true;
}

bool IslandInput::releaseOverdue(IslandController& c, bool waiting, double now)
{
    if (!waiting) {
        m_state.pressReleasedSince.reset();
        return false;
    }
    if (!m_state.pressReleasedSince) {
        m_state.pressReleasedSince = now;
        c.requests().requestAt(Need::open, now + 0.5);
    }
    if (now - *m_state.pressReleasedSince < 0.5)
        return false;
    m_state.pressReleasedSince.reset();
    return true;
}

void IslandInput::dropPresses(IslandController& c)
{
    dropNormalPress(c);
    dropLongPress(c);
}

void IslandInput::dropNormalPress(IslandController& c)
{
    if (!m_state.normalPress)
        return;
    m_state.normalPress.reset();
    c.requests().request(Need::open);
}

void IslandInput::dropLongPress(IslandController& c)
{
    if (!m_state.longPress)
        return;
    m_state.longPress.reset();
    c.requests().request(Need::editor);
}

void IslandInput::ripenLongPress(IslandController& c, double now)
{
    if (!m_state.longPress)
        return;
    m_state.longPress->start = now - 0.5;
    c.requests().request(Need::editor);
}

void IslandInput::shiftPresses(IslandController& c, double dy)
{
    if (m_state.longPress)
        m_state.longPress->point.y += dy;
    if (m_state.normalPress)
        m_state.normalPress->point.y += dy;
    if (m_state.longPress || m_state.normalPress)
        c.requests().request(Need::pointer);
}

void IslandInput::followHover(IslandController& c, const std::optional<IslandHover>& candidate, PointF mouse)
{
    InputState& s = m_state;
    const double now = c.now();
    const std::optional<IslandHover> was = s.islandHover;
    const Tween fade = s.islandHoverT;
    std::optional<QString> oldKey = s.islandHover ? std::optional(s.islandHover->key()) : std::nullopt;
    std::optional<QString> newKey = candidate ? std::optional(candidate->key()) : std::nullopt;
    const LayoutResult& layout = c.layout().result();
    if (oldKey == newKey) {
        // The same target: the rectangle follows the moving widget and the tween goes on.
        if (candidate)
            s.islandHover = candidate;
    } else if (candidate) {
        s.islandHover = candidate;
        s.islandHoverT = Tween::resting(0);
        s.islandHoverT.retarget(1, now, { .duration = 0.18 });
    } else if (s.islandHover && !s.islandHover->isWidget() && layout.terminals && layout.terminals->detail) {
        // The row opened its detail page: the row has gone from where its highlight stands, and a fade there
        // would draw a box over the page.
        s.islandHover.reset();
        s.islandHoverT = Tween::resting(0);
    } else {
        // Kept while it fades out.
        s.islandHoverT.retarget(0, now, { .duration = 0.25 });
    }
    if (s.islandHover && s.islandHoverT.to == 0 && s.islandHoverT.finished(now))
        s.islandHover.reset();
    if (s.islandHover)
        s.hoverPoint = mouse;
    if (s.islandHover != was || s.islandHoverT.to != fade.to)
        c.requests().request(Need::pointer);
    if (!s.islandHoverT.finished(now))
        c.requests().keepWhile(Need::pointer, s.islandHoverT);
}

void IslandInput::placeAt(IslandController& c, double offset)
{
    m_state.horizontalOffset = offset;
    m_state.horizontalReturn = Tween::resting(offset);
    c.requests().request(Need::look);
}

void IslandInput::stepOffset(IslandController& c, double now)
{
    if (m_state.horizontalDrag)
        return;
    const double offset = m_state.horizontalReturn.value(now);
    if (offset == m_state.horizontalOffset)
        return;
    m_state.horizontalOffset = offset;
    c.requests().keepWhile(Need::look, m_state.horizontalReturn);
}

void IslandInput::noteMenuShown(IslandController& c, bool shown)
{
    if (shown == m_state.menuOpen)
        return;
    m_state.menuOpen = shown;
    c.requests().request(Need::open);
}

void IslandInput::noteContentWidth(IslandController& c, double width)
{
    if (width == m_state.runtimeContentWidth)
        return;
    m_state.runtimeContentWidth = width;
    c.requests().request(Need::band);
}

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
    if (!c.band().levelShown(c))
        return false;
    RectF island = c.geometry().currentIsland(c);
    return levelDisplayPath(grownBy(IslandGeometry::levelHUDFrame(c, island), 4)).contains(QPointF(p.x, p.y));
}

bool IslandInput::accepts(IslandController& c, PointF p)
{
    // A drag keeps receiving events wherever the pointer goes.
    if (c.editor().dragging() || m_state.horizontalDrag)
        return true;
    if (c.band().levelDragging(c) || levelHit(c, p) || c.geometry().contains(c, p) || activityDropContains(c, p))
        return true;
    if (!c.editor().editing())
        return false;
    RectF island = c.geometry().currentIsland(c);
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
    IslandView* view = c.canvas();
    if (!view)
        return {};
    RectF bounds = view->bounds();
    double height = bounds.height;
    double scale = view->devicePixelRatioF();
    if (!(scale > 0))
        scale = 1;
    if (c.editor().dragging() || m_state.horizontalDrag || c.band().levelDragging(c))
        return { bounds };

    RectF island = c.geometry().currentIsland(c);
    double radius = c.geometry().currentRadius(c);
    QRegion pixels = outlinePixels(c, island, radius, scale, height);
    if (c.band().levelShown(c))
        pixels += pathPixels(levelDisplayPath(grownBy(IslandGeometry::levelHUDFrame(c, island), 4)), scale, height);
    if (c.band().split().to == 1) {
        // Round as drawn, a little larger: a press beside a drop's rounded end reaches the window below.
        for (const ActivityDrop& drop : c.drawing().activityDrops(c, island))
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
    IslandPanel* panel = c.window();
    if (!panel)
        return;
    bool eligible = !c.motion().hiddenByRuntime() && !c.motion().hiddenByDisplayPolicy() && panel->isVisible()
        && !m_sources->screenUnavailable();
    if (eligible && c.devtools().suppressLive())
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
        IslandInput& input = island->input();
        PointF location = island->pointer().query().location;
        if (event == PointerMonitor::Event::moved)
            input.refreshMouseAcceptance(*island, location, true);
        else
            input.outsideClick(*island, location);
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
    if (c.standInPointer().point() || m_state.menuOpen || c.editor().dragging() || m_state.horizontalDrag
        || c.band().levelDragging(c))
        return;
    if (!c.open().wantsOpen() && c.open().progress() <= 0.001 && !c.editor().editing() && !widgetEditorHasRequest(c))
        return;
    if (c.shelf().shelfUnder(screenPoint))
        return;
    if (accepts(c, c.canvasPoint(screenPoint)))
        return;
    if (c.editor().editing())
        c.editor().endEdit(QStringLiteral("outside-click"));
    closeIsland(c, false);
}

void IslandInput::closeIsland(IslandController& c, bool)
{
    if (c.editor().editing())
        c.editor().endEdit(QStringLiteral("outside-click"));
    endWidgetEditor(c);
    // The shown approval no longer holds the island open; a new one will.
    OpenState& open = c.open();
    const std::optional<ApprovalRequest>& request = c.sessionArea().approvalRequest();
    open.dismissApproval(request ? std::optional<QString>(QString::fromStdString(request->id)) : std::nullopt);
    open.requestClose(CloseReason::user, c.now());
    dropPresses(c);
    c.sessionArea().releaseDetailHold(c);
}

void IslandInput::beginWidgetText(IslandController& c, const WidgetEditorRequest& request)
{
    if (IslandGeometry::visualT(c) <= 0.9)
        return;
    // The island stays open while typing, and a click elsewhere closes it.
    setClickOpenState(c);
    // The editor lays its text view over the widget, takes the keyboard from the window that had it
    // and gives it back when the entry ends, however it ends.
    if (IslandWidgetText* text = c.widgetArea().widgetText(c))
        text->beginWidgetText(request);
    if (m_editorMonitor || !widgetEditorHasRequest(c))
        return;
    // A press in another program cancels the entry. The display reports presses on the island too:
    // those are the island's own, and a press into the text view only moves the caret.
    QPointer<IslandController> island(&c);
    m_editorMonitor = m_sources->makeMonitor([island](PointerMonitor::Event event) {
        if (!island || event == PointerMonitor::Event::moved)
            return;
        IslandInput& input = island->input();
        if (input.accepts(*island, island->canvasPoint(island->pointer().query().location)))
            return;
        input.endWidgetEditor(*island);
    });
}

bool IslandInput::widgetEditorHasRequest(IslandController& c)
{
    IslandWidgetText* text = c.widgetArea().widgetText(c);
    return text && text->editor().active();
}

void IslandInput::syncWidgetEditor(IslandController& c)
{
    if (IslandWidgetText* text = c.widgetArea().widgetText(c))
        text->syncWidgetEditor();
    // An entry ended by its own keys or by the frame's checks takes its monitor along.
    if (m_editorMonitor && !widgetEditorHasRequest(c))
        dropEditorMonitor();
}

void IslandInput::endWidgetEditor(IslandController& c)
{
    if (IslandWidgetText* text = c.widgetArea().widgetText(c))
        text->editor().end(false);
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
    IslandPanel* panel = c.window();
    bool key = panel && panel->isActiveWindow();
    double winH = panel ? panel->height() : 0;
    c.logInput(name + QStringLiteral(" at=") + fixed1(p.x) + QStringLiteral(",") + fixed1(p.y)
        + QStringLiteral(" open=") + fixed1(IslandGeometry::visualT(c)) + QStringLiteral(" editing=")
        + one(c.editor().editing()) + QStringLiteral(" inIsland=") + one(c.geometry().contains(c, p))
        + QStringLiteral(" accepts=") + one(accepts(c, p)) + QStringLiteral(" ignores=") + one(m_ignores)
        + QStringLiteral(" key=") + one(key) + QStringLiteral(" active=") + one(m_sources->applicationActive())
        + QStringLiteral(" winH=") + fixed1(winH) + QStringLiteral(" drag=") + dragText(c, false));
}

void IslandInput::logDragged(IslandController& c, PointF p)
{
    int n = ++m_state.dragEvents;
    // The first drag after a press and every 15th: enough to follow a drag without flooding the log.
    if (n != 1 && n % 15 != 0)
        return;
    c.logInput(QStringLiteral("dragged#") + QString::number(n) + QStringLiteral(" at=") + fixed1(p.x)
        + QStringLiteral(",") + fixed1(p.y) + QStringLiteral(" editing=") + one(c.editor().editing())
        + QStringLiteral(" drag=") + dragText(c, true));
}
