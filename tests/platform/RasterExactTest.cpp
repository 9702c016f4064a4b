#include "platform/layers/Compositor.h"
#include "platform/layers/KeptCoverage.h"
#include "platform/layers/RasterBlend.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "support/ImageDifference.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <gtest/gtest.h>

using testsupport::largestDifference;

using namespace layers;

namespace {

// Half-transparent stripes of several colours, so every blend of the shape over them shows its rounding.
QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                qPremultiply(qRgba((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256,
                    std::array { 0, 60, 128, 200, 255 }[size_t((x / 3 + y / 5) % 5)])));
    return image;
}

struct ShapeCase {
    const char* name;
    std::function<void(ShapeLayer&)> style;
    double opacity;
    bool clipped; // under a superlayer that masks to its bounds: drawn by Qt every time
};

class KeptShape : public ::testing::TestWithParam<ShapeCase> { };

struct Scene {
    LayerPtr root = Layer::create();
    std::shared_ptr<ShapeLayer> shape = ShapeLayer::create();

    explicit Scene(const ShapeCase& c)
    {
        root->setAnchorPoint({ 0, 0 });
        root->setBounds({ 0, 0, 90, 50 });
        LayerPtr holder = Layer::create();
        holder->setAnchorPoint({ 0, 0 });
        holder->setFrame({ 3, 2, 84, 46 });
        holder->setMasksToBounds(c.clipped);
        root->addSublayer(holder);
        shape->setAnchorPoint({ 0, 0 });
        shape->setBounds({ 0, 0, 84, 46 });
        shape->setOpacity(c.opacity);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(4.3, 3.7, 70, 36), 11, 11);
        outline.addEllipse(QRectF(20.2, 10.1, 17, 17));
        shape->setPath(outline);
        shape->setFillColor(Color::clear());
        c.style(*shape);
        holder->addSublayer(shape);
    }

    QImage frame(double scale) const
    {
        QImage image = stripes(int(90 * scale), int(50 * scale));
        Compositor::renderTo(image, *root, { 0, 0, 90, 50 }, scale, 0);
        return image;
    }
};

// The kept fill and stroke are laid on the target with Qt's own arithmetic: a frame that reuses them is
// the frame Qt draws, pixel for pixel.
TEST_P(KeptShape, DrawsWhatQtDraws)
{
    for (double scale : { 1.0, 2.0, 1.5 }) {
        SCOPED_TRACE(scale);
        const QImage byQt = Scene(GetParam()).frame(scale);
        Scene scene(GetParam());
        scene.frame(scale);
        scene.frame(scale);
        EXPECT_EQ(largestDifference(scene.frame(scale), byQt), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ShapeLayer, KeptShape,
    ::testing::Values(ShapeCase { "thinStroke",
                          [](ShapeLayer& s) {
                              s.setStrokeColor(Color::white(1, 0.22));
                              s.setLineWidth(1);
                          },
                          1, false },
        ShapeCase { "opaqueStrokeRoundJoins",
            [](ShapeLayer& s) {
                s.setStrokeColor(Color::rgb(0.3, 0.64, 1));
                s.setLineWidth(2.6);
                s.setLineJoin(LineJoin::Round);
                s.setLineCap(LineCap::Round);
            },
            1, false },
        ShapeCase { "fillAndStrokeFaded",
            [](ShapeLayer& s) {
                s.setFillColor(Color::rgb(1, 0.42, 0.84, 0.7));
                s.setStrokeColor(Color::black(0.9));
                s.setLineWidth(1.5);
            },
            0.45, false },
        ShapeCase { "opaqueEvenOddFill",
            [](ShapeLayer& s) {
                s.setFillColor(Color::rgb(0.2, 0.78, 0.35));
                s.setFillRule(FillRule::EvenOdd);
            },
            1, false },
        ShapeCase { "underARoundedClip",
            [](ShapeLayer& s) {
                s.setFillColor(Color::rgb(0.55, 0.36, 1, 0.5));
                s.setStrokeColor(Color::white(1));
                s.setLineWidth(3);
            },
            1, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A colour or an opacity that changes between frames is laid over the same kept pixels; a path that
// changes is rasterized again.
TEST(ShapeLayer, KeptShapeFollowsItsColourAndPath)
{
    ShapeCase c { "changing",
        [](ShapeLayer& s) {
            s.setStrokeColor(Color::white(1, 0.5));
            s.setLineWidth(1);
        },
        1, false };
    Scene scene(c);
    scene.frame(2);
    scene.frame(2);
    struct Step {
        const char* name;
        std::function<void(ShapeLayer&)> change;
    };
    const Step steps[] = {
        { "colour", [](ShapeLayer& s) { s.setStrokeColor(Color::rgb(1, 0.42, 0.84, 0.8)); } },
        { "opacity", [](ShapeLayer& s) { s.setOpacity(0.3); } },
        { "width", [](ShapeLayer& s) { s.setLineWidth(4); } },
        { "path",
            [](ShapeLayer& s) {
                QPainterPath moved;
                moved.addRoundedRect(QRectF(9, 6, 50, 30), 7, 7);
                s.setPath(moved);
            } },
        { "fill appears", [](ShapeLayer& s) { s.setFillColor(Color::rgb(0.3, 0.64, 1, 0.6)); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*scene.shape);
        Scene fresh(c);
        for (const Step& done : steps) {
            done.change(*fresh.shape);
            if (&done == &step)
                break;
        }
        const QImage byQt = fresh.frame(2);
        scene.frame(2);
        EXPECT_EQ(largestDifference(scene.frame(2), byQt), 0);
    }
}

// An image laid by blendImageOnto is the image QPainter::drawImage lays over a target
// of every kind of pixel, whole or cut by the target's edge; where it would not land pixel for pixel it
// leaves the drawing to the painter.
// A body of one colour in the middle of a frame of stripes: a backdrop, large enough for its runs of one
// repeated pixel to be laid without reading them.
QImage backdrop(QColor body)
{
    QImage image = stripes(620, 460);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(40, 30, 540, 400), body);
    p.fillRect(QRect(100, 100, 20, 300), Qt::transparent);
    return image;
}

TEST(RasterBlend, LaysAnImageAsQtDoes)
{
    for (const QImage& source : { stripes(203, 61), backdrop(QColor(0, 0, 0, 235)), backdrop(Qt::white) }) {
        SCOPED_TRACE(source.width());
        struct Case {
            const char* name;
            QPointF at;
            double opacity;
            double scale;
            bool laid;
            bool cleared = false; // over a transparent target, as a frame's first layer
            double fit = 1; // the box is the image's size divided by this
        };
        const Case cases[] = {
            { "whole", { 7, 9 }, 1, 1, true },
            { "faded", { 7, 9 }, 0.37, 1, false },
            { "over the edge", { -40, 50 }, 1, 1, true },
            { "over a cleared target", { 7, 9 }, 1, 1, true, true },
            { "beyond the target", { 1000, 50 }, 1, 1, true },
            { "between pixels", { 7.5, 9 }, 1, 1, false },
            { "scaled", { 7, 9 }, 1, 2, false },
            { "pixel for pixel under a scale", { 3.5, 4.5 }, 1, 2, true, false, 2 },
            { "squeezed under a scale", { 3.5, 4.5 }, 1, 2, false, false, 1.5 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QImage byQt = stripes(source.width() + 30, source.height() + 30).mirrored(true, false);
            if (c.cleared)
                byQt.fill(Qt::transparent);
            QImage ours = byQt.copy();
            const QRectF box(c.at, QSizeF(source.size()) / c.fit);
            {
                QPainter p(&byQt);
                p.scale(c.scale, c.scale);
                p.setOpacity(c.opacity);
                p.drawImage(box, source);
            }
            QPainter p(&ours);
            p.scale(c.scale, c.scale);
            p.setOpacity(c.opacity);
            EXPECT_EQ(blendImageOnto(p, box, source, source.rect()), c.laid);
            if (!c.laid)
                p.drawImage(box, source);
            p.end();
            EXPECT_EQ(largestDifference(ours, byQt), 0);
        }
    }
}

// Without a painter: a piece of an image laid at a device pixel is what drawImage lays there, cut by the
// target's edges; a copy of the target taken before keeps its pixels; a piece reaching outside the image
// is left to the painter.
TEST(RasterBlend, LaysAPieceWithoutAPainterAsQtDoes)
{
    const QImage source = stripes(83, 41);
    struct Case {
        const char* name;
        QPoint at;
        QRect piece;
        bool laid;
    };
    const Case cases[] = {
        { "whole", { 5, 6 }, source.rect(), true },
        { "a piece of it", { 5, 6 }, QRect(10, 4, 30, 20), true },
        { "over the top left edge", { -20, -7 }, source.rect(), true },
        { "over the bottom right edge", { 90, 40 }, QRect(3, 3, 60, 30), true },
        { "beyond the target", { 500, 6 }, source.rect(), true },
        { "a piece reaching outside the image", { 5, 6 }, QRect(60, 10, 40, 10), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage byQt = stripes(120, 60).mirrored(true, false);
        QImage ours = byQt.copy();
        const QImage before = ours;
        {
            QPainter p(&byQt);
            p.drawImage(c.at, source, c.piece);
        }
        ASSERT_EQ(blendImageAt(ours, c.at, source, c.piece), c.laid);
        if (!c.laid)
            continue;
        EXPECT_EQ(largestDifference(ours, byQt), 0);
        EXPECT_EQ(largestDifference(before, stripes(120, 60).mirrored(true, false)), 0);
    }
}

// Pieces captured one by one in a small area of a large device are laid where Qt lays them, one over
// the other: far from the device's corner, and cut by its edges.
TEST(KeptCoverage, PiecesInAnAreaLandWhereQtDrawsThem)
{
    struct Case {
        const char* name;
        QRectF first; // device points, drawn as ellipses at scale 1.5
        QRectF second;
    };
    const Case cases[] = {
        { "near the corner", { 2.3, 3.1, 20, 9 }, { 14.6, 4.2, 11, 11 } },
        { "far from the corner", { 351.4, 170.2, 24, 10 }, { 368.7, 172.9, 9, 13 } },
        { "cut by the right and bottom edges", { 385.2, 190.6, 20, 12 }, { 395.1, 193.3, 14, 9 } },
        { "cut by the top and left edges", { -6.5, -4.4, 18, 12 }, { 3.2, -2.7, 12, 9 } },
    };
    const QSize device(600, 300);
    const QTransform transform = QTransform::fromScale(1.5, 1.5);
    const int hints = int(QPainter::Antialiasing);
    const QColor colour(30, 140, 220, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF pieces[] = { c.first, c.second };
        auto box = [&](int i) { return transform.mapRect(pieces[i]).toAlignedRect().adjusted(-2, -2, 2, 2); };
        KeptCoverage kept
            = KeptCoverage::captureEach(device, box(0) | box(1), transform, hints, 2, [&](QPainter& q, int i) {
                  q.setPen(Qt::NoPen);
                  q.setBrush(Qt::white);
                  q.drawEllipse(pieces[i]);
                  return q.deviceTransform().mapRect(pieces[i]).toAlignedRect().adjusted(-2, -2, 2, 2);
              });
        QImage byQt = stripes(device.width(), device.height());
        QImage laid = byQt.copy();
        {
            QPainter p(&byQt);
            p.setRenderHints(QPainter::RenderHints(hints));
            p.setTransform(transform);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            for (const QRectF& piece : pieces)
                p.drawEllipse(piece);
        }
        QPainter p(&laid);
        ASSERT_TRUE(KeptCoverage::canBlendOnto(p));
        kept.blendOnto(p, colour);
        p.end();
        EXPECT_GT(kept.pixels(), 0u);
        EXPECT_EQ(largestDifference(laid, byQt), 0);
    }
}

// A label's shaped line is kept and drawn again: the frame is the one QPainter::drawText draws from the
// top left of the label's box, whatever the script, the direction or a box too small for the text.
TEST(TextLayer, KeptLineDrawsWhatDrawTextDraws)
{
    struct Case {
        const char* name;
        QString text;
        double size;
        RectF frame;
    };
    const Case cases[] = {
        { "title", QStringLiteral("Refactor the session store"), 13, { 6, 30, 170, 18 } },
        { "path", QStringLiteral("~/src/tarnlight \u00b7 12 min"), 11, { 6.5, 9.25, 170, 16 } },
        { "accents", QStringLiteral("\u00c4rger \u00fcber \u00d6l \u2014 gut"), 12, { 4, 12, 170, 18 } },
        { "cjk", QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"), 12, { 4, 12, 170, 18 } },
        { "right to left", QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"), 12,
            { 4, 12, 170, 18 } },
        { "spaces around", QStringLiteral("  spaced out  "), 12, { 4, 12, 170, 18 } },
        { "cut by its box", QStringLiteral("A title far too long for its little box"), 13, { 10, 20, 60, 10 } },
    };
    // Scale outermost: labels drawn one after another on a device of one size share the capture's
    // image, so what one leaves there must not reach the next.
    for (double scale : { 1.0, 2.0, 1.5 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            LayerPtr root = Layer::create();
            root->setAnchorPoint({ 0, 0 });
            root->setBounds({ 0, 0, 180, 50 });
            auto label = TextLayer::create();
            label->setString(c.text);
            label->setFontSize(c.size);
            label->setForegroundColor(Color::white(0.92));
            label->setAnchorPoint({ 0, 0 });
            label->setFrame(c.frame);
            root->addSublayer(label);
            auto frame = [&] {
                QImage image = stripes(int(180 * scale), int(50 * scale));
                Compositor::renderTo(image, *root, { 0, 0, 180, 50 }, scale, 0);
                return image;
            };
            frame();
            const QImage kept = frame();

            QImage byQt = stripes(int(180 * scale), int(50 * scale));
            QPainter p(&byQt);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.setWorldTransform(Compositor::flipTransform({ 0, 0, 180, 50 }, scale));
            p.translate(c.frame.x, c.frame.y + c.frame.height);
            p.scale(1, -1);
            QFont font;
            font.setPointSizeF(c.size * 72.0 / byQt.logicalDpiY());
            p.setFont(font);
            p.setPen(Color::white(0.92).toQColor());
            p.drawText(QRectF(0, 0, c.frame.width, c.frame.height), Qt::AlignLeft | Qt::AlignTop, c.text);
            p.end();
            EXPECT_EQ(largestDifference(kept, byQt), 0);
        }
    }
}

} // namespace
