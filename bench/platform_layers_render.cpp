#include "platform/layers/Compositor.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <numbers>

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

// One glow ring of the island chrome: a conic gradient masked by a stroked outline whose white shadow
// spreads the glow, over an island of 186×32 points grown by 60 on every side, at scale 2.
static void BM_RenderGlowRing(benchmark::State& state)
{
    const double radius = double(state.range(0));
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds({ 0, 0, 420, 200 });
    auto glow = GradientLayer::create();
    glow->setType(GradientType::Conic);
    glow->setColors(
        { Color::rgb(0.3, 0.64, 1), Color::rgb(0.55, 0.36, 1), Color::rgb(1, 0.42, 0.84), Color::rgb(0.3, 0.64, 1) });
    glow->setStartPoint({ 0.5, 0.5 });
    glow->setEndPoint({ 0.5, 0 });
    glow->setBounds({ 0, 0, 306, 152 });
    glow->setPosition({ 210, 120 });
    auto mask = ShapeLayer::create();
    mask->setAnchorPoint({ 0, 0 });
    mask->setBounds({ 0, 0, 306, 152 });
    QPainterPath outline;
    outline.addRoundedRect(QRectF(60, 60, 186, 32), 12, 12);
    mask->setPath(outline);
    mask->setFillColor(Color::clear());
    mask->setStrokeColor(Color::white(1));
    mask->setLineWidth(7);
    mask->setShadowColor(Color::white(1));
    mask->setShadowOpacity(1);
    mask->setShadowRadius(radius);
    mask->setShadowOffset({ 0, 0 });
    glow->setMask(mask);
    // The circular drift turns the gradient every frame; the mask stays as it is.
    KeyframeAnimation drift("endPoint");
    std::vector<AnimValue> turn;
    for (int i = 0; i <= 12; ++i) {
        double a = i / 12.0 * 2 * std::numbers::pi;
        turn.emplace_back(PointF { 0.5 + 0.5 * std::sin(a), 0.5 + 0.5 * std::cos(a) });
    }
    drift.setValues(turn);
    drift.setDuration(6);
    drift.setRepeatCount(Animation::infinity);
    drift.setBeginTime(0.001);
    glow->addAnimation(drift, "drift");
    root->addSublayer(glow);
    QImage target(840, 400, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        target.fill(Qt::transparent);
        Compositor::renderTo(target, *root, { 0, 0, 420, 200 }, 2, t);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RenderGlowRing)->Arg(14)->Arg(28)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
