// One animation frame of the closed, idle island's notch cat and label at 15 frames a second, two
// pixels a point: drawn the ordinary way (the whole layer tree over the cat's and the label's
// rectangles), and blitted from the pieces' kept pictures over a kept copy of what lies around them.
// The clock runs on, so the kept pictures meet each pose as the running island does.

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "island/IslandSprites.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using layers::Color;
using layers::Layer;
using layers::LayerPtr;

constexpr double viewWidth = 300;
constexpr double viewHeight = 40;
constexpr double dpr = 2;

// A closed island's view: glass, body, a border over it, the cat on the left and its label on the right.
struct IdleTree {
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(100);
    layers::ScopedMediaClock installed { clock };
    LayerPtr root = Layer::create();
    LayerPtr over;
    CatRig cat { 24, dpr };
    CatLabel label { [] { return false; } };
    IslandSprites pieces;
    QImage target { int(viewWidth * dpr), int(viewHeight * dpr), QImage::Format_ARGB32_Premultiplied };

    IdleTree()
    {
        root->setAnchorPoint({ 0, 0 });
        root->setFrame({ 0, 0, viewWidth, viewHeight });
        std::vector<LayerPtr> hosts;
        for (int i = 0; i < 3; ++i) {
            LayerPtr host = Layer::create();
            host->setAnchorPoint({ 0, 0 });
            host->setFrame({ 0, 0, viewWidth, viewHeight });
            root->addSublayer(host);
            hosts.push_back(host);
        }
        over = hosts[2];
        LayerPtr glass = Layer::create();
        glass->setFrame({ 6, 1, 288, 38 });
        glass->setBackgroundColor(Color::rgb(0.2, 0.3, 0.5, 0.6));
        glass->setCornerRadius(10);
        hosts[0]->addSublayer(glass);
        LayerPtr body = Layer::create();
        body->setFrame({ 12, 3, 276, 34 });
        body->setBackgroundColor(Color::black());
        body->setCornerRadius(12);
        hosts[1]->addSublayer(body);
        LayerPtr border = Layer::create();
        border->setFrame({ 12, 3, 276, 34 });
        border->setBorderWidth(1);
        border->setBorderColor(Color::white(1, 0.4));
        border->setCornerRadius(12);
        over->addSublayer(border);
        over->addSublayer(cat.root());
        cat.root()->setPosition({ 24 + 16.8, 20.3 });
        cat.set(CatState::fishing, false);
        label.set(QStringLiteral("Slacking"), QColor::fromRgbF(1, 1, 1, 0.82f), true, dpr);
        over->addSublayer(label.root());
        label.root()->setPosition({ 220 + label.root()->bounds().width / 2, 20 });
        pieces.setTree(root, over, {});
        pieces.setPieces({ cat.root(), label.root() });
        pieces.setGeometry(QSize(int(viewWidth), int(viewHeight)), dpr);
    }

    void ordinaryFrame(const QRect& area)
    {
        QImage piece(target.bits(), int(area.width() * dpr), int(area.height() * dpr), target.bytesPerLine(),
            QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::transparent);
        const RectF rect { double(area.x()), viewHeight - area.y() - area.height(), double(area.width()),
            double(area.height()) };
        layers::Compositor::renderTo(piece, *root, rect, dpr, clock->now());
    }
};

void BM_IdleCatFrameOrdinary(benchmark::State& state)
{
    IdleTree tree;
    for (auto _ : state) {
        tree.clock->advance(1.0 / 15);
        tree.ordinaryFrame(QRect(20, 4, 42, 32));
        tree.ordinaryFrame(QRect(216, 10, 72, 20));
    }
}
BENCHMARK(BM_IdleCatFrameOrdinary)->Unit(benchmark::kMicrosecond);

void BM_IdleCatFrameFromPieces(benchmark::State& state)
{
    IdleTree tree;
    long blits = 0;
    for (auto _ : state) {
        tree.clock->advance(1.0 / 15);
        const QRegion changed = tree.pieces.step(tree.clock->now());
        for (const QRect& area : changed) {
            QImage piece(tree.target.bits(), int(area.width() * dpr), int(area.height() * dpr),
                tree.target.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
            if (tree.pieces.paint(piece, area, tree.clock->now()))
                ++blits;
        }
        tree.pieces.painted();
    }
    state.counters["blits_per_frame"] = benchmark::Counter(double(blits) / double(state.iterations()));
    state.counters["poses_drawn"] = double(tree.pieces.framesDrawn());
    state.counters["kept_kb"] = double(tree.pieces.frameBytes()) / 1024;
}
BENCHMARK(BM_IdleCatFrameFromPieces)->Unit(benchmark::kMicrosecond);

// Minutes of the closed idle island as it runs: ten frames a second, each a few milliseconds off the
// grid as a timer's frames are. How many pictures each second draws in the first and in the last
// minute, and what is kept. TARNLIGHT_BENCH_MINUTES sets how long (default 3).
void BM_IdleCatMinutesOfFrames(benchmark::State& state)
{
    const char* minutesText = std::getenv("TARNLIGHT_BENCH_MINUTES");
    const int minutes = std::max(1, minutesText ? std::atoi(minutesText) : 3);
    const int frames = minutes * 600;
    for (auto _ : state) {
        IdleTree tree;
        const double begin = tree.clock->now();
        uint32_t jitter = 12345;
        int drawnFirstMinute = 0, drawnBeforeLast = 0;
        for (int frame = 1; frame <= frames; ++frame) {
            jitter = jitter * 1664525u + 1013904223u;
            tree.clock->set(begin + frame / 10.0 + double(jitter >> 8) / double(1 << 24) * 0.004);
            const QRegion changed = tree.pieces.step(tree.clock->now());
            for (const QRect& area : changed) {
                QImage piece(tree.target.bits(), int(area.width() * dpr), int(area.height() * dpr),
                    tree.target.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
                tree.pieces.paint(piece, area, tree.clock->now());
            }
            tree.pieces.painted();
            if (frame == 600)
                drawnFirstMinute = tree.pieces.framesDrawn();
            if (frame == frames - 600)
                drawnBeforeLast = tree.pieces.framesDrawn();
        }
        state.counters["drawn_per_s_first_minute"] = double(drawnFirstMinute) / 60;
        state.counters["drawn_per_s_last_minute"] = double(tree.pieces.framesDrawn() - drawnBeforeLast) / 60;
        state.counters["kept_kb"] = double(tree.pieces.frameBytes()) / 1024;
        state.counters["kept_pictures"] = double(tree.pieces.frameCount());
    }
}
BENCHMARK(BM_IdleCatMinutesOfFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
