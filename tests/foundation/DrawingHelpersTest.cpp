/*
 * Checks the drawing helpers mostly by recording: a RecordingSurface keeps the calls a helper
 * makes, and the tests read back their kind, order, bounds and colours. Table-driven suites pin
 * the alpha and width limits below which nothing is drawn, and single tests then pin geometry and
 * alpha helper by helper. Only the two plate cache tests paint real pixels, through a
 * QPainterSurface. Y grows upwards here, so maxY is the top edge and a negative shadow offset
 * falls below. The image, icon and symbol caches are static and outlive a test, which is why
 * several tests clear one before they draw.
 */
#include "foundation/DrawingHelpers.h"

#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/UncachedSurface.h"
#include "support/ViewImage.h"

#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Kind = RecordingSurface::Kind;

QImage solidImage(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it has to be filled before a helper reads it.
    image.fill(color);
    return image;
}

// Every helper at its opacity cut-off draws nothing, and just above it draws.
struct CutoffCase {
    const char* name;
    // The highest alpha that still draws nothing: 0.01 for plate, tile, gradient tile and
    // hairline, 0.02 for the rest.
    double cutoff;
    // Binds every argument except surface and alpha, so helpers with different signatures fit in
    // one table.
    std::function<void(Surface&, double alpha)> draw;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failing case would show up as raw bytes.
void PrintTo(const CutoffCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpacityCutoff : public ::testing::TestWithParam<CutoffCase> { };

TEST_P(OpacityCutoff, NothingAtOrBelowTheCutoff)
{
    const CutoffCase& c = GetParam();
    for (double alpha : { 0.0, c.cutoff }) {
        RecordingSurface surface;
        c.draw(surface, alpha);
        // calls() also holds state changes such as save and clip, so an empty list means the
        // helper returned before touching the surface at all.
        EXPECT_TRUE(surface.calls().empty()) << "alpha " << alpha;
    }
    RecordingSurface surface;
    // One step past the limit, for example 0.011 for a plate or 0.021 for a badge, must already
    // leave a drawing.
    c.draw(surface, c.cutoff + 0.001);
    EXPECT_FALSE(surface.drawings().empty());
}

// Far wider than the limits tested in TooNarrow, so in this table only the alpha decides whether
// something is drawn.
const RectF box { 10, 10, 40, 20 };

// The last lambda turns the case name into part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Helpers, OpacityCutoff,
    ::testing::Values(CutoffCase { "plate", 0.01, [](Surface& s, double a) { drawPlate(s, box, a, 0); } },
        CutoffCase { "tile", 0.01, [](Surface& s, double a) { drawTile(s, box, 4, Qt::white, a); } },
        CutoffCase {
            "gradientTile", 0.01, [](Surface& s, double a) { drawGradientTile(s, box, 4, Qt::red, Qt::blue, a); } },
        CutoffCase { "hairline", 0.01, [](Surface& s, double a) { drawHairline(s, box, 4, a); } },
        CutoffCase {
            "roundedImage", 0.02, [](Surface& s, double a) { drawRoundedImage(s, solidImage(8, 8), box, 4, a); } },
        CutoffCase {
            "appIcon", 0.02, [](Surface& s, double a) { drawAppIcon(s, solidImage(8, 8), box, a, IconShadow::drop); } },
        CutoffCase { "badge", 0.02,
            [](Surface& s, double a) {
                // A badge is placed by its centre and height, not by a rectangle; it works out its
                // own width from the text.
                drawBadge(s, "3", { 20, 20 }, 16, a);
            } },
        CutoffCase { "equalizer", 0.02,
            [](Surface& s, double a) { drawEqualizer(s, box, Qt::green, 0, EqualizerMotion::still, a); } },
        CutoffCase { "progress", 0.02, [](Surface& s, double a) { drawProgress(s, box, 0.5, Qt::green, a); } },
        CutoffCase { "symbol", 0.02,
            [](Surface& s, double a) { drawSymbol(s, "bolt.fill", box, Qt::white, a, FontWeight::regular); } }),
    [](const auto& info) { return std::string(info.param.name); });

// The narrowest rectangle each helper still leaves empty.
struct NarrowCase {
    const char* name;
    // The limit itself still counts as too narrow: a plate of width 1 stays empty and one of width
    // 1.01 is drawn.
    double width;
    std::function<void(Surface&, const RectF&)> draw;
};

void PrintTo(const NarrowCase& c, std::ostream* os)
{
    *os << c.name;
}

class TooNarrow : public ::testing::TestWithParam<NarrowCase> { };

TEST_P(TooNarrow, DrawsNothing)
{
    const NarrowCase& c = GetParam();
    RecordingSurface narrow;
    // The height stays at 10 in both halves of the test, so the width is the only thing that
    // changes.
    c.draw(narrow, { 0, 0, c.width, 10 });
    EXPECT_TRUE(narrow.calls().empty());
    RecordingSurface wider;
    c.draw(wider, { 0, 0, c.width + 0.01, 10 });
    EXPECT_FALSE(wider.drawings().empty());
}

// Alpha is 1 in each case, which keeps the opacity cut-off from hiding a wrong width limit.
INSTANTIATE_TEST_SUITE_P(Helpers, TooNarrow,
    ::testing::Values(NarrowCase { "plate", 1, [](Surface& s, const RectF& r) { drawPlate(s, r, 1, 0); } },
        NarrowCase { "tile", 1, [](Surface& s, const RectF& r) { drawTile(s, r, 2, Qt::white, 1); } },
        NarrowCase {
            "roundedImage", 2, [](Surface& s, const RectF& r) { drawRoundedImage(s, solidImage(4, 4), r, 2, 1); } },
        NarrowCase { "equalizer", 3,
            [](Surface& s, const RectF& r) { drawEqualizer(s, r, Qt::green, 0, EqualizerMotion::still, 1); } },
        NarrowCase { "progress", 2, [](Surface& s, const RectF& r) { drawProgress(s, r, 1, Qt::green, 1); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawPlate, LiftStrengthensFillAndRim)
{
    RecordingSurface surface;
    drawPlate(surface, { 0, 0, 100, 50 }, 0.5, 1);
    auto calls = surface.drawings();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::fill);
    // Lift 1 adds 0.03 to the base of 0.06 before alpha scales the sum: 0.09 × 0.5 = 0.045. The
    // rim below works alike, 0.14 × 0.5 = 0.07.
    EXPECT_NEAR(calls[0].color.alphaF(), (0.06 + 0.03) * 0.5, 1e-3);
    // QColor::rgb() reports an opaque colour, so this compares the colour without the alpha
    // checked above.
    EXPECT_EQ(calls[0].color.rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(calls[1].kind, Kind::stroke);
    EXPECT_NEAR(calls[1].color.alphaF(), (0.10 + 0.04) * 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(calls[1].lineWidth, 0.5);
    // The rim is inset by half its line width, 0.25, so that the 0.5-point stroke lies wholly
    // inside the plate.
    EXPECT_NEAR(calls[1].bounds.minX(), 0.25, 1e-9);
    EXPECT_NEAR(calls[1].bounds.maxY(), 49.75, 1e-9);
    // Radius min(25, 18): 10 points in from a corner along the edge is still cut away.
    EXPECT_FALSE(calls[0].path.contains(QPointF(1, 10)));
    // At mid-height the side is straight, so a point 1 in from the edge is inside. The two points
    // together pin the radius: with 18 the corner circle is centred at (18, 18) and (1, 10) lies
    // about 18.8 away, while a radius of 10 would have let that point in.
    EXPECT_TRUE(calls[0].path.contains(QPointF(1, 25)));
}

// A row of plates as a frame draws them, at positions that fall on and between device pixels and with
// a fading alpha: drawn from the surface's cache, each must look as though it had been drawn afresh.
TEST(DrawPlate, CachedRowMatchesAnUncachedOne)
{
    // Paints the same five plates with or without the cache, so any difference between two frames
    // comes from the cache alone.
    auto frame = [](bool cached) {
        testsupport::ViewImage view(420, 70);
        view.image().fill(QColor(20, 20, 30));
        {
            // The inner block ends the painter before the image is handed out, so painting is
            // finished by the time the pixels are copied.
            QPainter painter(&view.image());
            QPainterSurface surface(painter, view.height());
            testsupport::UncachedSurface uncached(surface);
            // The two surfaces have different types; casting one to Surface& gives the conditional
            // a common type to bind to.
            Surface& target = cached ? static_cast<Surface&>(surface) : uncached;
            // Left edges fall at 10, 90.25, 170.5, 250.75 and 331, which covers whole and
            // fractional positions, while alpha steps from 1 down to 0.2. The middle plate is half
            // lifted, so the cache must also tell lifts apart.
            for (int i = 0; i < 5; ++i)
                drawPlate(target, { 10 + i * 80.25, 10.5, 76, 50 }, 1 - i * 0.2, i == 2 ? 0.5 : 0);
        }
        return view.image();
    };
    // The cache is shared by all QPainterSurface objects, so plates left by another test would
    // make the first frame a reused one.
    QPainterSurface::clearImageCache();
    QImage first = frame(true);
    QImage reused = frame(true);
    QImage reference = frame(false);
    // Gives the largest difference in any colour channel of any pixel against the uncached frame.
    // An average would hide a single misplaced edge.
    auto worst = [&](const QImage& a) {
        int d = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                QRgb p = a.pixel(x, y), q = reference.pixel(x, y);
                d = std::max(
                    { d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
            }
        return d;
    };
    // Drawn once and then faded as a whole, fill and rim round a little differently than when faded
    // one by one: a few levels at most.
    EXPECT_LE(worst(first), 3);
    // The second frame finds what the first one left in the cache, and reusing it must add no
    // further error.
    EXPECT_EQ(worst(reused), worst(first));
}

TEST(DrawPlate, CacheStaysWithinItsBudget)
{
    QPainterSurface::clearImageCache();
    QImage frame(1200, 800, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the 1200 × 800 pixels are 600 × 400 points, hence the height of 400 given to the
    // surface. Cached images are then rendered for a dense display, which fills the budget sooner.
    frame.setDevicePixelRatio(2);
    QPainter painter(&frame);
    QPainterSurface surface(painter, 400);
    // Plates of a hundred sizes, each its own image.
    for (int i = 0; i < 100; ++i)
        drawPlate(surface, { 10, 10, 200.0 + i, 150 }, 1, 0);
    // Without this lower bound the test would also pass if nothing were cached.
    EXPECT_GT(QPainterSurface::imageCacheBytes(), 0);
    EXPECT_LE(QPainterSurface::imageCacheBytes(), QPainterSurface::imageCacheBudget);
}

TEST(DrawGradientTile, DiagonalThenSheenThenHairline)
{
    RecordingSurface surface;
    RectF r { 0, 0, 40, 20 };
    drawGradientTile(surface, r, 6, QColor(255, 0, 0, 128), Qt::blue, 0.5);
    std::vector<Kind> kinds;
    for (const auto& c : surface.calls())
        kinds.push_back(c.kind);
    // Both gradients must lie between clip and restore to be cut to the rounded corners, while the
    // hairline is stroked after the clip is gone.
    EXPECT_EQ(kinds,
        (std::vector<Kind> {
            Kind::save, Kind::clip, Kind::linearGradient, Kind::linearGradient, Kind::restore, Kind::stroke }));
    auto gradients = surface.callsOf(Kind::linearGradient);
    const auto& diagonal = gradients[0];
    // With y growing upwards, a falling y from start to end means that the gradient runs down the
    // tile.
    EXPECT_LT(diagonal.start.x, diagonal.end.x) << "−60°: left to right";
    EXPECT_GT(diagonal.start.y, diagonal.end.y) << "−60°: top to bottom";
    // The colour's own alpha is multiplied by the helper's: 128 / 255 × 0.5 is about 0.25, and
    // opaque blue gives 0.5.
    EXPECT_NEAR(diagonal.stops[0].color.alphaF(), 0.25, 2e-3);
    EXPECT_NEAR(diagonal.stops[1].color.alphaF(), 0.5, 2e-3);
    const auto& sheen = gradients[1];
    // The sheen covers only the upper half of the 20-point tile, y from 10 to 20, and fades to
    // nothing on the way down.
    EXPECT_DOUBLE_EQ(sheen.bounds.minY(), 10);
    EXPECT_DOUBLE_EQ(sheen.bounds.maxY(), 20);
    EXPECT_DOUBLE_EQ(sheen.start.y, 20) << "strongest at the top edge";
    EXPECT_NEAR(sheen.stops[0].color.alphaF(), 0.08, 2e-3);
    EXPECT_EQ(sheen.stops[1].color.alpha(), 0);
}

TEST(DrawRoundedImage, FillsAndCentres)
{
    RecordingSurface surface;
    drawRoundedImage(surface, solidImage(100, 50), { 10, 10, 20, 20 }, 5, 0.7);
    auto images = surface.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    // The image covers the rectangle and keeps its proportions: the larger of 20 / 100 and 20 / 50
    // is 0.4, so 100 × 50 becomes 40 × 20. Centred on x = 20 it starts at 0 and overhangs by 10 on
    // each side, which is why the clip must come first.
    EXPECT_EQ(images[0].bounds, (RectF { 0, 10, 40, 20 }));
    EXPECT_DOUBLE_EQ(images[0].opacity, 0.7);
    EXPECT_EQ(surface.calls().front().kind, Kind::save);
    EXPECT_EQ(surface.calls()[1].kind, Kind::clip);
    EXPECT_EQ(surface.calls().back().kind, Kind::restore);
}

TEST(DrawAppIcon, DropShadowFallsBelow)
{
    // drawAppIcon goes through the shared IconCache, so the test starts with an empty one and
    // leaves none of its icons behind.
    IconCache::clear();
    RecordingSurface surface;
    drawAppIcon(surface, solidImage(64, 64), { 0, 0, 40, 40 }, 0.5, IconShadow::drop);
    auto images = surface.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0].shadow.has_value());
    // The shadow fades along with the icon: 0.35 × 0.5 = 0.175.
    EXPECT_NEAR(images[0].shadow->color.alphaF(), 0.35 * 0.5, 2e-3);
    // Blur and offset grow with the icon's side: at 40 points they are 3.2 and −1.2.
    EXPECT_DOUBLE_EQ(images[0].shadow->blur, 0.08 * 40);
    EXPECT_DOUBLE_EQ(images[0].shadow->offset.y, -0.03 * 40);
    EXPECT_EQ(images[0].image.size(), QSize(80, 80)) << "re-rendered at 2× the rectangle";

    RecordingSurface small;
    // At 10 points the proportional values would be 0.8 and −0.3, so both lower limits take over.
    drawAppIcon(small, solidImage(64, 64), { 0, 0, 10, 10 }, 1, IconShadow::drop);
    auto shadow = small.callsOf(Kind::image)[0].shadow;
    EXPECT_DOUBLE_EQ(shadow->blur, 1) << "never below 1";
    EXPECT_DOUBLE_EQ(shadow->offset.y, -0.5) << "never less than half a point";

    RecordingSurface plain;
    drawAppIcon(plain, solidImage(64, 64), { 0, 0, 40, 40 }, 1, IconShadow::none);
    EXPECT_FALSE(plain.callsOf(Kind::image)[0].shadow.has_value());

    RecordingSurface absent;
    // A null image must leave the surface untouched; not even a shadow is drawn for it.
    drawAppIcon(absent, QImage(), { 0, 0, 40, 40 }, 1, IconShadow::drop);
    EXPECT_TRUE(absent.calls().empty());
    IconCache::clear();
}

struct BadgeCase {
    const char* name;
    QString text;
    double height;
    // Whether the text is narrow enough for the badge to stay as wide as it is high.
    bool square;
};

void PrintTo(const BadgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Badge : public ::testing::TestWithParam<BadgeCase> { };

TEST_P(Badge, SquareUntilTheTextNeedsMore)
{
    const BadgeCase& c = GetParam();
    QFont font = scaledFont(systemFont(11, FontWeight::semibold), 0.66 * c.height);
    // Text width is rounded up to whole points, and both the badge's width and the text's left
    // edge are computed from the rounded value.
    double tw = std::ceil(measureText(c.text, font).width);
    // The width is the larger of the height and 0.62 × height + text width. At height 16 the
    // padding takes 9.92, so text of up to 6 points keeps the badge square. Text widths depend on
    // the font in use, so this stops a case that no longer tests the side it was picked for.
    ASSERT_EQ(0.62 * c.height + tw <= c.height, c.square) << "case chosen on the wrong side";
    RecordingSurface surface;
    RectF r = drawBadge(surface, c.text, { 50, 30 }, c.height, 1);
    EXPECT_DOUBLE_EQ(r.height, c.height);
    EXPECT_DOUBLE_EQ(r.width, c.square ? c.height : 0.62 * c.height + tw);
    EXPECT_DOUBLE_EQ(r.midX(), 50);
    EXPECT_DOUBLE_EQ(r.midY(), 30);

    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, Card::badgeRed());
    ASSERT_TRUE(fills[0].shadow.has_value());
    EXPECT_EQ(fills[0].shadow->offset, (PointF { 0, -0.5 }));
    EXPECT_DOUBLE_EQ(fills[0].shadow->blur, 2);
    auto texts = surface.callsOf(Kind::text);
    // The empty text is also expected to give one text call, so the cases need no exception.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(texts[0].shadow.has_value()) << "the text casts no shadow";
    EXPECT_EQ(texts[0].text, c.text);
    EXPECT_DOUBLE_EQ(texts[0].bounds.x, 50 - tw / 2);
    // The line box is centred on the badge and then raised by a quarter of a point.
    EXPECT_DOUBLE_EQ(texts[0].bounds.y, 30 - lineBox(font) / 2 + 0.25);
}

INSTANTIATE_TEST_SUITE_P(Badges, Badge,
    ::testing::Values(BadgeCase { "emptyText", "", 16, true }, BadgeCase { "narrowMark", ".", 16, true },
        BadgeCase { "tallNarrowMark", "!", 40, true }, BadgeCase { "oneDigit", "3", 16, false },
        BadgeCase { "fourDigits", "1234", 16, false }, BadgeCase { "word", "NEW", 20, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawBadge, InvisibleStillGivesTheRectangle)
{
    RecordingSurface surface;
    // The rectangle is computed even at alpha 0, so callers can lay out around a badge that is
    // still hidden.
    RectF r = drawBadge(surface, "12", { 10, 10 }, 16, 0);
    EXPECT_TRUE(surface.calls().empty());
    EXPECT_DOUBLE_EQ(r.height, 16);
    EXPECT_GE(r.width, 16);
}

TEST(DrawEqualizer, StillBarsStandOnTheBottom)
{
    RecordingSurface surface;
    RectF r { 10, 5, 30, 40 };
    drawEqualizer(surface, r, QColor(0, 255, 0, 100), 0, EqualizerMotion::still, 0.8);
    auto bars = surface.callsOf(Kind::fill);
    ASSERT_EQ(bars.size(), 3u);
    // For width 30 the gap is 4.8 and a bar is 6.8 wide, so the bars start at 10, 21.6 and 33.2.
    double gap = 0.16 * 30, bw = (30 - 2 * gap) / 3;
    const double levels[] = { 0.55, 0.9, 0.7 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(bars[size_t(i)].bounds.minX(), 10 + i * (bw + gap), 1e-9);
        EXPECT_NEAR(bars[size_t(i)].bounds.width, bw, 1e-9);
        // The bars share the bottom edge at y = 5 and differ in height only: 22, 36 and 28 of the
        // 40 points.
        EXPECT_NEAR(bars[size_t(i)].bounds.minY(), 5, 1e-9);
        EXPECT_NEAR(bars[size_t(i)].bounds.height, 40 * levels[i], 1e-9);
        // The colour comes in with alpha 100 / 255; multiplying would give about 0.31 instead of
        // 0.8.
        EXPECT_NEAR(bars[size_t(i)].color.alphaF(), 0.8, 2e-3) << "alpha replaced, not multiplied";
    }
}

TEST(DrawEqualizer, AnimatedLevelsStayInRangeAndBarsNeverBelowTheirWidth)
{
    RectF flat { 0, 0, 30, 4 }; // lower than a bar is wide
    double gap = 0.16 * 30, bw = (30 - 2 * gap) / 3;
    // NaN is among the times because it must still give finite bars: a NaN height would fail every
    // comparison below.
    for (double t : { 0.0, 0.37, 1.9, 12.5, std::numeric_limits<double>::quiet_NaN() }) {
        RecordingSurface tall, low;
        drawEqualizer(tall, { 0, 0, 30, 100 }, Qt::green, t, EqualizerMotion::animated, 1);
        drawEqualizer(low, flat, Qt::green, t, EqualizerMotion::animated, 1);
        for (const auto& bar : tall.callsOf(Kind::fill)) {
            // Levels stay between 0.3 and 1, which is 30 to 100 points in this rectangle.
            EXPECT_GE(bar.bounds.height, 30 - 1e-9) << "t " << t;
            EXPECT_LE(bar.bounds.height, 100 + 1e-9) << "t " << t;
        }
        // Even a full level gives only 4 points here, less than the bar's width of 6.8, so the
        // width takes over as the height.
        for (const auto& bar : low.callsOf(Kind::fill))
            EXPECT_NEAR(bar.bounds.height, bw, 1e-9);
    }
}

struct ProgressCase {
    const char* name;
    double fraction;
    // The fraction is limited to 0 to 1 and multiplied by the track's 100 points, but the result
    // is not less than the track's height of 6, so the smallest fill is a round dot.
    double fillWidth;
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.name;
}

class Progress : public ::testing::TestWithParam<ProgressCase> { };

TEST_P(Progress, FillWidth)
{
    const ProgressCase& c = GetParam();
    RecordingSurface surface;
    drawProgress(surface, { 10, 10, 100, 6 }, c.fraction, Qt::green, 0.5);
    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    // The first fill is the track, which keeps its full size whatever the fraction is.
    EXPECT_EQ(fills[0].bounds, (RectF { 10, 10, 100, 6 }));
    EXPECT_NEAR(fills[0].color.alphaF(), 0.08, 2e-3);
    EXPECT_NEAR(fills[1].bounds.width, c.fillWidth, 1e-9);
    EXPECT_DOUBLE_EQ(fills[1].bounds.minX(), 10);
    EXPECT_NEAR(fills[1].color.alphaF(), 0.5, 2e-3);
}

// NaN needs its own case because it passes through ordinary comparisons unnoticed; it has to end
// up as the dot, as 0 does.
INSTANTIATE_TEST_SUITE_P(Fractions, Progress,
    ::testing::Values(ProgressCase { "zeroShowsADot", 0, 6 }, ProgressCase { "half", 0.5, 50 },
        ProgressCase { "overfullFillsTheTrack", 1.5, 100 }, ProgressCase { "negativeShowsADot", -2, 6 },
        ProgressCase { "notANumberShowsADot", std::numeric_limits<double>::quiet_NaN(), 6 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawSymbol, FitsTheImageAndSkipsUnknownNames)
{
    SymbolCache::clear();
    RecordingSurface surface;
    drawSymbol(surface, "terminal", { 0, 0, 40, 20 }, Qt::white, 0.6, FontWeight::semibold);
    auto images = surface.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    // Unlike drawRoundedImage, a symbol is fitted inside: the side is the smaller of 40 and 20,
    // which leaves 10 points free on the left and right.
    EXPECT_EQ(images[0].bounds, (RectF { 10, 0, 20, 20 })) << "square symbol centred in a wide rectangle";
    EXPECT_DOUBLE_EQ(images[0].opacity, 0.6);

    RecordingSurface unknown;
    drawSymbol(unknown, "no.such.symbol", { 0, 0, 40, 20 }, Qt::white, 1, FontWeight::regular);
    EXPECT_TRUE(unknown.calls().empty());
    SymbolCache::clear();
}

}
