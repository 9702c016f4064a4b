#include "platform/layers/Compositor.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>

using namespace layers;

// Thirty-five image layers (a cat rig's worth of parts and props) composited into a 394×317 px
// target, with a few of them moving.
static void BM_RenderThirtyFiveImageLayers(benchmark::State& state)
{
    QImage part(94, 67, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
        QPainter p(&part);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(240, 170, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(10, 8, 70, 50));
    }
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds({ 0, 0, 197, 158.5 });
    for (int i = 0; i < 35; ++i) {
        auto layer = Layer::create();
        layer->setBounds({ 0, 0, 47, 33.5 });
        layer->setPosition({ 20.0 + (i % 7) * 26, 20.0 + (i / 7) * 28 });
        layer->setContents(part);
        layer->setContentsScale(2);
        layer->setOpacity(i % 5 == 0 ? 0.8 : 1);
        if (i % 3 == 0) {
            KeyframeAnimation bob("transform.translation.y");
            bob.setValues({ 0.0, 3.0, 0.0 });
            bob.setDuration(1.2);
            bob.setRepeatCount(Animation::infinity);
            bob.setBeginTime(0.001);
            layer->addAnimation(bob, "bob");
        }
        root->addSublayer(layer);
    }
    QImage target(394, 317, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        target.fill(Qt::transparent);
        Compositor::renderTo(target, *root, { 0, 0, 197, 158.5 }, 2, t);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RenderThirtyFiveImageLayers)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
