#include "BuildPaths.h"
#include "cat/CatArt.h"
#include "cat/CatPaint.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Draw = std::function<void(QPainter&)>;

QImage render(double pointHeight, double scale, const Draw& draw)
{
    auto image = CatArt::image(pointHeight, scale, draw);
    EXPECT_TRUE(image.has_value());
    return image.value_or(QImage());
}

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// The pixel box holding every pixel with more than `threshold` alpha.
QRect inkBox(const QImage& image, int threshold = 8)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (alphaAt(image, x, y) > threshold)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The alpha-weighted centre of the pixels that pass `keep`, in design units at `k` pixels per unit.
QPointF centreOf(const QImage& image, double k, const std::function<bool(QRgb)>& keep)
{
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb px = image.pixel(x, y);
            if (!keep(px))
                continue;
            double w = qAlpha(px);
            sum += w;
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
        }
    return sum == 0 ? QPointF(-1, -1) : QPointF(sx / sum / k, sy / sum / k);
}

TEST(CatArtImage, SizesAndOrigin)
{
    struct Case {
        double points, scale;
        int width, height;
    };
    for (const Case& c : { Case { 100, 1, 140, 100 }, Case { 84, 2, 236, 168 }, Case { 24, 2, 68, 48 },
             Case { 50, 1, 70, 50 } }) {
        SCOPED_TRACE(c.points * c.scale);
        QImage image = render(c.points, c.scale, [](QPainter&) {});
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.colorSpace(), CatArt::space());
    }
    // The design box's top-left corner is the image's top-left pixel, y running down.
    QImage corner = render(100, 1, [](QPainter& p) { p.fillRect(QRectF(0, 0, 1, 1), Qt::black); });
    EXPECT_EQ(alphaAt(corner, 0, 0), 255);
    EXPECT_EQ(alphaAt(corner, 1, 1), 0);
    EXPECT_EQ(alphaAt(corner, 0, 99), 0);
}

TEST(CatArtImage, NoImageForSizesThatCannotBeMade)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double points, scale;
    };
    for (const Case& c : { Case { 0, 1 }, Case { -10, 2 }, Case { 100, 0 }, Case { 100, -1 }, Case { nan, 1 },
             Case { 100, nan }, Case { inf, 1 }, Case { 100, inf }, Case { 1e12, 2 } }) {
        SCOPED_TRACE(std::to_string(c.points) + " " + std::to_string(c.scale));
        bool drawn = false;
        EXPECT_FALSE(CatArt::image(c.points, c.scale, [&](QPainter&) { drawn = true; }).has_value());
        EXPECT_FALSE(drawn);
    }
}

// A gradient paints past its ends only where asked: the ear's darkening must stop at its end line.
TEST(CatPaintGradients, ExtensionFlags)
{
    struct Case {
        const char* name;
        unsigned extend;
        bool beforeFilled, insideFilled, afterFilled;
    };
    const Case cases[] = {
        { "none", CatPaint::none, false, true, false },
        { "before", CatPaint::before, true, true, false },
        { "after", CatPaint::after, false, true, true },
        { "both", CatPaint::both, true, true, true },
    };
    const QGradientStops red = { { 0, CatPaint::rgb(0xFF0000) }, { 1, CatPaint::rgb(0xFF0000) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Linear from x 40 to x 60 across the whole box.
        QImage linear = render(100, 1, [&](QPainter& p) { CatPaint::linear(p, red, { 40, 50 }, { 60, 50 }, c.extend); });
        EXPECT_EQ(alphaAt(linear, 20, 50) == 255, c.beforeFilled);
        EXPECT_EQ(alphaAt(linear, 50, 50), 255);
        EXPECT_EQ(alphaAt(linear, 80, 50) == 255, c.afterFilled);
        EXPECT_EQ(alphaAt(linear, 20, 50), c.beforeFilled ? 255 : 0);
        EXPECT_EQ(alphaAt(linear, 80, 50), c.afterFilled ? 255 : 0);

        // Radial from a circle of radius 10 to one of radius 30, both around (50, 50).
        QImage radial = render(100, 1, [&](QPainter& p) {
            CatPaint::radial(p, red, { 50, 50 }, 10, { 50, 50 }, 30, c.extend);
        });
        EXPECT_EQ(alphaAt(radial, 50, 50), c.beforeFilled ? 255 : 0);
        EXPECT_EQ(alphaAt(radial, 70, 50), 255);
        EXPECT_EQ(alphaAt(radial, 90, 50), c.afterFilled ? 255 : 0);
    }
}

// Colour 0 lies on the start circle: a gradient from black at the start to white at the end is black
// at the start circle and beyond the end, where it extends, white.
TEST(CatPaintGradients, StartColourOnTheStartCircle)
{
    const QGradientStops blackToWhite = { { 0, CatPaint::rgb(0x000000) }, { 1, CatPaint::rgb(0xFFFFFF) } };
    QImage image = render(100, 1, [&](QPainter& p) {
        CatPaint::radial(p, blackToWhite, { 30, 50 }, 5, { 50, 50 }, 40, CatPaint::both);
    });
    EXPECT_LT(qRed(image.pixel(30, 50)), 12);
    EXPECT_GT(qRed(image.pixel(50, 5)), 240);
    EXPECT_LT(qRed(image.pixel(25, 50)), qRed(image.pixel(85, 50)));
}

TEST(CatPaintShadow, OffsetAndBlurFollowTheScaleAndDownIsNegative)
{
    auto square = [](QPainter& p) {
        CatPaint::withShadow(p, { { 0, -4 }, 0, CatPaint::rgb(0x000000, 1) },
            [](QPainter& q) { q.fillRect(QRectF(40, 40, 10, 10), CatPaint::rgb(0xFF0000)); });
    };
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        QImage image = render(100, scale, square);
        // The shadow shows 4 units below the square, black; the square itself stays red on top.
        QRgb below = image.pixel(int(45 * scale), int(52 * scale));
        EXPECT_EQ(qAlpha(below), 255);
        EXPECT_EQ(qRed(below), 0);
        EXPECT_EQ(qRed(image.pixel(int(45 * scale), int(45 * scale))), 255);
        EXPECT_EQ(alphaAt(image, int(45 * scale), int(38 * scale)), 0);
        EXPECT_EQ(inkBox(image, 0), QRect(int(40 * scale), int(40 * scale), int(10 * scale), int(14 * scale)));
    }
}

// The shadows of the parts spread twice as many pixels at scale 2 as at scale 1.
TEST(CatArtParts, ShadowsGrowWithTheScale)
{
    struct Case {
        const char* name;
        Draw draw;
    };
    const Case cases[] = {
        { "head", [](QPainter& p) { CatArt::head(p); } },
        { "fish", [](QPainter& p) { CatArt::fish(p, { 100, 40 }, 30, 0x4FA3E0, false); } },
        { "bubble", [](QPainter& p) { CatArt::bubble(p, { 115, 40 }); } },
        { "tomato", [](QPainter& p) { CatArt::tomato(p, { 115, 50 }, 10); } },
        { "emblem", [](QPainter& p) { CatArt::laptopLid(p); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spread, in pixels, is what the ink reaches beyond the part's own outline; measured as the
        // ink box at scale 2 against twice the box at scale 1, a shadow that did not grow would leave
        // the box at scale 2 short by its spread.
        QRect one = inkBox(render(100, 1, c.draw), 2);
        QRect two = inkBox(render(100, 2, c.draw), 2);
        EXPECT_NEAR(two.width(), 2 * one.width(), 3);
        EXPECT_NEAR(two.height(), 2 * one.height(), 3);
        EXPECT_NEAR(two.top(), 2 * one.top(), 3);
        EXPECT_NEAR(two.bottom(), 2 * one.bottom(), 3);
    }
}

TEST(CatArtParts, EarsMirrorEachOther)
{
    auto left = CatArt::earPath(true, false);
    auto right = CatArt::earPath(false, false);
    ASSERT_EQ(left.elementCount(), right.elementCount());
    EXPECT_DOUBLE_EQ(right.elementAt(0).x, 89.87);
    EXPECT_DOUBLE_EQ(left.elementAt(0).x, 100 - 89.87);
    for (bool inner : { false, true }) {
        auto l = CatArt::earPath(true, inner);
        auto r = CatArt::earPath(false, inner);
        for (int i = 0; i < l.elementCount(); ++i) {
            EXPECT_NEAR(l.elementAt(i).x, 100 - r.elementAt(i).x, 1e-9);
            EXPECT_DOUBLE_EQ(l.elementAt(i).y, r.elementAt(i).y);
        }
    }
    EXPECT_DOUBLE_EQ(CatArt::earPath(false, true).elementAt(0).x, 85.49);

    // Pixel for pixel at 100 points, scale 1: design x 50 is between columns 49 and 50.
    QImage l = render(100, 1, [](QPainter& p) { CatArt::ears(p, true); });
    QImage r = render(100, 1, [](QPainter& p) { CatArt::ears(p, false); });
    int worst = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            QRgb a = l.pixel(x, y), b = r.pixel(99 - x, y);
            worst = std::max({ worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b)) });
        }
    EXPECT_LE(worst, 6);
    EXPECT_GT(inkBox(l).width(), 10);
}

TEST(CatArtParts, EyesStayCentredWhenWideOrSmall)
{
    const double k = 8; // 100 points at scale 8
    for (bool wide : { false, true }) {
        SCOPED_TRACE(wide);
        QImage eyes = render(100, k, [wide](QPainter& p) { CatArt::sclera(p, wide); });
        // Each half of the image holds one eye.
        QImage left = eyes.copy(0, 0, int(50 * k), eyes.height());
        QImage right = eyes.copy(int(50 * k), 0, int(50 * k), eyes.height());
        QPointF l = centreOf(left, k, [](QRgb) { return true; });
        QPointF r = centreOf(right, k, [](QRgb) { return true; });
        EXPECT_NEAR(l.x(), 32.1, 0.05);
        EXPECT_NEAR(r.x() + 50, 67.9, 0.05);
        EXPECT_NEAR(l.y(), 50.3, 0.05);
    }
    // Small pupils lean 1.48 units toward the nose: their dark discs centre on 33.58 and 66.42.
    struct Case {
        bool small;
        double left, right;
    };
    for (const Case& c : { Case { true, 33.58, 66.42 }, Case { false, 35.8, 64.2 } }) {
        SCOPED_TRACE(c.small);
        QImage pupils = render(100, k, [&](QPainter& p) { CatArt::pupils(p, c.small); });
        // The discs' extent: the catch-lights lie inside them.
        QRect l = inkBox(pupils.copy(0, 0, int(50 * k), pupils.height()), 128);
        QRect r = inkBox(pupils.copy(int(50 * k), 0, int(50 * k), pupils.height()), 128);
        EXPECT_NEAR((l.left() + l.right() + 1) / 2.0 / k, c.left, 0.1);
        EXPECT_NEAR((r.left() + r.right() + 1) / 2.0 / k + 50, c.right, 0.1);
        EXPECT_NEAR((l.top() + l.bottom() + 1) / 2.0 / k, CatArt::pupilLine, 0.1);
    }
}

TEST(CatArtParts, TomatoCalyx)
{
    QPainterPath calyx = CatArt::calyxPath({ 60, 50 }, 10);
    EXPECT_DOUBLE_EQ(calyx.elementAt(0).x, 60);
    EXPECT_NEAR(calyx.elementAt(0).y, 50 - 8.2, 1e-9);
    // The top leaf's tip is the highest point of all five.
    EXPECT_NEAR(calyx.boundingRect().top(), 50 - 11.2, 1e-9);
    EXPECT_NEAR(calyx.controlPointRect().top(), 50 - 11.2, 1e-9);
}

TEST(CatArtParts, DriedFishSharesTheOutlineAndHasThreeRibs)
{
    const double k = 4;
    QImage fresh = render(100, k, [](QPainter& p) { CatArt::fish(p, { 20, 50 }, 60, 0x4FA3E0, false); });
    QImage dried = render(100, k, [](QPainter& p) { CatArt::fish(p, { 20, 50 }, 60, 0x4FA3E0, true); });
    int alphaDiff = 0;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x)
            alphaDiff = std::max(alphaDiff, std::abs(alphaAt(fresh, x, y) - alphaAt(dried, x, y)));
    EXPECT_LE(alphaDiff, 1);
    // Along a line a little below the eye's row, the ribs are where the dried fish turns darker than
    // the body on both sides; the fresh fish has no such marks.
    auto ribsAlong = [&](const QImage& image) {
        int y = int((50 + 0.46 * 60 * 0.2) * k);
        int runs = 0;
        bool inside = false;
        for (int x = int(20 * k); x < int(80 * k); ++x) {
            auto light = [&](int at) { return qGray(image.pixel(at, y)); };
            bool rib = qAlpha(image.pixel(x, y)) == 255 && light(x) < light(x - 5) - 15 && light(x) < light(x + 5) - 15;
            runs += rib && !inside;
            inside = rib;
        }
        return runs;
    };
    EXPECT_EQ(ribsAlong(dried), 3);
    EXPECT_EQ(ribsAlong(fresh), 0);
}

TEST(CatArtText, GlyphOutlines)
{
    EXPECT_TRUE(CatArt::textPath(QString(), { 10, 60 }, 30, FontWeight::heavy).isEmpty());
    for (const QString& text : { QStringLiteral("?"), QStringLiteral("!"), QStringLiteral("z"), QStringLiteral("♪"),
             QStringLiteral("♫") }) {
        SCOPED_TRACE(text.toStdString());
        QPainterPath path = CatArt::textPath(text, { 10, 60 }, 30, FontWeight::heavy);
        ASSERT_FALSE(path.isEmpty());
        QRectF box = path.boundingRect();
        // Upright on the baseline at y 60, starting at x 10, no taller than the font size.
        EXPECT_GE(box.left(), 10 - 1);
        EXPECT_LE(box.right(), 10 + 30);
        EXPECT_GE(box.top(), 60 - 30);
        EXPECT_LE(box.bottom(), 60 + 8);
        EXPECT_GT(box.height(), 10);
        // The larger part of every one of these glyphs stands above its baseline.
        EXPECT_LT(box.center().y(), 60);
    }
}

// Parts without text at 50 points, scale 1, against images checked by eye. TARNLIGHT_WRITE_GOLDEN=1
// writes them anew instead (and fails, so a regenerated image is never taken as a pass).
TEST(CatArtGolden, PartsMatchTheirImages)
{
    struct Case {
        const char* name;
        Draw draw;
    };
    const Case cases[] = {
        { "cat", [](QPainter& p) {
             CatArt::spikes(p);
             CatArt::ears(p, true);
             CatArt::ears(p, false);
             CatArt::head(p);
             CatArt::spec(p);
             CatArt::sclera(p, false);
             CatArt::pupils(p, false);
             CatArt::screenGlow(p);
             CatArt::laptopLid(p);
             CatArt::laptopBase(p);
             for (QPointF at : CatArt::pawRest)
                 CatArt::paw(p, at);
         } },
        { "props", [](QPainter& p) {
             CatArt::fish(p, { 102, 20 }, 30, 0x4FA3E0, false);
             CatArt::fish(p, { 102, 45 }, 30, 0xE0A050, true);
             CatArt::bubble(p, { 120, 75 });
             CatArt::tomato(p, { 20, 80 }, 12);
             CatArt::drop(p, { 92, 19 });
         } },
        { "wide-small", [](QPainter& p) {
             CatArt::sclera(p, true);
             CatArt::pupils(p, true);
         } },
    };
    const bool write = qEnvironmentVariableIsSet("TARNLIGHT_WRITE_GOLDEN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = render(50, 1, c.draw);
        QString path = QStringLiteral(TARNLIGHT_GOLDEN_DIR "/cat-%1.png").arg(QLatin1String(c.name));
        if (write) {
            QDir().mkpath(QStringLiteral(TARNLIGHT_GOLDEN_DIR));
            EXPECT_TRUE(image.save(path));
            ADD_FAILURE() << "wrote " << path.toStdString();
            continue;
        }
        QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(golden.isNull()) << path.toStdString();
        ASSERT_EQ(golden.size(), image.size());
        int worst = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QRgb a = image.pixel(x, y), b = golden.pixel(x, y);
                worst = std::max({ worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b)) });
            }
        EXPECT_LE(worst, 8);
    }
}

}
