#include "foundation/Prefs.h"
#include "island/IslandChrome.h"
#include "island/IslandOutline.h"
#include "island/IslandView.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

IslandChrome::Environment quiet()
{
    IslandChrome::Environment env;
    env.reduceMotion = [] { return false; };
    env.background = [] { return IslandPrefs::Background::classic; };
    env.leftCompact = [] { return false; };
    env.rightCompact = [] { return false; };
    env.screenUnavailable = [] { return false; };
    env.after = [](double, std::function<void()>) {};
    return env;
}

// The layers under and over the closed island drawing of a 1512-point panel, with the hover glow, a
// working aura and a notice pulse all running: one frame of the island's chrome, drawn at 2×. The
// counter "glowMasks" is how often the glow masks got a new path over all frames: 1, since the outline
// does not change.
void BM_ChromeFrameWithEffects(benchmark::State& state)
{
    auto clock = std::make_shared<layers::ManualMediaClock>(100);
    layers::ScopedMediaClock scope(clock);
    IslandView view;
    view.resize(1512, 918);
    IslandChrome chrome(quiet());
    chrome.install(view);
    chrome.apply(IslandStyle::classic, false, true, false, 2);
    RectF island { 582, 880, 332, 38 };
    IslandChrome::Frame frame;
    frame.island = island;
    frame.outline = islandCGPath(island, 10, 0);
    frame.now = 10;
    chrome.update(frame);
    chrome.setHover(true, 10);
    chrome.setAura(AuraKind::working);
    chrome.pulse(NoticeTone::done, 7.24, 10);

    RectF area { 482, 760, 532, 158 };
    QImage image(int(area.width * 2), int(area.height * 2), QImage::Format_ARGB32_Premultiplied);
    double t = 101;
    auto render = [&] {
        t += 1.0 / 60;
        clock->set(t);
        chrome.update(frame);
        image.fill(Qt::transparent);
        layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::under), area, 2, t);
        layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::over), area, 2, t);
    };
    // The first frame draws and blurs every glow mask once; the frames after it are what a running
    // island pays.
    render();
    for (auto _ : state)
        render();
    state.counters["glowMasks"] = chrome.glowPathChanges();
}
BENCHMARK(BM_ChromeFrameWithEffects)->Unit(benchmark::kMicrosecond);

// The island opening to an 800 × 500 card while a waiting pulse runs, as it does when an approval opens the
// island: the outline changes every frame, so the pulse's glow masks get a new path and are blurred again
// each frame. One iteration is one frame of a 0.5 s opening at 60 frames a second, under and over layers
// at 2×; the whole opening is 30 of them. The target is cleared as the view clears it: all but the
// opaque body of the island, which the island drawing covers anyway.
void BM_ChromeFrameOpeningWithPulse(benchmark::State& state)
{
    auto clock = std::make_shared<layers::ManualMediaClock>(100);
    layers::ScopedMediaClock scope(clock);
    IslandView view;
    view.resize(1512, 918);
    IslandChrome chrome(quiet());
    chrome.install(view);
    chrome.apply(IslandStyle::classic, false, true, false, 2);
    const RectF closed { 582, 880, 332, 38 };
    const RectF open { 356, 418, 800, 500 };
    chrome.pulse(NoticeTone::waiting, 10.24, 10);

    RectF area { 296, 358, 920, 560 };
    // The same area in the view's own terms, y down from its top.
    const QRect viewArea(int(area.x), int(view.height() - area.maxY()), int(area.width), int(area.height));
    QImage image(int(area.width * 2), int(area.height * 2), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        const double p = double(frame % 30 + 1) / 30;
        ++frame;
        const double t = 100.1 + (frame % 30) / 60.0;
        clock->set(t);
        RectF island { closed.x + (open.x - closed.x) * p, closed.y + (open.y - closed.y) * p,
            closed.width + (open.width - closed.width) * p, closed.height + (open.height - closed.height) * p };
        IslandChrome::Frame f;
        f.island = island;
        f.outline = islandCGPath(island, 10 + 14 * p, 0);
        f.open = p;
        f.now = 10 + (frame % 30) / 60.0;
        chrome.update(f);
        const IslandOutline outline = IslandOutline::resolve(island, 10 + 14 * p, 0);
        IslandView::clearAround(image,
            IslandView::opaquePixels(IslandView::insideCorners(outline.rect, outline.topRadius, outline.bottomRadius),
                viewArea, view.height(), 2));
        layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::under), area, 2, t);
        layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::over), area, 2, t);
    }
    state.counters["glowMasks"] = chrome.glowPathChanges();
}
BENCHMARK(BM_ChromeFrameOpeningWithPulse)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
