/*
 * Checks the pomodoro widget from outside: where its buttons lie, what a click does to the timer,
 * and what gets drawn for each frame size, phase and skin. One fixture wires the widget to a
 * timer, a hand-moved clock, a skin name and a list of opened settings panes, so a test changes
 * those values and then asks the widget again. Drawing is checked in two ways: through a recording
 * surface that lists calls with text, colour and bounds, and through real pixels painted with
 * QPainter. Widget points count y down from the top while view points count y up from the bottom,
 * and much of the arithmetic converts between the two.
 */
#include "widgets/pomodoro/PomodoroWidget.h"

#include "PomodoroFixture.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>
#include <cmath>
#include <limits>

namespace {

using Kind = RecordingSurface::Kind;
using Region = PomodoroWidget::Region;

// The three situations that change the set of buttons. A paused block still has a phase other than
// idle, so it shares its button places with a running one.
enum class State { idle, running, paused };

// Owns the widget and the values its sources read. The sources capture this and look values up at
// each call, so a test may assign skin or skinRevision, or move the clock, after construction
// without building the widget again.
class PomodoroWidgetTest : public PomodoroFixture {
protected:
    PomodoroWidgetTest()
    {
        // Has to come before the widget is used: the timer source dereferences the fixture's timer
        // each time it is called.
        make();
        PomodoroWidget::Sources sources;
        sources.timer = [this]() -> Pomodoro& { return *timer; };
        sources.skin = [this] { return skin; };
        sources.skinRevision = [this] { return skinRevision; };
        widget = std::make_unique<PomodoroWidget>(WidgetRegistry::fields(WidgetKind::pomodoro), sources);
        // The handler only records the pane, so a test can tell an opened settings page from a
        // click that did something else.
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
        // The ear line is centred on half of this value: 24 puts the middle of its symbol 12
        // points below the top edge.
        ctx.menuBar = 24;
    }
    // The settings handler captured this, so the host has to be reset before the fixture goes
    // away.
    ~PomodoroWidgetTest() override { WidgetHost::reset(); }

    // Brings a fresh timer into a state by real calls, not by writing its fields. Five minutes
    // pass before the pause, so a default 25-minute focus block stands at 20:00 in both running
    // and paused. Idle returns at once and leaves the clock alone.
    void enter(State state)
    {
        if (state == State::idle)
            return;
        timer->start();
        now += 300;
        if (state == State::paused)
            timer->pause();
    }

    // The canvas of a widget drawn with its top-left corner at view (0, height).
    static WidgetCanvas canvasFor(SizeF size, double alpha = 1)
    {
        WidgetCanvas canvas;
        canvas.topY = size.height;
        canvas.alpha = alpha;
        return canvas;
    }

    // Draws once into a new recording surface. A canvas argument is used only when given is true;
    // otherwise it is replaced by the plain one for that size, so a caller that sets alpha or a
    // pointer must pass true as well.
    RecordingSurface record(
        SizeF size, Placement placement = Placement::body, WidgetCanvas canvas = {}, bool given = false)
    {
        if (!given)
            canvas = canvasFor(size);
        RecordingSurface surface;
        widget->draw(surface, canvas, placement, size, ctx);
        return surface;
    }

    static std::vector<RecordingSurface::Call> texts(const RecordingSurface& s) { return s.callsOf(Kind::text); }
    // Matches the whole string, not a part, and returns the first hit in drawing order. A text
    // shortened with an ellipsis therefore counts as not found, which the fitting tests rely on.
    static std::optional<RecordingSurface::Call> textCall(const RecordingSurface& s, const QString& text)
    {
        for (const auto& call : s.callsOf(Kind::text))
            if (call.text == text)
                return call;
        return std::nullopt;
    }
    static bool hasText(const RecordingSurface& s, const QString& text) { return textCall(s, text).has_value(); }
    // Recorded image calls are told apart by their pixels, so the expected symbol is rendered with
    // the same size, weight and colour and compared. A wrong tint or size gives 0 just as a
    // missing symbol does, and so does a symbol the cache can't supply.
    static int imagesOf(const RecordingSurface& s, const QString& name, double size, const QColor& color)
    {
        std::optional<QImage> expected = SymbolCache::image(name, size, FontWeight::semibold, color);
        int n = 0;
        for (const auto& call : s.callsOf(Kind::image))
            if (expected && call.image == *expected)
                ++n;
        return n;
    }

    QString skin = QStringLiteral("classic");
    std::int64_t skinRevision = 0;
    std::unique_ptr<PomodoroWidget> widget;
    std::vector<SettingsPane> opened;
    WidgetContext ctx;
};

// Regions for each frame and phase, written out by hand. The chip's width depends on its text; its
// other edges are fixed.
struct RegionRow {
    // Goes into the trace, so a failing row can be found by its words.
    const char* name;
    SizeF size;
    State state;
    RectF play;
    std::optional<RectF> skip;
    // Only whether a chip exists; the test checks its fixed edges and bounds its width.
    bool chip;
    // Set together with plus: the test looks at minus alone before it dereferences both.
    std::optional<RectF> minus;
    std::optional<RectF> plus;
};

TEST_F(PomodoroWidgetTest, RegionsByFrameAndPhase)
{
    // 136 is the last small width and 137 the first medium one at this height. Medium hangs its
    // buttons on the right edge: play sits at w − 40 when idle, 137 − 40 = 97, and at w − 72 = 65
    // once skip takes that place. Large centres play, 60 − 14 = 46.
    const std::vector<RegionRow> rows {
        { "136 x 136 is small, idle", { 136, 136 }, State::idle, { 96, 12, 28, 28 }, {}, false, {}, {} },
        { "small running", { 136, 136 }, State::running, { 96, 12, 28, 28 }, {}, false, {}, {} },
        { "small paused", { 136, 136 }, State::paused, { 96, 12, 28, 28 }, {}, false, {}, {} },
        { "137 x 136 is medium, idle", { 137, 136 }, State::idle, { 97, 96, 28, 28 }, {}, true, {}, {} },
        { "medium running: play moves left for skip", { 137, 136 }, State::running, { 65, 96, 28, 28 },
            RectF { 97, 96, 28, 28 }, true, {}, {} },
        { "medium paused", { 137, 136 }, State::paused, { 65, 96, 28, 28 }, RectF { 97, 96, 28, 28 }, true, {}, {} },
        { "120 x 140 is large, idle", { 120, 140 }, State::idle, { 46, 98, 28, 28 }, {}, false, RectF { 0, 98, 28, 28 },
            RectF { 92, 98, 28, 28 } },
        { "large running", { 120, 140 }, State::running, { 46, 98, 28, 28 }, RectF { 88, 98, 28, 28 }, false, {}, {} },
        { "large paused", { 120, 140 }, State::paused, { 46, 98, 28, 28 }, RectF { 88, 98, 28, 28 }, false, {}, {} },
    };
    for (const RegionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a new timer, so phases and presets do not leak from one row into
        // the next.
        fresh();
        enter(row.state);
        const PomodoroWidget::Buttons b = widget->buttons(row.size);
        EXPECT_EQ(b.play, row.play);
        EXPECT_EQ(b.skip, row.skip);
        const std::optional<RectF> chip = widget->chipRect(row.size);
        EXPECT_EQ(chip.has_value(), row.chip);
        if (chip) {
            EXPECT_EQ(chip->x, 12);
            // The 18-point chip shares its centre line with the 28-point play button: at height
            // 136 it starts at 101 and is centred on 110, the same as 96 + 14.
            EXPECT_EQ(chip->y, row.size.height - 35);
            EXPECT_EQ(chip->height, 18);
            // Keeps the chip clear of play however long its text is: 97 − 18 = 79 points at most
            // in the narrowest idle frame.
            EXPECT_LE(chip->width, b.play.minX() - 18);
            EXPECT_GT(chip->width, 24);
        }
        const std::optional<PomodoroWidget::Steps> steps = widget->stepButtons(row.size);
        EXPECT_EQ(steps.has_value(), row.minus.has_value());
        if (steps) {
            EXPECT_EQ(steps->minus, *row.minus);
            EXPECT_EQ(steps->plus, *row.plus);
        }

        const auto hover = [&](PointF p) { return widget->hoverRegion(p, Placement::body, row.size, ctx); };
        EXPECT_EQ(hover(row.play.center()), Region::play);
        // 3 points of slack, half-open at the far edge.
        EXPECT_EQ(hover({ row.play.minX() - 3, row.play.minY() }), Region::play);
        if (row.skip) {
            EXPECT_EQ(hover(row.skip->center()), Region::skip);
            // With skip at 97 and 28 wide, its far edge is 125: a point at 127.9 still hits and
            // one at 128 does not.
            EXPECT_EQ(hover({ row.skip->maxX() + 2.9, row.skip->midY() }), Region::skip);
            EXPECT_EQ(hover({ row.skip->maxX() + 3, row.skip->midY() }), Region::none);
        }
        if (chip)
            EXPECT_EQ(hover(chip->center()), row.state == State::idle ? Region::chip : Region::none);
        if (row.minus) {
            EXPECT_EQ(hover(row.minus->center()), Region::minus);
            EXPECT_EQ(hover(row.plus->center()), Region::plus);
        }
        // Regions exist in the body only. The same point that hits play there is nothing in an
        // ear, where a click ignores its position.
        EXPECT_EQ(widget->hoverRegion(row.play.center(), Placement::leftEar, row.size, ctx), Region::none);
    }
}

// One click and its outcome. Consumed false means the widget leaves the click to its caller, and
// then the timer must be untouched.
struct ClickRow {
    const char* name;
    SizeF size;
    State state;
    PointF point;
    Placement placement;
    // What click must return.
    bool consumed;
    PomodoroPhase phaseAfter;
    bool settings;
};

TEST_F(PomodoroWidgetTest, Clicks)
{
    using P = PomodoroPhase;
    // The points in the rows follow from these sizes. In medium, skip is centred at 97 + 14 = 111
    // and 96 + 14 = 110. In large, the idle plus is centred at 106, which lies inside the running
    // skip of 88 to 116, so the same spot changes meaning once the block starts.
    const SizeF small { 136, 136 }, medium { 137, 136 }, large { 120, 140 };
    const std::vector<ClickRow> rows {
        { "small play starts", small, State::idle, { 110, 26 }, Placement::body, true, P::focus, false },
        { "small play grown by 3", small, State::idle, { 93, 9 }, Placement::body, true, P::focus, false },
        { "idle elsewhere opens settings", small, State::idle, { 20, 100 }, Placement::body, true, P::idle, true },
        { "running elsewhere is left to the island", small, State::running, { 20, 100 }, Placement::body, false,
            P::focus, false },
        { "small play pauses", small, State::running, { 110, 26 }, Placement::body, true, P::focus, false },
        { "medium skip while running skips", medium, State::running, { 111, 110 }, Placement::body, true, P::shortBreak,
            false },
        { "medium skip while paused resets", medium, State::paused, { 111, 110 }, Placement::body, true, P::idle,
            false },
        { "medium chip while running is not a button", medium, State::running, { 20, 110 }, Placement::body, false,
            P::focus, false },
        { "large plus once running falls to skip", large, State::running, { 106, 112 }, Placement::body, true,
            P::shortBreak, false },
        { "large minus once running is not consumed", large, State::running, { 14, 112 }, Placement::body, false,
            P::focus, false },
        { "ear toggles from any point", small, State::idle, { -500, 3 }, Placement::leftEar, true, P::focus, false },
        { "right ear pauses", small, State::running, { std::nan(""), std::nan("") }, Placement::rightEar, true,
            P::focus, false },
    };
    for (const ClickRow& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        enter(row.state);
        opened.clear();
        // Taken before the click, since the click itself may pause or start the timer.
        const bool wasRunning = timer->file().endAt.has_value();
        const int postsBefore = posts;
        EXPECT_EQ(widget->click(row.point, row.placement, row.size, ctx), row.consumed);
        EXPECT_EQ(timer->phase(), row.phaseAfter);
        EXPECT_EQ(opened.size(), row.settings ? 1u : 0u);
        if (row.settings)
            EXPECT_EQ(opened[0], SettingsPane::pomodoro);
        // An unconsumed click must leave the fixture's count of posts where it was.
        if (!row.consumed)
            EXPECT_EQ(posts, postsBefore);
        // The row's name switches this check on, so renaming a row can drop it. It holds for three
        // rows: two pause a running block, giving true on both sides, and the reset of a paused
        // block gives false on both.
        if (std::string(row.name).find("pause") != std::string::npos)
            EXPECT_EQ(timer->paused(), wasRunning);
    }
    // A skip counts nothing.
    EXPECT_EQ(timer->file().total, 0);
}

TEST_F(PomodoroWidgetTest, ChipAndStepsChangeThePreset)
{
    const SizeF medium { 200, 96 }, large { 120, 140 };
    // Computed again for each click, because the chip's width follows the preset's text and its
    // centre moves with it.
    const auto chipCentre = [&] { return widget->chipRect(medium)->center(); };
    // Starts after focus, the preset of a fresh timer, and ends on it: six clicks go once round
    // the ring.
    const std::vector<PomodoroPreset> order { PomodoroPreset::study, PomodoroPreset::reading, PomodoroPreset::exercise,
        PomodoroPreset::writing, PomodoroPreset::custom, PomodoroPreset::focus };
    for (PomodoroPreset expected : order) {
        EXPECT_TRUE(widget->click(chipCentre(), Placement::body, medium, ctx));
        EXPECT_EQ(timer->file().preset, expected);
    }
    EXPECT_TRUE(widget->click(widget->stepButtons(large)->minus.center(), Placement::body, large, ctx));
    EXPECT_EQ(timer->file().preset, PomodoroPreset::custom);
    // A step leaves the named preset for custom and counts from the minutes in force: focus has
    // 25, so one minus gives 20, and two pluses then give 30.
    EXPECT_EQ(timer->file().customMinutes, 20);
    EXPECT_TRUE(widget->click(widget->stepButtons(large)->plus.center(), Placement::body, large, ctx));
    EXPECT_TRUE(widget->click(widget->stepButtons(large)->plus.center(), Placement::body, large, ctx));
    EXPECT_EQ(timer->file().customMinutes, 30);
    // The chip on custom goes back to focus.
    EXPECT_TRUE(widget->click(chipCentre(), Placement::body, medium, ctx));
    EXPECT_EQ(timer->file().preset, PomodoroPreset::focus);
    // Medium has no steps, large no chip.
    EXPECT_FALSE(widget->stepButtons(medium).has_value());
    // Each size has one way to change the preset, so a caller must check the optional before using
    // it.
    EXPECT_FALSE(widget->chipRect(large).has_value());
}

TEST_F(PomodoroWidgetTest, FixedAnswers)
{
    EXPECT_EQ(widget->title(), "番茄钟");
    EXPECT_EQ(widget->bodyHeight(10, 5, ctx), 64);
    EXPECT_EQ(widget->symbol(), "timer");
    EXPECT_EQ(widget->defaultSize(), WidgetSize::medium);
    EXPECT_TRUE(widget->fitsEar());
    const std::int64_t before = widget->revision();
    skinRevision = 5;
    // The skin's revision goes in one for one, so five more there shows as five more here;
    // starting the timer then adds one. A change in either source is thus visible in the single
    // number.
    EXPECT_EQ(widget->revision(), before + 5);
    timer->start();
    EXPECT_EQ(widget->revision(), before + 6);
}

TEST_F(PomodoroWidgetTest, InstallsItsFactory)
{
    // Only the pomodoro slot is filled, and the set is asked for that kind alone. The widget is
    // built here from its fields without any sources, unlike in the fixture.
    WidgetSet::Factories factories {};
    factories[static_cast<std::size_t>(WidgetKind::pomodoro)]
        = [](const WidgetFields& fields) { return std::make_unique<PomodoroWidget>(fields); };
    WidgetSet set(factories);
    // The cast shows that the set built the real type through the factory and not some other
    // widget.
    EXPECT_NE(dynamic_cast<PomodoroWidget*>(&set.widget(WidgetKind::pomodoro)), nullptr);
}

TEST_F(PomodoroWidgetTest, EarLine)
{
    // Paused focus block: the clock at 0.55, the timer symbol in the focus colour, a bar when there is room.
    enter(State::paused);
    RecordingSurface wide = record({ 200, 30 }, Placement::leftEar);
    std::optional<RecordingSurface::Call> clock = textCall(wide, "20:00");
    ASSERT_TRUE(clock.has_value());
    // A tolerance, because QColor stores its channels as integers and 0.55 does not survive the
    // round trip exactly.
    EXPECT_NEAR(clock->color.alphaF(), 0.55, 0.005);
    // rgb() reports an opaque value whatever the alpha, so hue and fading are checked apart.
    EXPECT_EQ(clock->color.rgb(), Ink::percent().rgb());
    EXPECT_EQ(imagesOf(wide, "timer", 14, Pomodoro::focusColor()), 1);
    EXPECT_FALSE(wide.callsOf(Kind::fill).empty());

    // No bar below 28 points of room: clock ends at 26 + its width, then 10 + 8 of margins.
    const double clockWidth = std::ceil(measureText("20:00", systemFont(12, FontWeight::medium)).width);
    // Everything but the bar takes 26 + clock + 10 + 8 points, so this frame leaves it 27.9. The
    // next one leaves exactly 28 and does get a bar: the limit is inclusive.
    RecordingSurface narrow = record({ 26 + clockWidth + 10 + 8 + 27.9, 30 }, Placement::rightEar);
    EXPECT_TRUE(narrow.callsOf(Kind::fill).empty());
    RecordingSurface fits = record({ 26 + clockWidth + 10 + 8 + 28, 30 }, Placement::rightEar);
    EXPECT_FALSE(fits.callsOf(Kind::fill).empty());

    // A running break: cup symbol and bar in the break colour, the clock at full alpha.
    timer->next(PomodoroPhase::focus, Pomodoro::Counted::no);
    // The short break is five minutes and runs as soon as the focus block is left, even though
    // that block was paused, so a minute later the clock reads 4:00.
    now += 60;
    RecordingSurface onBreak = record({ 200, 30 }, Placement::leftEar);
    EXPECT_EQ(imagesOf(onBreak, "cup.and.saucer.fill", 14, Pomodoro::breakColor()), 1);
    EXPECT_EQ(textCall(onBreak, "4:00")->color.alphaF(), 1);
    const auto fills = onBreak.callsOf(Kind::fill);
    // The bar is two fills in drawing order, and the second carries the phase's colour. The count
    // is asserted first because the next check indexes into the list.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].color.rgb(), Pomodoro::breakColor().rgb());
    // Centred on half the menu bar: 24 → 12, so the symbol spans view y 30 − 19 … 30 − 5.
    EXPECT_EQ(onBreak.callsOf(Kind::image)[0].bounds, (RectF { 8, 11, 14, 14 }));

    // Idle: everything in the title colour.
    timer->reset();
    RecordingSurface idle = record({ 200, 30 }, Placement::leftEar);
    EXPECT_EQ(textCall(idle, "25:00")->color.rgb(), Ink::title().rgb());
    EXPECT_EQ(imagesOf(idle, "timer", 14, Ink::title()), 1);
}

TEST_F(PomodoroWidgetTest, MediumStatusLineDropsPartsToFit)
{
    enter(State::running);
    const QFont font = systemFont(11, FontWeight::regular);
    // Rounded up to whole points, so a frame of 90 plus this width leaves exactly enough room and
    // one point less is too little.
    const auto width = [&](const QString& text) { return std::ceil(measureText(text, font).width); };
    const QString full = "专注 · 第 1 个 · 今天 0 个";
    const QString noToday = "专注 · 第 1 个";
    // The line's room is play.minX − 18 = w − 90 while a block runs.
    const std::vector<std::pair<double, QString>> rows {
        { 90 + width(full), full },
        { 90 + width(full) - 1, noToday },
        { 90 + width(noToday) - 1, "专注" },
    };
    // Parts go from the end: first today's count, then the round, while the phase stays. Finding
    // the shorter text whole also shows that a part is dropped, not cut with an ellipsis.
    for (const auto& [w, expected] : rows) {
        SCOPED_TRACE(expected.toStdString());
        RecordingSurface s = record({ w, 96 });
        std::optional<RecordingSurface::Call> line = textCall(s, expected);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->color.rgb(), Ink::title().rgb());
    }
}

TEST_F(PomodoroWidgetTest, MediumStatusLineCutsItsLastPart)
{
    // The narrowest medium frame leaves 47 points, less than "Short break" alone.
    L10n::set(AppLanguage::en);
    timer->start();
    timer->next(PomodoroPhase::focus, Pomodoro::Counted::no);
    // The break is running, so skip is shown and play starts at 137 − 72 = 65; less 18, that
    // leaves the 47 points.
    RecordingSurface s = record({ 137, 96 });
    std::optional<RecordingSurface::Call> line;
    // Searched by its first two letters, since where the cut falls depends on the font's widths.
    for (const auto& call : texts(s))
        if (call.text.startsWith("Sh"))
            line = call;
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->text.endsWith(u'…')) << line->text.toStdString();
    EXPECT_FALSE(line->text.contains("today"));
    EXPECT_EQ(line->color, QColor::fromRgbF(0.55f, 0.9f, 0.62f));
}

TEST_F(PomodoroWidgetTest, MediumPausedInALongBreak)
{
    // The fourth round makes the break after this focus block a long one; the other tests leave
    // the round alone and get a short break.
    timer->update([](PomodoroFile& f) { f.round = 4; });
    timer->start();
    timer->next(PomodoroPhase::focus, Pomodoro::Counted::no);
    ASSERT_EQ(timer->phase(), PomodoroPhase::longBreak);
    timer->pause();
    // Wide enough for the full line: 320 − 90 = 230 points. While paused, the line opens with the
    // pause word and has no round part.
    RecordingSurface s = record({ 320, 96 });
    std::optional<RecordingSurface::Call> line = textCall(s, "已暂停 · 长休息 · 今天 0 个");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->color, QColor::fromRgbF(0.55f, 0.9f, 0.62f));
    // Skip shows reset while paused.
    EXPECT_EQ(imagesOf(s, "arrow.counterclockwise", 11, Ink::percent()), 1);
    EXPECT_EQ(imagesOf(s, "play.fill", 12, Ink::percent()), 1);
}

TEST_F(PomodoroWidgetTest, MediumIdleChipAndToday)
{
    timer->update([](PomodoroFile& f) { f.today = 7; });
    RecordingSurface s = record({ 200, 96 });
    EXPECT_TRUE(hasText(s, "专注 · 25 分钟"));
    // When idle, the count and its label are two separate texts, whereas the running status line
    // joins them into one string.
    ASSERT_TRUE(hasText(s, "7"));
    EXPECT_TRUE(hasText(s, "今天"));
    EXPECT_EQ(textCall(s, "7")->color.rgb(), Ink::percent().rgb());
    EXPECT_EQ(imagesOf(s, "scope", 10, Pomodoro::focusColor()), 1);
    // The ring's centre symbol at 75 %.
    int centre = 0;
    // The centre symbol is recognised by its opacity, which makes the check independent of which
    // symbol is drawn there.
    for (const auto& call : s.callsOf(Kind::image))
        if (std::abs(call.opacity - 0.75) < 1e-9)
            ++centre;
    EXPECT_EQ(centre, 1);
}

TEST_F(PomodoroWidgetTest, LargeDotsAndCaption)
{
    const SizeF large { 160, 160 };
    timer->update([](PomodoroFile& f) { f.today = 11; });
    RecordingSurface s = record(large);
    int dots = 0;
    // Colour alone could match other fills in the focus colour; the 6-point width singles out the
    // dots.
    for (const auto& call : s.callsOf(Kind::fill))
        if (call.color.rgb() == Pomodoro::focusColor().rgb() && std::abs(call.bounds.width - 6) < 1e-6)
            ++dots;
    // The row stops at eight dots, and the remainder is written as a number: 11 − 8 = 3.
    EXPECT_EQ(dots, 8);
    ASSERT_TRUE(hasText(s, "+3"));
    EXPECT_FALSE(hasText(s, "今天还没有"));
    // "+3" starts 4 points after the row: cx + 4.5 × 8 + 4.
    EXPECT_DOUBLE_EQ(textCall(s, "+3")->bounds.x, 80 + 36 + 4);

    timer->update([](PomodoroFile& f) {
        f.today = 0;
        f.preset = PomodoroPreset::custom;
        f.customMinutes = 50;
    });
    // With nothing done today the sentence replaces dots and remainder. The custom preset is
    // captioned with the focus word here, so its own name must not appear.
    RecordingSurface none = record(large);
    EXPECT_TRUE(hasText(none, "今天还没有"));
    EXPECT_TRUE(hasText(none, "专注 · 50 分钟"));
    EXPECT_FALSE(hasText(none, "自定义 · 50 分钟"));
}

// Regression: "Focus · 25 minutes" was cut to "Focus · 25 mi…", and "Workout · 45 min" or "Schreiben · 40
// Min." to "Workout · 45 …", on the idle pomodoro at its default sizes. Every preset's line fits the chip
// (medium) and the caption inside the ring (large) in every language, the name always shown.
TEST_F(PomodoroWidgetTest, IdlePresetTextsFitAtTheDefaultSizesInEveryLanguage)
{
    const AppLanguage languages[] = { AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja,
        AppLanguage::ko, AppLanguage::de };
    const PomodoroPreset presets[] = { PomodoroPreset::focus, PomodoroPreset::study, PomodoroPreset::reading,
        PomodoroPreset::exercise, PomodoroPreset::writing, PomodoroPreset::custom };
    // Four columns by two and by four rows of 48 points, less the gutter.
    const SizeF sizes[] = { { 184, 88 }, { 184, 184 } };
    for (AppLanguage language : languages) {
        L10n::set(language);
        for (PomodoroPreset preset : presets) {
            timer->update([preset](PomodoroFile& f) { f.preset = preset; });
            for (SizeF size : sizes) {
                SCOPED_TRACE(AppLanguages::rawValue(language).toStdString() + " "
                    + PomodoroPresets::rawValue(preset).toStdString() + " " + std::to_string(int(size.height)));
                // The ring's caption calls the custom preset by the focus word.
                const QString name = preset == PomodoroPreset::custom && size.height > 100
                    ? L(QStringLiteral("专注"))
                    : PomodoroPresets::title(preset);
                bool named = false;
                // texts() returns its calls by value, so the loop stays valid although the
                // recorded surface is only a temporary.
                for (const auto& call : texts(record(size))) {
                    EXPECT_FALSE(call.text.endsWith(u'…')) << call.text.toStdString();
                    // One text beginning with the name is enough; the minutes may follow it or
                    // stand elsewhere.
                    named = named || call.text.startsWith(name);
                }
                EXPECT_TRUE(named) << name.toStdString();
            }
        }
    }
    // The language is set through a static call and would outlast this test, while many others
    // here look for Chinese text.
    L10n::set(AppLanguage::zhHans);
}

TEST_F(PomodoroWidgetTest, StepsAtTheirLimitsAreDimmedWithoutHover)
{
    const SizeF large { 120, 140 };
    // The ends of the allowed range, 1 and 180 minutes, each paired with the button that would
    // leave it. Both tuples deduce to the same type, which the braced list requires.
    for (const auto& [minutes, name, rect] :
        { std::tuple { 1, "minus", RectF { 0, 98, 28, 28 } }, std::tuple { 180, "plus", RectF { 92, 98, 28, 28 } } }) {
        SCOPED_TRACE(name);
        // Copied through an initialiser because C++17 does not let a lambda capture a structured
        // binding directly.
        timer->update([m = minutes](PomodoroFile& f) {
            f.preset = PomodoroPreset::custom;
            f.customMinutes = m;
        });
        WidgetCanvas canvas = canvasFor(large);
        // The pointer rests on the button with hover fully on, so a hover circle would be drawn if
        // the limit did not suppress it.
        canvas.pointer = rect.center();
        canvas.hoverAmount = 1;
        RecordingSurface s = record(large, Placement::body, canvas, true);
        // The 11-point glyph is centred in the 28-point button: minus is centred at (14, 112), so
        // its glyph starts at (8.5, 106.5) in widget points before the canvas turns it into view
        // points.
        const RectF glyph = canvas.rect({ rect.midX() - 5.5, rect.midY() - 5.5, 11, 11 });
        bool dimmed = false;
        for (const auto& call : s.callsOf(Kind::image))
            if (call.bounds == glyph)
                dimmed = std::abs(call.opacity - 0.28) < 1e-9;
        EXPECT_TRUE(dimmed);
        for (const auto& call : s.callsOf(Kind::fill))
            EXPECT_NE(call.bounds, canvas.rect(rect)) << "no hover circle";
        // Still clickable: the model keeps the range.
        EXPECT_TRUE(widget->click(rect.center(), Placement::body, large, ctx));
        // The click is consumed but changes nothing, so a press at the limit does not fall through
        // to whatever lies behind the button.
        EXPECT_EQ(timer->file().customMinutes, minutes);
    }
}

TEST_F(PomodoroWidgetTest, TomatoCaptionNeedsRoomAndTheStemHasAFloor)
{
    skin = "tomato";
    // 96 high: D = min(w/2, 72); the caption needs w > 60 + D.
    RecordingSurface tight = record({ 120, 96 });
    EXPECT_FALSE(hasText(tight, "专注 · 25 分钟"));
    EXPECT_FALSE(hasText(tight, "今天 0 个"));
    // Just past it (D = 60.5) both lines start 10 points right of the tomato, cut to the 26.5 left.
    RecordingSurface room = record({ 121, 96 });
    int beside = 0;
    // 12 of margin + 60.5 of tomato + 10 of gap = 82.5; up to the right margin at 109 that leaves
    // 26.5.
    for (const auto& call : texts(room))
        beside += std::abs(call.bounds.x - 82.5) < 1e-9 ? 1 : 0;
    EXPECT_EQ(beside, 2);
    // Idle: the stem is 15 % of 0.44 D long, D = 60 here.
    const QColor stem = QColor::fromRgbF(0.3f, 0.75f, 0.35f);
    // Finds the stem by its green and reads its length off the fill's width. Without a stem it
    // returns −1, which can't come near either expected value.
    const auto stemWidth = [&](const RecordingSurface& s) {
        for (const auto& call : s.callsOf(Kind::fill))
            if (call.color.rgb() == stem.rgb())
                return call.bounds.width;
        return -1.0;
    };
    EXPECT_NEAR(stemWidth(tight), 0.44 * 60 * 0.15, 1e-6);
    timer->start();
    now += 750;
    // 750 of 1500 seconds is half the block, so the stem is half of 0.44 × 60, or 13.2 points,
    // against 3.96 at the idle floor.
    EXPECT_NEAR(stemWidth(record({ 120, 96 })), 0.44 * 60 * 0.5, 1e-6);
}

TEST_F(PomodoroWidgetTest, FadeCutOffs)
{
    const std::vector<std::pair<SizeF, const char*>> frames { { { 136, 136 }, "small" }, { { 200, 96 }, "medium" },
        { { 160, 160 }, "large" } };
    for (const auto& [size, name] : frames) {
        SCOPED_TRACE(name);
        // The limits are inclusive: at exactly 0.02 the symbols are already gone while text is
        // still drawn, and at exactly 0.01 nothing is left.
        RecordingSurface at002 = record(size, Placement::body, canvasFor(size, 0.02), true);
        EXPECT_TRUE(at002.callsOf(Kind::image).empty());
        EXPECT_FALSE(at002.callsOf(Kind::text).empty());
        const bool large = std::string(name) == "large";
        // The small and medium ring goes at 0.02, the large one only at 0.01.
        EXPECT_EQ(at002.callsOf(Kind::stroke).empty(), !large);
        RecordingSurface at001 = record(size, Placement::body, canvasFor(size, 0.01), true);
        EXPECT_TRUE(at001.drawings().empty());
    }
}

TEST_F(PomodoroWidgetTest, UnknownSkinsDrawClassic)
{
    const SizeF size { 200, 96 };
    RecordingSurface classic = record(size);
    // Skin names are matched with their case, so a capital T is as unknown as a made-up name.
    for (const char* id : { "", "neon", "Tomato" }) {
        skin = id;
        RecordingSurface other = record(size);
        // Equal lengths are asserted before the loop, which indexes both lists with one counter.
        ASSERT_EQ(other.calls().size(), classic.calls().size()) << id;
        for (std::size_t i = 0; i < other.calls().size(); ++i) {
            EXPECT_EQ(other.calls()[i].kind, classic.calls()[i].kind);
            EXPECT_EQ(other.calls()[i].text, classic.calls()[i].text);
            EXPECT_EQ(other.calls()[i].bounds, classic.calls()[i].bounds);
        }
    }
}

// For every button the drawing shows, a click at its centre lands on that button's region.
TEST_F(PomodoroWidgetTest, DrawAndClickAgree)
{
    // One small, one medium and two large frames.
    const std::vector<SizeF> sizes { { 136, 136 }, { 200, 96 }, { 120, 140 }, { 160, 160 } };
    for (const char* id : { "classic", "tomato", "tide", "digits" }) {
        for (State state : { State::idle, State::running, State::paused }) {
            for (SizeF size : sizes) {
                SCOPED_TRACE(std::string(id) + " " + std::to_string(int(state)) + " " + std::to_string(size.width));
                fresh();
                enter(state);
                skin = id;
                const WidgetCanvas canvas = canvasFor(size);
                RecordingSurface s = record(size);
                int buttons = 0;
                for (const auto& call : s.callsOf(Kind::image)) {
                    const bool glyph11
                        = std::abs(call.bounds.width - 11) < 1e-9 && std::abs(call.bounds.height - 11) < 1e-9;
                    // Play and pause glyphs are 12 points, the others 11. View y grows upward, so
                    // the second condition drops 12-point images whose lower edge is within 20
                    // points of the top.
                    const bool glyph12 = std::abs(call.bounds.width - 12) < 1e-9 && call.bounds.y < size.height - 20;
                    if (!glyph11 && !(glyph12 && std::abs(call.bounds.height - 12) < 1e-9))
                        continue;
                    // Back from view to widget points.
                    const PointF centre { call.bounds.midX() - canvas.originX, canvas.topY - call.bounds.midY() };
                    const int region = widget->hoverRegion(centre, Placement::body, size, ctx);
                    if (region == Region::none)
                        continue; // the 10-point chip symbol and the ring's centre are no buttons
                    ++buttons;
                }
                // Play always, skip while under way, minus and plus in the large idle face.
                int expected = state == State::idle ? 1 : (size.height > 136 || size.width > 136 ? 2 : 1);
                // Only the classic large face draws the minute steps; the skins keep their regions undrawn.
                if (state == State::idle && size.height > 136 && std::string(id) == "classic")
                    expected = 3;
                // For classic this gives 1 in every state for small, 1 idle and 2 under way for
                // medium, and 3 idle and 2 under way for large.
                EXPECT_EQ(buttons, expected);
            }
        }
    }
}

TEST_F(PomodoroWidgetTest, BadFramesAndPoints)
{
    // Nothing, too small for the margins, and negative in one or both directions: each subtraction
    // in the layout can go below zero here.
    const std::vector<SizeF> sizes { { 0, 0 }, { 20, 20 }, { -50, -30 }, { 200, -10 }, { -10, 300 } };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* id : { "classic", "tomato", "tide", "digits", "" }) {
        for (State state : { State::idle, State::running, State::paused }) {
            fresh();
            enter(state);
            skin = id;
            for (SizeF size : sizes) {
                SCOPED_TRACE(std::string(id) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
                WidgetCanvas canvas = canvasFor(size);
                // A NaN pointer with hover fully on reaches the hover code while drawing, not only
                // in hoverRegion.
                canvas.pointer = PointF { nan, nan };
                canvas.hoverAmount = 1;
                for (Placement placement : { Placement::body, Placement::leftEar }) {
                    RecordingSurface s = record(size, placement, canvas, true);
                    for (const auto& call : s.drawings()) {
                        // This also catches a NaN width, since any comparison with NaN is false.
                        // Positions may well be negative, so they are only required to be finite.
                        EXPECT_GE(call.bounds.width, 0);
                        EXPECT_GE(call.bounds.height, 0);
                        EXPECT_TRUE(std::isfinite(call.bounds.x) && std::isfinite(call.bounds.y));
                    }
                }
                EXPECT_EQ(widget->hoverRegion({ nan, nan }, Placement::body, size, ctx), Region::none);
                EXPECT_EQ(widget->hoverRegion({ -1e9, 1e9 }, Placement::body, size, ctx), Region::none);
            }
        }
    }
}

// The same fixture with real painting, for arcs and water levels, where the pixels show more than
// the recorded bounds.
class PomodoroPixelTest : public PomodoroWidgetTest {
protected:
    // Paints at one pixel per point, so sizes should be whole numbers. The surface gets the view's
    // height to turn upward view coordinates into QPainter's downward ones, and tests then sample
    // the image in view coordinates.
    testsupport::ViewImage render(SizeF size)
    {
        testsupport::ViewImage view(int(size.width), int(size.height));
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
        return view;
    }
    // Accepts a range so that anti-aliasing and shading do not matter, and asks for high alpha so
    // that a faint track does not pass as a lit arc.
    static bool reddish(const QColor& c)
    {
        return c.alpha() > 200 && c.red() > 200 && c.green() < 140 && c.blue() < 120;
    }
};

TEST_F(PomodoroPixelTest, ClassicRingLightsTheQuarterFromTwelveToThree)
{
    timer->start();
    now += 375; // p = 0.25
    const SizeF size { 136, 136 };
    testsupport::ViewImage view = render(size);
    // The small ring: square (12, 12, 40, 40), line 3 points, so its stroke runs on radius 18.5 about
    // widget (32, 32), view (32, 104).
    const double cx = 32, cy = 104, r = 18.5;
    // Degrees run anticlockwise from three o'clock because view y points up: 90 is twelve, so the
    // lit quarter lies between 0 and 90, and 120 and −30 fall just outside its two ends.
    const auto onRing = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return view.at(cx + r * std::cos(a), cy + r * std::sin(a));
    };
    EXPECT_TRUE(reddish(onRing(60))) << "between twelve and three";
    EXPECT_TRUE(reddish(onRing(30)));
    EXPECT_FALSE(reddish(onRing(120))) << "left of twelve";
    EXPECT_FALSE(reddish(onRing(-30))) << "below three";
    EXPECT_FALSE(reddish(onRing(200)));
}

TEST_F(PomodoroPixelTest, TideIdleWaterFillsTheBottomSixPercent)
{
    skin = "tide";
    const SizeF size { 200, 100 };
    testsupport::ViewImage view = render(size);
    // Three points above the bottom is inside the water, which is 6 % of 100 = 6 points deep when
    // idle. The alpha bound is loose, as the water need not be opaque.
    const QColor deep = view.at(20, 3);
    EXPECT_GT(deep.red(), 200);
    EXPECT_LT(deep.green(), 140);
    EXPECT_GT(deep.alpha(), 100);
    EXPECT_EQ(view.at(20, 8).alpha(), 0) << "above 6 points of water";
}

TEST_F(PomodoroPixelTest, LargeRingCentreMovesUpOnNarrowFrames)
{
    timer->start();
    // One second short of the full 1500, so the phase is still focus.
    now += 1499; // nearly whole: the arc covers the ring
    // At six o'clock the 7-point stroke spans centre − 49.5 … centre − 42.5 (view y up from the bottom).
    for (const auto& [width, centreY] : { std::pair { 119.0, 62.0 }, std::pair { 120.0, 64.0 } }) {
        SCOPED_TRACE(width);
        testsupport::ViewImage view = render({ width, 160 });
        const double x = width / 2;
        // With the centre 62 down, view 98, the stroke spans 48.5 to 55.5 and covers 55 but not
        // 47. With 64, view 96, it spans 46.5 to 53.5 and covers 47 but not 55. The two samples
        // together fix the centre.
        EXPECT_EQ(reddish(view.at(x, 55)), centreY == 62);
        EXPECT_EQ(reddish(view.at(x, 47)), centreY == 64);
        // Nine o'clock on the middle of the stroke, halfway between 42.5 and 49.5, confirms the
        // radius and that the centre is right on both axes.
        EXPECT_TRUE(reddish(view.at(x - 46, 160 - centreY)));
    }
}

}
