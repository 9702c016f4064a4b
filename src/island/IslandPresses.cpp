// The left button on the island: the press chain, when a press turns into a drag, and which click a
// release performs. On the open island a press that no handler takes is only recorded; the release
// decides the click, so a small movement can still turn it into a widget drag.

#include "foundation/ReduceMotion.h"
#include "island/IslandDrawing.h"
#include "island/IslandEditorPart.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/IslandOutline.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/SessionAreaPort.h"
#include "widgets/music/NowPlayingSource.h"

#include <cmath>

namespace {

double distance(PointF a, PointF b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

RectF grownBy(const RectF& r, double dx, double dy)
{
    RectF s = r.standardized();
    return { s.x - dx, s.y - dy, s.width + 2 * dx, s.height + 2 * dy };
}

// Movement past this turns a press into a drag, and a release within it is a click.
constexpr double dragThreshold = 3;
// Movement past this ends a long-press candidate.
constexpr double longPressSlop = 4;

} // namespace

void IslandInput::setClickOpenState(IslandController& c)
{
    holdOpenFromClick(c);
    // A later click elsewhere closes the island.
    installOutsideMonitor(c);
}

void IslandInput::holdOpenFromClick(IslandController& c)
{
    c.open().requestOpen(
        IslandOpenIntent { .source = IslandOpenIntent::Source::click, .suppressHoverUntilExit = false }, c.now());
}

bool IslandInput::clickOpen(IslandController& c, PointF p)
{
    if (!c.preferences().behavior().clickExpand || c.open().wantsOpen() || !c.geometry().contains(c, p))
        return false;
    setClickOpenState(c);
    c.logInput(QStringLiteral("  click on closed island -> open"));
    return true;
}

void IslandInput::mouseDown(IslandController& c, PointF p)
{
    const double now = c.now();
    c.activateWidgetHost();
    m_state.dragEvents = 0;
    c.motion().noteInteraction(c, now);

    if (c.editor().editing()) {
        c.editor().editMouseDown(p);
        return;
    }
    if (widgetEditorHasRequest(c))
        endWidgetEditor(c);
    if (c.band().levelMouseDown(c, p))
        return;
    if (c.notices().noticeClick(c, p))
        return;
    if (clickActivityDrop(c, p))
        return;
    if (beginHorizontalDrag(c, p))
        return;
    if (c.open().wantsOpen()) {
        // A click on an island that hover opened makes it click-opened.
        if (c.geometry().contains(c, p))
            setClickOpenState(c);
    } else if (c.open().progress() > 0.001 && clickOpen(c, p)) {
        return;
    }
    if (c.band().bandClick(c, p))
        return;
    if (clickOpen(c, p))
        return;

    double visual = IslandGeometry::visualT(c);
    if (visual > 0.9) {
        if (std::optional<IslandButton> button = c.sessionArea().buttonAt(c, p)) {
            // The button acts on its release.
            c.sessionArea().holdButton(c, *button);
            return;
        }
        std::optional<WidgetKind> kind = c.widgetArea().hitWidget(c, p);
        std::optional<std::uint32_t> row = c.sessionArea().rowAt(c, p);
        m_state.normalPress = NormalPress { p, kind, row };
        m_state.longPress = LongPress { p, now, kind };
        c.requests().request(Need::open);
        c.requests().requestAt(Need::editor, now + 0.5);
        if (row)
            c.sessionArea().pressRow(c, *row);
        c.logInput(QStringLiteral("  press widget=") + (kind ? WidgetKinds::rawValue(*kind) : QStringLiteral("-"))
            + QStringLiteral(" row=") + (row ? QString::number(*row) : QStringLiteral("-")));
        return;
    }
    c.logInput(
        QStringLiteral("  ignored: island not open (t=") + QString::asprintf("%.1f", visual) + QStringLiteral(")"));
}

void IslandInput::mouseDragged(IslandController& c, PointF p)
{
    if (moveHorizontalDrag(c, p))
        return;
    if (c.band().levelDragging(c)) {
        c.band().levelScrub(c, p.x);
        return;
    }
    // A pressed button never turns into a drag.
    if (c.sessionArea().buttonHeld())
        return;
    if (m_state.longPress && distance(m_state.longPress->point, p) > longPressSlop)
        dropLongPress(c);
    if (c.editor().editing()) {
        c.editor().editMouseDragged(p);
        return;
    }
    if (m_state.normalPress && distance(m_state.normalPress->point, p) > dragThreshold) {
        NormalPress press = *m_state.normalPress;
        dropNormalPress(c);
        c.sessionArea().releaseRowPress(c);
        if (!press.kind) {
            c.logInput(QStringLiteral("  drag on empty island area, nothing to lift"));
            return;
        }
        // The detail page lies over the terminals widget.
        if (c.sessionArea().detailRow() && *press.kind == WidgetKind::terminals)
            return;
        c.editor().beginDirectDrag(*press.kind, press.point, p);
        return;
    }
    c.editor().editMouseDragged(p);
}

void IslandInput::mouseUp(IslandController& c, PointF p)
{
    if (finishHorizontalDrag(c, p))
        return;
    if (c.band().levelDragging(c)) {
        c.band().levelMouseUp(c, p.x);
        return;
    }
    if (c.sessionArea().releaseButton(c, p))
        return;
    dropLongPress(c);
    c.sessionArea().releaseRowPress(c);
    if (!m_state.normalPress) {
        c.editor().editMouseUp(p);
        return;
    }
    NormalPress press = *m_state.normalPress;
    dropNormalPress(c);
    double d = distance(press.point, p);
    if (c.editor().editing())
        return;
    if (c.sessionArea().detailRow() && d <= dragThreshold) {
        if (press.kind == WidgetKind::terminals)
            c.logInput(QStringLiteral("  detail blank"));
        return;
    }
    if (press.row && d <= dragThreshold) {
        c.sessionArea().openDetail(c, *press.row);
        return;
    }
    if (!press.kind || d > dragThreshold)
        return;
    if (*press.kind == WidgetKind::music)
        musicClick(c, p);
    else
        widgetClick(c, *press.kind, p);
}

bool IslandInput::activityDropContains(IslandController& c, PointF p)
{
    if (c.band().split().to != 1)
        return false;
    RectF island = c.geometry().currentIsland(c);
    for (const ActivityDrop& drop : c.drawing().activityDrops(c, island)) {
        // The drop's rounded outline, as the panel's input shape has it.
        if (activityDropPath(grownBy(drop.rect, 3, 3)).contains(QPointF(p.x, p.y)))
            return true;
    }
    return false;
}

bool IslandInput::clickActivityDrop(IslandController& c, PointF p)
{
    if (c.band().split().to != 1)
        return false;
    RectF island = c.geometry().currentIsland(c);
    std::optional<IslandActivityKind> hit;
    for (const ActivityDrop& drop : c.drawing().activityDrops(c, island)) {
        if (grownBy(drop.rect, 3, 3).contains(p)) {
            hit = drop.item.kind;
            break;
        }
    }
    if (!hit)
        return false;
    switch (*hit) {
    case IslandActivityKind::music:
        // Consumed also without a player: the drop is the music's, nothing below should take it.
        if (NowPlayingSource* music = m_sources->music()) {
            if (std::optional<MusicChoice> current = music->current())
                music->activate(current->player);
        }
        return true;
    case IslandActivityKind::pomodoro:
        m_sources->togglePomodoro();
        return true;
    case IslandActivityKind::agent:
        if (c.sessionArea().approvalRequest()) {
            c.sessionArea().jumpToApproval(c);
            return true;
        }
        [[fallthrough]];
    case IslandActivityKind::thinking:
        // rowSessions is ordered by row id.
        for (const auto& [row, sessions] : c.sessionArea().rowSessions()) {
            std::optional<AgentSession> top = c.sessionArea().topSession(c, row);
            if (top && (top->state == SessionState::waiting || top->state == SessionState::running)) {
                c.sessionArea().jumpRow(c, row);
                return true;
            }
        }
        return false;
    }
    return false;
}

void IslandInput::musicClick(IslandController& c, PointF p)
{
    NowPlayingSource* music = m_sources->music();
    std::optional<MusicChoice> current = music ? music->current() : std::nullopt;
    std::optional<PlacedCanvas> placed
        = current ? c.geometry().widgetCanvas(c, WidgetKind::music, 1) : std::nullopt;
    if (!current || !placed) {
        c.logInput(QStringLiteral("music widget click: no player"));
        return;
    }
    QString player = MusicPlayerIDs::rawValue(current->player);
    if (placed->placement == Placement::body) {
        for (const MusicControl& control : m_sources->musicControls(placed->size)) {
            // Generous targets: the glyphs are small and sit close together.
            RectF area = placed->canvas.rect(grownBy(control.rect, 3, 6));
            if (area.contains(p)) {
                c.logInput(QStringLiteral("music widget click ") + MusicCommands::rawValue(control.command)
                    + QStringLiteral(" -> ") + player);
                m_sources->musicCommand(control.command, current->player);
                return;
            }
        }
    }
    c.logInput(QStringLiteral("music widget click -> open ") + player);
    music->activate(current->player);
}

PointF IslandInput::fromTopLeft(const IslandController& c, double x, double y)
{
    // Screen and panel frames are both in Qt's global coordinates (y down); the view's y grows upward.
    // x is global already: on a second screen the report's X and the commands' x must agree.
    const RectF& screen = c.notch().frame;
    QRect panel = c.window() ? c.window()->geometry() : QRect();
    double qtX = x - panel.x();
    double qtY = screen.y + y - panel.y();
    return { qtX, panel.height() - qtY };
}

PointF IslandInput::toTopLeft(const IslandController& c, PointF viewPoint)
{
    const RectF& screen = c.notch().frame;
    QRect panel = c.window() ? c.window()->geometry() : QRect();
    return { panel.x() + viewPoint.x, panel.y() + (panel.height() - viewPoint.y) - screen.y };
}

PointF IslandInput::widgetPoint(const WidgetCanvas& canvas, PointF p)
{
    return { (p.x - canvas.originX) / std::max(canvas.scaleX, 0.001),
        (canvas.topY - p.y) / std::max(canvas.scaleY, 0.001) };
}

void IslandInput::widgetClick(IslandController& c, WidgetKind kind, PointF p)
{
    std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
    if (!placed)
        return;
    PointF local = widgetPoint(placed->canvas, p);
    bool handled = m_sources->widgetClick(kind, local, placed->placement, placed->size, c.layout().context());
    c.logInput(QStringLiteral("widget click ") + WidgetKinds::rawValue(kind) + QStringLiteral(" at ")
        + QString::asprintf("%.1f,%.1f", local.x, local.y) + QStringLiteral(" handled=") + (handled ? "1" : "0"));
    c.repaintInFull();
}
