/*
 * Checks the music widget's wording, layout, hover regions, animation and drawing against
 * worked-out numbers. The widget reads the centre, skin and motion setting through callbacks, so a
 * test changes the fixture's state, draws into a recording surface and searches the recorded
 * calls; the last test paints real pixels instead. The surface's y axis points up while the
 * layout's points down, so bounds are converted before they are compared. Drawing also starts the
 * poster's text fade against the fixture's clock, so some tests draw once, move the clock and draw
 * again.
 */
#include "MusicFixture.h"
#include "foundation/DrawingHelpers.h"
#include "foundation/L10nScope.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/music/MusicWidget.h"

#include <QPainter>
#include <cmath>

namespace {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;
using P = MusicPlayerID;
using S = PlayState;

constexpr double near = 0.01;

// The widget over the fixture's centre, with the skin and Reduce Motion the test sets.
class MusicWidgetTest : public MusicFixture {
protected:
    // The base set-up runs first because the centre the callbacks return belongs to the base
    // fixture. The callbacks read the fields when called, so a test can assign skin or reduced
    // between draws without a new widget.
    void SetUp() override
    {
        MusicFixture::SetUp();
        MusicWidget::Sources sources;
        sources.center = [this]() -> MusicCenter& { return *center; };
        sources.skin = [this] { return skin; };
        sources.skinRevision = [] { return std::int64_t(0); };
        sources.reduceMotion = [this] { return reduced; };
        widget = std::make_unique<MusicWidget>(WidgetRegistry::fields(WidgetKind::music), sources);
    }

    // The player running and its record current.
    NowPlaying play(P id, S state, const QString& title, const QString& artist = {}, double duration = 0,
        std::optional<double> position = std::nullopt, const QString& source = "notification")
    {
        // The tick lets the centre take in the launch before the record is set. Record and
        // position are both stamped with the present clock, so the given position holds for a draw
        // made before the clock moves.
        launch(id);
        center->tick();
        NowPlaying r = record(id, state, clock, title, source);
        r.artist = artist;
        r.duration = duration;
        r.position = position;
        r.positionAt = clock;
        center->setRecord(r);
        return r;
    }

    void installIcon(P id, const QColor& color = Qt::green)
    {
        QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
        icon.fill(color);
        installed->install(bundleOf(id));
        icons->icons.insert(bundleOf(id), icon);
        center->start();
    }

    void setArtwork(P id, const QString& key, QSize size = { 64, 64 }, const QColor& color = Qt::blue)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        center->setArtwork(id, { key, image });
    }

    // NetEase lyrics settled for a key.
    void lyrics(const QString& key, std::vector<NeteaseReader::Line> lines)
    {
        // The lines count for a record whose key equals this one; the tests pass the song title.
        // Lines settled for "Other" are not shown for "Song".
        center->readerState().lyricForKey = key;
        center->readerState().lyricLines = std::move(lines);
    }

    // Draws into a new surface at scale 1, so recorded sizes can be compared directly with layout
    // numbers. For the body the canvas top is the widget's height; for an ear it is the menu bar's
    // height, 38 by default.
    RecordingSurface drawn(Placement placement, SizeF size, double menuBar = 38, double alpha = 1)
    {
        RecordingSurface s;
        WidgetContext ctx;
        ctx.menuBar = menuBar;
        const double top = placement == Placement::body ? size.height : menuBar;
        widget->draw(s, WidgetCanvas { 0, top, 1, 1, 1, alpha, pointer, hover }, placement, size, ctx);
        return s;
    }

    QString skin = "classic";
    bool reduced = false;
    std::optional<PointF> pointer;
    double hover = 0;
    std::unique_ptr<MusicWidget> widget;
};

// Finds the first drawing of exactly this text, or null. The result points into the surface's list
// of calls and must not be used once the surface is cleared or assigned again.
const Call* textCall(const RecordingSurface& s, const QString& text)
{
    for (const Call& c : s.calls()) {
        if (c.kind == Kind::text && c.text == text)
            return &c;
    }
    return nullptr;
}

// Keeps the drawing order, which the glow test needs to tell the dim copy of a line from the lit
// one over it.
std::vector<const Call*> textCalls(const RecordingSurface& s, const QString& text)
{
    std::vector<const Call*> found;
    for (const Call& c : s.calls()) {
        if (c.kind == Kind::text && c.text == text)
            found.push_back(&c);
    }
    return found;
}

// The widget-local midline a text was drawn on, for a canvas at scale 1 whose top is `top`.
double midOf(const Call& c, double top)
{
    // The bounds start at the lower edge, as y points up. With top 96, a text at y 66 and a line
    // box of 16, the midline is 96 - 66 - 8 = 22.
    return top - c.bounds.y - lineBox(c.font) / 2;
}

// Widget-local rectangle of a view rectangle, for a canvas at scale 1 whose top is `top`.
RectF local(const RectF& view, double top)
{
    // Turns the rectangle over: a view rectangle at y 40 with height 44 has its upper edge at 84,
    // so under a top of 96 it lies at 96 - 84 = 12.
    return { view.x, top - view.maxY(), view.width, view.height };
}

void expectRect(const RectF& got, const RectF& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, near) << what;
    EXPECT_NEAR(got.y, want.y, near) << what;
    EXPECT_NEAR(got.width, want.width, near) << what;
    EXPECT_NEAR(got.height, want.height, near) << what;
}

// ---- lines

TEST_F(MusicWidgetTest, LinesFollowTheRecordAndThePlayer)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    EXPECT_EQ(MusicWidget::lines(*center), std::nullopt) << "no player";

    struct Row {
        const char* name;
        P player;
        std::optional<S> state; // nothing: running without a record
        const char* title;
        const char* source;
        const char* wantTitle;
        const char* wantSub;
        bool hasSong;
        bool canControl;
    };
    // Having a song depends on the title: without one the title falls back to the player's name
    // and the second line explains the state. A title counts even with an unknown state. Of these
    // rows only the Spotify one can be controlled.
    const Row rows[] = {
        { "NetEase paused without a title", P::netease, S::paused, "", "local-file", "网易云音乐", "等它开始播放",
            false, false },
        { "NetEase playing without a title", P::netease, S::playing, "", "local-file", "网易云音乐", "正在播放",
            false, false },
        { "YouTube Music without a record", P::youtubeMusic, std::nullopt, "", "", "YouTube Music",
            "没找到在放的标签页", false, false },
        { "TIDAL", P::tidal, std::nullopt, "", "", "TIDAL", "读不到歌名", false, false },
        { "a window title", P::youtubeMusic, S::unknown, "Song", "window-title", "Song", "标签页标题", true, false },
        { "Spotify running", P::spotify, S::playing, "Song", "applescript", "Song", "Artist", true, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The widget shows one player, so players left running by the row before would compete
        // with this one.
        for (P id : MusicPlayerIDs::allCases)
            quit(id);
        launch(row.player);
        center->tick();
        center->removeRecord(row.player);
        if (row.state)
            play(row.player, *row.state, row.title, "Artist", 0, std::nullopt, row.source);
        auto got = MusicWidget::lines(*center);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->player, row.player);
        EXPECT_EQ(got->title, row.title[0] ? QString(row.title) : QString(row.wantTitle));
        EXPECT_EQ(got->title, row.wantTitle);
        EXPECT_EQ(got->sub, row.wantSub);
        EXPECT_EQ(got->hasSong, row.hasSong);
        EXPECT_EQ(got->canControl, row.canControl);
        EXPECT_FALSE(got->showsLyric);
        EXPECT_EQ(got->state, row.state.value_or(S::unknown));
        center->removeRecord(row.player);
    }
}

// Position 15 lies between lines starting at 10 and 20, so the one already begun, "first", takes
// the place of the artist.
TEST_F(MusicWidgetTest, ALyricLineWinsOverTheTabTitleAndTheArtist)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    play(P::netease, S::playing, "Song", "Artist", 200, 15);
    lyrics("Song", { { 10, "first" }, { 20, "second" } });
    auto got = MusicWidget::lines(*center);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sub, "first");
    EXPECT_TRUE(got->showsLyric);

    // Lyrics settled for another track show nothing.
    lyrics("Other", { { 10, "first" } });
    EXPECT_EQ(MusicWidget::lines(*center)->sub, "Artist");
}

// A simulated record needs no launch: the player counts as not running and can still be
// controlled. The mark stands in front of the artist, or alone, without the separator, if the
// artist is empty.
TEST_F(MusicWidgetTest, ASimulatedRecordIsMarkedAndControllableWithoutItsPlayer)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    center->simulate(P::appleMusic, S::playing, "Sim", "Band", 100, 5);
    auto got = MusicWidget::lines(*center);
    ASSERT_TRUE(got);
    EXPECT_FALSE(center->running(P::appleMusic));
    EXPECT_EQ(got->sub, "模拟 · Band");
    EXPECT_TRUE(got->canControl);

    center->simulate(P::appleMusic, S::playing, "Sim", "", 100, 5);
    EXPECT_EQ(MusicWidget::lines(*center)->sub, "模拟");
}

// ---- geometry, hover and animation

TEST(MusicWidgetGeometry, ButtonsPerSizeClass)
{
    using C = MusicCommand;
    struct Row {
        SizeF size;
        std::vector<std::pair<C, RectF>> want;
        double room;
    };
    auto centred = [](double cx, double cy, double side) { return RectF(cx - side / 2, cy - side / 2, side, side); };
    // Large: 12-point margins leave 176, and three columns of 58.667 have their centres at 41.333,
    // 100 and 158.667. Medium: the row ends at 188, 12 from the right edge, with gaps of 2 and all
    // buttons centred on y 72; the room to its left runs from 12 to 102, which is 90. Small:
    // play/pause alone, ending at 84, with no room beside it.
    const Row rows[] = {
        { { 200, 200 },
            { { C::previous, centred(41.333, 172, 28) }, { C::playPause, { 82, 154, 36, 36 } },
                { C::next, centred(158.667, 172, 28) } },
            176 },
        { { 200, 96 },
            { { C::previous, { 108, 60, 24, 24 } }, { C::playPause, { 134, 58, 28, 28 } },
                { C::next, { 164, 60, 24, 24 } } },
            90 },
        { { 96, 96 }, { { C::playPause, { 56, 18, 28, 28 } } }, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size.width * 1000 + row.size.height);
        auto got = MusicWidget::controlRects(row.size);
        ASSERT_EQ(got.size(), row.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].command, row.want[i].first);
            expectRect(got[i].rect, row.want[i].second, "button");
        }
        EXPECT_EQ(MusicWidget::Geo(row.size).bottomRoom, row.room);
    }
    // The same two sides swapped give different classes, so the area does not decide: with a
    // height of 150 the widget is large, with 130 it is medium.
    EXPECT_EQ(MusicWidget::Geo({ 130, 150 }).sizeClass, MusicWidget::SizeClass::large);
    EXPECT_EQ(MusicWidget::Geo({ 150, 130 }).sizeClass, MusicWidget::SizeClass::medium);
    // A size of nothing, or not a number, is a small widget with its buttons left out.
    EXPECT_TRUE(MusicWidget::controlRects({ 0, 0 }).empty());
    EXPECT_TRUE(MusicWidget::controlRects({ NAN, NAN }).empty());
}

// A region is the button's place in the row counted from 1, and 0 means no button. Play/pause is
// therefore 2 in the medium row but 1 in the small widget, which has no other.
TEST_F(MusicWidgetTest, HoverRegionsReachThreePointsOutTheButtons)
{
    WidgetContext ctx;
    const SizeF medium { 200, 96 };
    EXPECT_EQ(widget->hoverRegion({ 148, 70 }, Placement::body, medium, ctx), 0) << "no player";
    play(P::spotify, S::playing, "Song");
    // Play/pause is (134, 58, 28, 28).
    EXPECT_EQ(widget->hoverRegion({ 148, 56 }, Placement::body, medium, ctx), 2) << "2 points above";
    // The button runs from y 58 to 86, so with 3 points around it the region runs from 55 to 89:
    // 56 and 88 hit, 54 and 90 miss.
    EXPECT_EQ(widget->hoverRegion({ 148, 88 }, Placement::body, medium, ctx), 2) << "2 points below";
    EXPECT_EQ(widget->hoverRegion({ 148, 54 }, Placement::body, medium, ctx), 0) << "4 points above";
    EXPECT_EQ(widget->hoverRegion({ 148, 90 }, Placement::body, medium, ctx), 0) << "4 points below";
    EXPECT_EQ(widget->hoverRegion({ 110, 70 }, Placement::body, medium, ctx), 1);
    EXPECT_EQ(widget->hoverRegion({ 170, 70 }, Placement::body, medium, ctx), 3);
    EXPECT_EQ(widget->hoverRegion({ 60, 30 }, Placement::body, { 96, 96 }, ctx), 1) << "play/pause is 1 when small";
    EXPECT_EQ(widget->hoverRegion({ 148, 70 }, Placement::leftEar, medium, ctx), 0);
    quit(P::spotify);
    center->tick();
    // Neither player can be driven now: Spotify has a record but does not run, and NetEase runs
    // but takes no commands.
    center->setRecord(record(P::spotify, S::playing, clock));
    launch(P::netease);
    play(P::netease, S::playing, "Song");
    EXPECT_EQ(widget->hoverRegion({ 148, 70 }, Placement::body, medium, ctx), 0) << "no control";
}

TEST_F(MusicWidgetTest, AnimationFollowsControlStateSkinAndReduceMotion)
{
    WidgetContext ctx;
    ctx.menuBar = 38;
    const SizeF medium { 200, 96 };
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx)) << "no player";

    // A scripted player: only while playing; with Reduce Motion only while the progress moves.
    play(P::appleMusic, S::paused, "Song", "", 200, 10);
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx));
    play(P::appleMusic, S::playing, "Song", "", 200, 10);
    EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
    reduced = true;
    EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
    // Without a length or a position no progress moves, so under Reduce Motion nothing is left to
    // animate.
    play(P::appleMusic, S::playing, "Song", "", 0, std::nullopt);
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx));
    reduced = false;

    // Classic: the equaliser, the progress row and, with a lyric, the lyric line.
    auto rects = widget->animatedRects(Placement::body, medium, ctx);
    // The equaliser's rectangle is the drawn one, (175, 15.5, 13, 12), grown by 1 point on each
    // side. The progress row is listed although the current record has no length, and there is no
    // third entry because no lyric is shown.
    ASSERT_EQ(rects.size(), 2u);
    expectRect(rects[0], { 174, 14.5, 15, 14 }, "equaliser");
    expectRect(rects[1], { 11, 65, 92, 20 }, "progress row");
    rects = widget->animatedRects(Placement::body, { 200, 200 }, ctx);
    expectRect(rects[1], { 11, 115, 178, 20 }, "large progress row");
    skin = "vinyl";
    rects = widget->animatedRects(Placement::body, medium, ctx);
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0], { 0, 0, 200, 96 }, "a skin repaints everything");
    rects = widget->animatedRects(Placement::rightEar, { 120, 38 }, ctx);
    expectRect(rects[0], { 100, 13, 14, 12 }, "ear equaliser");

    // A player without control: the poster's fade, 0.18 s after each change of its text.
    quit(P::appleMusic);
    center->removeRecord(P::appleMusic);
    play(P::netease, S::playing, "One", "", 200, 10);
    // The fade starts when a draw meets a new text, so this draw is made for its effect and its
    // result is dropped. The clock is then moved to 0.17 s, inside the 0.18, and to 0.19, past it.
    drawn(Placement::body, medium);
    EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
    clock += 0.17;
    EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
    clock += 0.02;
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx));
    lyrics("One", { { 0, "la" } });
    EXPECT_TRUE(widget->isAnimating(Placement::body, ctx)) << "a lyric playing";
    // With no artwork the caption is a 32-point strip centred on y 48; with artwork it is the
    // bottom 78 points, from 122 to 200.
    rects = widget->animatedRects(Placement::body, medium, ctx);
    expectRect(rects[0], { 0, 32, 200, 32 }, "centred caption");
    setArtwork(P::netease, "One");
    rects = widget->animatedRects(Placement::body, { 200, 200 }, ctx);
    expectRect(rects[0], { 0, 122, 200, 78 }, "caption band");
}

TEST_F(MusicWidgetTest, LyricGlowRunsAlongTheLine)
{
    struct Row {
        const char* name;
        std::vector<NeteaseReader::Line> lines;
        double position;
        double want;
    };
    // The fraction is the time since the line began over its length, held at 0 or above. The
    // length is the gap to the next line, or 4 s for the last one, and at least 0.5 s. So the rows
    // give (11 - 10) / 3, (12 - 10) / 4, and 0.1 / 0.5 in place of 0.1 / 0.2.
    const Row rows[] = {
        { "a third of the way to the next line", { { 10, "a" }, { 13, "b" } }, 11, 1.0 / 3 },
        { "the last line runs 4 s", { { 10, "a" } }, 12, 0.5 },
        { "a short line takes at least 0.5 s", { { 10, "a" }, { 10.2, "b" } }, 10.1, 0.2 },
        { "not yet at the line's start (read ahead)", { { 10, "a" } }, 9.95, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NowPlaying r = play(P::netease, S::paused, "Song", "", 200, row.position);
        lyrics("Song", row.lines);
        EXPECT_NEAR(LyricGlow::fraction("a", r, *center), row.want, 1e-9);
    }
    // With nothing to time the line by, the whole of it counts as lit.
    EXPECT_EQ(LyricGlow::fraction("a", std::nullopt, *center), 1) << "no record";
    lyrics("Other", {});
    EXPECT_EQ(LyricGlow::fraction("a", center->now().at(P::netease), *center), 1) << "no timing";
}

// ---- drawing

TEST_F(MusicWidgetTest, EmptyStateWithoutAPlayer)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    RecordingSurface s = drawn(Placement::body, { 200, 96 });
    EXPECT_TRUE(textCall(s, "音乐"));
    EXPECT_TRUE(textCall(s, "没有在放音乐"));
    s = drawn(Placement::leftEar, { 120, 38 });
    EXPECT_TRUE(textCall(s, "—"));
}

TEST_F(MusicWidgetTest, ClassicMediumPlayingAndPaused)
{
    installIcon(P::appleMusic);
    play(P::appleMusic, S::playing, "A Title Long Enough To Be Cut Somewhere In The Middle", "Artist", 200, 50);
    setArtwork(P::appleMusic, "Song");
    RecordingSurface s = drawn(Placement::body, { 200, 96 });

    // The title starts at 66 and may take 103 points, up to 169, which stops 6 short of the
    // equaliser at 175. Paused, the equaliser is gone and the room grows to 122, up to the margin
    // at 188.
    const Call* title = textCall(s, truncateEllipsis(
        "A Title Long Enough To Be Cut Somewhere In The Middle", 103, systemFont(13.5, FontWeight::semibold)));
    ASSERT_TRUE(title) << "cut to 103 points";
    EXPECT_NEAR(title->bounds.x, 66, near);
    EXPECT_NEAR(midOf(*title, 96), 22, near);

    // Artwork 44 × 44 at (12, 12) with its badge hanging over the corner.
    auto images = s.callsOf(Kind::image);
    // Artwork and badge are told apart by drawing order. The badge ends at 60, 4 points past the
    // artwork's edge at 56.
    ASSERT_GE(images.size(), 2u);
    expectRect(local(images[0].bounds, 96), { 12, 12, 44, 44 }, "artwork");
    expectRect(local(images[1].bounds, 96), { 43, 43, 17, 17 }, "badge");

    // Equaliser (175, 15.5, 13, 12): three bars standing on its bottom edge, in the accent colour.
    int bars = 0;
    // Bars are recognised by where they stand and not by their height: inside x 175 to 188, with
    // the lower edge on 15.5 + 12 = 27.5.
    for (const Call& c : s.callsOf(Kind::fill)) {
        RectF r = local(c.bounds, 96);
        if (r.minX() >= 175 - near && r.maxX() <= 188 + near && std::abs(r.maxY() - 27.5) < near) {
            ++bars;
            EXPECT_EQ(c.color.rgb(), MusicPlayerIDs::accent(P::appleMusic).rgb());
        }
    }
    EXPECT_EQ(bars, 3);

    // Progress bar (12, 68, 90, 3), a quarter full; the times on 78.5, the remaining one ending at 102.
    bool track = false, fill = false;
    // Track and fill share a left edge and a height and differ in width: the fill is 90 × 50 / 200
    // = 22.5.
    for (const Call& c : s.callsOf(Kind::fill)) {
        RectF r = local(c.bounds, 96);
        if (std::abs(r.y - 68) < near && std::abs(r.height - 3) < near && std::abs(r.x - 12) < near) {
            track |= std::abs(r.width - 90) < near;
            fill |= std::abs(r.width - 22.5) < near;
        }
    }
    EXPECT_TRUE(track);
    EXPECT_TRUE(fill);
    const Call* elapsed = textCall(s, "0:50");
    // What is left is 200 - 50 = 150 s. Its text is set against the right end of the bar, so its
    // end is checked, 12 + 90 = 102, and not its start.
    const Call* left = textCall(s, "-2:30");
    ASSERT_TRUE(elapsed && left);
    EXPECT_NEAR(elapsed->bounds.x, 12, near);
    EXPECT_NEAR(midOf(*elapsed, 96), 78.5, near);
    EXPECT_NEAR(midOf(*left, 96), 78.5, near);
    EXPECT_NEAR(left->bounds.x + std::ceil(measureText("-2:30", left->font).width), 102, near);

    // Paused: no equaliser, the title may take 122 points, the play symbol.
    play(P::appleMusic, S::paused, "A Title Long Enough To Be Cut Somewhere In The Middle", "Artist", 200, 50);
    s = drawn(Placement::body, { 200, 96 });
    EXPECT_TRUE(textCall(s, truncateEllipsis("A Title Long Enough To Be Cut Somewhere In The Middle", 122,
        systemFont(13.5, FontWeight::semibold))));
    for (const Call& c : s.callsOf(Kind::fill))
        EXPECT_FALSE(local(c.bounds, 96).minX() >= 175 && local(c.bounds, 96).maxY() <= 28) << "no equaliser";
}

TEST_F(MusicWidgetTest, SmallLargeAndChipLayouts)
{
    installIcon(P::spotify, Qt::green);
    play(P::spotify, S::playing, "Song", "Artist", 200, 50);

    // Small: the two lines under the artwork, no progress and no chip, play/pause alone.
    RecordingSurface s = drawn(Placement::body, { 96, 96 });
    ASSERT_TRUE(textCall(s, "Song"));
    EXPECT_NEAR(midOf(*textCall(s, "Song"), 96), 62, near);
    EXPECT_NEAR(midOf(*textCall(s, "Artist"), 96), 77, near);
    EXPECT_FALSE(textCall(s, "0:50"));
    EXPECT_FALSE(textCall(s, "Spotify"));

    // Large without artwork: the brand gradient tile and the icon inset by 17 %, no badge.
    s = drawn(Placement::body, { 200, 200 });
    auto gradients = s.callsOf(Kind::linearGradient);
    ASSERT_FALSE(gradients.empty());
    expectRect(local(gradients[0].bounds, 200), { 12, 12, 80, 80 }, "tile");
    auto images = s.callsOf(Kind::image);
    // The inset is 80 × 0.17 = 13.6 on each side, which puts the icon at 25.6 with a side of 52.8.
    // A badge would make a fifth image.
    ASSERT_EQ(images.size(), 4u) << "the icon and three button symbols";
    expectRect(local(images[0].bounds, 200), { 25.6, 25.6, 52.8, 52.8 }, "icon inset 17 %");

    // A length of 0: the player chip instead of the progress row.
    play(P::spotify, S::playing, "Song", "Artist", 0, 50);
    // The chip appears although a position of 50 is known, since a length of 0 gives no share of
    // the bar to fill. Its icon runs from 11 to 24 and the name starts 3 points later.
    s = drawn(Placement::body, { 200, 96 });
    const Call* chip = textCall(s, "Spotify");
    ASSERT_TRUE(chip);
    EXPECT_NEAR(chip->bounds.x, 27, near);
    EXPECT_NEAR(midOf(*chip, 96), 72, near);
    images = s.callsOf(Kind::image);
    bool chipIcon = false;
    for (const Call& c : images)
        chipIcon |= std::abs(local(c.bounds, 96).x - 11) < near && std::abs(local(c.bounds, 96).width - 13) < near;
    EXPECT_TRUE(chipIcon);
}

// The clip in effect for the white copy of a lyric line, widget-local.
std::optional<RectF> glowClip(const RecordingSurface& s, const QString& line, double top)
{
    // Remembers the last clip seen on the way to the white text; restores are not followed. The
    // colour test ignores alpha, so a lit line drawn partly transparent is still found. Without a
    // white copy the result is empty.
    std::optional<RectF> clip;
    for (const Call& c : s.calls()) {
        if (c.kind == Kind::clip)
            clip = local(c.bounds, top);
        if (c.kind == Kind::text && c.text == line && c.color.rgb() == QColor(Qt::white).rgb())
            return clip;
    }
    return std::nullopt;
}

TEST_F(MusicWidgetTest, TheLyricGlowLightsTheLineFromItsLeft)
{
    // A last line that began 2 s ago glows halfway: g = 0.5.
    MusicWidget::Lines lines;
    // The lines are filled by hand: a Spotify that can be controlled gives the classic layout,
    // while info is a NetEase record, the one whose lyric times drive the glow.
    lines.player = P::spotify;
    lines.title = "Song";
    lines.sub = "A lyric line";
    lines.showsLyric = true;
    lines.canControl = true;
    lines.state = S::paused;
    lines.info = play(P::netease, S::paused, "Lyric", "", 200, 12);
    lyrics("Lyric", { { 10, "A lyric line" } });
    const WidgetCanvas canvas { 0, 96, 1, 1, 1, 1, std::nullopt, 0 };
    const double tw = std::ceil(measureText("A lyric line", systemFont(11.5)).width);

    RecordingSurface s;
    widget->drawBody(s, canvas, { 200, 96 }, lines);
    auto texts = textCalls(s, "A lyric line");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[0]->color.alphaF(), Ink::reply().alphaF() * 0.75, 0.01) << "the dim line under it";
    ASSERT_TRUE(texts[1]->shadow);
    EXPECT_NEAR(texts[1]->shadow->blur, 6, near);
    EXPECT_EQ(texts[1]->shadow->color.rgb(), QColor::fromRgbF(1, 0.85f, 0.55f).rgb());
    std::optional<RectF> clip = glowClip(s, "A lyric line", 96);
    ASSERT_TRUE(clip);
    // The clip starts 2 points before the text and ends g × (tw + 10) after its start. The 10
    // spare points carry it past the end of the line when g reaches 1, as the Reduce Motion case
    // shows.
    EXPECT_NEAR(clip->minX(), 66 - 2, near);
    EXPECT_NEAR(clip->maxX(), 66 + (tw + 10) / 2, near);

    // Reduce Motion: the whole line lit at once.
    reduced = true;
    s.clear();
    widget->drawBody(s, canvas, { 200, 96 }, lines);
    clip = glowClip(s, "A lyric line", 96);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->maxX(), 66 + tw + 10, near);

    // Shown 0.08 s ahead of its start, the line is not lit yet.
    reduced = false;
    // At position 12 the line that starts at 12.05 is already the current one, but its fraction is
    // 0, so the white copy is not drawn at all.
    lyrics("Lyric", { { 10, "before" }, { 12.05, "A lyric line" } });
    s.clear();
    widget->drawBody(s, canvas, { 200, 96 }, lines);
    EXPECT_EQ(textCalls(s, "A lyric line").size(), 1u);
}

TEST_F(MusicWidgetTest, PosterCrossFadesItsText)
{
    play(P::netease, S::playing, "Old", "", 200, 10);
    setArtwork(P::netease, "Old");
    // Drawn for its effect: the widget has to have shown the old text to have something to fade
    // from. A second later that first fade is over.
    drawn(Placement::body, { 200, 200 });
    clock += 1;
    play(P::netease, S::playing, "New", "", 200, 10);
    setArtwork(P::netease, "New");
    drawn(Placement::body, { 200, 200 });
    EXPECT_EQ(widget->fadeFrom(), "Old");
    EXPECT_EQ(widget->fadeTo(), "New");
    clock += 0.09;
    RecordingSurface s = drawn(Placement::body, { 200, 200 });

    // Full-bleed artwork, radius 18, the dark band over the bottom 78 points, the text in (16, 146, 168, 40).
    auto images = s.callsOf(Kind::image);
    ASSERT_FALSE(images.empty());
    expectRect(local(images[0].bounds, 200), { 0, 0, 200, 200 }, "artwork");
    auto bands = s.callsOf(Kind::linearGradient);
    ASSERT_EQ(bands.size(), 1u);
    expectRect(local(bands[0].bounds, 200), { 0, 122, 200, 78 }, "band");
    EXPECT_NEAR(bands[0].stops.back().color.alphaF(), 0.78, 0.01);
    const Call* old = textCall(s, "Old");
    const Call* now = textCall(s, "New");
    ASSERT_TRUE(old && now);
    // Half of the 0.18 s has gone by, yet the new text is nearly full. The numbers fit a curve
    // that slows towards its end: 1 - (1 - 0.5)^4 = 15/16, with the remaining 1/16 for the old
    // text.
    EXPECT_NEAR(old->color.alphaF(), 1.0 / 16, 0.01);
    EXPECT_NEAR(now->color.alphaF(), 15.0 / 16, 0.01);
    EXPECT_NEAR(now->bounds.x, 16, near);
    EXPECT_NEAR(200 - now->bounds.y - lineBox(now->font), 146, near) << "laid out from the box's top";

    // Without artwork: one line centred on y = 100; the placeholder in the title ink.
    center->removeArtwork(P::netease);
    clock += 1;
    s = drawn(Placement::body, { 200, 200 });
    now = textCall(s, "New");
    ASSERT_TRUE(now);
    EXPECT_NEAR(midOf(*now, 200), 100, near);
    EXPECT_EQ(now->color.rgb(), Ink::percent().rgb());
    EXPECT_TRUE(s.callsOf(Kind::image).empty());
    EXPECT_TRUE(s.callsOf(Kind::stroke).empty()) << "no buttons";
}

TEST_F(MusicWidgetTest, ButtonsOfAPlayerThatIsNotRunning)
{
    play(P::spotify, S::playing, "Song");
    auto lines = MusicWidget::lines(*center);
    ASSERT_TRUE(lines);
    ASSERT_TRUE(lines->canControl);
    quit(P::spotify);
    center->tick();
    center->setRecord(*lines->info);
    lines->canControl = false; // as a record of a player that stopped running shows until it is dropped
    // The pointer sits on play/pause, so the missing disc is due to the lack of control and not to
    // the lack of a hover.
    pointer = PointF { 148, 72 };
    hover = 1;
    RecordingSurface s;
    widget->drawControls(s, WidgetCanvas { 0, 96, 1, 1, 1, 1, pointer, hover }, { 200, 96 }, *lines);
    EXPECT_TRUE(s.callsOf(Kind::fill).empty()) << "no discs";
    auto symbols = s.callsOf(Kind::image);
    ASSERT_EQ(symbols.size(), 3u);
    for (const Call& c : symbols)
        EXPECT_NEAR(c.opacity, 0.28, 0.001);

    // Driven and hovered: play/pause gets its stronger disc and a full symbol.
    lines->canControl = true;
    s.clear();
    widget->drawControls(s, WidgetCanvas { 0, 96, 1, 1, 1, 1, pointer, hover }, { 200, 96 }, *lines);
    auto discs = s.callsOf(Kind::fill);
    ASSERT_EQ(discs.size(), 1u) << "previous and next have no disc unless hovered";
    EXPECT_NEAR(discs[0].color.alphaF(), 0.18, 0.01);
    s.clear();
    // The pointer is over next now. Play/pause falls back to its resting disc of 0.1, and next,
    // drawn after it, gets a hover disc of 0.12.
    widget->drawControls(s, WidgetCanvas { 0, 96, 1, 1, 1, 1, PointF { 176, 72 }, 1 }, { 200, 96 }, *lines);
    discs = s.callsOf(Kind::fill);
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_NEAR(discs[0].color.alphaF(), 0.1, 0.01);
    EXPECT_NEAR(discs[1].color.alphaF(), 0.12, 0.01);
}

// The title has 66 points from x 30, up to 96, short of the bars that begin at 103. The artist
// gets what the title and a gap of 8 leave over, hence the cut at 66 - tw - 8.
TEST_F(MusicWidgetTest, EarReadout)
{
    play(P::spotify, S::playing, "Song", "Artist");
    RecordingSurface s = drawn(Placement::rightEar, { 120, 38 });
    const Call* title = textCall(s, "Song");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->bounds.x, 30, near);
    EXPECT_NEAR(midOf(*title, 38), 19, near);
    const double tw = std::ceil(measureText("Song", systemFont(12, FontWeight::medium)).width);
    // Room 66: the artist follows a short title, cut to what is left.
    const QString cut = truncateEllipsis("Artist", 66 - tw - 8, systemFont(12, FontWeight::medium));
    ASSERT_TRUE(textCall(s, cut));
    EXPECT_NEAR(textCall(s, cut)->bounds.x, 30 + tw + 8, near);
    int bars = 0;
    for (const Call& c : s.callsOf(Kind::fill)) {
        RectF r = local(c.bounds, 38);
        bars += r.minX() >= 103 - near && r.maxX() <= 112 + near && std::abs(r.maxY() - 23.5) < near;
    }
    EXPECT_EQ(bars, 3);

    play(P::spotify, S::playing, "Song", "Song");
    s = drawn(Placement::rightEar, { 120, 38 });
    EXPECT_EQ(textCalls(s, "Song").size(), 1u) << "the artist equal to the title is left out";
}

// ---- skins

TEST_F(MusicWidgetTest, SkinsDrawTheirOwnLooks)
{
    play(P::spotify, S::playing, "Song", "Artist", 200, 50);

    skin = "vinyl";
    RecordingSurface s = drawn(Placement::body, { 200, 96 });
    auto strokes = s.callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 4u);
    // The grooves lie at 0.04, 0.10, 0.16 and 0.22 of the 44-point disc, measured in from its
    // edge.
    const double insets[] = { 1.76, 4.4, 7.04, 9.68 };
    for (int i = 0; i < 4; ++i)
        expectRect(local(strokes[i].bounds, 96), RectF(12, 12, 44, 44).insetBy(insets[i], insets[i]), "groove");
    // The label is 0.4 of the disc, 17.6, and centred: 12 + (44 - 17.6) / 2 = 25.2. Artwork later
    // takes the same square.
    bool label = false;
    for (const Call& c : s.callsOf(Kind::fill)) {
        if (std::abs(local(c.bounds, 96).x - 25.2) < near && std::abs(c.bounds.width - 17.6) < near)
            label = c.color.rgb() == MusicPlayerIDs::accent(P::spotify).rgb();
    }
    EXPECT_TRUE(label) << "the accent label without artwork";
    EXPECT_FALSE(textCall(s, "0:50")) << "skins draw no times";
    setArtwork(P::spotify, "Song");
    s = drawn(Placement::body, { 200, 96 });
    expectRect(local(s.callsOf(Kind::image)[0].bounds, 96), { 25.2, 25.2, 17.6, 17.6 }, "artwork label");

    skin = "lyric";
    // With no lyric settled the skin shows the artist as its line. It stands at 0.45 of the height
    // in the large and small widgets, 90 and 43.2, and at 42 in the medium one.
    const struct {
        SizeF size;
        double mid;
        double points;
    } lyricRows[] = { { { 200, 96 }, 42, 19 }, { { 200, 200 }, 90, 19 }, { { 96, 96 }, 43.2, 15 } };
    for (const auto& row : lyricRows) {
        s = drawn(Placement::body, row.size);
        const Call* line = textCall(s, "Artist");
        ASSERT_TRUE(line);
        EXPECT_NEAR(midOf(*line, row.size.height), row.mid, near);
        EXPECT_EQ(line->font.pointSizeF(), row.points);
        EXPECT_TRUE(line->font.bold());
    }

    skin = "aurora";
    // The radius is 18 at a height of 150, but at 30 it is held to half the height, 15.
    for (auto [height, radius] : { std::pair { 150.0, 18.0 }, std::pair { 30.0, 15.0 } }) {
        s = drawn(Placement::body, { 200, height });
        auto clips = s.callsOf(Kind::clip);
        ASSERT_FALSE(clips.empty());
        // A rounded clip's corner: the point half a radius in from both edges lies outside it.
        const RectF card = clips[0].bounds;
        // A round corner crosses its diagonal 1 - 1/√2 = 0.293 radii from both edges. The point at
        // 0.2 must fall outside and the one at 0.35 inside, so the pair pins the radius from both
        // sides.
        EXPECT_FALSE(clips[0].path.contains(QPointF(card.minX() + radius * 0.2, card.minY() + radius * 0.2)));
        EXPECT_TRUE(clips[0].path.contains(QPointF(card.minX() + radius * 0.35, card.minY() + radius * 0.35)));
    }

    // An unknown id draws the classic layout.
    skin = "neon";
    s = drawn(Placement::body, { 200, 96 });
    EXPECT_TRUE(textCall(s, "0:50"));
}

TEST_F(MusicWidgetTest, AVinylChoiceLeavesNetEaseAPoster)
{
    skin = "vinyl";
    play(P::netease, S::playing, "Song", "Artist", 200, 50);
    // Starts the poster's fade; the draw a second later is the one examined. No strokes there
    // means no vinyl grooves.
    drawn(Placement::body, { 200, 96 });
    clock += 1; // past the poster's fade-in
    RecordingSurface s = drawn(Placement::body, { 200, 96 });
    EXPECT_TRUE(s.callsOf(Kind::stroke).empty());
    EXPECT_TRUE(textCall(s, "Song"));
}

// ---- bad input

TEST_F(MusicWidgetTest, BadInputDegradesInPlace)
{
    const QString longText(1000, QChar(u'字'));
    // Goes through an empty and a far too long title, each with sizes that are zero, ordinary or
    // not a number, in each skin. The check on the body is that recorded positions are finite; the
    // ear and the animation calls just have to return.
    for (const QString& title : { QString(), longText }) {
        NowPlaying r = play(P::spotify, S::playing, title, longText, NAN, NAN);
        // play() has set NaN for length and position; the position is then made infinite, so the
        // record holds both kinds of non-finite number.
        r.position = std::numeric_limits<double>::infinity();
        center->setRecord(r);
        center->setArtwork(P::spotify, { title, QImage() });
        lyrics(title, { { 0, longText } });
        for (SizeF size : { SizeF { 0, 0 }, SizeF { 200, 96 }, SizeF { NAN, 96 }, SizeF { 200, 200 } }) {
            for (const char* id : { "classic", "vinyl", "lyric", "aurora" }) {
                skin = id;
                RecordingSurface s = drawn(Placement::body, size);
                for (const Call& c : s.drawings()) {
                    const RectF b = c.bounds;
                    EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y)) << id;
                }
                drawn(Placement::leftEar, size);
                WidgetContext ctx;
                widget->isAnimating(Placement::body, ctx);
                widget->animatedRects(Placement::body, size, ctx);
            }
        }
    }
    // The poster with a long lyric and a zero-size picture.
    NowPlaying n = play(P::netease, S::playing, "Song", "", 200, 5);
    lyrics("Song", { { 0, longText } });
    setArtwork(P::netease, "Song", { 0, 0 });
    RecordingSurface s = drawn(Placement::body, { 200, 200 });
    // The box is 200 less 16 on each side, 168. Each piece of text drawn has to fit it, so the
    // long lyric cannot go out as one line.
    for (const Call& c : s.callsOf(Kind::text))
        EXPECT_LE(measureText(c.text, c.font).width, 168 + near) << "wrapped inside the box";
}

// ---- renders at scale 2

TEST_F(MusicWidgetTest, RenderedClassicAndPoster)
{
    play(P::spotify, S::playing, "Song", "Artist", 200, 100);
    setArtwork(P::spotify, "Song", { 64, 64 }, Qt::red);
    {
        testsupport::ViewImage view(200, 96);
        {
            // The painter lives in its own block because it has to be finished before the image is
            // read.
            QPainter painter(&view.image());
            QPainterSurface surface(painter, view.height());
            WidgetContext ctx;
            widget->draw(
                surface, WidgetCanvas { 0, 96, 1, 1, 1, 1, std::nullopt, 0 }, Placement::body, { 200, 96 }, ctx);
        }
        // Artwork (12, 12, 44, 44): red in its middle, nothing outside its rounded corner.
        EXPECT_GT(view.at(34, 96 - 34).red(), 200);
        EXPECT_LT(view.at(12.5, 96 - 12.5).alpha(), 60);
        // The progress bar half full: lit at x 40, the faint track at x 90, on y 69.5.
        EXPECT_GT(view.at(40, 96 - 69.5).alpha(), 180);
        // Half of the 200 s fills the bar from 12 to 57, so x 40 is lit and x 90 lies on the bare
        // track.
        const QColor track = view.at(90, 96 - 69.5);
        EXPECT_GT(track.alpha(), 10);
        EXPECT_LT(track.alpha(), 80);
    }

    quit(P::spotify);
    center->removeRecord(P::spotify);
    play(P::netease, S::playing, "Song", "", 200, 10);
    setArtwork(P::netease, "Song", { 64, 64 }, Qt::red);
    testsupport::ViewImage view(200, 200);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget->drawBody(surface, WidgetCanvas { 0, 200, 1, 1, 1, 1, std::nullopt, 0 }, { 200, 200 },
            MusicWidget::lines(*center));
    }
    EXPECT_LT(view.at(1, 199).alpha(), 60) << "the radius-18 corner is cut";
    // Here y counts from the bottom. The first point is 50 below the top edge, clear of the band
    // that starts at 122; the second is 3 above the bottom, deep inside it. The picture is plain
    // red, so the difference comes from the band.
    const QColor top = view.at(100, 150);
    const QColor bottom = view.at(100, 3);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(bottom.red(), top.red() - 100) << "darkened under the caption band";
}

}
