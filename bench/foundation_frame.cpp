#include "foundation/AgentBadge.h"
#include "foundation/AgentIconCache.h"
#include "foundation/DrawingHelpers.h"
#include "platform/QPainterSurface.h"
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <numbers>

// What one frame of the island costs, part by part and whole: the chrome's glow layers, a notice pulse,
// widget rows drawn through the surface, and the open island as a layer tree. Each row reports wall
// time and the CPU time of the whole process, since blurs and Qt's large fills run on worker threads.
// A frame at 120 Hz has about 8 ms; the island's share is a few of them.

using namespace layers;

namespace {

const ColorList kWorking
    = { Color::rgb(0.3, 0.64, 1), Color::rgb(0.55, 0.36, 1), Color::rgb(1, 0.42, 0.84), Color::rgb(0.3, 0.64, 1) };
const ColorList kDone = { Color::rgb(0.2, 0.78, 0.35), Color::rgb(0.71, 0.96, 0.77), Color::rgb(0.12, 0.62, 0.27),
    Color::rgb(0.2, 0.78, 0.35), Color::rgb(0.48, 0.89, 0.6), Color::rgb(0.2, 0.78, 0.35) };

QPainterPath outline(const RectF& island, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(island.x, island.y, island.width, island.height), radius, radius);
    return path;
}

// The endless circular drift that turns a conic gradient around the outline.
KeyframeAnimation drift(double duration)
{
    KeyframeAnimation turn("endPoint");
    std::vector<AnimValue> points;
    for (int i = 0; i <= 12; ++i) {
        double a = i / 12.0 * 2 * std::numbers::pi;
        points.emplace_back(PointF { 0.5 + 0.5 * std::sin(a), 0.5 + 0.5 * std::cos(a) });
    }
    turn.setValues(points);
    turn.setDuration(duration);
    turn.setRepeatCount(Animation::infinity);
    turn.setFrameRateRange({ 15, 30, 30 });
    turn.setBeginTime(0.001);
    return turn;
}

// A conic glow along the outline: the gradient covers the island grown by `grow`, and a mask stroked
// with the outline and casting a white shadow lets it show only there.
std::shared_ptr<GradientLayer> glowLayer(
    const RectF& island, double radius, double grow, const ColorList& colors, double width, double blur)
{
    auto glow = GradientLayer::create();
    glow->setType(GradientType::Conic);
    glow->setColors(colors);
    glow->setStartPoint({ 0.5, 0.5 });
    glow->setEndPoint({ 0.5, 0 });
    glow->setAnchorPoint({ 0, 0 });
    glow->setFrame({ island.x - grow, island.y - grow, island.width + 2 * grow, island.height + 2 * grow });
    auto mask = ShapeLayer::create();
    mask->setAnchorPoint({ 0, 0 });
    mask->setBounds({ 0, 0, island.width + 2 * grow, island.height + 2 * grow });
    mask->setPath(outline({ grow, grow, island.width, island.height }, radius));
    mask->setFillColor(Color::clear());
    mask->setStrokeColor(Color::white(1));
    mask->setLineWidth(width);
    mask->setShadowColor(Color::white(1));
    mask->setShadowOpacity(1);
    mask->setShadowRadius(blur);
    mask->setShadowOffset({ 0, 0 });
    glow->setMask(mask);
    return glow;
}

LayerPtr rootOf(const RectF& area)
{
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds(area);
    return root;
}

void renderFrames(benchmark::State& state, const Layer& root, const RectF& area, double step = 1.0 / 60)
{
    QImage target(int(area.width * 2), int(area.height * 2), QImage::Format_ARGB32_Premultiplied);
    // The first frame renders what later frames reuse; it is not what a frame costs while things move.
    Compositor::renderTo(target, root, area, 2, 0);
    double t = 0;
    for (auto _ : state) {
        t += step;
        target.fill(Qt::transparent);
        Compositor::renderTo(target, root, area, 2, t);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The open island: 700×400 points, its glows grown by 60 on every side.
constexpr RectF kOpenIsland { 60, 60, 700, 400 };
constexpr RectF kOpenArea { 0, 0, 820, 520 };

} // namespace

// One glow ring of the island chrome: a conic gradient turning under a stroked mask whose white shadow
// spreads the glow, over an island of 186×32 points grown by 60 on every side, at scale 2.
static void BM_RenderGlowRing(benchmark::State& state)
{
    auto root = rootOf({ 0, 0, 420, 200 });
    auto glow = glowLayer({ 117, 104, 186, 32 }, 12, 60, kWorking, 7, double(state.range(0)));
    glow->addAnimation(drift(6), "drift");
    root->addSublayer(glow);
    renderFrames(state, *root, { 0, 0, 420, 200 });
}
BENCHMARK(BM_RenderGlowRing)->Arg(14)->Arg(28)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// The wide glow (bloom) of the open island: a conic fill of 1640×1040 pixels under its mask.
static void BM_GlowLayerOpenIsland(benchmark::State& state)
{
    auto root = rootOf(kOpenArea);
    auto bloom = glowLayer(kOpenIsland, 26, 60, kWorking, 10, 28);
    bloom->addAnimation(drift(4), "drift");
    root->addSublayer(bloom);
    renderFrames(state, *root, kOpenArea);
}
BENCHMARK(BM_GlowLayerOpenIsland)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

namespace {

// The layers under the open island while a notice pulses: the drop shadow, the aura and the hover glows
// at rest (opacity 0, the aura still drifting), and the halo, bloom and two ripple rings animating.
LayerPtr noticePulseTree(double duration)
{
    auto root = rootOf(kOpenArea);
    auto shadowHost = Layer::create();
    shadowHost->setAnchorPoint({ 0, 0 });
    shadowHost->setBounds(kOpenArea);
    auto shadow = ShapeLayer::create();
    shadow->setAnchorPoint({ 0, 0 });
    shadow->setBounds(kOpenArea);
    shadow->setPath(outline(kOpenIsland, 26));
    shadow->setShadowPath(outline(kOpenIsland, 26));
    shadow->setShadowOpacity(0);
    shadow->setShadowRadius(16);
    shadow->setHidden(true);
    shadowHost->addSublayer(shadow);
    root->addSublayer(shadowHost);

    auto auraHost = Layer::create();
    auraHost->setOpacity(0);
    auto aura = glowLayer(kOpenIsland, 26, 60, kWorking, 7, 20);
    aura->addAnimation(drift(6), "drift");
    auraHost->addSublayer(aura);
    root->addSublayer(auraHost);

    TimingFunction island(0.23, 1, 0.32, 1);
    auto fade = [&](double peak, double hold) {
        KeyframeAnimation a("opacity");
        a.setValues({ 0.0, peak, hold, 0.0 });
        a.setKeyTimes({ 0, 0.35 / duration, 1 - 0.6 / duration, 1 });
        a.setTimingFunctions({ island, TimingFunction::linear(), TimingFunction::easeOut() });
        a.setDuration(duration);
        a.setBeginTime(0.001);
        return a;
    };
    auto bloom = glowLayer(kOpenIsland, 26, 60, kDone, 10, 28);
    bloom->setOpacity(0);
    bloom->addAnimation(fade(0.6, 0.45), "fade");
    bloom->addAnimation(drift(4), "drift");
    root->addSublayer(bloom);
    auto halo = glowLayer(kOpenIsland, 26, 60, kDone, 4, 14);
    halo->setOpacity(0);
    halo->addAnimation(fade(0.95, 0.75), "fade");
    halo->addAnimation(drift(4), "drift");
    root->addSublayer(halo);
    for (int i = 0; i < 2; ++i) {
        auto ripple = glowLayer(kOpenIsland, 26, 60, kDone, 2, 6);
        // Rings grow from the island's centre.
        ripple->setAnchorPoint({ 0.5, 0.5 });
        ripple->setPosition({ kOpenIsland.midX(), kOpenIsland.midY() });
        ripple->setOpacity(0);
        AnimationGroup ring;
        BasicAnimation grow("transform.scale");
        grow.setFromValue(1.0);
        grow.setToValue(1.16);
        KeyframeAnimation show("opacity");
        show.setValues({ 0.0, 0.4, 0.0 });
        show.setKeyTimes({ 0, 0.12, 1 });
        ring.addAnimation(grow);
        ring.addAnimation(show);
        ring.setDuration(1.4);
        ring.setTimingFunction(island);
        ring.setBeginTime(0.1 + 0.45 * i);
        ring.setFillMode(FillMode::Backwards);
        ring.setRepeatDuration(std::max(duration - 1.2, 1.4));
        ripple->addAnimation(ring, "ripple");
        root->addSublayer(ripple);
    }
    for (double width : { 10.0, 4.0 }) {
        auto host = Layer::create();
        host->setOpacity(0);
        auto hover = glowLayer(kOpenIsland, 26, 60,
            { Color::white(1, 0.1), Color::white(1, 0.55), Color::white(1, 0.12), Color::white(1, 0.06),
                Color::white(1, 0.35), Color::white(1, 0.08) },
            width, 28);
        host->addSublayer(hover);
        root->addSublayer(host);
    }
    return root;
}

} // namespace

// A notice pulse of 3.2 s on the open island, frame by frame at 60 Hz through the whole pulse.
static void BM_NoticePulseOpenIsland(benchmark::State& state)
{
    const double duration = 3.2;
    auto root = noticePulseTree(duration);
    QImage target(int(kOpenArea.width * 2), int(kOpenArea.height * 2), QImage::Format_ARGB32_Premultiplied);
    for (double warm = 0.02; warm < 1.6; warm += 0.1)
        Compositor::renderTo(target, *root, kOpenArea, 2, warm);
    double t = 0;
    for (auto _ : state) {
        t = t + 1.0 / 60 > duration ? 0.02 : t + 1.0 / 60;
        target.fill(Qt::transparent);
        Compositor::renderTo(target, *root, kOpenArea, 2, t);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_NoticePulseOpenIsland)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// A widget's title row as the island draws it every frame: plate, accent symbol, truncated title and a
// trailing text, 20 widgets to a frame, into a 2× bitmap.
static void drawHeaderRow(Surface& surface, const RectF& widget, int index)
{
    drawPlate(surface, widget, 1, 0);
    double pad = 14;
    drawSymbol(surface, "terminal", { widget.minX() + pad, widget.maxY() - 26, 12, 12 }, DS::running(), 1,
        FontWeight::semibold);
    QString trailing = QStringLiteral("%1 min").arg(index);
    double reserve = std::ceil(measureText(trailing, DS::micro()).width) + 6;
    double limit = widget.width - (pad + 17) - pad - reserve;
    QString title
        = truncateEllipsis(QStringLiteral("Terminals and agent sessions of this machine"), limit, DS::caption());
    double lh = lineBox(DS::caption());
    surface.drawText(title, DS::caption(), DS::ink2(), { widget.minX() + pad + 17, widget.maxY() - 20 - lh / 2 });
    double tw = std::ceil(measureText(trailing, DS::micro()).width);
    surface.drawText(
        trailing, DS::micro(), DS::ink3(), { widget.maxX() - pad - tw, widget.maxY() - 20 - lineBox(DS::micro()) / 2 });
}

static void BM_HeaderRowsOfAFrame(benchmark::State& state)
{
    QImage frame(2 * 900, 2 * 240, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::black); // once: clearing the bitmap is the compositor's cost, not the rows'
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, 240);
        for (int i = 0; i < 20; ++i)
            drawHeaderRow(surface, { 10.0 + (i % 5) * 176, 10.0 + (i / 5) * 56, 170, 50 }, i);
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_HeaderRowsOfAFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

static void BM_AgentBadgePerFrame(benchmark::State& state)
{
    QImage frame(2 * 60, 2 * 60, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::black);
    const auto activity = state.range(0) ? BadgeActivity::running : BadgeActivity::idle;
    double breath = 0;
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, 60);
        breath = breath >= 1 ? 0 : breath + 0.05;
        drawAgentBadge(surface, QStringLiteral("claude"), { 20, 20, 20, 20 }, 1, activity, breath);
    }
}
// 0: an idle session's disc and symbol; 1: a running one, whose ring glows through a blurred shadow.
BENCHMARK(BM_AgentBadgePerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

namespace {

// A picture for a layer's contents, drawn once through the surface at scale 2.
QImage picture(SizeF size, const std::function<void(Surface&)>& draw)
{
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterSurface surface(painter, size.height);
    draw(surface);
    return image;
}

LayerPtr textLayer(const QString& text, double size, const Color& color, const RectF& frame)
{
    auto label = TextLayer::create();
    label->setString(text);
    label->setFontSize(size);
    label->setForegroundColor(color);
    label->setAnchorPoint({ 0, 0 });
    label->setFrame(frame);
    return label;
}

// The open island as a layer tree, about 40 layers: the backdrop, the outline with its glows, border and
// rim, four session rows with badges and texts, and a scrolling list. The first row's badge breathes.
LayerPtr openIslandTree()
{
    auto root = rootOf(kOpenArea);
    auto backdrop = Layer::create();
    backdrop->setAnchorPoint({ 0, 0 });
    backdrop->setFrame(kOpenIsland);
    backdrop->setBackgroundColor(Color::black(0.92));
    backdrop->setCornerRadius(26);
    backdrop->setShadowPath(outline({ 0, 0, kOpenIsland.width, kOpenIsland.height }, 26));
    backdrop->setShadowOpacity(0.55);
    backdrop->setShadowRadius(16);
    backdrop->setShadowOffset({ 0, -6 });
    root->addSublayer(backdrop);
    auto aura = glowLayer(kOpenIsland, 26, 60, kWorking, 7, 20);
    aura->setOpacity(0.6);
    aura->addAnimation(drift(6), "drift");
    root->addSublayer(aura);
    for (double width : { 1.0, 0.75 }) {
        auto border = ShapeLayer::create();
        border->setAnchorPoint({ 0, 0 });
        border->setBounds(kOpenArea);
        border->setPath(outline(kOpenIsland.insetBy(width == 1 ? 0 : 2, width == 1 ? 0 : 2), 26));
        border->setFillColor(Color::clear());
        border->setStrokeColor(Color::white(1, width == 1 ? 0.22 : 0.09));
        border->setLineWidth(width);
        root->addSublayer(border);
    }
    auto rim = GradientLayer::create();
    rim->setColors({ Color::white(1, 0.9), Color::white(1, 0), Color::white(1, 0.25) });
    rim->setLocations({ 0, 0.45, 1 });
    rim->setAnchorPoint({ 0, 0 });
    rim->setFrame(kOpenIsland.insetBy(-2, -2));
    rim->setOpacity(0.16);
    auto rimMask = ShapeLayer::create();
    rimMask->setAnchorPoint({ 0, 0 });
    rimMask->setBounds({ 0, 0, kOpenIsland.width + 4, kOpenIsland.height + 4 });
    rimMask->setPath(outline({ 2, 2, kOpenIsland.width, kOpenIsland.height }, 26));
    rimMask->setFillColor(Color::clear());
    rimMask->setStrokeColor(Color::white(1));
    rimMask->setLineWidth(1.5);
    rim->setMask(rimMask);
    root->addSublayer(rim);

    const QImage plate = picture({ 660, 64 }, [](Surface& s) { drawPlate(s, { 0, 0, 660, 64 }, 1, 0); });
    const QImage badge = picture({ 30, 30 }, [](Surface& s) {
        drawAgentBadge(s, QStringLiteral("claude"), { 5, 5, 20, 20 }, 1, BadgeActivity::idle, 0);
    });
    for (int i = 0; i < 4; ++i) {
        auto row = Layer::create();
        row->setAnchorPoint({ 0, 0 });
        row->setFrame({ kOpenIsland.x + 20, kOpenIsland.maxY() - 90 - i * 72.0, 660, 64 });
        row->setContents(plate);
        row->setContentsScale(2);
        auto icon = Layer::create();
        icon->setAnchorPoint({ 0, 0 });
        icon->setFrame({ 12, 17, 30, 30 });
        icon->setContents(badge);
        icon->setContentsScale(2);
        if (i == 0) {
            auto ring = ShapeLayer::create();
            ring->setAnchorPoint({ 0, 0 });
            ring->setBounds({ 0, 0, 30, 30 });
            QPainterPath circle;
            circle.addEllipse(QRectF(2.5, 2.5, 25, 25));
            ring->setPath(circle);
            ring->setFillColor(Color::clear());
            ring->setStrokeColor(Color::rgb(0.3, 0.64, 1));
            ring->setLineWidth(1.6);
            ring->setShadowColor(Color::rgb(0.3, 0.64, 1));
            ring->setShadowOpacity(0.8);
            ring->setShadowRadius(6);
            ring->setShadowOffset({ 0, 0 });
            KeyframeAnimation breathe("opacity");
            breathe.setValues({ 0.45, 1.0, 0.45 });
            breathe.setDuration(1.8);
            breathe.setRepeatCount(Animation::infinity);
            breathe.setBeginTime(0.001);
            ring->addAnimation(breathe, "breathe");
            icon->addSublayer(ring);
        }
        row->addSublayer(icon);
        row->addSublayer(
            textLayer(QStringLiteral("Refactor the session store"), 13, Color::white(0.92), { 52, 34, 420, 18 }));
        row->addSublayer(
            textLayer(QStringLiteral("~/src/tarnlight · 12 min"), 11, Color::white(0.55), { 52, 14, 420, 16 }));
        root->addSublayer(row);
    }
    auto list = Layer::create();
    list->setAnchorPoint({ 0, 0 });
    list->setFrame({ kOpenIsland.x + 20, kOpenIsland.y + 16, 660, 90 });
    list->setMasksToBounds(true);
    auto content = Layer::create();
    content->setAnchorPoint({ 0, 0 });
    content->setFrame({ 0, 0, 660, 240 });
    for (int i = 0; i < 8; ++i)
        content->addSublayer(textLayer(
            QStringLiteral("Earlier session %1").arg(i + 1), 12, Color::white(0.7), { 8, 220.0 - i * 28, 400, 18 }));
    list->addSublayer(content);
    root->addSublayer(list);
    return root;
}

} // namespace

// One frame of the open island at scale 2 while the first row's badge breathes and the aura drifts.
static void BM_OpenIslandFrame(benchmark::State& state)
{
    auto root = openIslandTree();
    renderFrames(state, *root, kOpenArea);
}
BENCHMARK(BM_OpenIslandFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// The closed island at rest: every frame tick sets its layers to the values they already hold, as a
// per-frame update does. The host must not repaint and its timer must stay stopped; the counters say
// how many paints and what timer rate one tick caused (both should be 0).
static void BM_IdleClosedIsland(benchmark::State& state)
{
    auto clock = std::make_shared<ManualMediaClock>(10);
    ScopedMediaClock installed(clock);
    LayerHost host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(420, 200);
    const RectF island { 117, 160, 186, 32 };
    auto glows = std::vector<std::shared_ptr<GradientLayer>>();
    for (int i = 0; i < 6; ++i) {
        auto glow = glowLayer(island, 12, 60, kWorking, 4 + i, 14);
        glow->setOpacity(0);
        glow->addAnimation(drift(6), "drift"); // left running after a pulse, invisible
        host.rootLayer()->addSublayer(glow);
        glows.push_back(glow);
    }
    host.show();
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    host.installEventFilter(&counter);
    host.reschedule();
    for (auto _ : state) {
        for (const auto& glow : glows) {
            glow->setFrame({ island.x - 60, island.y - 60, island.width + 120, island.height + 120 });
            glow->setOpacity(0);
            glow->setColors(kWorking);
            glow->mask()->setBounds({ 0, 0, island.width + 120, island.height + 120 });
            std::static_pointer_cast<ShapeLayer>(glow->mask())
                ->setPath(outline({ 60, 60, island.width, island.height }, 12));
        }
        QCoreApplication::processEvents();
    }
    state.counters["paints"] = counter.paints;
    state.counters["timerRate"] = host.framesPerSecond();
}
BENCHMARK(BM_IdleClosedIsland)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The badge draws its disc whatever this machine has installed.
    AgentIconCache::setLookup([](const QString&) { return std::optional<QImage>(); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
