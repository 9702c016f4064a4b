#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/ShapeLayer.h"
#include "support/ImageDifference.h"

#include <QPainter>
#include <QRegion>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using testsupport::largestDifference;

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

KeyframeAnimation turning(double duration)
{
    KeyframeAnimation turn("endPoint");
    turn.setValues({ PointF { 0.5, 0 }, PointF { 1, 0.5 }, PointF { 0.5, 1 } });
    turn.setDuration(duration);
    turn.setBeginTime(0.001);
    return turn;
}

struct StillImageCase {
    const char* name;
    std::function<void(GlowRing&)> animate;
    bool imageKept;
    // An animated mask's frame differs from a fresh tree's by one level, as it did before images were
    // kept for fading layers; the cause is not known yet.
    int tolerance = 0;
};

class StillImage : public ::testing::TestWithParam<StillImageCase> { };

TEST_P(StillImage, IsKeptWhileOnlyItsPlacementAnimates)
{
    // An animation that only fades, moves or scales the layer leaves its offscreen image as it was;
    // whatever changes what it draws must draw it again. Either way a frame matches a fresh tree's.
    const StillImageCase& c = GetParam();
    GlowRing cached;
    c.animate(cached);
    cached.render(2, 0.3);
    const qint64 first = cached.glow->renderCache().image.cacheKey();
    QImage second = cached.render(2, 0.6);
    const qint64 again = cached.glow->renderCache().image.cacheKey();
    EXPECT_EQ(first != 0 && again == first, c.imageKept);

    GlowRing fresh;
    c.animate(fresh);
    EXPECT_LE(largestDifference(second, fresh.render(2, 0.6)), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Compositor, StillImage,
    ::testing::Values(StillImageCase { "Fades",
                          [](GlowRing& r) {
                              KeyframeAnimation fade("opacity");
                              fade.setValues({ 0.2, 1.0 });
                              fade.setDuration(1);
                              fade.setBeginTime(0.001);
                              r.glow->addAnimation(fade, "fade");
                          },
                          true },
        StillImageCase { "GrowsAndFadesInAGroup",
            [](GlowRing& r) {
                AnimationGroup ripple;
                BasicAnimation grow("transform.scale");
                grow.setFromValue(1.0);
                grow.setToValue(1.2);
                KeyframeAnimation show("opacity");
                show.setValues({ 0.0, 0.4, 0.0 });
                ripple.addAnimation(grow);
                ripple.addAnimation(show);
                ripple.setDuration(1);
                ripple.setBeginTime(0.001);
                r.glow->addAnimation(ripple, "ripple");
            },
            true },
        StillImageCase { "Turns", [](GlowRing& r) { r.glow->addAnimation(turning(1), "drift"); }, false },
        StillImageCase { "FadesAndTurns",
            [](GlowRing& r) {
                KeyframeAnimation fade("opacity");
                fade.setValues({ 0.2, 1.0 });
                fade.setDuration(1);
                fade.setBeginTime(0.001);
                r.glow->addAnimation(fade, "fade");
                r.glow->addAnimation(turning(1), "drift");
            },
            false },
        StillImageCase { "MaskAnimates",
            [](GlowRing& r) {
                KeyframeAnimation fade("opacity");
                fade.setValues({ 0.2, 1.0 });
                fade.setDuration(1);
                fade.setBeginTime(0.001);
                r.mask->addAnimation(fade, "fade");
            },
            false, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Compositor, ScaledMaskedGlowMatchesQtsResampling)
{
    // A growing ripple is resampled by the compositor itself; a clipping superlayer makes Qt do it.
    for (double scale : { 1.07, 1.16, 0.9 }) {
        GlowRing own;
        GlowRing qt;
        qt.root->setMasksToBounds(true);
        for (GlowRing* ring : { &own, &qt }) {
            ring->glow->setAnchorPoint({ 0.5, 0.5 });
            ring->glow->setPosition({ 50, 30 });
            ring->glow->setTransform(Transform3D::scale(scale, scale, 1));
            ring->glow->setOpacity(0.7);
        }
        QImage ownImage = own.render(), qtImage = qt.render();
        // Both interpolate between the same pixels, with weights rounded differently.
        EXPECT_LE(largestDifference(ownImage, qtImage), 3) << scale;
        // The outline's bottom edge, moved away from the centre by the scale, still glows.
        EXPECT_GT(ownImage.pixelColor(100, int(std::lround(60 + 20 * scale))).alpha(), 100) << scale;
    }
}

TEST(Compositor, ScaledGlowShowsNothingOfAnEarlierMask)
{
    // The glow is drawn only inside its mask's tiles and resampled whole; after the mask shrinks,
    // nothing of the pixels the larger mask let through may show.
    auto build = [](GlowRing& r) {
        r.glow->setAnchorPoint({ 0.5, 0.5 });
        r.glow->setPosition({ 50, 30 });
        r.glow->setTransform(Transform3D::scale(1.1, 1.1, 1));
        r.glow->addAnimation(turning(2), "drift");
    };
    QPainterPath smaller;
    smaller.addRoundedRect(QRectF(35, 25, 30, 10), 4, 4);
    GlowRing ring;
    build(ring);
    ring.render(2, 0.3);
    ring.mask->setPath(smaller);
    QImage after = ring.render(2, 0.6);

    GlowRing fresh;
    build(fresh);
    fresh.mask->setPath(smaller);
    EXPECT_EQ(largestDifference(after, fresh.render(2, 0.6)), 0);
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

TEST(Compositor, MaskedGlowsOfManyColourSetsKeepTheirOwnColours)
{
    // Masked glows draw from tables of their colours kept for the few sets on screen; more sets than
    // kept, drawn in turn by one layer, must each come out as a fresh layer of that set draws it.
    const std::vector<ColorList> sets = { { kRed, kBlue, kRed }, { kBlue, kRed, kBlue },
        { Color::rgb(0, 1, 0), kRed, Color::rgb(0, 1, 0) }, { kRed, Color::rgb(1, 1, 0), kBlue },
        { Color::white(1, 0.5), kBlue, Color::white(1, 0.5) }, { kBlue, Color::rgb(0, 1, 1), kRed } };
    GlowRing reused;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < sets.size(); ++i) {
            reused.glow->setColors(sets[i]);
            GlowRing fresh;
            fresh.glow->setColors(sets[i]);
            EXPECT_EQ(largestDifference(reused.render(), fresh.render()), 0) << "set " << i << ", round " << round;
        }
    }
}

TEST(Compositor, TurningGlowLaidOnTheTargetMatchesItsImageComposited)
{
    // A turning glow is blended straight onto the target; under a clipping superlayer it is drawn into
    // an image of its own that Qt composites. Over a half-covered backdrop both must give the same
    // pixels, frame after frame: exactly at full opacity, and within one level per channel below it,
    // where the direct blend scales the mask alpha by the opacity before the colour (Qt scales the
    // masked colour by the opacity: the two roundings fall differently).
    auto backdrop = [] {
        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(
                    x, y, (x / 7 + y / 5) % 3 == 0 ? qRgba(0, 0, 0, 0) : qPremultiply(qRgba(40, 200, 90, 160)));
        return image;
    };
    for (double opacity : { 1.0, 0.7, 0.25 }) {
        GlowRing direct;
        GlowRing composited;
        composited.root->setMasksToBounds(true);
        for (GlowRing* ring : { &direct, &composited }) {
            ring->glow->addAnimation(turning(2), "drift");
            ring->glow->setOpacity(opacity);
        }
        for (double t : { 0.3, 0.6, 1.1 }) {
            QImage a = backdrop(), b = backdrop();
            Compositor::renderTo(a, *direct.root, { 0, 0, 100, 60 }, 2, t);
            Compositor::renderTo(b, *composited.root, { 0, 0, 100, 60 }, 2, t);
            EXPECT_LE(largestDifference(a, b), opacity < 1 ? 1 : 0) << "opacity " << opacity << " at " << t;
        }
        EXPECT_TRUE(direct.glow->renderCache().scratch.isNull()) << "drawn with no image of its own";
        EXPECT_FALSE(composited.glow->renderCache().scratch.isNull());
    }
}

TEST(Compositor, NeighbouringGlowsLaidTogetherMatchThemLaidOneByOne)
{
    // Two sibling glows drawn one after the other (a bloom, then a halo round the same outline) are
    // laid onto the target in one pass. An empty layer between them keeps them apart, so each is laid
    // alone: over a half-covered backdrop, the pixels must be the same, where the glows overlap, where
    // only one reaches, and where one hangs off the target.
    struct Pair {
        const char* name;
        double lowerOpacity, upperOpacity;
        ColorList upperColors;
        double upperShadow; // the halo's spread; the bloom's is 8
        RectF upperFrame;
        double upperTurn; // seconds of the upper glow's drift after the lower one's
    };
    const std::vector<Pair> pairs = {
        { "bloom and halo alike", 1, 1, { kRed, kBlue, kRed }, 4, { 0, 0, 100, 60 }, 0 },
        { "faded", 0.6, 0.95, { kRed, kBlue, kRed }, 4, { 0, 0, 100, 60 }, 0 },
        { "own colours and turn", 0.25, 0.7, { kBlue, Color::white(1, 0.4), kRed }, 6, { 0, 0, 100, 60 }, 0.4 },
        { "apart and off the target", 0.8, 1, { kBlue, kRed, kBlue }, 8, { 30, -12, 100, 60 }, 0.2 },
    };
    auto backdrop = [] {
        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(
                    x, y, (x / 7 + y / 5) % 3 == 0 ? qRgba(0, 0, 0, 0) : qPremultiply(qRgba(40, 200, 90, 160)));
        return image;
    };
    for (const Pair& pair : pairs) {
        GlowRing together, apart;
        std::array<std::shared_ptr<GradientLayer>, 2> upper;
        for (GlowRing* ring : { &together, &apart }) {
            ring->glow->setOpacity(pair.lowerOpacity);
            ring->glow->addAnimation(turning(2), "drift");
            GlowRing other;
            auto halo = other.glow;
            halo->removeFromSuperlayer();
            halo->setFrame(pair.upperFrame);
            halo->setColors(pair.upperColors);
            halo->setOpacity(pair.upperOpacity);
            other.mask->setShadowRadius(pair.upperShadow);
            auto drift = turning(2);
            drift.setBeginTime(0.001 - pair.upperTurn);
            halo->addAnimation(drift, "drift");
            if (ring == &apart)
                ring->root->addSublayer(Layer::create());
            ring->root->addSublayer(halo);
            upper[ring == &apart ? 1 : 0] = halo;
        }
        for (double t : { 0.3, 1.1 }) {
            QImage a = backdrop(), b = backdrop();
            Compositor::renderTo(a, *together.root, { 0, 0, 100, 60 }, 2, t);
            Compositor::renderTo(b, *apart.root, { 0, 0, 100, 60 }, 2, t);
            EXPECT_EQ(largestDifference(a, b), 0) << pair.name << " at " << t;
            EXPECT_GT(largestDifference(a, backdrop()), 100) << pair.name << ": the glows show";
        }
        for (const auto& glow : { together.glow, upper[0], apart.glow, upper[1] })
            EXPECT_TRUE(glow->renderCache().scratch.isNull()) << pair.name << ": laid with no image of its own";
    }
}

TEST(Compositor, TurningGlowFollowsAMaskThatGrows)
{
    // Each pixel's direction is kept while the glow keeps its place; a larger mask shows pixels whose
    // directions were never needed before, and they must be right.
    QPainterPath smaller;
    smaller.addRoundedRect(QRectF(40, 27, 20, 6), 3, 3);
    GlowRing ring;
    ring.mask->setPath(smaller);
    ring.mask->setShadowRadius(2);
    ring.glow->addAnimation(turning(2), "drift");
    ring.render(2, 0.3);
    ring.mask->setShadowRadius(8);
    ring.mask->setPath(GlowRing().mask->path());
    QImage grown = ring.render(2, 0.6);

    GlowRing fresh;
    fresh.glow->addAnimation(turning(2), "drift");
    EXPECT_EQ(largestDifference(grown, fresh.render(2, 0.6)), 0);
}

TEST(Compositor, TurningGlowLeavesOutOnlyThePixelsNobodyReads)
{
    // The island's kept glow leaves out what the opaque island over it hides. The pixels left out keep
    // what the target held; every other one is the glow as a full drawing lays it, across the turn,
    // with the parts left out apart, touching the mask's runs at their ends and through their middles.
    const QRegion leaveOut = QRegion(60, 50, 80, 20) + QRect(0, 0, 30, 120) + QRect(190, 70, 10, 10);
    const QRgb marker = qRgba(1, 2, 3, 4);
    GlowRing ring;
    GlowRing whole;
    for (GlowRing* r : { &ring, &whole })
        r->glow->addAnimation(turning(2), "drift");
    for (double t : { 0.3, 0.7, 1.6 }) {
        QImage left(200, 120, QImage::Format_ARGB32_Premultiplied);
        left.fill(marker);
        for (const QRect& r : QRegion(left.rect()) - leaveOut)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    left.setPixel(x, y, 0);
        Compositor::renderTo(left, *ring.root, { 0, 0, 100, 60 }, 2, t, leaveOut);
        const QImage full = whole.render(2, t);
        int kept = 0, drawn = 0, wrong = 0;
        for (int y = 0; y < left.height(); ++y) {
            for (int x = 0; x < left.width(); ++x) {
                if (leaveOut.contains(QPoint(x, y))) {
                    kept += left.pixel(x, y) == marker;
                    continue;
                }
                ++drawn;
                wrong += left.pixel(x, y) != full.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << "at " << t;
        EXPECT_EQ(kept, int(80 * 20 + 30 * 120 + 10 * 10)) << "at " << t;
        EXPECT_GT(drawn, 0);
    }
    // A glow composited from an image of its own (under a clipping superlayer) draws everything: the
    // leaving out is only what it may do.
    GlowRing clipped;
    clipped.root->setMasksToBounds(true);
    clipped.glow->addAnimation(turning(2), "drift");
    QImage target(200, 120, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    Compositor::renderTo(target, *clipped.root, { 0, 0, 100, 60 }, 2, 0.3, leaveOut);
    EXPECT_LE(largestDifference(target, whole.render(2, 0.3)), 0);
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

// A masked glow takes each pixel's colour by its direction from the gradient's centre, read from a
// table instead of atan2. It must give atan2's step (rounded to 1024ths of a turn) everywhere but at a
// rounding boundary, where one step either way is a difference no eye sees.
TEST(GradientLayer, DirectionsFromTheTableMatchAtan2)
{
    int off = 0, total = 0;
    auto exact = [](double dx, double dy) {
        return int(std::lround(std::atan2(dy, dx) / (2 * std::numbers::pi) * 1024)) & 1023;
    };
    // Pixel centres round a glow of 1840 × 1240 pixels, its axes, its diagonals and the centre itself.
    for (double dy = -620.5; dy <= 620.5; dy += 3)
        for (double dx = -920.5; dx <= 920.5; dx += 1) {
            const int want = exact(dx, dy), got = GradientLayer::turnOf(dx, dy);
            const int steps = std::min((want - got) & 1023, (got - want) & 1023);
            ASSERT_LE(steps, 1) << dx << "," << dy;
            off += steps;
            ++total;
        }
    for (auto [dx, dy] : { std::pair { 1.0, 0.0 }, { 0.0, 1.0 }, { -1.0, 0.0 }, { 0.0, -1.0 }, { 5.0, 5.0 },
             { -5.0, 5.0 }, { -5.0, -5.0 }, { 5.0, -5.0 }, { 0.0, 0.0 }, { -1.0, -0.0 } })
        EXPECT_EQ(GradientLayer::turnOf(dx, dy), exact(dx, dy)) << dx << "," << dy;
    EXPECT_LT(off, total / 1000) << "steps off at more than one pixel in a thousand";
}

// A row's turns are worked out several at a time where the processor can: exactly turnOf's, whatever the
// row's start, step and length (odd tails, rows through the centre, above and below it, on its axis).
TEST(GradientLayer, RowsOfDirectionsAreTurnOfs)
{
    struct Row {
        const char* name;
        double originX, stepX, dy;
        int first, end;
    };
    const Row rows[] = {
        { "through the centre", -920.25, 1, 0.5, 0, 1841 },
        { "on the axis", -13, 1, 0, 3, 30 },
        { "on the axis, negative nought", -13, 1, -0.0, 0, 29 },
        { "below, half pixels", -300.5, 0.5, -211.75, 1, 1202 },
        { "above, right to left", 400.125, -1, 377.5, 2, 803 },
        { "far above", -50.3, 1.5, 4000.2, 0, 67 },
        { "short", 10, 1, -3, 5, 7 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint16_t> turns(size_t(row.end) + 1, 0xffff);
        GradientLayer::turnsOfRow(turns.data(), row.first, row.end, row.originX, row.stepX, row.dy);
        for (int x = 0; x <= row.end; ++x) {
            if (x < row.first || x == row.end)
                ASSERT_EQ(turns[size_t(x)], 0xffff) << x;
            else
                ASSERT_EQ(turns[size_t(x)], GradientLayer::turnOf(row.originX + row.stepX * (x + 0.5), row.dy)) << x;
        }
    }
}

// Glows on the same pixels round the same centre share one table of directions, each adding the
// directions under its own mask: a wide glow drawn after a narrow one looks as it does drawn first, works
// out only its outer band, and drawing both again works nothing out anew. The narrow glow is drawn over
// the whole place, or over a strip of it only, so that its mask is smaller and the wide glow's table
// grows round what the narrow one left.
TEST(GradientLayer, GlowsOnOnePlaceShareTheirDirections)
{
    struct Case {
        const char* name;
        RectF narrowArea;
    };
    for (const Case& c : { Case { "whole place", { 0, 0, 100, 60 } }, Case { "strip", { 0, 15, 100, 30 } } }) {
        SCOPED_TRACE(c.name);
        GlowRing narrow, wide;
        narrow.mask->setShadowRadius(3);
        wide.mask->setShadowRadius(12);
        // Drawing at other scales pushes out the table of the one drawn before.
        auto elsewhere = [](const GlowRing& ring) {
            for (int i = 1; i <= GradientLayer::maxDirectionTables; ++i)
                ring.render(2 + 0.5 * i);
        };
        elsewhere(wide);
        uint64_t before = GradientLayer::directionsWorkedOut();
        const QImage alone = wide.render();
        const uint64_t forWide = GradientLayer::directionsWorkedOut() - before;
        elsewhere(wide);

        before = GradientLayer::directionsWorkedOut();
        QImage strip(int(c.narrowArea.width * 2), int(c.narrowArea.height * 2), QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        Compositor::renderTo(strip, *narrow.root, c.narrowArea, 2, 0);
        const uint64_t forNarrow = GradientLayer::directionsWorkedOut() - before;
        const QImage shared = wide.render();
        const uint64_t forBoth = GradientLayer::directionsWorkedOut() - before;
        EXPECT_EQ(largestDifference(alone, shared), 0);
        EXPECT_GT(forNarrow, 0u);
        EXPECT_GT(forBoth, forNarrow) << "the wide glow's outer band is its own";
        EXPECT_EQ(forBoth, forWide) << "the narrow band lies within the wide one";

        narrow.render();
        wide.render();
        EXPECT_EQ(GradientLayer::directionsWorkedOut() - before, forBoth);
        EXPECT_LE(GradientLayer::directionTables(), GradientLayer::maxDirectionTables);
    }
}
