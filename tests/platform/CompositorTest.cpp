#include "platform/layers/Compositor.h"

#include "platform/layers/BasicAnimation.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace layers;

namespace {

constexpr Color kRed = Color::rgb(1, 0, 0);
constexpr Color kBlue = Color::rgb(0, 0, 1);
constexpr Color kGreen = Color::rgb(0, 1, 0);

// A y-up area of 40×40 points drawn at 2 pixels per point, read back by point.
struct Canvas {
    RectF rect { 0, 0, 40, 40 };
    double scale = 2;
    QImage image;

    Canvas()
        : image(80, 80, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::transparent);
    }

    void render(const Layer& root, double t = 0) { Compositor::renderTo(image, root, rect, scale, t); }

    QColor at(PointF p) const
    {
        int x = int(std::floor((p.x - rect.x) * scale));
        int y = int(std::floor((rect.y + rect.height - p.y) * scale));
        return image.pixelColor(x, y);
    }
};

bool isColor(const QColor& c, const Color& want, double alpha = 1)
{
    auto near = [](double a, double b) { return std::fabs(a - b) < 0.02; };
    return near(c.alphaF(), alpha) && near(c.redF(), want.red) && near(c.greenF(), want.green)
        && near(c.blueF(), want.blue);
}

LayerPtr square(Color color, RectF bounds = { 0, 0, 10, 10 })
{
    auto layer = Layer::create();
    layer->setBounds(bounds);
    layer->setBackgroundColor(color);
    return layer;
}

// ---- placement ----

struct PlacementCase {
    const char* name;
    std::function<void(Layer&)> place;
    PointF inside;
    PointF outside;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class Placement : public ::testing::TestWithParam<PlacementCase> { };

TEST_P(Placement, PutsPixelsWhereGeometrySays)
{
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds({ 0, 0, 40, 40 });
    auto layer = square(kRed);
    GetParam().place(*layer);
    root->addSublayer(layer);
    Canvas canvas;
    canvas.render(*root);
    EXPECT_TRUE(isColor(canvas.at(GetParam().inside), kRed)) << canvas.at(GetParam().inside).name().toStdString();
    EXPECT_EQ(canvas.at(GetParam().outside).alpha(), 0);
}

INSTANTIATE_TEST_SUITE_P(Compositor, Placement,
    ::testing::Values(PlacementCase { "AnchorCentreSitsOnPosition",
                          [](Layer& l) {
                              l.setPosition({ 20, 20 });
                          },
                          { 15.5, 15.5 }, { 25.5, 20 } },
        PlacementCase { "AnchorLowerLeftSitsOnPosition",
            [](Layer& l) {
                l.setAnchorPoint({ 0, 0 });
                l.setPosition({ 20, 20 });
            },
            { 20.5, 20.5 }, { 19.5, 19.5 } },
        PlacementCase { "YGrowsUpward",
            [](Layer& l) {
                l.setAnchorPoint({ 0, 0 });
                l.setPosition({ 0, 30 });
            },
            { 5, 39.5 }, { 5, 5 } },
        PlacementCase { "BoundsOriginShiftsContent",
            [](Layer& l) {
                l.setAnchorPoint({ 0, 0 });
                l.setBounds({ 5, 5, 10, 10 });
                l.setPosition({ 20, 20 });
            },
            { 20.5, 20.5 }, { 19.5, 25 } },
        PlacementCase { "TranslationMovesFromPosition",
            [](Layer& l) {
                l.setAnchorPoint({ 0, 0 });
                l.setTransform(Transform3D::translation(5, 20));
            },
            { 5.5, 29.5 }, { 5, 5 } },
        PlacementCase { "ScaleAboutTheAnchor",
            [](Layer& l) {
                l.setPosition({ 20, 20 });
                l.setTransform(Transform3D::scale(2, 2));
            },
            { 10.5, 10.5 }, { 9.5, 20 } },
        PlacementCase { "ScaleAboutTopCentreAnchor",
            [](Layer& l) {
                l.setAnchorPoint({ 0.5, 1 });
                l.setPosition({ 20, 30 });
                l.setTransform(Transform3D::scale(1, 0.5));
            },
            { 20, 29.5 }, { 20, 24.5 } },
        PlacementCase { "PositiveRotationTurnsCounterClockwise",
            [](Layer& l) {
                l.setBounds({ 0, 0, 16, 4 });
                l.setAnchorPoint({ 0, 0.5 });
                l.setPosition({ 20, 20 });
                l.setTransform(Transform3D::rotationZ(std::numbers::pi / 2));
            },
            { 20, 34 }, { 34, 20 } }));

// ---- clipping, group opacity, masks ----

TEST(Compositor, MasksToBoundsClipsSublayers)
{
    for (bool masks : { false, true }) {
        auto parent = square(Color::clear(), { 0, 0, 10, 10 });
        parent->setAnchorPoint({ 0, 0 });
        parent->setPosition({ 10, 10 });
        parent->setMasksToBounds(masks);
        auto child = square(kGreen, { 0, 0, 30, 30 });
        child->setAnchorPoint({ 0, 0 });
        parent->addSublayer(child);
        Canvas canvas;
        canvas.render(*parent);
        EXPECT_TRUE(isColor(canvas.at({ 15, 15 }), kGreen));
        EXPECT_EQ(canvas.at({ 25, 25 }).alpha() == 0, masks) << "masks " << masks;
    }
}

TEST(Compositor, CornerRadiusRoundsTheClip)
{
    auto parent = square(Color::clear(), { 0, 0, 20, 20 });
    parent->setAnchorPoint({ 0, 0 });
    parent->setMasksToBounds(true);
    parent->setCornerRadius(8);
    auto fill = square(kGreen, { 0, 0, 20, 20 });
    fill->setAnchorPoint({ 0, 0 });
    parent->addSublayer(fill);
    Canvas canvas;
    canvas.render(*parent);
    EXPECT_EQ(canvas.at({ 0.5, 0.5 }).alpha(), 0);
    EXPECT_EQ(canvas.at({ 19.5, 19.5 }).alpha(), 0);
    EXPECT_TRUE(isColor(canvas.at({ 10, 10 }), kGreen));
    EXPECT_TRUE(isColor(canvas.at({ 10, 0.5 }), kGreen));
}

TEST(Compositor, GroupOpacityKeepsChildrenFromShowingThroughEachOther)
{
    auto group = Layer::create();
    group->setAnchorPoint({ 0, 0 });
    group->setBounds({ 0, 0, 40, 40 });
    group->setOpacity(0.5);
    auto under = square(kRed, { 0, 0, 20, 20 });
    under->setAnchorPoint({ 0, 0 });
    auto over = square(kBlue, { 0, 0, 20, 20 });
    over->setAnchorPoint({ 0, 0 });
    over->setPosition({ 10, 10 });
    group->addSublayer(under);
    group->addSublayer(over);
    Canvas canvas;
    canvas.render(*group);
    QColor overlap = canvas.at({ 15, 15 });
    EXPECT_NEAR(overlap.alphaF(), 0.5, 0.02);
    EXPECT_LT(overlap.redF(), 0.02) << "red shows through blue";
    EXPECT_NEAR(canvas.at({ 5, 5 }).alphaF(), 0.5, 0.02);
}

TEST(Compositor, GroupOpacityReachesGrandchildren)
{
    auto outer = Layer::create();
    outer->setAnchorPoint({ 0, 0 });
    outer->setBounds({ 0, 0, 40, 40 });
    outer->setOpacity(0.5);
    auto holder = Layer::create();
    holder->setAnchorPoint({ 0, 0 });
    holder->setBounds({ 0, 0, 40, 40 });
    auto under = square(kRed, { 0, 0, 20, 20 });
    under->setAnchorPoint({ 0, 0 });
    auto over = square(kBlue, { 0, 0, 20, 20 });
    over->setAnchorPoint({ 0, 0 });
    holder->addSublayer(under);
    holder->addSublayer(over);
    outer->addSublayer(holder);
    Canvas canvas;
    canvas.render(*outer);
    EXPECT_LT(canvas.at({ 10, 10 }).redF(), 0.02);
    EXPECT_NEAR(canvas.at({ 10, 10 }).alphaF(), 0.5, 0.02);
}

TEST(Compositor, NestedOpacitiesMultiply)
{
    auto outer = Layer::create();
    outer->setAnchorPoint({ 0, 0 });
    outer->setBounds({ 0, 0, 40, 40 });
    outer->setOpacity(0.5);
    auto inner = square(kRed, { 0, 0, 20, 20 });
    inner->setAnchorPoint({ 0, 0 });
    inner->setOpacity(0.5);
    outer->addSublayer(inner);
    Canvas canvas;
    canvas.render(*outer);
    EXPECT_NEAR(canvas.at({ 5, 5 }).alphaF(), 0.25, 0.02);
}

TEST(Compositor, MaskLayerClipsByItsAlpha)
{
    auto layer = square(kRed, { 0, 0, 40, 40 });
    layer->setAnchorPoint({ 0, 0 });
    auto mask = ShapeLayer::create();
    mask->setAnchorPoint({ 0, 0 });
    mask->setBounds({ 0, 0, 40, 40 });
    QPainterPath ring;
    ring.addEllipse(QPointF(20, 20), 15, 15);
    mask->setPath(ring);
    mask->setFillColor(Color::clear());
    mask->setStrokeColor(Color::white(1));
    mask->setLineWidth(4);
    layer->setMask(mask);
    Canvas canvas;
    canvas.render(*layer);
    EXPECT_TRUE(isColor(canvas.at({ 35, 20 }), kRed));
    EXPECT_EQ(canvas.at({ 20, 20 }).alpha(), 0);
    EXPECT_EQ(canvas.at({ 2, 2 }).alpha(), 0);
}

TEST(Compositor, ReusedOffscreenFollowsModelChanges)
{
    // A masked shadowed shape is drawn once and reused while nothing changes; every change redraws.
    auto layer = square(kRed, { 0, 0, 40, 40 });
    layer->setAnchorPoint({ 0, 0 });
    auto mask = ShapeLayer::create();
    mask->setAnchorPoint({ 0, 0 });
    mask->setBounds({ 0, 0, 40, 40 });
    QPainterPath left;
    left.addRect(0, 0, 20, 40);
    mask->setPath(left);
    mask->setFillColor(Color::white(1));
    mask->setShadowOpacity(1);
    mask->setShadowRadius(1);
    mask->setShadowOffset({ 0, 0 });
    layer->setMask(mask);

    Canvas first, again;
    first.render(*layer);
    again.render(*layer);
    EXPECT_EQ(first.image, again.image);
    EXPECT_TRUE(isColor(first.at({ 10, 20 }), kRed));
    EXPECT_EQ(first.at({ 35, 20 }).alpha(), 0);

    QPainterPath right;
    right.addRect(20, 0, 20, 40);
    mask->setPath(right);
    Canvas moved;
    moved.render(*layer);
    EXPECT_EQ(moved.at({ 5, 20 }).alpha(), 0);
    EXPECT_TRUE(isColor(moved.at({ 35, 20 }), kRed));

    layer->setBackgroundColor(kBlue);
    Canvas recoloured;
    recoloured.render(*layer);
    EXPECT_TRUE(isColor(recoloured.at({ 35, 20 }), kBlue));
}

TEST(Compositor, LayerBlurSpreadsBeyondTheEdges)
{
    auto layer = square(kRed, { 0, 0, 10, 10 });
    layer->setPosition({ 20, 20 });
    Canvas sharp;
    sharp.render(*layer);
    layer->setBlurRadius(2);
    Canvas soft;
    soft.render(*layer);
    EXPECT_EQ(sharp.at({ 26, 20 }).alpha(), 0);
    EXPECT_GT(soft.at({ 26, 20 }).alpha(), 10);
    EXPECT_GT(soft.at({ 20, 20 }).alpha(), 200);
    EXPECT_LT(soft.at({ 15.2, 20 }).alpha(), sharp.at({ 15.2, 20 }).alpha());
}

TEST(Compositor, MasksToBoundsClipsTheShadowToo)
{
    auto layer = square(kBlue, { 0, 0, 20, 20 });
    layer->setPosition({ 20, 20 });
    layer->setShadowOpacity(1);
    layer->setShadowRadius(1);
    layer->setShadowOffset({ 0, -6 });
    Canvas free;
    free.render(*layer);
    EXPECT_GT(free.at({ 20, 7 }).alpha(), 200);
    layer->setMasksToBounds(true);
    Canvas clipped;
    clipped.render(*layer);
    EXPECT_EQ(clipped.at({ 20, 7 }).alpha(), 0);
    EXPECT_TRUE(isColor(clipped.at({ 20, 20 }), kBlue));
}

TEST(Compositor, EvenOddShapeLeavesAHole)
{
    auto shape = ShapeLayer::create();
    shape->setAnchorPoint({ 0, 0 });
    shape->setBounds({ 0, 0, 40, 40 });
    QPainterPath path;
    path.addRect(0, 0, 40, 40);
    path.addRect(10, 10, 20, 20);
    shape->setPath(path);
    shape->setFillColor(kBlue);
    shape->setFillRule(FillRule::EvenOdd);
    Canvas canvas;
    canvas.render(*shape);
    EXPECT_TRUE(isColor(canvas.at({ 5, 5 }), kBlue));
    EXPECT_EQ(canvas.at({ 20, 20 }).alpha(), 0);
}

TEST(Compositor, ShadowFallsByItsOffsetBelowTheShape)
{
    auto shape = ShapeLayer::create();
    shape->setAnchorPoint({ 0, 0 });
    shape->setBounds({ 0, 0, 40, 40 });
    QPainterPath path;
    path.addRect(10, 20, 20, 10);
    shape->setPath(path);
    shape->setFillColor(kBlue);
    shape->setShadowColor(Color::black());
    shape->setShadowOpacity(1);
    shape->setShadowRadius(0.5);
    shape->setShadowOffset({ 0, -8 });
    Canvas canvas;
    canvas.render(*shape);
    EXPECT_TRUE(isColor(canvas.at({ 20, 25 }), kBlue));
    EXPECT_TRUE(isColor(canvas.at({ 20, 15 }), Color::black()));
    EXPECT_EQ(canvas.at({ 20, 33 }).alpha(), 0);
}

// ---- contents, text, gradients ----

TEST(Compositor, ContentsImageStaysUpright)
{
    QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::red);
    picture.setPixelColor(0, 1, Qt::blue);
    picture.setPixelColor(1, 1, Qt::blue);
    auto layer = Layer::create();
    layer->setAnchorPoint({ 0, 0 });
    layer->setBounds({ 0, 0, 40, 40 });
    layer->setContents(picture);
    Canvas canvas;
    canvas.render(*layer);
    EXPECT_EQ(canvas.at({ 20, 38 }).red(), 255) << "the image's first row belongs at the top";
    EXPECT_EQ(canvas.at({ 20, 2 }).blue(), 255);
}

TEST(Compositor, ContentsGravityPlacesTheImage)
{
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    auto layer = Layer::create();
    layer->setAnchorPoint({ 0, 0 });
    layer->setBounds({ 0, 0, 40, 20 });
    layer->setContents(picture);
    layer->setContentsScale(2); // 5×5 points
    layer->setContentsGravity(ContentsGravity::TopLeft);
    Canvas canvas;
    canvas.render(*layer);
    EXPECT_EQ(canvas.at({ 1, 19 }).red(), 255);
    EXPECT_EQ(canvas.at({ 6, 19 }).alpha(), 0);
    EXPECT_EQ(canvas.at({ 1, 14 }).alpha(), 0);
}

TEST(Compositor, MissingContentsDrawNothing)
{
    auto layer = Layer::create();
    layer->setAnchorPoint({ 0, 0 });
    layer->setBounds({ 0, 0, 40, 40 });
    layer->setContents(QImage());
    layer->setContentsGravity(ContentsGravity::ResizeAspectFill);
    layer->setShadowOpacity(1);
    Canvas canvas;
    canvas.render(*layer);
    for (int y = 0; y < canvas.image.height(); ++y)
        for (int x = 0; x < canvas.image.width(); ++x)
            ASSERT_EQ(canvas.image.pixelColor(x, y).alpha(), 0);
}

TEST(Compositor, TextIsDrawnUprightFromTheTop)
{
    auto text = TextLayer::create();
    text->setAnchorPoint({ 0, 0 });
    text->setBounds({ 0, 0, 40, 40 });
    text->setString(QStringLiteral("T"));
    text->setFontSize(30);
    text->setForegroundColor(Color::white(1));
    Canvas canvas;
    canvas.render(*text);
    // A "T" carries its bar at the top: the top rows of its ink hold more ink than the bottom rows.
    int top = -1, bottom = -1;
    for (int y = 0; y < canvas.image.height(); ++y)
        for (int x = 0; x < canvas.image.width(); ++x)
            if (canvas.image.pixelColor(x, y).alpha() > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0);
    EXPECT_LT(top, 40) << "text hangs from the top of the bounds";
    auto ink = [&](int y) {
        int n = 0;
        for (int x = 0; x < canvas.image.width(); ++x)
            n += canvas.image.pixelColor(x, y).alpha() > 128;
        return n;
    };
    EXPECT_GT(ink(top + 1), 2 * ink(bottom - 1));
}

TEST(Compositor, AxialGradientRunsFromStartToEnd)
{
    auto rim = GradientLayer::create();
    rim->setAnchorPoint({ 0, 0 });
    rim->setBounds({ 0, 0, 40, 40 });
    rim->setColors({ kRed, kBlue });
    rim->setStartPoint({ 0.5, 0 });
    rim->setEndPoint({ 0.5, 1 });
    Canvas canvas;
    canvas.render(*rim);
    EXPECT_GT(canvas.at({ 20, 1 }).red(), 240) << "the first colour sits at the start point, the bottom";
    EXPECT_GT(canvas.at({ 20, 39 }).blue(), 240);
}

TEST(Compositor, ConicGradientTurnsCounterClockwiseFromTheEndPoint)
{
    auto glow = GradientLayer::create();
    glow->setAnchorPoint({ 0, 0 });
    glow->setBounds({ 0, 0, 40, 40 });
    glow->setType(GradientType::Conic);
    glow->setColors({ kRed, kBlue });
    glow->setStartPoint({ 0.5, 0.5 });
    glow->setEndPoint({ 1, 0.5 });
    Canvas canvas;
    canvas.render(*glow);
    // A quarter turn counter-clockwise from +x is the top: still mostly the first colour; three
    // quarters round is the bottom, mostly the last.
    QColor top = canvas.at({ 20, 36 }), bottom = canvas.at({ 20, 4 });
    EXPECT_NEAR(top.redF(), 0.75, 0.06);
    EXPECT_NEAR(bottom.redF(), 0.25, 0.06);
    // Turning the end point turns the gradient: with the end point at the top, the top starts red.
    glow->setEndPoint({ 0.5, 1 });
    Canvas turned;
    turned.render(*glow);
    EXPECT_NEAR(turned.at({ 4, 20 }).redF(), 0.75, 0.06);
}

// ---- time ----

TEST(Compositor, RendersThePresentationAtTheGivenTimeAndModelForSnapshots)
{
    auto clock = std::make_shared<ManualMediaClock>(0);
    ScopedMediaClock installed(clock);
    auto layer = square(kRed, { 0, 0, 40, 40 });
    layer->setAnchorPoint({ 0, 0 });
    BasicAnimation fade("opacity");
    fade.setFromValue(0.0);
    fade.setToValue(1.0);
    fade.setDuration(1);
    layer->addAnimation(fade, "fade");

    Canvas half;
    half.render(*layer, 0.5);
    EXPECT_NEAR(half.at({ 20, 20 }).alphaF(), 0.5, 0.02);
    Canvas snapshot;
    Compositor::renderModelTo(snapshot.image, *layer, snapshot.rect, snapshot.scale);
    EXPECT_NEAR(snapshot.at({ 20, 20 }).alphaF(), 1, 0.01);
    Canvas broken;
    broken.render(*layer, NAN);
    EXPECT_EQ(broken.at({ 20, 20 }).alpha(), 0);
}

TEST(Compositor, FrozenCopyDrawsTheMomentOnScreen)
{
    auto clock = std::make_shared<ManualMediaClock>(0);
    ScopedMediaClock installed(clock);
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds({ 0, 0, 40, 40 });
    auto bar = ShapeLayer::create();
    bar->setAnchorPoint({ 0, 0 });
    bar->setBounds({ 0, 0, 40, 40 });
    QPainterPath path;
    path.addRect(0, 0, 10, 40);
    bar->setPath(path);
    bar->setFillColor(kGreen);
    root->addSublayer(bar);
    KeyframeAnimation squash("transform.scale.y");
    squash.setValues({ 1.0, 0.25, 1.0 });
    squash.setDuration(1);
    squash.setRepeatCount(Animation::infinity);
    bar->addAnimation(squash, "dance");

    LayerPtr copy = root->frozenCopy(0.5);
    ASSERT_EQ(copy->sublayers().size(), 1u);
    EXPECT_TRUE(copy->sublayers()[0]->animationKeys().empty());
    Canvas later;
    later.render(*copy, 7.3);
    EXPECT_TRUE(isColor(later.at({ 5, 9 }), kGreen));
    EXPECT_EQ(later.at({ 5, 11 }).alpha(), 0) << "the bar keeps the height it had at 0.5 s";
}

TEST(Compositor, LayersOfOnePercentOpacityOrLessAreNotDrawn)
{
    struct Case {
        double opacity;
        bool drawn;
    };
    for (Case c : { Case { 0.005, false }, Case { 0.01, false }, Case { 0.02, true }, Case { 1, true } }) {
        auto root = Layer::create();
        root->setAnchorPoint({ 0, 0 });
        root->setBounds({ 0, 0, 40, 40 });
        auto faint = square(kRed, { 0, 0, 40, 40 });
        faint->setAnchorPoint({ 0, 0 });
        faint->setOpacity(c.opacity);
        root->addSublayer(faint);
        Canvas canvas;
        canvas.render(*root);
        EXPECT_EQ(canvas.at({ 20, 20 }).alpha() > 0, c.drawn) << c.opacity;
    }
}

TEST(Compositor, ZeroScaleAndHiddenLayersDrawNothing)
{
    auto root = Layer::create();
    root->setAnchorPoint({ 0, 0 });
    root->setBounds({ 0, 0, 40, 40 });
    auto flat = square(kRed, { 0, 0, 40, 40 });
    flat->setAnchorPoint({ 0, 0 });
    flat->setTransform(Transform3D::scale(1, 0));
    auto hidden = square(kRed, { 0, 0, 40, 40 });
    hidden->setAnchorPoint({ 0, 0 });
    hidden->setHidden(true);
    root->addSublayer(flat);
    root->addSublayer(hidden);
    Canvas canvas;
    canvas.render(*root);
    EXPECT_EQ(canvas.at({ 20, 20 }).alpha(), 0);
}

} // namespace
