#pragma once

#include "PagelessSources.h"
#include "island/FrameRequests.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/LayoutEditor.h"
#include "support/TempDir.h"
#include "support/WidgetAreaEdits.h"
#include "widgets/LayoutEngine.h"

#include <map>
#include <vector>

using K = WidgetKind;
using S = WidgetSize;

// An island without a window: heights, clock and logs the test sets and reads; the real engine, model
// and store behind the layout calls.
class FakePort : public LayoutEditorPort {
public:
    // Leaving the edit mode saves the layout: into a temporary data home.
    testsupport::TempDir dataHome;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dataHome.file("share") };
    // The island's presses and pointer, as its input would hold them.
    std::optional<NormalPress> normalPress;
    std::optional<LongPress> longPressHeld;
    PointF pointerAt;
    FrameRequests requests;
    // The island's widget area, with the model, layout and context the editor reads and writes.
    IslandLayout area { std::make_shared<PagelessLayoutSources>() };
    OpenState openState { requests };
    // The editor over this port, whose edit mode the layout is computed for.
    const LayoutEditor* editor = nullptr;
    double clock = 100;
    double screen = 982;
    double window = 918;
    double island = 300;
    double levelFloor = 0;
    LayoutEnv env;
    std::map<K, PlacedCanvas> shown;
    std::vector<QString> input;
    std::vector<QString> debugLines;
    int held = 0;
    int focused = 0;
    int released = 0;
    int refreshed = 0;

    FakePort()
    {
        env.holeWidth = 200;
        env.holeLeft = [](double w) { return (w - 200) / 2; };
        env.maxWidth = 1000;
        env.collapsed = { 300, 38 };
        env.maxHeight = 864;
        env.bandTop = 124;
        WidgetContext ctx;
        ctx.safeTop = 38;
        ctx.menuBar = 38;
        area.takeContext(requests, ctx);
        openState.snapTo(1);
    }

    RectF islandRect { 100, 400, 640, 318 };
    double view = 918;
    double scale = 2;
    bool reduce = false;
    std::optional<RectF> band;
    // The approval card shows.
    bool cardShown = false;
    bool approvalCardShown() override { return cardShown; }
    IslandBehavior islandBehavior;
    bool pointerStandingIn = false;
    const IslandBehavior& behavior() override { return islandBehavior; }
    bool pointerStandsIn() override { return pointerStandingIn; }
    IslandLayout& widgets() override { return area; }
    // The model, the shown layout and the context, and setting the model.
    const LayoutModel& model() const { return area.model(); }
    const LayoutResult& layout() const { return area.result(); }
    const WidgetContext& ctx() const { return area.context(); }
    void setModel(LayoutModel model) { area.adoptModel(requests, std::move(model)); }
    // Changes to them a test arranges, handed back at the end of the statement.
    testsupport::AreaEdit<LayoutModel> modelEdit() { return testsupport::modelEdit(area, requests); }
    testsupport::AreaEdit<LayoutResult> resultEdit() { return testsupport::resultEdit(area, requests); }
    testsupport::AreaEdit<WidgetContext> contextEdit() { return testsupport::contextEdit(area, requests); }
    testsupport::AreaEdit<std::map<K, DampedRect>> framesEdit() { return testsupport::framesEdit(area, requests); }
    // No widget has an animated frame: a widget area with the same model, layout and context.
    void clearFrames()
    {
        IslandLayout fresh { std::make_shared<PagelessLayoutSources>() };
        fresh.adoptModel(requests, model());
        fresh.showResult(requests, layout());
        fresh.takeContext(requests, ctx());
        area = std::move(fresh);
    }
    const OpenState& open() override { return openState; }
    std::optional<LongPress> longPress() override { return longPressHeld; }
    void dropPresses() override
    {
        normalPress.reset();
        longPressHeld.reset();
    }
    void dropNormalPress() override { normalPress.reset(); }
    void dropLongPress() override { longPressHeld.reset(); }
    PointF pointer() override { return pointerAt; }
    std::optional<int> previewDrawState() override { return std::nullopt; }
    RectF currentIsland() override { return islandRect; }
    double viewTop() override { return view; }
    double backingScale() override { return scale; }
    bool reduceMotion() override { return reduce; }
    std::optional<RectF> insertRowBandView() override { return band; }
    double now() override { return clock; }
    double screenHeight() override { return screen; }
    double windowHeight() override { return window; }
    void setWindowHeight(double h) override { window = h; }
    double currentIslandHeight() override { return island; }
    double levelWindowFloor() override { return levelFloor; }
    // The editor's drag, when the test wires it: the grid keeps its width and the shown model holds the
    // drop preview, as on the island.
    const std::optional<DragState>* drag = nullptr;
    // Widget canvases from the layout, as the island's geometry makes them (scale 1, no motion), instead
    // of the ones set in `shown`.
    bool canvasFromLayout = false;

    LayoutEnv layoutEnv(bool editing) override
    {
        LayoutEnv e = env;
        e.editing = editing;
        if (editing && drag && *drag && (*drag)->started)
            e.dragWidth = (*drag)->width;
        return e;
    }
    LayoutResult computeLayout(const LayoutModel& model, bool editing) override
    {
        return LayoutEngine::compute(model, layoutEnv(editing), ctx());
    }
    LayoutModel pinned(const LayoutModel& model) override
    {
        return LayoutEngine::pinned(
            model, LayoutEngine::columns(env.maxWidth), [&](K kind) { return model.span(kind, ctx()); });
    }
    std::optional<PlacedCanvas> widgetCanvas(K kind, double) override
    {
        if (canvasFromLayout) {
            auto frame = layout().frames.find(kind);
            auto placement = layout().placements.find(kind);
            if (frame == layout().frames.end() || placement == layout().placements.end())
                return std::nullopt;
            RectF f = frame->second;
            return PlacedCanvas { .canvas = WidgetCanvas { .originX = islandRect.midX() - layout().width / 2 + f.minX(),
                                      .topY = islandRect.maxY() - f.minY() },
                .size = f.size(),
                .placement = placement->second };
        }
        auto it = shown.find(kind);
        return it == shown.end() ? std::nullopt : std::optional<PlacedCanvas>(it->second);
    }
    void refreshLayout() override
    {
        ++refreshed;
        area.showResult(requests,
            computeLayout(drag ? LayoutEditor::shown(model(), *drag, ctx()) : model(), editor && editor->editing()));
    }
    void logInput(const QString& line) override { input.push_back(line); }
    void debug(const QString& line) override { debugLines.push_back(line); }
    void holdOpen() override { ++held; }
    void takeFocus() override { ++focused; }
    void giveUpFocus() override { ++released; }
};

