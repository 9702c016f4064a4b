#include "platform/QPainterSurface.h"

#include "platform/ViewPath.h"
#include "support/ImageDifference.h"
#include "support/ViewImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using testsupport::largestDifference;
using testsupport::ViewImage;

namespace {

constexpr double pi = std::numbers::pi;

void paint(ViewImage& view, const std::function<void(Surface&)>& draw)
{
    QPainter painter(&view.image());
    QPainterSurface surface(painter, view.height());
    draw(surface);
}

bool isRed(const QColor& c)
{
    return c.alpha() > 200 && c.red() > 200 && c.blue() < 60;
}
bool isBlue(const QColor& c)
{
    return c.alpha() > 200 && c.blue() > 200 && c.red() < 60;
}
bool isBlank(const QColor& c)
{
    return c.alpha() < 20;
}

TEST(QPainterSurface, ViewOriginIsBottomLeft)
{
    ViewImage view(40, 30);
    paint(view, [](Surface& s) { s.fillPath(roundedRectPath({ 0, 0, 10, 5 }, 0), Qt::red); });
    EXPECT_TRUE(isRed(view.at(5, 2.5)));
    EXPECT_TRUE(isRed(view.image().pixelColor(2, view.image().height() - 2))) << "bottom-left device corner";
    EXPECT_TRUE(isBlank(view.at(5, 25)));
    EXPECT_TRUE(isBlank(view.at(15, 2.5)));
}

// Two circles with different centres: the start circle inside the end circle and off its centre, as
// the promo film's vignette has them. Between the circles each point takes the colour of the largest s
// whose circle passes through it; inside the start circle and beyond the end circle nothing is painted.
TEST(QPainterSurface, RadialGradientBetweenCirclesWithDifferentCentres)
{
    const double x0 = 30, y0 = 40, r0 = 10, x1 = 50, y1 = 30, r1 = 40;
    ViewImage view(100, 80);
    paint(view, [&](Surface& s) {
        QPainterPath all;
        all.addRect(0, 0, 100, 80);
        s.fillPath(all, RadialGradient { { x0, y0 }, r0, { x1, y1 }, r1, { { 0, Qt::red }, { 1, Qt::blue } } });
    });
    // s for a point: |p − c(s)| = r(s), the larger root.
    auto position = [&](double x, double y) {
        const double dx = x1 - x0, dy = y1 - y0, dr = r1 - r0, px = x - x0, py = y - y0;
        const double a = dx * dx + dy * dy - dr * dr, b = -2 * (px * dx + py * dy + r0 * dr),
                     c = px * px + py * py - r0 * r0;
        return (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a); // a < 0 here: this is the larger root
    };
    struct Probe {
        const char* name;
        double x, y;
    };
    const Probe between[] = { { "right", 85, 30 }, { "left", 14, 32 }, { "below", 50, 2 }, { "near the start", 30, 53 } };
    for (const Probe& p : between) {
        SCOPED_TRACE(p.name);
        double at = position(p.x + 0.25, p.y - 0.25);
        ASSERT_GT(at, 0);
        ASSERT_LT(at, 1);
        QColor c = view.at(p.x, p.y);
        EXPECT_NEAR(c.red(), 255 * (1 - at), 6);
        EXPECT_NEAR(c.blue(), 255 * at, 6);
    }
    EXPECT_TRUE(isBlank(view.at(30, 40))) << "inside the start circle nothing is painted";
    EXPECT_TRUE(isBlank(view.at(34, 43))) << "inside the start circle nothing is painted";
    EXPECT_TRUE(isBlank(view.at(95, 75))) << "beyond the end circle nothing is painted";
}

TEST(QPainterSurface, ImageIsUpright)
{
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.setPixelColor(0, 0, Qt::red); // first row: the top of the picture
    picture.setPixelColor(1, 0, Qt::red);
    picture.setPixelColor(0, 1, Qt::blue);
    picture.setPixelColor(1, 1, Qt::blue);
    ViewImage view(40, 40);
    paint(view, [&](Surface& s) { s.drawImage(picture, { 10, 10, 20, 20 }, 1.0); });
    EXPECT_TRUE(isRed(view.at(20, 27))) << "top half on screen";
    EXPECT_TRUE(isBlue(view.at(20, 13))) << "bottom half on screen";
    EXPECT_TRUE(isBlank(view.at(20, 5)));
}

TEST(QPainterSurface, ImageOpacityMultiplies)
{
    QImage picture(1, 1, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ViewImage view(10, 10);
    paint(view, [&](Surface& s) { s.drawImage(picture, { 0, 0, 10, 10 }, 0.5); });
    EXPECT_NEAR(view.at(5, 5).alpha(), 128, 2);
}

TEST(QPainterSurface, TextLineBoxSitsOnTheOrigin)
{
    QFont font("Noto Sans");
    font.setPointSizeF(40);
    QImage reference(1, 1, QImage::Format_ARGB32);
    reference.setDotsPerMeterX(2835);
    reference.setDotsPerMeterY(2835);
    QFontMetricsF metrics(font, &reference); // point sizes are view points
    ViewImage view(120, 120);
    PointF origin { 10, 30 };
    paint(view, [&](Surface& s) { s.drawText("L", font, Qt::black, origin); });

    auto [low, high] = view.inkRows(0, 120);
    ASSERT_GE(low, 0) << "nothing drawn";
    double baseline = origin.y + metrics.descent();
    EXPECT_NEAR(low, baseline, 1.0) << "the foot of the L stands on the baseline, descent above the origin";
    EXPECT_NEAR(high, baseline + metrics.capHeight(), 1.5);
    EXPECT_LE(high, origin.y + metrics.height());
    // Upright: the foot of the L runs to the right along the baseline, its top does not.
    double right = origin.x + metrics.horizontalAdvance("L") * 0.7;
    EXPECT_FALSE(isBlank(view.at(right, baseline + 1.5)));
    EXPECT_TRUE(isBlank(view.at(right, high - 1.5)));
}

// A line drawn the plain painter way, flipped upright at the origin the way the surface places it.
QImage paintedByPainter(const QString& text, const QFont& font, const QColor& color, PointF origin, int w, int h)
{
    ViewImage view(w, h);
    QPainter painter(&view.image());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    QFont device = font;
    int dpi = view.image().logicalDpiY();
    device.setPointSizeF(font.pointSizeF() * 72.0 / dpi);
    painter.translate(origin.x, h - origin.y);
    painter.setFont(device);
    painter.setPen(color);
    painter.drawText(QPointF(0, -QFontMetricsF(device, &view.image()).descent()), text);
    return view.image();
}

QImage paintedBySurface(const QString& text, const QFont& font, const QColor& color, PointF origin, int w, int h)
{
    ViewImage view(w, h);
    paint(view, [&](Surface& s) { s.drawText(text, font, color, origin); });
    return view.image();
}

int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST(QPainterSurface, KeptShapesDrawWhatThePainterDraws)
{
    QFont font("Noto Sans");
    font.setPointSizeF(13);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    struct Line {
        const char* name;
        QString text;
        QFont font;
    };
    const Line lines[] = {
        { "latin", "Editing src/agents/RowDrawing.cpp", font },
        { "signs and ellipsis", QString::fromUtf8("+12 \u221243 \u2026"), bold },
        { "right to left inside", QString::fromUtf8("ab \u05E9\u05DC\u05D5\u05DD cd"), font },
        { "fallback script", QString::fromUtf8("\u65E5\u672C\u8A9E abc"), font },
        { "tab", "a\tb", font },
        { "line break, drawn plainly", "one\ntwo", font },
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        for (int pass = 0; pass < 3; ++pass) { // shaped and drawn, kept as an image, blitted
            QImage reference = paintedByPainter(line.text, line.font, Qt::black, { 5.25, 7.5 }, 300, 30);
            QImage drawn = paintedBySurface(line.text, line.font, Qt::black, { 5.25, 7.5 }, 300, 30);
            QImage blank = reference;
            blank.fill(Qt::transparent);
            ASSERT_GT(differingPixels(reference, blank), 20) << "the reference shows the line";
            EXPECT_EQ(differingPixels(reference, drawn), 0) << "pass " << pass;
        }
    }
}

TEST(QPainterSurface, KeptShapesFollowTextFontAndColour)
{
    QPainterSurface::clearShapedTextCache();
    QFont font("Noto Sans");
    font.setPointSizeF(13);
    QFont larger = font;
    larger.setPointSizeF(20);
    const QImage first = paintedBySurface("12 rows", font, Qt::black, { 4, 6 }, 120, 30);
    EXPECT_EQ(QPainterSurface::shapedTextCount(), 1);

    struct Change {
        const char* name;
        QString text;
        QFont font;
        QColor color;
    };
    const Change changes[] = {
        { "text", "13 rows", font, Qt::black },
        { "font", "12 rows", larger, Qt::black },
        { "colour", "12 rows", font, Qt::red },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        QImage drawn = paintedBySurface(c.text, c.font, c.color, { 4, 6 }, 120, 30);
        EXPECT_GT(differingPixels(first, drawn), 0);
        EXPECT_EQ(differingPixels(paintedByPainter(c.text, c.font, c.color, { 4, 6 }, 120, 30), drawn), 0);
    }
    EXPECT_EQ(differingPixels(paintedBySurface("12 rows", font, Qt::black, { 4, 6 }, 120, 30), first), 0)
        << "the first line again, as it was";
}

TEST(QPainterSurface, KeptShapesStayWithinTheirBound)
{
    QPainterSurface::clearShapedTextCache();
    QFont font("Noto Sans");
    font.setPointSizeF(9);
    ViewImage view(40, 20);
    paint(view, [&](Surface& s) {
        for (int i = 0; i < QPainterSurface::shapedTextCacheSize + 50; ++i)
            s.drawText(QString::number(i), font, Qt::black, { 2, 2 });
    });
    EXPECT_EQ(QPainterSurface::shapedTextCount(), QPainterSurface::shapedTextCacheSize);
}

// A backdrop the kept images are blended over, so blending differences would show.
QImage backdropWith(const std::function<void(Surface&)>& draw)
{
    ViewImage view(60, 40);
    view.image().fill(QColor(40, 90, 160));
    paint(view, draw);
    return view.image();
}

TEST(QPainterSurface, KeptFillsAndStrokesDrawWhatThePainterDraws)
{
    QPainterSurface::clearRetained();
    struct Shape {
        const char* name;
        std::function<void(Surface&, double dx, QColor)> draw;
    };
    const Shape shapes[] = {
        { "rounded plate",
            [](Surface& s, double dx, QColor c) { s.fillPath(roundedRectPath({ 4.3 + dx, 5.1, 30, 12 }, 6), c); } },
        { "dot", [](Surface& s, double dx, QColor c) { s.fillPath(ellipsePath({ 40.2 + dx, 20.7, 6, 6 }), c); } },
        { "dashed arc",
            [](Surface& s, double dx, QColor c) {
                QPainterPath arc;
                arc.moveTo(20 + dx, 30);
                arc.cubicTo(25 + dx, 38, 35 + dx, 38, 40 + dx, 30);
                s.strokePath(arc, Stroke { c, 2.5, LineCap::round, { 3, 2 } });
            } },
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (double dx : { 0.0, 0.5, 0.25 }) { // in place, a whole device pixel on, a part of one
            const QColor colour(250, 200, 30, 180);
            const QImage empty = backdropWith([](Surface&) {});
            QImage first, kept;
            for (int pass = 0; pass < 3; ++pass) {
                QImage drawn = backdropWith([&](Surface& s) { shape.draw(s, dx, colour); });
                if (pass == 0)
                    first = drawn;
                else
                    kept = drawn;
            }
            // A translucent edge pixel kept premultiplied in eight bits rounds a little differently.
            EXPECT_LE(largestDifference(first, kept), 4) << "dx " << dx;
            EXPECT_GT(differingPixels(first, empty), 20) << "the shape shows";
        }
        QImage yellow;
        for (int pass = 0; pass < 3; ++pass) // kept, then blitted
            yellow = backdropWith([&](Surface& s) { shape.draw(s, 0, QColor(250, 200, 30)); });
        QImage red = backdropWith([&](Surface& s) { shape.draw(s, 0, QColor(250, 0, 0)); });
        EXPECT_GT(differingPixels(yellow, red), 20) << "a new colour is drawn, not the kept one";
    }
    EXPECT_GT(QPainterSurface::retainedCount(), 0);
    EXPECT_LE(QPainterSurface::retainedBytes(), QPainterSurface::retainedBudget);
}

TEST(QPainterSurface, KeptShapesFollowTheShape)
{
    QPainterSurface::clearRetained();
    auto plate = [](double w) {
        return backdropWith([&](Surface& s) { s.fillPath(roundedRectPath({ 4, 4, w, 10 }, 3), Qt::white); });
    };
    plate(20);
    const QImage narrow = plate(20);
    const QImage wide = plate(30);
    EXPECT_NE(differingPixels(narrow, wide), 0);
    EXPECT_EQ(differingPixels(plate(30), wide), 0);
    ViewImage probe(60, 40);
    probe.image() = wide;
    EXPECT_GT(probe.at(32, 9).red(), 200) << "the wider plate reaches x 32";
}

TEST(QPainterSurface, KeptImagesStayWithinTheirBudget)
{
    QPainterSurface::clearRetained();
    ViewImage view(400, 300);
    paint(view, [&](Surface& s) {
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 200; ++i)
                s.fillPath(roundedRectPath({ 1, 1, 150 + i * 0.5, 150 }, 8), Qt::white);
    });
    EXPECT_GT(QPainterSurface::retainedCount(), 0);
    EXPECT_LE(QPainterSurface::retainedBytes(), QPainterSurface::retainedBudget);
}

struct ArcCase {
    const char* name;
    double start;
    double end;
    ArcDirection direction;
    PointF inked; // offsets from the centre, on screen with y up
    PointF blank;
};

void PrintTo(const ArcCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArcDirectionTest : public ::testing::TestWithParam<ArcCase> { };

TEST_P(ArcDirectionTest, RunsTheViewsWay)
{
    const ArcCase& c = GetParam();
    ViewImage view(60, 60);
    paint(view, [&](Surface& s) {
        s.strokePath(arcPath({ 30, 30 }, 20, c.start, c.end, c.direction), { Qt::red, 3, LineCap::butt });
    });
    EXPECT_TRUE(isRed(view.at(30 + c.inked.x, 30 + c.inked.y)));
    EXPECT_TRUE(isBlank(view.at(30 + c.blank.x, 30 + c.blank.y)));
}

constexpr double d = 14.142; // 20 × cos 45°

INSTANTIATE_TEST_SUITE_P(Arcs, ArcDirectionTest,
    ::testing::Values(
        ArcCase { "clockwiseFromTwelveGoesRight", pi / 2, 0, ArcDirection::clockwise, { d, d }, { -d, d } },
        ArcCase {
            "counterClockwiseFromTwelveGoesLeft", pi / 2, pi, ArcDirection::counterClockwise, { -d, d }, { d, d } },
        ArcCase { "clockwiseThreeQuartersSkipsUpperLeft", pi / 2, pi / 2 - 1.5 * pi, ArcDirection::clockwise,
            { 0, -20 }, { -d, d } },
        ArcCase { "counterClockwiseWrapsPastZero", 1.5 * pi, 0.25 * pi, ArcDirection::counterClockwise, { 20, 0 },
            { -20, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QPainterSurface, ConicGradientTurnsCounterClockwiseFromItsStartAngle)
{
    ViewImage view(60, 60);
    ConicGradient g { { 30, 30 }, 0, { { 0, Qt::red }, { 1, Qt::blue } } };
    paint(view, [&](Surface& s) { s.fillPath(roundedRectPath({ 0, 0, 60, 60 }, 0), g); });
    // 30° above +x is a twelfth of the way round: still red. 30° below is eleven twelfths: blue.
    QColor above = view.at(30 + 17.3, 30 + 10);
    QColor below = view.at(30 + 17.3, 30 - 10);
    EXPECT_GT(above.red(), 200);
    EXPECT_LT(above.blue(), 60);
    EXPECT_GT(below.blue(), 200);
    EXPECT_LT(below.red(), 60);
    // Straight up is a quarter of the way, straight down three quarters.
    EXPECT_GT(view.at(30, 50).red(), view.at(30, 50).blue());
    EXPECT_LT(view.at(30, 10).red(), view.at(30, 10).blue());
}

TEST(QPainterSurface, ConicGradientStartAngleMovesTheSeam)
{
    ViewImage view(60, 60);
    ConicGradient g { { 30, 30 }, pi / 2, { { 0, Qt::red }, { 1, Qt::blue } } };
    paint(view, [&](Surface& s) { s.fillPath(roundedRectPath({ 0, 0, 60, 60 }, 0), g); });
    // Starting at twelve o'clock: just left of the top is early (red), just right of it is late (blue).
    EXPECT_GT(view.at(25, 55).red(), 200);
    EXPECT_GT(view.at(35, 55).blue(), 200);
}

TEST(QPainterSurface, ShadowWithNegativeOffsetFallsBelow)
{
    ViewImage view(60, 60);
    paint(view, [](Surface& s) {
        s.setShadow(Shadow { QColor(0, 0, 0, 255), 0, { 0, -4 } });
        s.fillPath(roundedRectPath({ 20, 20, 20, 20 }, 0), Qt::red);
    });
    EXPECT_TRUE(isRed(view.at(30, 30)));
    EXPECT_GT(view.at(30, 18).alpha(), 200) << "shadow below the shape";
    EXPECT_EQ(view.at(30, 18).red(), 0);
    EXPECT_TRUE(isBlank(view.at(30, 41))) << "nothing above the shape";
}

TEST(QPainterSurface, ShadowBlurSpreadsAndRestoreEndsIt)
{
    ViewImage view(80, 60);
    paint(view, [](Surface& s) {
        s.save();
        s.setShadow(Shadow { QColor(0, 0, 0, 255), 8, { 0, 0 } });
        s.fillPath(roundedRectPath({ 10, 20, 20, 20 }, 0), Qt::red);
        s.restore();
        s.fillPath(roundedRectPath({ 50, 20, 20, 20 }, 0), Qt::red);
    });
    int nearEdge = view.at(8, 30).alpha();
    int further = view.at(4, 30).alpha();
    EXPECT_GT(nearEdge, 20);
    EXPECT_GT(nearEdge, further) << "the blur fades with distance";
    EXPECT_TRUE(isBlank(view.at(48, 30))) << "the restored state has no shadow";
}

// What is drawn with a shadow, at a shape alpha and a shadow alpha.
struct ShadowCase {
    const char* name;
    std::function<void(Surface&, int shapeAlpha)> draw;
};

const ShadowCase& shadowCase(int i)
{
    static const QImage picture = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(200, 60, 60));
        return image;
    }();
    static const ShadowCase cases[] = {
        { "plate",
            [](Surface& s, int a) { s.fillPath(roundedRectPath({ 12.3, 10.6, 30, 16 }, 6), QColor(250, 250, 250, a)); } },
        { "ring",
            [](Surface& s, int a) { s.strokePath(ellipsePath({ 20.2, 10.1, 18, 18 }), Stroke { QColor(40, 200, 90, a), 1.6 }); } },
        { "text", [](Surface& s, int a) { s.drawText("Shadow", QFont("Noto Sans", 11), QColor(255, 255, 255, a), { 10, 14 }); } },
        { "image", [](Surface& s, int a) { s.drawImage(picture, { 20.5, 10, 16, 16 }, a / 255.0); } },
    };
    return cases[i];
}

QImage shadowed(int caseIndex, QColor shadow, int shapeAlpha, double blur = 6)
{
    return backdropWith([&](Surface& s) {
        s.setShadow(Shadow { shadow, blur, { 1, -2 } });
        shadowCase(caseIndex).draw(s, shapeAlpha);
    });
}

TEST(QPainterSurface, FadingShadowsDrawAsIfDrawnFirst)
{
    // A shadow fading in or out (its colour's alpha and the shape's moving every frame) is drawn from the
    // shape's kept blur; each frame must look as it does with nothing kept.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(shadowCase(i).name);
        QPainterSurface::clearImageCache();
        for (int step = 0; step <= 4; ++step) {
            const QColor shadow(20, 10, 0, 60 * step + 15);
            const int shapeAlpha = 255 - 40 * step;
            QImage kept = shadowed(i, shadow, shapeAlpha);
            QPainterSurface::clearImageCache();
            QImage fresh = shadowed(i, shadow, shapeAlpha);
            EXPECT_EQ(largestDifference(kept, fresh), 0) << "step " << step;
            EXPECT_GT(largestDifference(fresh, backdropWith([](Surface&) {})), 20) << "something shows";
        }
    }
}

TEST(QPainterSurface, ShadowStrengthIsTheShapesAlphaTimesTheShadowsAlpha)
{
    // A half transparent shape casts the shadow of the opaque one at half the shadow colour's alpha,
    // within a level of rounding.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(shadowCase(i).name);
        // Where the shape itself draws (a pixel round it included), left out: what remains is the shadow.
        const QImage backdrop = backdropWith([](Surface&) {});
        const QImage shape = backdropWith([&](Surface& s) { shadowCase(i).draw(s, 255); });
        auto shadowOnly = [&](QColor shadow, int shapeAlpha) {
            QImage with = shadowed(i, shadow, shapeAlpha);
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int u = std::clamp(x + dx, 0, with.width() - 1);
                            const int v = std::clamp(y + dy, 0, with.height() - 1);
                            if (shape.pixel(u, v) != backdrop.pixel(u, v))
                                with.setPixel(x, y, 0);
                        }
            return with;
        };
        QImage half = shadowOnly(QColor(0, 0, 0, 200), 128);
        QImage opaque = shadowOnly(QColor(0, 0, 0, 200 * 128 / 255), 255);
        EXPECT_LE(largestDifference(half, opaque), 1);
        EXPECT_GT(largestDifference(half, shadowOnly(QColor(0, 0, 0, 200), 255)), 10) << "the shape's alpha counts";
    }
}

TEST(QPainterSurface, OpaqueFillsHideTheirShadowExactly)
{
    // The shadow under an opaque fill is left out, as the fill covers it: the picture is the one drawn with
    // the whole shadow, which a clip over the whole view still draws.
    for (double dx : { 0.0, 0.25, 0.5, 0.8 }) {
        for (PointF offset : { PointF { 0, -3 }, PointF { 1.5, 2 }, PointF { -0.25, -1 } }) {
            auto draw = [&](Surface& s, bool clipped) {
                if (clipped)
                    s.clip(roundedRectPath({ -10, -10, 100, 100 }, 0));
                s.setShadow(Shadow { QColor(0, 0, 0, 140), 8, offset });
                s.fillPath(roundedRectPath({ 10.4 + dx, 9.7, 36, 18 }, 9), QColor(20, 20, 20));
            };
            QPainterSurface::clearImageCache();
            QPainterSurface::clearRetained();
            QImage reference = backdropWith([&](Surface& s) { draw(s, true); });
            QPainterSurface::clearImageCache();
            QPainterSurface::clearRetained();
            for (int pass = 0; pass < 3; ++pass) { // drawn, kept, kept and blitted
                QImage drawn = backdropWith([&](Surface& s) { draw(s, false); });
                // The fill itself is a kept image from the second pass, rounding its edge a little.
                EXPECT_LE(largestDifference(drawn, reference), pass == 0 ? 0 : 4)
                    << "dx " << dx << " offset " << offset.x << "," << offset.y << " pass " << pass;
            }
        }
    }
}

TEST(QPainterSurface, OneShapeCastsShadowsOfEveryOffset)
{
    // The same plate under the same shadow colour, its shadow falling elsewhere: what the fill covers
    // differs, so the left-out part must follow the offset.
    auto plate = [](PointF offset) {
        return backdropWith([&](Surface& s) {
            s.setShadow(Shadow { QColor(0, 0, 0, 140), 8, offset });
            s.fillPath(roundedRectPath({ 12, 10, 30, 16 }, 8), QColor(20, 20, 20));
        });
    };
    for (PointF offset : { PointF { 0, -3 }, PointF { 0, 4 }, PointF { 3, 0 } }) {
        QPainterSurface::clearImageCache();
        QImage fresh = plate(offset);
        QPainterSurface::clearImageCache();
        plate({ 0, -3 });
        plate({ -4, 2 });
        EXPECT_LE(largestDifference(plate(offset), fresh), 4) << offset.x << "," << offset.y;
    }
}

TEST(QPainterSurface, GrowingFillCastsTheSettledShapesShadowScaled)
{
    const RectF settled { 10, 8, 40, 20 };
    const PointF anchor { settled.midX(), settled.maxY() };
    auto grown = [&](double s) {
        return RectF { anchor.x + (settled.x - anchor.x) * s, anchor.y + (settled.y - anchor.y) * s,
            settled.width * s, settled.height * s };
    };
    const Shadow shadow { QColor(0, 0, 0, 115), 12, { 0, -3 } };
    const QColor ink(0, 0, 0, 200);
    auto growing = [&](double s) {
        return backdropWith([&](Surface& surface) {
            surface.setShadow(shadow);
            surface.fillGrowingPath(roundedRectPath(grown(s), 10 * s), ink, roundedRectPath(settled, 10), s, anchor);
        });
    };
    auto plain = [&](double s) {
        return backdropWith([&](Surface& surface) {
            surface.setShadow(shadow);
            surface.fillPath(roundedRectPath(grown(s), 10 * s), ink);
        });
    };
    EXPECT_EQ(largestDifference(growing(1), plain(1)), 0) << "settled: the plain fill";
    for (double s : { 0.92, 0.95, 0.98, 0.995 }) {
        SCOPED_TRACE(s);
        // The shadow's blur grows with the shape, a little short of the blur of the grown shape.
        EXPECT_LE(largestDifference(growing(s), plain(s)), 4);
        QImage noShadow = backdropWith([&](Surface& surface) { surface.fillPath(roundedRectPath(grown(s), 10 * s), ink); });
        EXPECT_GT(largestDifference(growing(s), noShadow), 20) << "the shadow shows";
    }
    QPainterSurface::clearImageCache();
    growing(0.92);
    const qsizetype kept = QPainterSurface::imageCacheBytes();
    for (double s : { 0.94, 0.96, 0.98 })
        growing(s);
    EXPECT_EQ(QPainterSurface::imageCacheBytes(), kept) << "one kept shadow serves every step";
}

TEST(QPainterSurface, ClipEndsWithRestore)
{
    ViewImage view(40, 20);
    paint(view, [](Surface& s) {
        s.save();
        s.clip(roundedRectPath({ 0, 0, 20, 20 }, 0));
        s.fillPath(roundedRectPath({ 0, 0, 40, 10 }, 0), Qt::red);
        s.restore();
        s.fillPath(roundedRectPath({ 0, 10, 40, 10 }, 0), Qt::blue);
    });
    EXPECT_TRUE(isRed(view.at(10, 5)));
    EXPECT_TRUE(isBlank(view.at(30, 5)));
    EXPECT_TRUE(isBlue(view.at(30, 15)));
}

TEST(QPainterSurface, LeavesThePainterAsItWas)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(3, 4);
    QTransform before = painter.worldTransform();
    {
        QPainterSurface surface(painter, 10);
        surface.save();
        surface.save(); // left unbalanced on purpose
    }
    EXPECT_EQ(painter.worldTransform(), before);
}

TEST(GradientLineAcross, SpansTheRectangleAlongTheAngle)
{
    RectF r { 0, 0, 10, 20 };
    auto up = gradientLineAcross(r, 90);
    EXPECT_NEAR(up.start.y, 0, 1e-9);
    EXPECT_NEAR(up.end.y, 20, 1e-9);
    EXPECT_NEAR(up.start.x, 5, 1e-9);
    auto right = gradientLineAcross(r, 0);
    EXPECT_NEAR(right.start.x, 0, 1e-9);
    EXPECT_NEAR(right.end.x, 10, 1e-9);
    auto down = gradientLineAcross(r, -90);
    EXPECT_NEAR(down.start.y, 20, 1e-9) << "−90° starts at the top edge";
    EXPECT_NEAR(down.end.y, 0, 1e-9);
}

TEST(RoundedRectPath, CapsTheRadiusAtHalfTheShorterSide)
{
    QPainterPath p = roundedRectPath({ 0, 0, 10, 6 }, 20);
    EXPECT_TRUE(p.contains(QPointF(5, 3)));
    EXPECT_FALSE(p.contains(QPointF(0.3, 0.3))) << "corner cut away";
    EXPECT_TRUE(p.contains(QPointF(5, 0.2))) << "flat middle of the long side";
}

}

TEST(ViewPath, RoundedRectanglesAreAlwaysTheOnesAskedFor)
{
    // Rounded rectangles are kept and handed out again; far more than are kept, asked for again at the
    // same places with other sizes and corners, must each come back as asked.
    auto check = [](const RectF& r, double radius) {
        const QPainterPath path = roundedRectPath(r, radius);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.x(), r.x, 1e-9);
        EXPECT_NEAR(bounds.y(), r.y, 1e-9);
        EXPECT_NEAR(bounds.width(), r.width, 1e-9);
        EXPECT_NEAR(bounds.height(), r.height, 1e-9);
        // A corner point lies outside the path exactly when it is rounded off.
        EXPECT_EQ(path.contains(QPointF(r.x + 0.2, r.y + 0.2)), radius < 0.2) << r.x << " " << radius;
    };
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 600; ++i)
            check({ double(i % 37), double(i / 37), 20.0 + (i + round) % 5, 10.0 + (i + round) % 3 },
                (i + round) % 2 ? 4.0 : 0.0);
}

namespace {

// A picture with detail in every pixel, so a resampling that lands a fraction of a pixel off shows.
QImage checkeredPicture()
{
    QImage picture(52, 52, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x + y) % 2) * 255, 120 + (x * y) % 136));
    picture.setDevicePixelRatio(2);
    return picture;
}

} // namespace

TEST(QPainterSurface, AScaledPictureKeptAfterItsResamplingDrawsWhatThePainterDraws)
{
    const QImage picture = checkeredPicture();
    struct Case {
        const char* name;
        RectF at; // a lift of 1.04 at a part of a device pixel, moved a whole point, unscaled
        double opacity;
    };
    const Case cases[] = {
        { "lifted", { 3.3, 4.7, 27.04, 27.04 }, 1 },
        { "lifted, moved a point", { 4.3, 5.7, 27.04, 27.04 }, 1 },
        { "lifted, fading", { 3.3, 4.7, 27.04, 27.04 }, 0.6 },
        { "at rest", { 3.3, 4.7, 26, 26 }, 1 },
    };
    const QImage empty = backdropWith([](Surface&) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPainterSurface::clearImageCache();
        auto draw = [&](Surface& s) { s.drawImage(picture, c.at, c.opacity); };
        const QImage direct = backdropWith(draw); // first sight: resampled in place
        for (int pass = 0; pass < 2; ++pass) { // kept, then copied
            const QImage kept = backdropWith(draw);
            EXPECT_LE(largestDifference(direct, kept), 1) << "pass " << pass;
        }
        EXPECT_GT(differingPixels(direct, empty), 500) << "the picture shows";
    }
    // Kept at one spot and drawn a whole point on: the copy sits where the resampling would have put it.
    // Drawn a part of a pixel on, it is resampled again, not copied from the kept spot.
    const RectF here { 3.3, 4.7, 27.04, 27.04 }, there { 5.3, 3.7, 27.04, 27.04 }, off { 5.55, 3.7, 27.04, 27.04 };
    QPainterSurface::clearImageCache();
    const QImage direct = backdropWith([&](Surface& s) { s.drawImage(picture, there, 1); });
    QPainterSurface::clearImageCache();
    const QImage offDirect = backdropWith([&](Surface& s) { s.drawImage(picture, off, 1); });
    QPainterSurface::clearImageCache();
    for (int pass = 0; pass < 2; ++pass)
        backdropWith([&](Surface& s) { s.drawImage(picture, here, 1); });
    EXPECT_LE(largestDifference(direct, backdropWith([&](Surface& s) { s.drawImage(picture, there, 1); })), 1);
    EXPECT_LE(largestDifference(offDirect, backdropWith([&](Surface& s) { s.drawImage(picture, off, 1); })), 1);
}

TEST(QPainterSurface, APictureOnWholeDevicePixelsIsCopiedAsThePainterDrawsIt)
{
    // A widget's picture at rest lands pixel for pixel: copied by rows, it must come out exactly as Qt's
    // own drawing of it, at any opacity. A half device pixel off, or scaled, it is drawn as before.
    const QImage picture = checkeredPicture();
    struct Case {
        const char* name;
        RectF at;
        double opacity;
    };
    const Case cases[] = {
        { "on whole points", { 3, 4, 26, 26 }, 1 },
        { "on half points (whole device pixels)", { 3.5, 4.5, 26, 26 }, 1 },
        { "fading", { 3.5, 4, 26, 26 }, 0.6 },
        { "almost gone", { 3, 4.5, 26, 26 }, 0.05 },
        { "a quarter point off", { 3.25, 4, 26, 26 }, 1 },
        { "scaled", { 3, 4, 27, 27 }, 0.8 },
        { "reaching past the edge", { 45, -6, 26, 26 }, 1 },
    };
    const QImage empty = backdropWith([](Surface&) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPainterSurface::clearImageCache();
        ViewImage reference(60, 40);
        reference.image().fill(QColor(40, 90, 160));
        {
            QPainter p(&reference.image());
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.setOpacity(c.opacity);
            p.drawImage(QRectF(c.at.x, 40 - c.at.maxY(), c.at.width, c.at.height), picture);
        }
        const QImage drawn = backdropWith([&](Surface& s) { s.drawImage(picture, c.at, c.opacity); });
        EXPECT_GT(differingPixels(reference.image(), empty), 100) << "the picture shows";
        EXPECT_EQ(differingPixels(reference.image(), drawn), 0);
    }
}

TEST(QPainterSurface, APictureInsideTheSurfacesClipIsDrawnAsTheClippedPainterDrawsIt)
{
    // A picture or kept drawing wholly inside a clip the surface set is laid without it, as the clip
    // covers every pixel there in full; across the clip's rounded edge the clip cuts it. Either way the
    // pixels must be those of a painter that came with the same clip, which the surface leaves to Qt.
    const QImage picture = checkeredPicture();
    const QPainterPath clip = roundedRectPath({ 2, 2, 56, 36 }, 12);
    struct Case {
        const char* name;
        RectF at;
        bool kept; // a kept drawing rather than a picture
    };
    const Case cases[] = {
        { "picture inside", { 17, 7, 26, 26 }, false },
        { "picture across the rounded corner", { 0, 0, 26, 26 }, false },
        { "picture on half points inside", { 16.5, 7.5, 26, 26 }, false },
        { "kept drawing inside", { 17, 7, 26, 26 }, true },
        { "kept drawing across the rounded corner", { 34, 14, 26, 26 }, true },
    };
    const QImage empty = backdropWith([](Surface&) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](Surface& s) {
            if (!c.kept) {
                s.drawImage(picture, c.at, 1);
                return;
            }
            s.drawCached(QStringLiteral("test.clipped-plate"), c.at, 1, 1, [&](Surface& inner, double opacity) {
                inner.fillPath(roundedRectPath(c.at, 8), QColor(255, 255, 255, int(77 * opacity)));
                inner.fillPath(roundedRectPath(c.at.insetBy(6, 6), 4), QColor(250, 120, 20));
            });
        };
        ViewImage reference(60, 40);
        reference.image().fill(QColor(40, 90, 160));
        {
            QPainter painter(&reference.image());
            painter.setClipPath(QTransform(1, 0, 0, -1, 0, 40).map(clip));
            QPainterSurface surface(painter, reference.height());
            draw(surface);
        }
        const QImage drawn = backdropWith([&](Surface& s) {
            s.save();
            s.clip(clip);
            draw(s);
            s.restore();
        });
        EXPECT_GT(differingPixels(reference.image(), empty), 100) << "the drawing shows";
        EXPECT_EQ(differingPixels(reference.image(), drawn), 0);
    }
}
