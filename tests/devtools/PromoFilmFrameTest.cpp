#include "devtools/PromoFilm.h"

#include "BuildPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>

namespace {

constexpr int W = PromoFilm::frameWidth;
constexpr int H = PromoFilm::frameHeight;

// A captured island at backing scale 2: the island (200 × 32 points at (100, 500) of the view) inside its
// plate, grown by 28 points sideways and 22 up and down. The island is black; the plate's top pixel row is
// red and its bottom row blue, so its edges can be found in the frame; the rest is transparent.
struct Fixture {
    RectF island { 100, 500, 200, 32 };
    RectF plate { 72, 478, 256, 76 };
    QImage image;
    PromoFilm film;

    Fixture()
    {
        image = QImage(512, 152, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.fillRect(QRect(56, 44, 400, 64), Qt::black);
        p.fillRect(QRect(0, 0, 512, 1), Qt::red);
        p.fillRect(QRect(0, 151, 512, 1), Qt::blue);
        p.end();
        film.displayScale = 2; // a plate of 1024 × 304 film pixels; the island 800 × 128 at (560, y + 88)
    }

    const PromoFilm::Shot& shotAt(double t) const
    {
        const auto& shots = PromoFilm::shotScript();
        std::size_t a = 0;
        for (std::size_t i = 0; i < shots.size(); ++i)
            if (shots[i].t <= t + 0.0001)
                a = i;
        return shots[a];
    }

    QImage frameAt(double t)
    {
        film.render(image, plate, t, shotAt(t), island);
        QImage frame = film.frame().copy();
#ifdef TARNLIGHT_ARTEFACT_DIR
        // For review by eye: one picture per film time asked for.
        QDir().mkpath(QStringLiteral(TARNLIGHT_ARTEFACT_DIR "/promo"));
        frame.save(QStringLiteral(TARNLIGHT_ARTEFACT_DIR "/promo/frame_%1.png").arg(t, 0, 'f', 3));
#endif
        return frame;
    }
};

// A frame pixel in film coordinates (y up).
QRgb at(const QImage& frame, int x, int y)
{
    return frame.pixel(x, H - 1 - y);
}

// Over the rows y0 ≤ y < y1 (film coordinates) of the whole width: does any pixel pass the test?
bool anyIn(const QImage& frame, int y0, int y1, const std::function<bool(QRgb)>& test)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < W; ++x)
            if (test(at(frame, x, y)))
                return true;
    return false;
}

bool sameRows(const QImage& a, const QImage& b, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < W; ++x)
            if (at(a, x, y) != at(b, x, y))
                return false;
    return true;
}

int maxRed(const QImage& frame, int y0, int y1)
{
    int best = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < W; ++x)
            best = std::max(best, qRed(at(frame, x, y)));
    return best;
}

bool near(QRgb c, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance
        && std::abs(qBlue(c) - b) <= tolerance;
}

// The vignette's alpha at a point, from the two circles as the gradient defines them: the colour of
// the largest s in [0, 1] whose circle passes through the point; nothing where none does.
double vignetteAlpha(double x, double y)
{
    const double cx0 = 960, cy0 = 669.6, r0 = 80, cx1 = 960, cy1 = 540, r1 = 980;
    // |p − c(s)| = r(s): a quadratic in s.
    const double dx = cx1 - cx0, dy = cy1 - cy0, dr = r1 - r0;
    const double px = x - cx0, py = y - cy0;
    const double a = dx * dx + dy * dy - dr * dr;
    const double b = -2 * (px * dx + py * dy + r0 * dr);
    const double c = px * px + py * py - r0 * r0;
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return -1;
    double best = -1;
    for (double s : { (-b + std::sqrt(disc)) / (2 * a), (-b - std::sqrt(disc)) / (2 * a) })
        if (s >= 0 && s <= 1 && r0 + s * dr >= 0)
            best = std::max(best, s);
    if (best < 0)
        return -1;
    return best <= 0.55 ? 0 : 0.55 * (best - 0.55) / 0.45;
}

}

TEST(PromoFilmFrame, OpeningFrameShowsBackdropVignetteAndTheCentredPlate)
{
    Fixture f;
    QImage frame = f.frameAt(0);
    ASSERT_EQ(frame.size(), QSize(W, H));
    // Every corner lies beyond the vignette's outer circle: the backdrop colour exactly.
    for (auto [x, y] : { std::pair { 0, 0 }, { W - 1, 0 }, { 0, H - 1 }, { W - 1, H - 1 } })
        EXPECT_EQ(at(frame, x, y), qRgb(8, 10, 16)) << x << "," << y;
    // The plate (304 px high) centred 30 px above the middle: bottom row at 418, top row at 721.
    EXPECT_TRUE(near(at(frame, 960, 418), 0, 0, 255, 8));
    EXPECT_FALSE(near(at(frame, 960, 416), 0, 0, 255, 60));
    EXPECT_TRUE(near(at(frame, 960, 721), 255, 0, 0, 8));
    EXPECT_FALSE(near(at(frame, 960, 723), 255, 0, 0, 60));
    EXPECT_TRUE(near(at(frame, 449, 570), 0, 0, 255, 255) && qAlpha(at(frame, 449, 570)) == 255);
    // The island's centre is its own black.
    EXPECT_EQ(at(frame, 960, 570), qRgb(0, 0, 0));
}

TEST(PromoFilmFrame, VignetteRunsBetweenItsTwoCirclesOnly)
{
    Fixture f;
    QImage frame = f.frameAt(2.5); // no sweep, no caption
    // Inside the start circle (above the island) and in the inner part between the circles the vignette is
    // clear; further out it darkens the backdrop as the circles give, and beyond the end circle not at all.
    struct Probe {
        const char* name;
        int x, y;
    };
    const Probe probes[] = {
        { "inside the start circle", 960, 700 },
        { "between the circles, clear part", 1300, 800 },
        { "between the circles, left edge", 30, 540 },
        { "between the circles, low", 700, 20 },
        { "between the circles, high right", 1500, 1060 },
        { "beyond the end circle", 40, 1050 },
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        double alpha = std::max(vignetteAlpha(p.x + 0.5, p.y + 0.5), 0.0);
        QRgb got = at(frame, p.x, p.y);
        EXPECT_NEAR(qRed(got), 8 * (1 - alpha), 1.5);
        EXPECT_NEAR(qGreen(got), 10 * (1 - alpha), 1.5);
        EXPECT_NEAR(qBlue(got), 16 * (1 - alpha), 1.5);
    }
}

TEST(PromoFilmFrame, SweepOpensToItsFullWidthThenIsGone)
{
    Fixture f;
    QImage open = f.frameAt(1.6);
    QImage gone = f.frameAt(2.05);
    // The island is 800 px wide at x 560: the sweep spans 960 ± 440 along y = 505, just under it.
    for (int x : { 960 - 430, 960 + 430 }) {
        SCOPED_TRACE(x);
        EXPECT_GT(qRed(at(open, x, 505)), qRed(at(gone, x, 505)));
    }
    for (int x : { 960 - 450, 960 + 450 }) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(open, x, 505), at(gone, x, 505));
    }
    // At 2.05 nothing of the sweep remains: its dot at x 1350 shows at 1.6 only.
    EXPECT_GT(qRed(at(open, 1350, 505)), 150);
    EXPECT_LT(qRed(at(gone, 1350, 505)), 40);
}

TEST(PromoFilmFrame, TitleCardFadesInAndTypesItsSecondLine)
{
    Fixture f;
    QImage before = f.frameAt(4.699);
    QImage start = f.frameAt(4.70);
    QImage full = f.frameAt(4.82);
    QImage typingStarts = f.frameAt(4.88);
    QImage typed = f.frameAt(5.33);
    QImage partly = f.frameAt(5.2);
    // The first line's band (baseline 430) and the typed line's (baseline 345).
    const int titleLow = 405, titleHigh = 480, typedLow = 325, typedHigh = 400;
    EXPECT_TRUE(sameRows(before, start, titleLow, titleHigh)) << "alpha 0 at 4.70";
    EXPECT_EQ(maxRed(full, titleLow, titleHigh), 255) << "full white at 4.82";
    EXPECT_TRUE(sameRows(before, typingStarts, typedLow, typedHigh)) << "no typed character at 4.88";

    auto red = [](QRgb c) { return near(c, 255, 82, 97, 12); }; // the fourth letter's colour
    auto white = [](QRgb c) { return near(c, 255, 255, 255, 6); }; // the fifth's
    auto green = [](QRgb c) { return near(c, 89, 242, 115, 12); }; // the first's
    EXPECT_TRUE(anyIn(typed, typedLow, typedHigh, green));
    EXPECT_TRUE(anyIn(typed, typedLow, typedHigh, red));
    EXPECT_TRUE(anyIn(typed, typedLow, typedHigh, white)) << "all five typed at 5.33";
    EXPECT_TRUE(anyIn(partly, typedLow, typedHigh, red));
    EXPECT_FALSE(anyIn(partly, typedLow, typedHigh, white)) << "four of five at 5.2";
}

TEST(PromoFilmFrame, TerminalCursorBlinksTwiceASecond)
{
    // The cursor block stands taller than any letter of the line: a column of 30 or more bright rows.
    auto hasCursor = [](const QImage& frame) {
        for (int x = 0; x < W; ++x) {
            int run = 0;
            for (int y = 90; y < 170; ++y) {
                run = qRed(at(frame, x, y)) > 70 ? run + 1 : 0; // at 7.3 the line is still fading in
                if (run >= 30)
                    return true;
            }
        }
        return false;
    };
    Fixture f;
    EXPECT_TRUE(hasCursor(f.frameAt(7.3)));
    EXPECT_FALSE(hasCursor(f.frameAt(7.8)));
    EXPECT_TRUE(hasCursor(f.frameAt(8.1)));
}

TEST(PromoFilmFrame, EndCardFadesInOverTheRaisedPlate)
{
    Fixture f;
    QImage half = f.frameAt(26.575);
    // The plate stands at y 560: its bottom row there, its top row 303 px higher.
    EXPECT_TRUE(near(at(half, 960, 560), 0, 0, 255, 8));
    EXPECT_TRUE(near(at(half, 960, 863), 255, 0, 0, 8));
    // "Tarnlight" at half alpha over the dark backdrop.
    int ink = maxRed(half, 280, 360);
    EXPECT_GE(ink, 124);
    EXPECT_LE(ink, 140);
    // No address by default: its line's band stays empty; with one it is written.
    QImage none = f.frameAt(26.9);
    auto greenish = [](QRgb c) { return qGreen(c) > 60; };
    EXPECT_FALSE(anyIn(none, 235, 275, greenish));
    f.film.webAddress = QStringLiteral("tarnlight.example");
    EXPECT_TRUE(anyIn(f.frameAt(26.9), 235, 275, greenish));
    // The icon, when there is one, goes into (916, 392, 88, 88).
    f.film.icon = QImage(256, 256, QImage::Format_ARGB32_Premultiplied);
    f.film.icon.fill(Qt::green);
    EXPECT_TRUE(near(at(f.frameAt(26.9), 960, 436), 0, 255, 0, 4));
}

TEST(PromoFilmFrame, APlateWithoutSizeTakesScaleOne)
{
    Fixture f;
    f.plate.width = 0;
    f.plate.height = 0;
    // The island sits at the plate's origin plus its offset, unscaled: x 476, y 440, 200 wide.
    QImage open = f.frameAt(1.6);
    QImage gone = f.frameAt(2.05);
    EXPECT_GT(qRed(at(open, 576 + 100, 439)), qRed(at(gone, 576 + 100, 439)));
    EXPECT_EQ(at(open, 576 + 120, 439), at(gone, 576 + 120, 439));
}

TEST(PromoFilmFrame, FrameBufferIsOneBlockOfBgraRowsFromTheTop)
{
    Fixture f;
    EXPECT_EQ(f.film.frameBytes(), nullptr);
    f.frameAt(0);
    const unsigned char* bytes = f.film.frameBytes();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(f.film.frame().constBits(), bytes);
    EXPECT_EQ(f.film.frame().bytesPerLine(), W * 4);
    // The top-left corner: blue, green, red, alpha.
    EXPECT_EQ(bytes[0], 16);
    EXPECT_EQ(bytes[1], 10);
    EXPECT_EQ(bytes[2], 8);
    EXPECT_EQ(bytes[3], 255);
    // The same block is drawn into again.
    f.frameAt(1);
    EXPECT_EQ(f.film.frameBytes(), bytes);
}
