#include "platform/layers/Compositor.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/ShapeLayer.h"

#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace layers;

namespace {

constexpr Color kRed = Color::rgb(1, 0, 0);
constexpr Color kBlue = Color::rgb(0, 0, 1);

// A glow ring as the island's chrome draws it: a conic gradient over an island of 60×20 points grown
// by 20, shown only along the outline by a stroked mask whose white shadow spreads the glow.
struct GlowRing {
    LayerPtr root = Layer::create();
    std::shared_ptr<GradientLayer> glow = GradientLayer::create();
    std::shared_ptr<ShapeLayer> mask = ShapeLayer::create();

    GlowRing()
    {
        root->setAnchorPoint({ 0, 0 });
        root->setBounds({ 0, 0, 100, 60 });
        glow->setType(GradientType::Conic);
        glow->setColors({ kRed, kBlue, kRed });
        glow->setStartPoint({ 0.5, 0.5 });
        glow->setEndPoint({ 0.5, 0 });
        glow->setAnchorPoint({ 0, 0 });
        glow->setFrame({ 0, 0, 100, 60 });
        mask->setAnchorPoint({ 0, 0 });
        mask->setBounds({ 0, 0, 100, 60 });
        QPainterPath outline;
        outline.addRoundedRect(QRectF(20, 20, 60, 20), 8, 8);
        mask->setPath(outline);
        mask->setFillColor(Color::clear());
        mask->setStrokeColor(Color::white(1));
        mask->setLineWidth(3);
        mask->setShadowColor(Color::white(1));
        mask->setShadowOpacity(1);
        mask->setShadowRadius(8);
        mask->setShadowOffset({ 0, 0 });
        glow->setMask(mask);
        root->addSublayer(glow);
    }

    QImage render(double scale = 2, double t = 0) const
    {
        QImage image(int(100 * scale), int(60 * scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        Compositor::renderTo(image, *root, { 0, 0, 100, 60 }, scale, t);
        return image;
    }

    qint64 maskImage() const { return glow->renderCache().maskAlpha.cacheKey(); }
};

int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return worst;
}

struct ReuseCase {
    const char* name;
    std::function<void(GlowRing&)> change;
    double scale;
    bool maskReused;
};

class MaskReuse : public ::testing::TestWithParam<ReuseCase> { };

TEST_P(MaskReuse, FollowsWhatDecidesTheMask)
{
    const ReuseCase& c = GetParam();
    GlowRing ring;
    ring.render();
    qint64 first = ring.maskImage();
    ASSERT_NE(first, 0);
    c.change(ring);
    ring.render(c.scale);
    EXPECT_EQ(ring.maskImage() == first, c.maskReused);
}

INSTANTIATE_TEST_SUITE_P(Compositor, MaskReuse,
    ::testing::Values(ReuseCase { "ContentChangedOnly",
                          [](GlowRing& r) {
                              r.glow->setEndPoint({ 1, 0.5 });
                          },
                          2, true },
        ReuseCase { "ColoursChangedOnly",
            [](GlowRing& r) {
                r.glow->setColors({ kBlue, kRed });
            },
            2, true },
        ReuseCase { "ValueSetToItself",
            [](GlowRing& r) {
                r.mask->setLineWidth(3);
                r.mask->setShadowRadius(8);
                r.glow->setFrame({ 0, 0, 100, 60 });
            },
            2, true },
        ReuseCase { "MaskPathChanged",
            [](GlowRing& r) {
                QPainterPath smaller;
                smaller.addRoundedRect(QRectF(25, 22, 50, 16), 8, 8);
                r.mask->setPath(smaller);
            },
            2, false },
        ReuseCase { "ShadowRadiusChanged", [](GlowRing& r) { r.mask->setShadowRadius(12); }, 2, false },
        ReuseCase { "ScaleChanged", [](GlowRing&) {}, 3, false },
        ReuseCase { "PlaceOnTheDeviceChanged",
            [](GlowRing& r) {
                r.glow->setPosition({ 3, 1 });
            },
            2, false },
        ReuseCase { "SuperlayerTransformChanged",
            [](GlowRing& r) { r.root->setTransform(Transform3D::scale(1.1, 1.1, 1)); }, 2, false },
        // A ripple scales its glow: the glow is drawn upright and scaled as a whole, its mask kept.
        ReuseCase { "OwnTransformChanged", [](GlowRing& r) { r.glow->setTransform(Transform3D::scale(1.1, 1.1, 1)); },
            2, true },
        ReuseCase { "MaskAnimates",
            [](GlowRing& r) {
                KeyframeAnimation pulse("lineWidth");
                pulse.setValues({ 3.0, 5.0, 3.0 });
                pulse.setDuration(1);
                pulse.setRepeatCount(Animation::infinity);
                r.mask->addAnimation(pulse, "pulse");
            },
            2, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Compositor, ReusedMaskDrawsTheSameFrameAsAFreshOne)
{
    // The second frame draws from the cached mask; a tree drawn for the first time must match it.
    GlowRing cached;
    KeyframeAnimation turn("endPoint");
    turn.setValues({ PointF { 0.5, 0 }, PointF { 1, 0.5 }, PointF { 0.5, 1 } });
    turn.setDuration(2);
    turn.setBeginTime(0.001);
    cached.glow->addAnimation(turn, "drift");
    cached.render(2, 0.2);
    QImage second = cached.render(2, 0.7);

    GlowRing fresh;
    fresh.glow->addAnimation(turn, "drift");
    EXPECT_EQ(largestDifference(second, fresh.render(2, 0.7)), 0);
}

TEST(Compositor, MaskedGlowMatchesTheGradientUnderItsMask)
{
    // The glow drawn in one pass must equal the plain path: the gradient drawn, then clipped by the
    // mask's alpha. A hidden-free empty sublayer forces the plain path.
    GlowRing direct;
    GlowRing plain;
    auto empty = Layer::create();
    plain.glow->addSublayer(empty);
    for (PointF end : { PointF { 0.5, 0 }, PointF { 0.9, 0.8 }, PointF { 0, 0.3 } }) {
        direct.glow->setEndPoint(end);
        plain.glow->setEndPoint(end);
        // Both resample the same cached gradient, one to the nearest pixel and one between pixels.
        EXPECT_LE(largestDifference(direct.render(), plain.render()), 6) << end.x << "," << end.y;
    }
}

TEST(Compositor, MaskedGlowShowsTheGradientAroundTheOutline)
{
    // Red at the end point's direction (down), blue half a turn round (up), both on the outline.
    GlowRing ring;
    QImage image = ring.render();
    auto at = [&](double x, double y) { return image.pixelColor(int(x * 2), int((60 - y) * 2)); };
    QColor bottom = at(50, 20), top = at(50, 40), centre = at(50, 30), outside = at(2, 2);
    EXPECT_GT(bottom.red(), 200);
    EXPECT_LT(bottom.blue(), 40);
    EXPECT_GT(top.blue(), 200);
    EXPECT_LT(top.red(), 40);
    EXPECT_LT(centre.alpha(), bottom.alpha()) << "the mask's glow fades away from the outline";
    EXPECT_EQ(outside.alpha(), 0);
}

TEST(Compositor, StillLayerWithAShadowIsDrawnOnce)
{
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds({ 0, 0, 40, 40 });
    auto card = Layer::create();
    card->setFrame({ 10, 10, 20, 20 });
    card->setBackgroundColor(kRed);
    card->setShadowOpacity(0.5);
    card->setShadowRadius(4);
    auto label = Layer::create();
    label->setFrame({ 2, 2, 6, 6 });
    label->setBackgroundColor(kBlue);
    card->addSublayer(label);
    root->addSublayer(card);
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    Compositor::renderTo(image, *root, { 0, 0, 40, 40 }, 2, 0);
    qint64 first = card->renderCache().image.cacheKey();
    Compositor::renderTo(image, *root, { 0, 0, 40, 40 }, 2, 1);
    EXPECT_EQ(card->renderCache().image.cacheKey(), first);
    label->setBackgroundColor(kRed);
    Compositor::renderTo(image, *root, { 0, 0, 40, 40 }, 2, 1);
    EXPECT_NE(card->renderCache().image.cacheKey(), first) << "a sublayer's change redraws its superlayer";
}

TEST(Compositor, ShadowPathShadowIsKeptWhileItsInputsHold)
{
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds({ 0, 0, 40, 40 });
    auto card = GradientLayer::create();
    card->setFrame({ 10, 10, 20, 20 });
    card->setColors({ kRed, kBlue });
    QPainterPath path;
    path.addRect(QRectF(0, 0, 20, 20));
    card->setShadowPath(path);
    card->setShadowOpacity(1);
    card->setShadowRadius(6);
    root->addSublayer(card);
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    Compositor::renderTo(image, *root, { 0, 0, 40, 40 }, 2, 0);
    qint64 first = card->renderCache().shadow.cacheKey();
    ASSERT_NE(first, 0);
    card->setColors({ kBlue, kRed }); // content only
    Compositor::renderTo(image, *root, { 0, 0, 40, 40 }, 2, 0);
    EXPECT_EQ(card->renderCache().shadow.cacheKey(), first);
    card->setShadowRadius(8);
    Compositor::renderTo(image, *root, { 0, 0, 40, 40 }, 2, 0);
    EXPECT_NE(card->renderCache().shadow.cacheKey(), first);
}

TEST(GradientLayer, ConicImagesStayWithinTheirBudget)
{
    // Many colour sets, each drawn once: the cache keeps the recent ones and drops the rest.
    for (int i = 0; i < 40; ++i) {
        GlowRing ring;
        ring.glow->setColors({ Color::rgb(i / 40.0, 0, 1), kRed });
        ring.render(4);
    }
    EXPECT_GT(GradientLayer::conicCacheBytes(), 0);
    EXPECT_LE(GradientLayer::conicCacheBytes(), GradientLayer::conicCacheBudget);
}

// ---- a value set to itself ----

struct SameValueCase {
    const char* name;
    std::function<void(GradientLayer&)> set;
};

class SameValue : public ::testing::TestWithParam<SameValueCase> { };

TEST_P(SameValue, ChangesNothing)
{
    auto root = Layer::create();
    auto layer = GradientLayer::create();
    root->addSublayer(layer);
    // First set every value once, then again: the second time must not count as a change.
    GetParam().set(*layer);
    int calls = 0;
    root->setChangeObserver([&] { ++calls; });
    uint64_t revision = layer->revision(), tree = root->subtreeRevision();
    GetParam().set(*layer);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(layer->revision(), revision);
    EXPECT_EQ(root->subtreeRevision(), tree);
}

INSTANTIATE_TEST_SUITE_P(Layer, SameValue,
    ::testing::Values(SameValueCase { "Opacity", [](GradientLayer& l) { l.setOpacity(0.4); } },
        SameValueCase { "Frame",
            [](GradientLayer& l) {
                l.setFrame({ 1, 2, 30, 40 });
            } },
        SameValueCase { "Transform", [](GradientLayer& l) { l.setTransform(Transform3D::scale(2, 2, 1)); } },
        SameValueCase { "Hidden", [](GradientLayer& l) { l.setHidden(true); } },
        SameValueCase { "Shadow",
            [](GradientLayer& l) {
                l.setShadowColor(kRed);
                l.setShadowRadius(6);
                l.setShadowOffset({ 0, -2 });
                QPainterPath p;
                p.addEllipse(QRectF(0, 0, 10, 10));
                l.setShadowPath(p);
            } },
        SameValueCase { "Contents",
            [](GradientLayer& l) {
                static const QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
                l.setContents(image);
            } },
        SameValueCase { "GradientValues",
            [](GradientLayer& l) {
                l.setColors({ kRed, kBlue });
                l.setLocations({ 0, 1 });
                l.setEndPoint({ 1, 1 });
                l.setType(GradientType::Conic);
            } },
        SameValueCase { "Timing",
            [](GradientLayer& l) {
                l.setSpeed(0);
                l.setTimeOffset(2);
                l.setBeginTime(1);
            } },
        SameValueCase { "ByKeyPath",
            [](GradientLayer& l) {
                l.setValue("opacity", 0.3);
                l.setValue("transform.scale", 1.5);
                l.setValue("colors", ColorList { kBlue, kRed });
            } },
        SameValueCase { "SublayerInPlace",
            [](GradientLayer& l) {
                static const LayerPtr child = Layer::create();
                l.addSublayer(child);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
