#include "foundation/WidgetCanvas.h"

#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/ViewPath.h"
#include "support/ViewImage.h"

#include <QPainter>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Kind = RecordingSurface::Kind;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A canvas whose widget origin sits at view (100, 300), so widget and view numbers never coincide.
WidgetCanvas canvasAt(double scaleX = 1, double scaleY = 1, double emphasis = 1, double alpha = 1)
{
    return WidgetCanvas { 100, 300, scaleX, scaleY, emphasis, alpha, std::nullopt, 0 };
}

// ---- rect

struct RectCase {
    const char* name;
    WidgetCanvas canvas;
    RectF widget;
    RectF view;
};

void PrintTo(const RectCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasRect : public ::testing::TestWithParam<RectCase> { };

TEST_P(CanvasRect, MapsWidgetPointsToTheView)
{
    const RectCase& c = GetParam();
    RectF r = c.canvas.rect(c.widget);
    EXPECT_DOUBLE_EQ(r.x, c.view.x);
    EXPECT_DOUBLE_EQ(r.y, c.view.y);
    EXPECT_DOUBLE_EQ(r.width, c.view.width);
    EXPECT_DOUBLE_EQ(r.height, c.view.height);
}

INSTANTIATE_TEST_SUITE_P(WidgetCanvas, CanvasRect,
    ::testing::Values(
        // Widget y grows down from topY: the rectangle's lower edge (maxY 60) is its view minY.
        RectCase { "yFlipsAtTheTopEdge", canvasAt(), { 10, 20, 30, 40 }, { 110, 240, 30, 40 } },
        RectCase { "scalesEachAxis", canvasAt(2, 0.5), { 10, 20, 30, 40 }, { 120, 270, 60, 20 } },
        RectCase { "widgetOriginIsTheTopLeftCorner", canvasAt(0.5, 2), { 0, 0, 8, 4 }, { 100, 292, 4, 8 } },
        RectCase { "negativeWidthIsZeroAtTheMappedX", canvasAt(), { 10, 20, -6, 40 }, { 104, 240, 0, 40 } },
        RectCase { "negativeHeightIsZero", canvasAt(), { 10, 20, 30, -5 }, { 110, 280, 30, 0 } },
        RectCase { "notANumberWidthIsZero", canvasAt(), { 10, 20, nan, 40 }, { 110, 240, 0, 40 } },
        RectCase { "notANumberHeightIsZero", canvasAt(), { 10, 20, 30, nan }, { 110, 280, 30, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

// The same mapping on a real painter: a widget square at (0, 0) lands in the view's top-left corner.
TEST(WidgetCanvasPixels, FillAtWidgetOriginLandsTopLeft)
{
    testsupport::ViewImage view(60, 40);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        WidgetCanvas canvas { 0, 40, 1, 1, 1, 1, std::nullopt, 0 };
        canvas.fill(surface, { 0, 0, 10, 10 }, Qt::red, 0);
    }
    EXPECT_EQ(view.at(5, 35).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(view.at(5, 25).alpha(), 0); // below the square
    EXPECT_EQ(view.at(15, 35).alpha(), 0); // right of it
}

// ---- text

class CanvasText : public ::testing::Test {
protected:
    RecordingSurface surface;

    std::vector<RecordingSurface::Call> texts() const { return surface.callsOf(Kind::text); }
};

TEST_F(CanvasText, LowerLeftCornerFromTheBaseLineHeight)
{
    // Emphasis grows the font but not the line's place: the base font's line height positions it.
    WidgetCanvas canvas = canvasAt(2, 0.5, 1.5);
    canvas.text(surface, "Inbox", DS::body(), DS::ink1(), 10, 20, std::nullopt, 1);
    ASSERT_EQ(texts().size(), 1u);
    auto call = texts()[0];
    EXPECT_DOUBLE_EQ(call.bounds.x, 100 + 10 * 2);
    EXPECT_DOUBLE_EQ(call.bounds.y, 300 - (20 + lineBox(DS::body()) / 2) * 0.5);
    EXPECT_DOUBLE_EQ(call.font.pointSizeF(), DS::body().pointSizeF() * 1.5);
    EXPECT_EQ(call.font.weight(), DS::body().weight());
}

TEST_F(CanvasText, FontNeverBelowFourPoints)
{
    canvasAt(1, 1, 0.1).text(surface, "x", DS::micro(), DS::ink1(), 0, 0, std::nullopt, 1);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_DOUBLE_EQ(texts()[0].font.pointSizeF(), 4);
}

TEST_F(CanvasText, OpacityMultipliesTheColoursAlpha)
{
    // ink3 is white at 0.34; half of it on a half-faded canvas.
    canvasAt(1, 1, 1, 0.5).text(surface, "hint", DS::body(), DS::ink3(), 0, 0, std::nullopt, 1);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_NEAR(texts()[0].color.alphaF(), 0.17, 0.005);
    surface.clear();
    canvasAt(1, 1, 1, 0.5).text(surface, "hint", DS::body(), DS::ink3(), 0, 0, std::nullopt, 0.5);
    EXPECT_NEAR(texts()[0].color.alphaF(), 0.085, 0.005);
}

TEST_F(CanvasText, NothingAtTheFillCutoff)
{
    canvasAt(1, 1, 1, 0.02).text(surface, "faded", DS::body(), DS::ink1(), 0, 0, std::nullopt, 0.5);
    EXPECT_TRUE(surface.calls().empty());
    canvasAt(1, 1, 1, 0.0201).text(surface, "faded", DS::body(), DS::ink1(), 0, 0, std::nullopt, 0.5);
    EXPECT_EQ(texts().size(), 1u);
}

// Width limits are widget points; the cut happens in view points of the drawing font.
struct CutCase {
    const char* name;
    double scaleX;
    double emphasis;
    std::optional<double> maxWidth;
    enum Expect { whole, cut, nothing } expect;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasTextCut : public ::testing::TestWithParam<CutCase> { };

TEST_P(CanvasTextCut, FitsTheLimitInViewPoints)
{
    const CutCase& c = GetParam();
    const QString text = QStringLiteral("Deploy the staging cluster");
    RecordingSurface surface;
    canvasAt(c.scaleX, 1, c.emphasis).text(surface, text, DS::body(), DS::ink1(), 0, 0, c.maxWidth, 1);
    auto texts = surface.callsOf(Kind::text);
    if (c.expect == CutCase::nothing) {
        EXPECT_TRUE(texts.empty());
        return;
    }
    ASSERT_EQ(texts.size(), 1u);
    const auto& call = texts[0];
    if (c.expect == CutCase::whole) {
        EXPECT_EQ(call.text, text);
        return;
    }
    EXPECT_TRUE(call.text.endsWith(QStringLiteral("…"))) << call.text.toStdString();
    EXPECT_TRUE(text.startsWith(call.text.chopped(1)));
    EXPECT_LE(measureText(call.text, call.font).width, *c.maxWidth * c.scaleX);
}

INSTANTIATE_TEST_SUITE_P(WidgetCanvas, CanvasTextCut,
    ::testing::Values(CutCase { "noLimitDrawsWhole", 0.5, 1, std::nullopt, CutCase::whole },
        CutCase { "wideLimitDrawsWhole", 1, 1, 1000, CutCase::whole },
        CutCase { "limitInWidgetPoints", 1, 1, 60, CutCase::cut },
        CutCase { "halfScaleHalvesTheRoom", 0.5, 1, 120, CutCase::cut },
        CutCase { "emphasisCutsInTheLargerFont", 1, 1.4, 120, CutCase::cut },
        // 16 widget points at half scale are 8 view points: too little for even "…".
        CutCase { "eightViewPointsDrawNothing", 0.5, 1, 16, CutCase::nothing },
        CutCase { "negativeLimitDrawsNothing", 1, 1, -20, CutCase::nothing }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- line

TEST(CanvasLine, RightAlignedEndsAtXAndReturnsTheRoundedWidth)
{
    RecordingSurface surface;
    WidgetCanvas canvas = canvasAt(2, 1);
    double used
        = canvas.line(surface, "42 %", DS::micro(), DS::ink2(), 80, 10, std::nullopt, WidgetCanvas::Align::right);
    double width = std::ceil(measureText("42 %", DS::micro()).width);
    EXPECT_DOUBLE_EQ(used, width);
    auto texts = surface.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_DOUBLE_EQ(texts[0].bounds.x, 100 + (80 - width) * 2);
}

TEST(CanvasLine, ReturnsTheWidthAlsoWhenFadedOut)
{
    RecordingSurface surface;
    double used = canvasAt(1, 1, 1, 0).line(surface, "Queue", DS::body(), DS::ink1(), 0, 0, std::nullopt);
    EXPECT_DOUBLE_EQ(used, std::ceil(measureText("Queue", DS::body()).width));
    EXPECT_TRUE(surface.calls().empty());
}

TEST(CanvasLine, WidthIsCappedByTheLimit)
{
    RecordingSurface surface;
    WidgetCanvas canvas = canvasAt();
    EXPECT_DOUBLE_EQ(canvas.line(surface, "A rather long status line", DS::body(), DS::ink1(), 0, 0, 40.0), 40);
    EXPECT_DOUBLE_EQ(canvas.line(surface, "", DS::body(), DS::ink1(), 0, 0, 40.0), 0);
    // A negative room takes no width, so the caller's next item does not move backwards.
    EXPECT_DOUBLE_EQ(canvas.line(surface, "Queue", DS::body(), DS::ink1(), 0, 0, -12.0), 0);
}

// ---- fill

TEST(CanvasFill, RadiusCappedAtHalfTheMappedSides)
{
    RecordingSurface surface;
    canvasAt().fill(surface, { 0, 0, 10, 6 }, Qt::green, 20);
    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].path, roundedRectPath({ 100, 294, 10, 6 }, 3));
}

TEST(CanvasFill, RadiusFollowsTheSmallerScaleAndAlphaTheFade)
{
    RecordingSurface surface;
    canvasAt(2, 0.5, 1, 0.5).fill(surface, { 0, 0, 40, 40 }, QColor(255, 0, 0, 128), 8);
    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].path, roundedRectPath({ 100, 280, 80, 20 }, 4));
    EXPECT_NEAR(fills[0].color.alphaF(), 128 / 255.0 * 0.5, 0.003);
}

TEST(CanvasFill, NothingForAnEmptyRectangleOrAFadedCanvas)
{
    RecordingSurface surface;
    canvasAt().fill(surface, { 0, 0, 0, 6 }, Qt::green, 2);
    canvasAt().fill(surface, { 0, 0, 6, -1 }, Qt::green, 2);
    canvasAt().fill(surface, { 0, 0, nan, 6 }, Qt::green, 2);
    canvasAt(1, 1, 1, 0.01).fill(surface, { 0, 0, 6, 6 }, Qt::green, 2);
    EXPECT_TRUE(surface.calls().empty());
}

// ---- header

struct HeaderCase {
    const char* name;
    double width;
    double pad;
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasHeader : public ::testing::TestWithParam<HeaderCase> { };

TEST_P(CanvasHeader, SymbolAndTitleFollowThePadding)
{
    const HeaderCase& c = GetParam();
    RecordingSurface surface;
    double height = canvasAt().header(surface, "terminal", "Monitor", DS::running(), { c.width, 90 });
    EXPECT_EQ(height, 30);
    auto images = surface.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_DOUBLE_EQ(images[0].bounds.minX(), 100 + c.pad);
    EXPECT_DOUBLE_EQ(images[0].bounds.maxY(), 300 - 14);
    EXPECT_EQ(images[0].image, *SymbolCache::image("terminal", 12, FontWeight::semibold, DS::running()));
    auto texts = surface.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Monitor");
    EXPECT_DOUBLE_EQ(texts[0].bounds.x, 100 + c.pad + 17);
    EXPECT_EQ(texts[0].font.pointSizeF(), DS::caption().pointSizeF());
    EXPECT_EQ(texts[0].color, DS::ink2());
}

INSTANTIATE_TEST_SUITE_P(WidgetCanvas, CanvasHeader,
    ::testing::Values(HeaderCase { "narrowAt119", 119, 12 }, HeaderCase { "regularAt120", 120, 14 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasHeaderTrailing, EndsAtTheRightPaddingAndKeepsTheTitleClear)
{
    RecordingSurface surface;
    const QString trailing = QStringLiteral("12 min");
    canvasAt().header(surface, "terminal", "Terminals and agent sessions of this machine", DS::running(), { 160, 90 },
        trailing, DS::ink3());
    auto texts = surface.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 2u);
    double trailingWidth = std::ceil(measureText(trailing, DS::micro()).width);
    EXPECT_EQ(texts[1].text, trailing);
    EXPECT_DOUBLE_EQ(texts[1].bounds.x, 100 + 160 - 14 - trailingWidth);
    EXPECT_EQ(texts[1].color, DS::ink3());
    // The title is cut to end at least 6 points before the trailing text.
    EXPECT_TRUE(texts[0].text.endsWith(QStringLiteral("…")));
    EXPECT_LE(texts[0].bounds.x + measureText(texts[0].text, texts[0].font).width, texts[1].bounds.x - 6);
}

TEST(CanvasHeaderTrailing, AnEmptyTrailingTextStillKeepsItsGap)
{
    RecordingSurface withGap, without;
    const QString title = QStringLiteral("Quota of the week ahead");
    // Room for the title exactly, so 6 points of gap must cut it.
    double width = 14 + 17 + std::ceil(measureText(title, DS::caption()).width) + 14;
    canvasAt().header(withGap, "gauge", title, DS::running(), { width, 60 }, QString());
    canvasAt().header(without, "gauge", title, DS::running(), { width, 60 });
    ASSERT_EQ(without.callsOf(Kind::text).size(), 1u);
    EXPECT_EQ(without.callsOf(Kind::text)[0].text, title);
    ASSERT_EQ(withGap.callsOf(Kind::text).size(), 1u); // the empty text draws nothing
    EXPECT_NE(withGap.callsOf(Kind::text)[0].text, title);
}

TEST(CanvasHeaderTrailing, ReturnsThirtyWithAnEmptyTitleAndNothingWhenFaded)
{
    RecordingSurface surface;
    EXPECT_EQ(canvasAt().header(surface, "cpu", "", DS::running(), { 200, 90 }), 30);
    EXPECT_TRUE(surface.callsOf(Kind::text).empty());
    surface.clear();
    EXPECT_EQ(canvasAt(1, 1, 1, 0.01).header(surface, "cpu", "Monitor", DS::running(), { 200, 90 }, "3"), 30);
    EXPECT_TRUE(surface.calls().empty());
}

// ---- empty placeholders

// The whole text, or a cut of it ending in "…".
bool isCutFrom(const QString& drawn, const QString& text)
{
    return drawn == text || (drawn.endsWith(QStringLiteral("…")) && text.startsWith(drawn.chopped(1)));
}

struct EmptyCase {
    const char* name;
    SizeF size;
    RectF disc; // widget rectangle of the accent disc
    double titleX; // widget x of the title's left edge; NAN for a centred title
    double titleMidY;
    const QFont& (*titleFont)();
    const QFont& (*hintFont)();
};

void PrintTo(const EmptyCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasEmpty : public ::testing::TestWithParam<EmptyCase> { };

TEST_P(CanvasEmpty, LayoutFollowsTheSize)
{
    const EmptyCase& c = GetParam();
    WidgetCanvas canvas = canvasAt();
    RecordingSurface surface;
    // Texts short enough for the narrowest layout's room, so each stands on its one line.
    canvas.empty(surface, "tray", "Box", "Drop", DS::done(), c.size);
    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].path, roundedRectPath(canvas.rect(c.disc), c.disc.width / 2));
    EXPECT_NEAR(fills[0].color.alphaF(), 0.16, 0.003);
    EXPECT_EQ(fills[0].color.rgb(), DS::done().rgb());
    // The symbol is centred in the disc at 0.54 of its side in the compact and tall layouts, 0.5 in rows.
    auto images = surface.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    RectF disc = canvas.rect(c.disc);
    EXPECT_NEAR(images[0].bounds.midX(), disc.midX(), 1e-9);
    EXPECT_NEAR(images[0].bounds.midY(), disc.midY(), 1e-9);

    auto texts = surface.callsOf(Kind::text);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Box"));
    EXPECT_EQ(texts[0].font.pointSizeF(), c.titleFont().pointSizeF());
    EXPECT_EQ(texts[0].font.weight(), c.titleFont().weight());
    EXPECT_EQ(texts[0].color, DS::ink1());
    double limit = c.size.width - 2 * (c.size.width < 120 ? 12 : 14);
    double titleX = std::isnan(c.titleX)
        ? c.size.width / 2 - std::min(limit, std::ceil(measureText("Box", DS::title()).width)) / 2
        : c.titleX;
    EXPECT_DOUBLE_EQ(texts[0].bounds.x, 100 + titleX);
    EXPECT_DOUBLE_EQ(texts[0].bounds.y, 300 - (c.titleMidY + lineBox(c.titleFont()) / 2));
    EXPECT_EQ(texts[1].text, QStringLiteral("Drop"));
    EXPECT_EQ(texts[1].font.pointSizeF(), c.hintFont().pointSizeF());
    EXPECT_NEAR(texts[1].color.alphaF(), DS::ink3().alphaF(), 0.003);
}

TEST(CanvasEmptyLongTexts, StandWholeOnTheirLinesWhereOneLineHasNoRoom)
{
    // Beside the row layout's disc at its narrowest, and in the compact layout: neither text is cut.
    for (SizeF size : { SizeF { 120, 150 }, SizeF { 88, 88 } }) {
        RecordingSurface surface;
        std::vector<TextCuts::Cut> cuts;
        TextCuts::listen(&cuts);
        canvasAt().empty(surface, "tray", "Nothing here", "Drop files", DS::done(), size);
        TextCuts::listen(nullptr);
        EXPECT_TRUE(cuts.empty()) << size.width;
        QStringList drawn;
        for (const auto& call : surface.callsOf(Kind::text))
            drawn << call.text;
        EXPECT_EQ(drawn.join(u' '), QStringLiteral("Nothing here Drop files")) << size.width;
    }
}

INSTANTIATE_TEST_SUITE_P(WidgetCanvas, CanvasEmpty,
    ::testing::Values(
        // Title 9 points above the middle, to make room for the hint.
        EmptyCase { "rowAt120x150", { 120, 150 }, { 14, 55, 40, 40 }, 66, 75 - 9, &DS::title, &DS::body },
        EmptyCase {
            "compactAt119x150", { 119, 150 }, { 12, 12, 34, 34 }, 12, 12 + 34 + 13, &DS::bodyStrong, &DS::micro },
        EmptyCase {
            "tallAt120x151", { 120, 151 }, { 34, 75.5 - 56, 52, 52 }, NAN, 75.5 - 4 + 18, &DS::title, &DS::body },
        EmptyCase {
            "tallAt119x151", { 119, 151 }, { 33.5, 75.5 - 56, 52, 52 }, NAN, 75.5 - 4 + 18, &DS::title, &DS::body }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasEmptyRow, TitleOnTheMiddleWithoutHint)
{
    RecordingSurface surface;
    canvasAt().empty(surface, "tray", "Nothing here", "", DS::done(), { 200, 100 });
    auto texts = surface.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_DOUBLE_EQ(texts[0].bounds.y, 300 - (50 + lineBox(DS::title()) / 2));
}

TEST(CanvasEmptyTall, HintWrapsCentredIntoAtMostTwoLines)
{
    RecordingSurface surface;
    const QString hint = QStringLiteral(
        "Pin a folder to keep its newest files at hand, or drop anything here to hold it for later use");
    WidgetCanvas canvas = canvasAt();
    canvas.empty(surface, "tray", "Shelf", hint, DS::done(), { 180, 240 });
    auto texts = surface.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 3u); // title, two hint lines
    const double b = 120 - 4;
    RectF box = canvas.rect({ 14, b + 30, 180 - 28, 40 });
    for (int i = 1; i <= 2; ++i) {
        const auto& line = texts[size_t(i)];
        double w = measureText(line.text, line.font).width;
        EXPECT_LE(w, box.width);
        EXPECT_NEAR(line.bounds.x + w / 2, box.midX(), 1e-9) << "line " << i;
        EXPECT_LE(line.bounds.y, box.maxY() - (i - 1) * 10);
        EXPECT_GE(line.bounds.y, box.minY());
        EXPECT_NEAR(line.color.alphaF(), DS::ink3().alphaF(), 0.003);
    }
    EXPECT_GT(texts[1].bounds.y, texts[2].bounds.y); // the first line above the second
    EXPECT_TRUE(texts[2].text.endsWith(QStringLiteral("…")));
}

TEST(CanvasEmptyTall, NoHintWhenFadedOut)
{
    RecordingSurface surface;
    canvasAt(1, 1, 1, 0.01).empty(surface, "tray", "Shelf", "Drop files", DS::done(), { 180, 240 });
    EXPECT_TRUE(surface.calls().empty());
}

// ---- emptyBelow

struct BelowCase {
    const char* name;
    double height; // widget height under a 30-point header
    bool disc;
};

void PrintTo(const BelowCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasEmptyBelow : public ::testing::TestWithParam<BelowCase> { };

TEST_P(CanvasEmptyBelow, DiscOnlyWithMoreThanNinetyPointsOfRoom)
{
    const BelowCase& c = GetParam();
    WidgetCanvas canvas = canvasAt();
    RecordingSurface surface;
    const double W = 160, top = 30;
    canvas.emptyBelow(surface, top, "checklist", "All done", "Add a task", DS::done(), { W, c.height });
    auto texts = surface.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 2u);
    const double m = c.height - top - 8;
    if (c.disc) {
        double y0 = (m - 80) / 2 + top;
        auto fills = surface.callsOf(Kind::fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].path, roundedRectPath(canvas.rect({ W / 2 - 20, y0, 40, 40 }), 20));
        EXPECT_NEAR(fills[0].color.alphaF(), 0.14, 0.003);
        EXPECT_EQ(surface.callsOf(Kind::image).size(), 1u);
        EXPECT_EQ(texts[0].color, DS::ink1());
        double tw = std::ceil(measureText("All done", DS::bodyStrong()).width);
        EXPECT_DOUBLE_EQ(texts[0].bounds.x, 100 + W / 2 - tw / 2);
        EXPECT_DOUBLE_EQ(texts[0].bounds.y, 300 - (y0 + 54 + lineBox(DS::bodyStrong()) / 2));
        double hw = std::ceil(measureText("Add a task", DS::micro()).width);
        EXPECT_DOUBLE_EQ(texts[1].bounds.x, 100 + W / 2 - hw / 2);
    } else {
        EXPECT_TRUE(surface.callsOf(Kind::fill).empty());
        EXPECT_TRUE(surface.callsOf(Kind::image).empty());
        EXPECT_EQ(texts[0].color, DS::ink2());
        double mid = m / 2 + top;
        EXPECT_DOUBLE_EQ(texts[0].bounds.x, 100 + 14);
        EXPECT_DOUBLE_EQ(texts[0].bounds.y, 300 - (mid - 7 + lineBox(DS::bodyStrong()) / 2));
        EXPECT_DOUBLE_EQ(texts[1].bounds.y, 300 - (mid + 8 + lineBox(DS::micro()) / 2));
    }
}

INSTANTIATE_TEST_SUITE_P(WidgetCanvas, CanvasEmptyBelow,
    ::testing::Values(BelowCase { "exactlyNinetyPointsTextOnly", 30 + 8 + 90, false },
        BelowCase { "ninetyOnePointsWithDisc", 30 + 8 + 91, true }, BelowCase { "noRoomAtAllTextOnly", 30, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasEmptyBelowNarrow, SmallerPaddingUnder120)
{
    RecordingSurface surface;
    canvasAt().emptyBelow(surface, 30, "checklist", "All done", "", DS::done(), { 119, 90 });
    auto texts = surface.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_DOUBLE_EQ(texts[0].bounds.x, 100 + 12);
}

}
