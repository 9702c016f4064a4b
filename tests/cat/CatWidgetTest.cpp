/*
 * Draws one CatWidget on a surface that records every call and checks what comes out for a given
 * state, card size and alpha. A test pushes a state into the centre with update, moves the shared
 * clock on, then draws and picks texts, fills, images or clips out of the record. The widget reads
 * state from the centre at draw time, so the update has to come before the draw. The bar is also
 * painted into a real image, since the recorded calls do not show how the pixels fall.
 */
#include "cat/CatWidget.h"

#include "cat/CatWidgetCenter.h"
#include "foundation/L10n.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/WidgetContext.h"

#include <QPainter>
#include <gtest/gtest.h>

using Kind = RecordingSurface::Kind;

namespace {

class CatWidgetTest : public testing::Test {
protected:
    // Members are built in the order they stand, so the language and time zone are fixed before
    // the centre and the widget exist. Expected texts such as "10 minutes" depend on this.
    L10nScope language { AppLanguage::en, QStringLiteral("US"), "UTC" };
    // Seconds, read by the centre and the widget through lambdas that capture the fixture. Adding
    // to it ages a state for both at once, with no waiting.
    double wall = 1'700'000'000;
    int renders = 0;
    // Has to stand before the widget, which gets the raw pointer. Destruction runs in reverse
    // order, so the widget goes first and does not outlive its centre.
    std::unique_ptr<CatWidgetCenter> centre = makeCentre();
    CatWidget widget { fields(), { centre.get(), [this] { return wall; } } };
    WidgetContext ctx;

    std::unique_ptr<CatWidgetCenter> makeCentre()
    {
        CatWidgetCenter::Environment env;
        env.wallNow = [this] { return wall; };
        // Stands in for the real drawing of the cat: counts the call and returns a plain picture
        // 1.4 times as wide as high, two pixels to the point. A height of 100 gives 280 by 200
        // pixels, the shape of the 140 by 100 rectangle expected further down.
        env.render = [this](CatState, double height) -> std::optional<QImage> {
            ++renders;
            QImage image(
                static_cast<int>(height * 2.8), static_cast<int>(height * 2), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::blue);
            return image;
        };
        return std::make_unique<CatWidgetCenter>(env);
    }

    static WidgetFields fields()
    {
        WidgetFields f;
        f.kind = WidgetKind::cat;
        f.symbol = QStringLiteral("pawprint.circle.fill");
        f.defaultSize = WidgetSize::small;
        f.sizes = { WidgetSize::small, WidgetSize::medium, WidgetSize::large };
        return f;
    }

    // A canvas whose widget origin is at view (0, height): widget y runs down from the top.
    static WidgetCanvas canvas(double height, double alpha = 1)
    {
        WidgetCanvas c;
        c.topY = height;
        c.alpha = alpha;
        return c;
    }

    // The canvas takes its top from the same height as the card, so the two cannot disagree. Each
    // call draws afresh with the shared ctx, so a test can change ctx.editing between two draws
    // and compare them.
    RecordingSurface draw(SizeF size, double alpha = 1, Placement placement = Placement::body)
    {
        RecordingSurface s;
        widget.draw(s, canvas(size.height, alpha), placement, size, ctx);
        return s;
    }

    static QStringList texts(const RecordingSurface& s)
    {
        QStringList out;
        for (const auto& call : s.callsOf(Kind::text))
            out << call.text;
        return out;
    }

    // Fills of a given colour (compared without alpha).
    static int fillsOf(const RecordingSurface& s, const QColor& color)
    {
        int n = 0;
        for (const auto& call : s.callsOf(Kind::fill)) {
            // rgb() reports a colour as opaque whatever its alpha, so a faded fill still counts as
            // a match.
            if (call.color.rgb() == color.rgb())
                ++n;
        }
        return n;
    }
};

TEST_F(CatWidgetTest, TheLayoutFollowsTheCardSize)
{
    // At the same width of 180 the height decides: 150 is large, 120 is medium.
    EXPECT_EQ(CatWidget::layout({ 180, 150 }), CatWidget::Layout::large);
    EXPECT_EQ(CatWidget::layout({ 180, 120 }), CatWidget::Layout::medium);
    EXPECT_EQ(CatWidget::layout({ 130, 120 }), CatWidget::Layout::small);
    // Taller than the medium card above and still small, so height alone does not lift a narrow
    // card out of the small layout.
    EXPECT_EQ(CatWidget::layout({ 136, 136 }), CatWidget::Layout::small);
}

TEST_F(CatWidgetTest, TheSmallCardShowsADotOnlyForStatesWorthNoticing)
{
    for (CatState state : CatStates::allCases) {
        centre->update(state, { QStringLiteral("line") }, false);
        RecordingSurface s = draw({ 130, 120 });
        // Fishing and sleeping are the two quiet states; every other one must give exactly one
        // fill in its colour.
        const bool dot = state != CatState::fishing && state != CatState::sleeping;
        EXPECT_EQ(fillsOf(s, CatWidgetCenter::color(state)), dot ? 1 : 0) << CatStates::rawValue(state).toStdString();
        // The state was given a line of text, so an empty list means the small card leaves it out,
        // not that there was nothing to show.
        EXPECT_TRUE(texts(s).isEmpty());
        if (dot) {
            const auto fill = s.callsOf(Kind::fill).front();
            // The dot starts 17 before the far edges, at (113, 103) on this card, and being 8 wide
            // ends 9 short of both.
            EXPECT_EQ(fill.bounds, RectF(130 - 17, 120 - 17, 8, 8));
        }
    }
}

TEST_F(CatWidgetTest, TheLargeCardShowsHowLongTheStateHasLasted)
{
    centre->update(CatState::busy, { QStringLiteral("2 sessions running") }, false);
    wall += 600;
    EXPECT_TRUE(texts(draw({ 180, 180 })).contains(QStringLiteral("10 minutes")));
    // A new state starts its own age: 30 seconds later the card reads "Just now" and not the ten
    // minutes of the state before.
    centre->update(CatState::happy, {}, false);
    wall += 30;
    QStringList shown = texts(draw({ 180, 180 }));
    EXPECT_TRUE(shown.contains(QStringLiteral("Just now")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Happy")));
    // The age ends at the right margin.
    for (const auto& call : draw({ 180, 180 }).callsOf(Kind::text)) {
        // The recorded x is the left edge, so the width measured in the recorded font is added to
        // find where the text ends: 14 before the card's right edge, at 166.
        if (call.text == QStringLiteral("Just now"))
            EXPECT_NEAR(call.bounds.x + measureText(call.text, call.font).width, 180 - 14, 1.0);
    }
}

TEST_F(CatWidgetTest, OneStateOverTheHalfHourShowsThreeLinesAndNoBar)
{
    centre->update(
        CatState::working, { QStringLiteral("Claude Code"), QStringLiteral("tarn"), QStringLiteral("kitty") }, false);
    // 2000 seconds is more than the 1800 of the half hour, so the one state fills it and there is
    // no earlier state to set against it.
    wall += 2000;
    RecordingSurface s = draw({ 180, 180 });
    // The clip stands for the bar here: the test with two states finds exactly one.
    EXPECT_TRUE(s.callsOf(Kind::clip).empty());
    const QStringList shown = texts(s);
    EXPECT_TRUE(shown.contains(QStringLiteral("Claude Code")));
    EXPECT_TRUE(shown.contains(QStringLiteral("tarn")));
    EXPECT_TRUE(shown.contains(QStringLiteral("kitty")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Now")));
}

TEST_F(CatWidgetTest, TwoStatesShowTwoLinesAndTheBar)
{
    centre->update(CatState::fishing, {}, false);
    wall += 600;
    centre->update(
        CatState::working, { QStringLiteral("Claude Code"), QStringLiteral("tarn"), QStringLiteral("kitty") }, false);
    // Both states now lie inside the half hour with 600 seconds each, which is why the bar splits
    // in the middle.
    wall += 600;
    RecordingSurface s = draw({ 180, 180 });
    const QStringList shown = texts(s);
    EXPECT_TRUE(shown.contains(QStringLiteral("tarn")));
    // The bar takes the room of the third line, so the last of the three parts is dropped.
    EXPECT_FALSE(shown.contains(QStringLiteral("kitty")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Now")));
    // The earlier state began inside the half hour: the left label is its start time.
    const QString start = L10n::formatter(QStringLiteral("jm"))->format(qint64(1'700'000'000) * 1000);
    EXPECT_TRUE(shown.contains(start)) << start.toStdString();
    EXPECT_EQ(s.callsOf(Kind::clip).size(), 1u);
    EXPECT_EQ(fillsOf(s, CatWidgetCenter::color(CatState::working)), 2); // the bullet and its segment

    // Pixels at scale 2: the bar (widget y 160 … 164 of a 180-high card, so view y 16 … 20) holds the
    // fishing share on the left half and the working share on the right.
    testsupport::ViewImage view(180, 180);
    {
        // The painter and its surface end with this block, so all drawing is finished before the
        // pixels are read.
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget.draw(surface, canvas(180), Placement::body, { 180, 180 }, ctx);
    }
    // 14 points of margin on both sides leave 152. The samples at a quarter and three quarters, x
    // 52 and 128, stay well clear of the seam at x 90.
    const double barWidth = 180 - 28;
    const QColor left = view.at(14 + barWidth * 0.25, 18);
    const QColor right = view.at(14 + barWidth * 0.75, 18);
    EXPECT_NEAR(right.blueF(), 1.0, 0.05);
    EXPECT_NEAR(right.redF(), 0.40, 0.05);
    EXPECT_GT(left.redF(), 0.9);
    EXPECT_GT(left.greenF(), 0.9);
    // Between the bar and the lines above: nothing.
    EXPECT_EQ(view.at(14 + barWidth * 0.75, 23).alpha(), 0);
}

TEST_F(CatWidgetTest, ExplanationLinesDropEmptyPartsAndStopAtTheRows)
{
    // Two of the six parts are empty. They have to go before the rows are counted: Codex, tarn and
    // third then fill the three rows and fourth is cut. Counting first would leave a single line.
    centre->update(CatState::waiting,
        { QString(), QStringLiteral("Codex"), QString(), QStringLiteral("**tarn**"), QStringLiteral("third"),
            QStringLiteral("fourth") },
        false);
    RecordingSurface s = draw({ 180, 120 });
    const QStringList shown = texts(s);
    // Comparing the whole list checks the order, the missing "fourth" and the removed asterisks in
    // one go.
    EXPECT_EQ(shown,
        (QStringList {
            QStringLiteral("Waiting"), QStringLiteral("Codex"), QStringLiteral("tarn"), QStringLiteral("third") }));
    // Two bullets in the state's colour; the first line is plain.
    EXPECT_EQ(fillsOf(s, CatWidgetCenter::color(CatState::waiting)), 2);
    const auto calls = s.callsOf(Kind::text);
    // Index 0 is the title, so the explanation lines start at 1.
    EXPECT_EQ(calls[1].font, DS::micro());
    EXPECT_EQ(calls[2].font, DS::body());
    // The title takes the accent colour of a waiting cat.
    EXPECT_EQ(calls[0].color.rgb(), CatWidgetCenter::color(CatState::waiting).rgb());
}

TEST_F(CatWidgetTest, TheStillStepsAsideForTheLiveCatExceptWhileEditing)
{
    centre->update(CatState::fishing, {}, false);
    EXPECT_EQ(draw({ 180, 180 }).callsOf(Kind::image).size(), 1u);
    centre->setLive(true, true);
    EXPECT_TRUE(draw({ 180, 180 }).callsOf(Kind::image).empty());
    ctx.editing = true;
    // Editing brings the still back although the live cat is still switched on in the centre.
    const auto images = draw({ 180, 180 }).callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bounds, RectF(40, 180 - 104, 140, 100));
    // The still was drawn twice but rendered once, so the second draw has to reuse the picture.
    EXPECT_EQ(renders, 1);

    // Hiding the widget takes the live cat off.
    widget.setVisible(false);
    EXPECT_FALSE(centre->liveShown());
}

TEST_F(CatWidgetTest, DrawsNothingOutsideTheBodyFadedOutOrWithoutASize)
{
    // Gives the widget something to draw, so that an empty record below comes from the placement
    // or the size.
    centre->update(CatState::waiting, { QStringLiteral("line") }, false);
    EXPECT_TRUE(draw({ 180, 180 }, 1, Placement::leftEar).calls().empty());
    EXPECT_TRUE(draw({ 0, 180 }).calls().empty());
    // NaN compares false with everything, so a check for "zero or less" alone would let it
    // through.
    EXPECT_TRUE(draw({ std::numeric_limits<double>::quiet_NaN(), 180 }).calls().empty());
    EXPECT_TRUE(draw({ 180, std::numeric_limits<double>::infinity() }).calls().empty());

    RecordingSurface faded = draw({ 180, 180 }, 0.01);
    EXPECT_TRUE(faded.callsOf(Kind::text).empty());
    EXPECT_TRUE(faded.callsOf(Kind::image).empty());
    // At 0.015 the text is still off, the still too (it needs more than 0.02).
    RecordingSurface faint = draw({ 180, 180 }, 0.015);
    // Text is recorded here but not at 0.01, so its limit lies between the two, below that of the
    // still.
    EXPECT_FALSE(faint.callsOf(Kind::text).empty());
    EXPECT_TRUE(faint.callsOf(Kind::image).empty());
    EXPECT_NEAR(faint.callsOf(Kind::text).front().color.alphaF(), 0.015, 1e-3);
}

TEST_F(CatWidgetTest, TheWidgetsFixedAnswers)
{
    EXPECT_EQ(widget.title(), QStringLiteral("Cat Widget"));
    EXPECT_EQ(widget.bodyHeight(200, 50, ctx), 88);
    EXPECT_EQ(widget.overlayProvider(), static_cast<WidgetOverlayProvider*>(&widget));
    EXPECT_EQ(widget.overlayRect({ 180, 120 }), RectF(0, 0, 180, 120));
    EXPECT_EQ(widget.overlayRadius(), 18);
    EXPECT_EQ(widget.animatedRects(Placement::body, { 180, 120 }, ctx), std::vector<RectF> { RectF(0, 0, 180, 120) });
    // Compared with the value before, as the absolute number is of no interest: one update must
    // raise it by exactly one.
    const auto before = widget.revision();
    centre->update(CatState::eating, {}, false);
    EXPECT_EQ(widget.revision(), before + 1);
}

}
