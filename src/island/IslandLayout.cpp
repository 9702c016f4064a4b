/*
 * Works out how large the open island is and where its widgets lie, and moves the shown frames
 * towards that. A refresh takes the widget context, picks the stored model or the one a drag
 * suggests, gathers sizes and limits into an environment and runs the layout engine, unless what
 * it read last time is unchanged. Results live in m_area: `layout` is the goal, while `anim` holds
 * the sprung frames that stepWidgets moves after it. Model and layout changes ask for the next
 * stage through frame requests, so layout should be refreshed before widgets are stepped. The
 * IslandLayoutSources members carry the calls to the editor, band, preferences and drawing.
 */
#include "island/IslandDrawing.h"
#include "island/IslandLayout.h"

#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "island/FrameRequests.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPreferences.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/IslandMotion.h"
#include "island/LayoutEditor.h"
#include "island/SessionAreaPort.h"
#include "platform/UserDefaults.h"
#include "widgets/LayoutEngine.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

// The sources are used without a null check throughout, so a real object has to be passed.
IslandLayout::IslandLayout(std::shared_ptr<IslandLayoutSources> sources)
    : m_sources(std::move(sources))
{
}

LayoutModel IslandLayoutSources::apply(
    const LayoutModel& model, WidgetKind kind, const std::optional<DropTarget>& target, std::optional<int> opening)
{
    return LayoutEditor::apply(model, kind, target, opening);
}

std::optional<DragState> IslandLayoutSources::drag(IslandController& c)
{
    return c.editor().drag;
}

std::vector<BandItem> IslandLayoutSources::bandItems(IslandController& c)
{
    return c.band().bandItems(c);
}

double IslandLayoutSources::bandScale(IslandController& c)
{
    return c.band().bandScale(c);
}

void IslandLayoutSources::reconcileBandScroll(IslandController& c, bool reset)
{
    c.preferences().reconcileBandScroll(c, reset);
}

// Only the items scale; the 16 points between neighbours and the 44 added at the end do not. Two
// items of base width 100 at scale 0.5 give 100 + 16 + 44 = 160. The max keeps an empty band from
// subtracting a gap, leaving 44.
double IslandLayout::bandWidth(const std::vector<BandItem>& items, double scale)
{
    double total = 0;
    for (const BandItem& item : items)
        total += item.baseWidth() * scale;
    return total + 16 * std::max(int(items.size()) - 1, 0) + 44;
}

// The spring response handed to stepShape: a smaller number makes a quicker island. The return
// after the switch serves a value outside the enum and equals medium.
double IslandLayout::response(ExpandSpeed speed)
{
    switch (speed) {
    case ExpandSpeed::verySlow:
        return 0.8;
    case ExpandSpeed::slow:
        return 0.62;
    case ExpandSpeed::medium:
        return 0.42;
    case ExpandSpeed::fast:
        return 0.28;
    case ExpandSpeed::veryFast:
        return 0.2;
    }
    return 0.42;
}

// Asked several times in one refresh, so the parsed mode is kept with the revision of the defaults
// it was read at and read again once that number moves.
IslandPrefs::WidthMode IslandLayout::widthMode(IslandController& c)
{
    const std::uint64_t writes = c.defaults().revision();
    if (!m_widthMode || m_widthMode->first != writes)
        m_widthMode.emplace(writes, IslandPrefs::widthMode(c.defaults()));
    return m_widthMode->second;
}

// Everything the engine needs besides the model and the context. A value added here that can
// change the result also has to be recorded in engineReads, or refreshLayout will keep showing an
// old layout.
LayoutEnv IslandLayout::layoutEnv(IslandController& c, bool editing)
{
    RectF hole = IslandGeometry::hole(c);
    SizeF panel = IslandGeometry::panelSize(c);
    LayoutEnv env;
    env.holeWidth = hole.width;
    // Gives the hole's left edge measured from the card's, for a card `w` wide centred on the hole
    // but kept 10 points inside the panel. With a panel of 1000 and a hole from 400 to 600, a 600
    // wide card starts at 200, so the answer is 200. The hole and panel width are captured by
    // value, as the function outlives these locals.
    env.holeLeft = [hole, panelWidth = panel.width](double w) {
        double x = std::min(std::max(hole.midX() - w / 2, 10.0), panelWidth - 10 - w);
        return hole.minX() - x;
    };
    env.maxWidth = panel.width - 20;
    const IslandPreferences& prefs = c.preferences();
    if (prefs.debugMaxWidth())
        env.maxWidth = std::min(env.maxWidth, *prefs.debugMaxWidth());
    // The limits only ever narrow: the smallest of panel, debug and preferred width wins.
    if (prefs.behavior().maxWidth)
        env.maxWidth = std::min(env.maxWidth, *prefs.behavior().maxWidth);
    env.collapsed = c.geometry().collapsedRect(c).size();
    env.editing = editing;

    double screenHeight = c.notch().frame.height;
    // The preferred share of the screen, but with at least 64 points left free: on a 900 point
    // screen a ratio of 0.8 gives min(720, 836) = 720. An approval card raises the limit to 440 if
    // it came out lower, whatever the ratio says.
    double m = std::min(std::floor(screenHeight * prefs.behavior().maxHeightRatio), std::floor(screenHeight - 64));
    env.maxHeight = c.sessionArea().approvalCard() ? std::max(m, 440.0) : m;

    if (editing)
        if (std::optional<DragState> drag = m_sources->drag(c); drag && drag->started)
            env.dragWidth = drag->width;

    // An approval card or detail page takes the band's place; bandTop and bandWidth then keep the
    // values a new LayoutEnv has.
    if (!c.sessionArea().approvalCard() && !m_sources->detailPageActive(c)) {
        double scale = m_sources->bandScale(c);
        env.bandTop = IslandGeometry::closedHeight(c) + 8 + 62 * scale + 16;
        env.bandWidth = bandWidth(m_sources->bandItems(c), scale);
    }
    // Bounded by maxWidth, so that a narrow panel or preference cannot make the minimum exceed the
    // maximum.
    env.minWidth = widthMode(c) == IslandPrefs::WidthMode::fixed ? std::min(640.0, env.maxWidth) : 0;
    return env;
}

// The model as it would be if the dragged widget were dropped now. Empty until a drag has started,
// which tells refreshLayout to use the stored model; m_area.model itself is not changed.
std::optional<LayoutModel> IslandLayout::displayModel(IslandController& c) const
{
    std::optional<DragState> drag = m_sources->drag(c);
    if (!drag || !drag->started)
        return std::nullopt;
    // A base carried by the drag is used as it stands; otherwise the dragged widget is taken out
    // of a copy of the stored model, so it does not appear twice once applied at the target.
    LayoutModel base = drag->base ? *drag->base : m_area.model;
    if (!drag->base)
        base.remove(drag->kind);
    if (!drag->target)
        return base;
    return m_sources->apply(base, drag->kind, drag->target, base.span(drag->kind, m_area.ctx).rows);
}

LayoutResult IslandLayout::computeLayout(IslandController& c, const LayoutModel& model, bool editing)
{
    return computeLayout(c, model, layoutEnv(c, editing), editing);
}

// Besides returning the layout, this notes the engine's content width with the input, before any
// fixed width is applied. Callers that compute a layout only to try it therefore overwrite that
// width, and refreshLayout restores it.
LayoutResult IslandLayout::computeLayout(
    IslandController& c, const LayoutModel& model, const LayoutEnv& env, bool editing)
{
    LayoutResult result = LayoutEngine::compute(model, env, m_area.ctx);
    c.input().noteContentWidth(c, result.width);
    if (widthMode(c) == IslandPrefs::WidthMode::fitContent || editing || m_sources->detailPageActive(c)
        || c.sessionArea().approvalCard())
        return result;

    double fixedWidth = std::min(640.0, IslandGeometry::panelSize(c).width - 20);
    if (const std::optional<double>& limit = c.preferences().behavior().maxWidth)
        fixedWidth = std::min(fixedWidth, *limit);
    double width = std::min(fixedWidth, result.width);
    if (!std::isfinite(width))
        width = fixedWidth;
    RectF hole = IslandGeometry::hole(c);
    // The card's width has just changed, so the hole's place within the card and both ears have to
    // be worked out anew.
    double holeLeft = hole.minX() - IslandGeometry::clampedCardX(c, width);
    double holeRight = holeLeft + hole.width;
    double m = m_area.ctx.menuBar;
    for (auto& [kind, placement] : result.placements) {
        // The ears fill what is left beside the hole, 8 points from the card's edge and 6 from the
        // hole. In a 640 wide card with the hole from 220 to 420, the left ear is 206 wide from 8
        // and the right one 206 wide from 426. Without room the width stops at 0 instead of going
        // negative.
        if (placement == Placement::leftEar)
            result.frames[kind] = { 8, 0, std::max(holeLeft - 6 - 8, 0.0), m };
        else if (placement == Placement::rightEar)
            result.frames[kind] = { holeRight + 6, 0, std::max(width - 8 - (holeRight + 6), 0.0), m };
    }
    result.width = width;
    result.holeLeft = holeLeft;
    result.holeRight = holeRight;
    return result;
}

std::optional<WidgetContext> IslandLayoutSources::makeContext(IslandController& c)
{
    return c.drawing().makeContext(c);
}

// A snapshot of what a layout depends on, compared by refreshLayout to decide whether the engine
// has to run. The model and the terminal rows are compared separately there.
IslandLayout::EngineReads IslandLayout::engineReads(IslandController& c, const LayoutEnv& env, bool editing)
{
    const RectF hole = IslandGeometry::hole(c);
    EngineReads r;
    // holeLeft is a function and cannot be compared, so the numbers it is built from stand for it.
    r.holeX = hole.minX();
    r.holeWidth = hole.width;
    r.panelWidth = IslandGeometry::panelSize(c).width;
    r.maxWidth = env.maxWidth;
    r.collapsed = env.collapsed;
    r.editing = editing;
    r.maxHeight = env.maxHeight;
    r.dragWidth = env.dragWidth;
    r.bandTop = env.bandTop;
    r.bandWidth = env.bandWidth;
    r.minWidth = env.minWidth;
    r.widthMode = int(widthMode(c));
    r.detailPage = m_sources->detailPageActive(c);
    r.approvalShown = c.sessionArea().approvalCard().has_value();
    r.behaviorMaxWidth = c.preferences().behavior().maxWidth;
    r.safeTop = m_area.ctx.safeTop;
    r.menuBar = m_area.ctx.menuBar;
    r.contextEditing = m_area.ctx.editing;
    // Only whether there is a quota is recorded, so a new figure alone does not run the engine.
    r.quota = m_area.ctx.quota.has_value();
    r.language = L10n::revision();
    r.terminalsWidget = &WidgetRegistry::terminals();
    return r;
}

namespace {

// A new layout is the widgets' to step: the frame's own widget stage, when it is still to come, or the
// next frame's.
void askWidgets(IslandController& c)
{
    if (!c.widgetsStepAhead())
        c.requests().request(Need::widgets);
}

} // namespace

void IslandLayout::refreshLayout(IslandController& c)
{
    // Comes first, because the drag model, the environment and the reads below all use m_area.ctx.
    // When no context can be made the previous one stays.
    if (std::optional<WidgetContext> ctx = m_sources->makeContext(c))
        m_area.ctx = std::move(*ctx);
    // `model` may refer into this optional, which therefore has to live as long as the reference
    // is used.
    std::optional<LayoutModel> shown = displayModel(c);
    const LayoutModel& model = shown ? *shown : m_area.model;
    const LayoutEnv env = layoutEnv(c, c.editor().editing());
    EngineReads reads = engineReads(c, env, c.editor().editing());
    if (!m_computed || !(m_computed->reads == reads) || !(m_computed->model == model)
        || !m_computed->rows.sameAs(m_area.ctx.terminals)) {
        ++m_engineRuns;
        LayoutResult result = computeLayout(c, model, env, c.editor().editing());
        // The content width is read back after computeLayout has noted it, so a later refresh that
        // skips the engine can still restore it.
        m_computed = Computed { std::move(reads), model, TerminalRowsRead(m_area.ctx.terminals), std::move(result),
            c.input().contentWidth() };
    }
    // The editor's candidate layouts write the content width too; the shown layout's is put back.
    c.input().noteContentWidth(c, m_computed->contentWidth);
    // m_computed holds the engine's result without the detail page. Putting it back here means the
    // page below is applied to a plain layout and not to one already paged.
    if (!(m_area.layout == m_computed->result)) {
        m_area.layout = m_computed->result;
        askWidgets(c);
    }
    m_sources->reconcileBandScroll(c, false);

    SessionAreaPort& sessions = c.sessionArea();
    if (m_sources->detailPageActive(c)) {
        if (const std::optional<SizeF> page = sessions.detailPage()) {
            LayoutResult paged = m_sources->applyDetailPage(c, m_area.layout, *page);
            if (!(paged == m_area.layout)) {
                m_area.layout = std::move(paged);
                askWidgets(c);
            }
        }
        // The flag lets the snap and the height jump happen once when the page opens, and the
        // branch below once when it closes. Closing snaps the frames but leaves the height to the
        // shape's own stepping.
        if (!sessions.detailLaidOut()) {
            // The page opens at full height, without a spring.
            snapShownFrames(c);
            c.motion().jumpHeight(c, m_area.layout.height);
            sessions.noteDetailLaidOut(c, true);
        }
    } else if (sessions.detailLaidOut()) {
        snapShownFrames(c);
        sessions.noteDetailLaidOut(c, false);
    }
    m_sources->syncDetailWindow(c);

    // Scroll limits are fitted last, since the detail page may have replaced the layout they come
    // from.
    if (const std::optional<TerminalsPlace>& terminals = m_area.layout.terminals) {
        c.sessionArea().fitScroll(c, *terminals);
        if (terminals->detail)
            sessions.clampDetailScroll(c, terminals->detail->maxScroll);
    }
}

// The columns come from the width limit outside the editor, so a drag in progress does not enter
// into it.
LayoutModel IslandLayout::pinned(IslandController& c, const LayoutModel& model)
{
    const WidgetContext& ctx = m_area.ctx;
    int cols = LayoutEngine::columns(layoutEnv(c, false).maxWidth);
    return LayoutEngine::pinned(model, cols, [&](WidgetKind kind) { return model.span(kind, ctx); });
}

// Where the gap for a new row is marked during a drag, in view coordinates with y up, hence the
// subtraction from the island's top. Rows are 48 apart with 8 between them. For row 2, a bodyTop
// of 40 and a widget two rows high, h is 136 and bh 88; with 6 points of room on both sides the
// band runs from 130 to 230 below the top.
std::optional<RectF> IslandLayout::insertRowBandView(IslandController& c)
{
    std::optional<DragState> drag = m_sources->drag(c);
    if (!drag || !drag->started || !drag->target || drag->target->kind != DropTarget::Case::insertRow)
        return std::nullopt;
    int row = drag->target->pos.row;
    RectF island = c.geometry().currentIsland(c);
    double h = row * 48 + m_area.layout.bodyTop;
    // The terminals take their own height and not a multiple of 48, so an insertion at or after
    // their row is pushed down by it.
    if (m_area.layout.terminalsRow && row >= *m_area.layout.terminalsRow)
        h += m_area.layout.terminalsHeight + 8;
    double bh = std::max(m_area.model.span(drag->kind, m_area.ctx).rows * 48.0 - 8, 0.0);
    return RectF { island.minX() + 16, island.maxY() - h - bh - 6, island.width - 32, bh + 12 };
}

void IslandLayout::stepLayout(IslandController& c, double dt)
{
    RectF target = c.geometry().targetExpandedRect(c);
    std::optional<DragState> drag = m_sources->drag(c);
    bool dragging = drag.has_value() || c.editor().dragging();
    IslandMotion& motion = c.motion();
    const std::optional<int> preview = motion.previewDrawState();
    // A preview state, when set, overrides the real progress, and only 2 counts as open.
    bool visuallyClosed = preview ? *preview != 2 : (!c.widgetSnapshot().rendering() && !(c.open().progress() >= 0.001));
    // The shape glides only while the editor is open, something is dragged or the edit transition
    // is still above 0.01. Otherwise it goes straight to its target, as it does before a first
    // shape exists or while the island is shut and not asked to open.
    const bool jump = (!c.editor().editing() && !dragging && c.editor().editT().value(c.now()) <= 0.01)
        || !motion.shapeReady() || (!c.open().wantsOpen() && visuallyClosed);
    motion.stepShape(c, target, jump, response(c.preferences().behavior().speed), dt);
}

// x is kept relative to the layout's middle, so a change of width does not by itself shift the
// widgets: a frame at 8 in a 640 wide layout is stored at -312. stepWidgets uses the same origin.
void IslandLayout::snapShownFrames(IslandController& c)
{
    for (const auto& [kind, frame] : m_area.layout.frames)
        m_area.anim[kind]
            = DampedRect { { frame.minX() - m_area.layout.width / 2 }, { frame.minY() }, { frame.width }, { frame.height } };
    c.requests().request(Need::widgets);
}

void IslandLayout::stepWidgets(IslandController& c, double dt)
{
    const double response = ReduceMotion::on() ? 0.16 : 0.28;
    // While the island opens and closes the frames follow the layout rigidly (the island's own blend
    // moves them); only in the open island, the editor and during drags do they glide.
    bool snap = true;
    // A step with dt 0 snaps in every state.
    if (dt != 0) {
        bool openEnough = c.motion().previewDrawState() == 2 || c.widgetSnapshot().rendering() || c.open().progress() >= 0.98;
        snap = openEnough ? false : (!c.editor().editing() && !c.editor().dragging());
    }
    bool moving = false;
    const double halfWidth = m_area.layout.width / 2;
    for (const auto& [kind, frame] : m_area.layout.frames) {
        RectF target = frame.offsetBy(-halfWidth, 0);
        auto it = m_area.anim.find(kind);
        // A widget new to the layout appears in its place, with no old frame to glide from.
        if (it == m_area.anim.end()) {
            m_area.anim[kind]
                = DampedRect { { target.minX(), 0 }, { target.minY(), 0 }, { target.width, 0 }, { target.height, 0 } };
            continue;
        }
        DampedRect& r = it->second;
        if (snap) {
            r = DampedRect { { target.minX(), 0 }, { target.minY(), 0 }, { target.width, 0 }, { target.height, 0 } };
        } else {
            const DampedRect before = r;
            r.x.step(target.minX(), response, dt);
            r.y.step(target.minY(), response, dt);
            r.w.step(target.width, response, dt);
            r.h.step(target.height, response, dt);
            // Another widget frame is requested only if some frame moved in this step, so the
            // requests end once the springs rest.
            moving = moving || !(before.current() == r.current());
        }
    }
    // A widget that left the layout loses its frame; on its return it starts in place and not from
    // where it last stood.
    std::erase_if(m_area.anim, [&](const auto& entry) { return !m_area.layout.frames.contains(entry.first); });
    const double now = c.now();
    std::erase_if(m_area.landing, [now](const auto& entry) { return entry.second.finished(now); });
    if (moving)
        c.requests().request(Need::widgets);
}

// An equal model asks for nothing, which spares a layout stage when a reload brings no change.
void IslandLayout::adoptModel(FrameRequests& requests, LayoutModel model)
{
    if (m_area.model == model)
        return;
    m_area.model = std::move(model);
    requests.request(Need::layout);
}

void IslandLayout::reloadModel(FrameRequests& requests, int revision, LayoutModel model)
{
    // Noted even if the model turns out equal, so the same revision counts as seen.
    m_area.layoutRevisionSeen = revision;
    adoptModel(requests, std::move(model));
}

// Sets the starting point only: later steps take the widget from here to its place in the layout,
// gliding or at once as stepWidgets decides.
void IslandLayout::placeFrame(FrameRequests& requests, WidgetKind kind, const DampedRect& frame)
{
    m_area.anim[kind] = frame;
    requests.request(Need::widgets);
}

void IslandLayout::land(FrameRequests& requests, WidgetKind kind, const Tween& landing)
{
    m_area.landing[kind] = landing;
    requests.request(Need::widgets);
    requests.keepWhile(Need::widgets, landing);
}

void IslandLayout::showWidgets(FrameRequests& requests, std::set<WidgetKind> kinds)
{
    if (m_area.visibleWidgets == kinds)
        return;
    m_area.visibleWidgets = std::move(kinds);
    requests.request(Need::widgets);
}

// m_computed is left alone, so the next refreshLayout replaces this result if it differs from the
// engine's.
void IslandLayout::showResult(FrameRequests& requests, LayoutResult result)
{
    m_area.layout = std::move(result);
    requests.request(Need::widgets);
}

void IslandLayout::showFrames(FrameRequests& requests, std::map<WidgetKind, DampedRect> frames)
{
    m_area.anim = std::move(frames);
    requests.request(Need::widgets);
}

void IslandLayout::showLandings(FrameRequests& requests, std::map<WidgetKind, Tween> landings)
{
    m_area.landing = std::move(landings);
    requests.request(Need::widgets);
    // Reads the member, as the parameter has been moved from.
    for (const auto& [kind, landing] : m_area.landing)
        requests.keepWhile(Need::widgets, landing);
}

// Held until the next refreshLayout, which replaces it if the sources can make a context.
void IslandLayout::takeContext(FrameRequests& requests, WidgetContext ctx)
{
    m_area.ctx = std::move(ctx);
    requests.request(Need::layout);
}
