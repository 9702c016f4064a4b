#include "island/IslandLayout.h"

#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandMotion.h"
#include "island/LayoutEditor.h"
#include "platform/UserDefaults.h"
#include "widgets/LayoutEngine.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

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
    return c.parts().band->bandItems(c);
}

double IslandLayoutSources::bandScale(IslandController& c)
{
    return c.parts().band->bandScale(c);
}

void IslandLayoutSources::reconcileBandScroll(IslandController& c, bool reset)
{
    c.parts().prefs->reconcileBandScroll(c, reset);
}

double IslandLayout::bandWidth(const std::vector<BandItem>& items, double scale)
{
    double total = 0;
    for (const BandItem& item : items)
        total += item.baseWidth() * scale;
    return total + 16 * std::max(int(items.size()) - 1, 0) + 44;
}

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

IslandPrefs::WidthMode IslandLayout::widthMode(IslandController& c)
{
    const std::uint64_t writes = c.defaults().revision();
    if (!m_widthMode || m_widthMode->first != writes)
        m_widthMode.emplace(writes, IslandPrefs::widthMode(c.defaults()));
    return m_widthMode->second;
}

LayoutEnv IslandLayout::layoutEnv(IslandController& c, bool editing)
{
    IslandState& s = c.state();
    RectF hole = IslandGeometry::hole(c);
    SizeF panel = IslandGeometry::panelSize(c);
    LayoutEnv env;
    env.holeWidth = hole.width;
    env.holeLeft = [hole, panelWidth = panel.width](double w) {
        double x = std::min(std::max(hole.midX() - w / 2, 10.0), panelWidth - 10 - w);
        return hole.minX() - x;
    };
    env.maxWidth = panel.width - 20;
    if (s.debugMaxWidth)
        env.maxWidth = std::min(env.maxWidth, *s.debugMaxWidth);
    if (s.behavior.maxWidth)
        env.maxWidth = std::min(env.maxWidth, *s.behavior.maxWidth);
    env.collapsed = c.parts().geometry->collapsedRect(c).size();
    env.editing = editing;

    double screenHeight = c.notch().frame.height;
    double m = std::min(std::floor(screenHeight * s.behavior.maxHeightRatio), std::floor(screenHeight - 64));
    env.maxHeight = s.approvalShown ? std::max(m, 440.0) : m;

    if (editing)
        if (std::optional<DragState> drag = m_sources->drag(c); drag && drag->started)
            env.dragWidth = drag->width;

    if (!s.approvalShown && !m_sources->detailPageActive(c)) {
        double scale = m_sources->bandScale(c);
        env.bandTop = IslandGeometry::closedHeight(c) + 8 + 62 * scale + 16;
        env.bandWidth = bandWidth(m_sources->bandItems(c), scale);
    }
    env.minWidth = widthMode(c) == IslandPrefs::WidthMode::fixed ? std::min(640.0, env.maxWidth) : 0;
    return env;
}

std::optional<LayoutModel> IslandLayout::displayModel(IslandController& c)
{
    IslandState& s = c.state();
    std::optional<DragState> drag = m_sources->drag(c);
    if (!drag || !drag->started)
        return std::nullopt;
    LayoutModel base = drag->base ? *drag->base : s.model;
    if (!drag->base)
        base.remove(drag->kind);
    if (!drag->target)
        return base;
    return m_sources->apply(base, drag->kind, drag->target, base.span(drag->kind, s.ctx).rows);
}

LayoutResult IslandLayout::computeLayout(IslandController& c, const LayoutModel& model, bool editing)
{
    return computeLayout(c, model, layoutEnv(c, editing), editing);
}

LayoutResult IslandLayout::computeLayout(
    IslandController& c, const LayoutModel& model, const LayoutEnv& env, bool editing)
{
    IslandState& s = c.state();
    LayoutResult result = LayoutEngine::compute(model, env, s.ctx);
    s.runtimeContentWidth = result.width;
    if (widthMode(c) == IslandPrefs::WidthMode::fitContent || editing || m_sources->detailPageActive(c)
        || s.approvalShown)
        return result;

    double fixedWidth = std::min(640.0, IslandGeometry::panelSize(c).width - 20);
    if (s.behavior.maxWidth)
        fixedWidth = std::min(fixedWidth, *s.behavior.maxWidth);
    double width = std::min(fixedWidth, result.width);
    if (!std::isfinite(width))
        width = fixedWidth;
    RectF hole = IslandGeometry::hole(c);
    double holeLeft = hole.minX() - IslandGeometry::clampedCardX(c, width);
    double holeRight = holeLeft + hole.width;
    double m = s.ctx.menuBar;
    for (auto& [kind, placement] : result.placements) {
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
    return c.parts().drawing->makeContext(c);
}

IslandLayout::EngineReads IslandLayout::engineReads(IslandController& c, const LayoutEnv& env, bool editing)
{
    const IslandState& s = c.state();
    const RectF hole = IslandGeometry::hole(c);
    EngineReads r;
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
    r.approvalShown = s.approvalShown.has_value();
    r.behaviorMaxWidth = s.behavior.maxWidth;
    r.safeTop = s.ctx.safeTop;
    r.menuBar = s.ctx.menuBar;
    r.contextEditing = s.ctx.editing;
    r.quota = s.ctx.quota.has_value();
    r.language = L10n::revision();
    r.terminalsWidget = &WidgetRegistry::terminals();
    return r;
}

void IslandLayout::refreshLayout(IslandController& c)
{
    IslandState& s = c.state();
    if (std::optional<WidgetContext> ctx = m_sources->makeContext(c))
        s.ctx = std::move(*ctx);
    std::optional<LayoutModel> shown = displayModel(c);
    const LayoutModel& model = shown ? *shown : s.model;
    const LayoutEnv env = layoutEnv(c, c.editor().editing());
    EngineReads reads = engineReads(c, env, c.editor().editing());
    if (!m_computed || !(m_computed->reads == reads) || !(m_computed->model == model)
        || !m_computed->rows.sameAs(s.ctx.terminals)) {
        ++m_engineRuns;
        LayoutResult result = computeLayout(c, model, env, c.editor().editing());
        m_computed = Computed { std::move(reads), model, TerminalRowsRead(s.ctx.terminals), std::move(result),
            s.runtimeContentWidth };
    }
    // The editor's candidate layouts write the content width too; the shown layout's is put back.
    s.runtimeContentWidth = m_computed->contentWidth;
    if (!(s.layout == m_computed->result))
        s.layout = m_computed->result;
    m_sources->reconcileBandScroll(c, false);

    if (m_sources->detailPageActive(c)) {
        if (s.detailPage)
            s.layout = m_sources->applyDetailPage(c, s.layout, *s.detailPage);
        if (!s.detailPageOn) {
            // The page opens at full height, without a spring.
            snapShownFrames(c);
            c.parts().motion->jumpHeight(c, s.layout.height);
            s.detailPageOn = true;
        }
    } else if (s.detailPageOn) {
        snapShownFrames(c);
        s.detailPageOn = false;
    }
    m_sources->syncDetailWindow(c);

    if (const std::optional<TerminalsPlace>& terminals = s.layout.terminals) {
        s.termScroll = std::min(s.termScroll, terminals->maxScroll);
        if (terminals->approval)
            s.approvalScroll = std::min(s.approvalScroll, terminals->approval->maxDiffScroll);
        if (terminals->detail)
            s.detailScroll = std::min(s.detailScroll, terminals->detail->maxScroll);
    }
}

LayoutModel IslandLayout::pinned(IslandController& c, const LayoutModel& model)
{
    const WidgetContext& ctx = c.state().ctx;
    int cols = LayoutEngine::columns(layoutEnv(c, false).maxWidth);
    return LayoutEngine::pinned(model, cols, [&](WidgetKind kind) { return model.span(kind, ctx); });
}

std::optional<RectF> IslandLayout::insertRowBandView(IslandController& c)
{
    IslandState& s = c.state();
    std::optional<DragState> drag = m_sources->drag(c);
    if (!drag || !drag->started || !drag->target || drag->target->kind != DropTarget::Case::insertRow)
        return std::nullopt;
    int row = drag->target->pos.row;
    RectF island = c.parts().geometry->currentIsland(c);
    double h = row * 48 + s.layout.bodyTop;
    if (s.layout.terminalsRow && row >= *s.layout.terminalsRow)
        h += s.layout.terminalsHeight + 8;
    double bh = std::max(s.model.span(drag->kind, s.ctx).rows * 48.0 - 8, 0.0);
    return RectF { island.minX() + 16, island.maxY() - h - bh - 6, island.width - 32, bh + 12 };
}

void IslandLayout::stepLayout(IslandController& c, double dt)
{
    IslandState& s = c.state();
    RectF target = c.parts().geometry->targetExpandedRect(c);
    std::optional<DragState> drag = m_sources->drag(c);
    bool dragging = drag.has_value() || c.editor().dragging();
    IslandMotion& motion = *c.parts().motion;
    const std::optional<int> preview = motion.previewDrawState();
    bool visuallyClosed = preview ? *preview != 2 : (!s.snapshotRendering && !(c.open().progress() >= 0.001));
    const bool jump = (!c.editor().editing() && !dragging && c.editor().editT().value(c.now()) <= 0.01)
        || !motion.shapeReady() || (!c.open().wantsOpen() && visuallyClosed);
    motion.stepShape(c, target, jump, response(s.behavior.speed), dt);
}

void IslandLayout::snapShownFrames(IslandController& c)
{
    IslandState& s = c.state();
    for (const auto& [kind, frame] : s.layout.frames)
        s.anim[kind]
            = DampedRect { { frame.minX() - s.layout.width / 2 }, { frame.minY() }, { frame.width }, { frame.height } };
}
