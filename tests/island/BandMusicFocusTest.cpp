/*
 * Tests the band's clock texts and what it draws for its music and focus modules. A test changes
 * the fields of a ModuleSources, then calls music() or focus(), which draw the module into a fresh
 * RecordingSurface, and checks the recorded fills, texts, images and clips. Positions are in view
 * coordinates, where y grows upwards, so a module's rectangle is flipped before it is compared.
 * The focus ring test instead paints real pixels and samples them.
 */
#include "IslandFixture.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "island/IslandBand.h"
#include "island/PagelessSources.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "widgets/music/NowPlayingSource.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Kind = RecordingSurface::Kind;

// The player's icon comes from the music source.
class IconSource final : public NowPlayingSource {
public:
    // Only the icon matters here: the track's lines reach the band through ModuleSources::lines,
    // so current() can stay empty.
    QImage image;
    std::optional<MusicChoice> current() override { return std::nullopt; }
    bool isPlaying() const override { return false; }
    qint64 revision() const override { return 0; }
    QImage icon(MusicPlayerID) override { return image; }
    void activate(MusicPlayerID) override { }
};

class ModuleSources final : public LoneBandSources {
public:
    std::optional<BandMusicLines> lines;
    std::optional<QImage> artwork;
    BandFocusReading focus;
    IconSource icons;
    // Equal to positionAt in playing(), so no time has passed since the position was taken. A test
    // therefore sees exactly the position it set, even for a playing track.
    double uptime = 500;

    std::optional<BandMusicLines> musicLines() override { return lines; }
    std::optional<QImage> musicArtwork(MusicPlayerID) override { return artwork; }
    double musicUptime() override { return uptime; }
    BandFocusReading focusReading() override { return focus; }
    NowPlayingSource* music() override { return &icons; }
};

// A canvas at scale 1 with the module's top left at view (0, 100): module point (x, y) is view
// (x, 100 − y).
WidgetCanvas canvasAt(double scale = 1)
{
    WidgetCanvas canvas;
    canvas.originX = 0;
    canvas.topY = 100;
    canvas.scaleX = canvas.scaleY = canvas.emphasis = scale;
    canvas.alpha = 1;
    return canvas;
}

// The order is the order of drawing, which the tests rely on: the music module's two times are its
// last texts.
std::vector<QString> texts(const RecordingSurface& surface)
{
    std::vector<QString> all;
    for (const auto& call : surface.callsOf(Kind::text))
        all.push_back(call.text);
    return all;
}

// Gives the first match only, so it suits texts that appear once in a module.
std::optional<RecordingSurface::Call> textCall(const RecordingSurface& surface, const QString& text)
{
    for (const auto& call : surface.callsOf(Kind::text))
        if (call.text == text)
            return call;
    return std::nullopt;
}

// Fills of one colour (compared with alpha), in order.
std::vector<RectF> fills(const RecordingSurface& surface, const QColor& color)
{
    std::vector<RectF> out;
    for (const auto& call : surface.callsOf(Kind::fill))
        if (call.color.rgba() == color.rgba())
            out.push_back(call.bounds);
    return out;
}

// Both sides are brought to one format first, so a difference in storage alone does not fail the
// comparison. A missing second image never matches.
bool sameImage(const QImage& a, const std::optional<QImage>& b)
{
    return b && a.convertToFormat(QImage::Format_ARGB32_Premultiplied) == b->convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

BandMusicLines playing(PlayState state = PlayState::playing, double duration = 200, double position = 30)
{
    NowPlaying info;
    info.title = QStringLiteral("Song");
    info.artist = QStringLiteral("Band");
    info.state = state;
    info.duration = duration;
    info.position = position;
    // Matches ModuleSources::uptime; a different value would let a playing track's position move
    // on before it is drawn.
    info.positionAt = 500;
    return { MusicPlayerID::spotify, QStringLiteral("Song"), QStringLiteral("Band"), state, false, info };
}

class BandModulesTest : public ::testing::Test, public IslandFixture {
protected:
    // Shared with the band, so that a test can change the readings between two draws without
    // building a new band.
    std::shared_ptr<ModuleSources> sources = std::make_shared<ModuleSources>();
    // Must stay declared after `sources`, because members are initialised in order of declaration
    // and this one takes that pointer.
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(sources);
    std::unique_ptr<IslandController> c;

    void SetUp() override
    {
        // The expected texts are English literals and the language is global state, so it is fixed
        // here and handed back in TearDown.
        L10n::set(AppLanguage::en);
        IslandController::Environment parts = env();
        parts.band = band;
        c = island(parts);
    }
    void TearDown() override { L10n::set(AppLanguage::system); }

    RecordingSurface music(double width = 196)
    {
        RecordingSurface surface;
        band->drawBandMusic(*c, surface, canvasAt(), width);
        return surface;
    }
    RecordingSurface focus()
    {
        RecordingSurface surface;
        band->drawBandFocus(*c, surface, canvasAt(), 56);
        return surface;
    }
};

TEST(BandClock, MinutesAndSecondsWithoutHours)
{
    struct Row {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded: 65.9 gives 1:05. Minutes run on past an hour, as 3725 = 62 ×
    // 60 + 5 gives 62:05. Negative values and NaN count as zero.
    for (const Row& row : std::initializer_list<Row> { { 65.9, "1:05" }, { 0, "0:00" }, { -3, "0:00" },
             { 3725, "62:05" }, { std::nan(""), "0:00" }, { -INFINITY, "0:00" } })
        EXPECT_EQ(IslandBand::bandClock(row.seconds), row.text) << row.seconds;
    // Past any real track the clock stops at a century instead of overflowing.
    EXPECT_EQ(IslandBand::bandClock(1e300), IslandBand::bandClock(INFINITY));
    // The upper limit is a whole number of minutes.
    EXPECT_TRUE(IslandBand::bandClock(1e300).endsWith(":00"));
}

TEST(BandClock, FocusMinutesRoundUp)
{
    // 61 seconds are just over one minute and already show as 2, while 1500 are exactly 25 and
    // stay so. Negative and NaN inputs give 0.
    EXPECT_EQ(IslandBand::focusMinutes(61), "2'");
    EXPECT_EQ(IslandBand::focusMinutes(0), "0'");
    EXPECT_EQ(IslandBand::focusMinutes(1500), "25'");
    EXPECT_EQ(IslandBand::focusMinutes(-5), "0'");
    EXPECT_EQ(IslandBand::focusMinutes(std::nan("")), "0'");
}

TEST_F(BandModulesTest, WithoutAPlayerTheMusicModuleShowsItsEmptyState)
{
    RecordingSurface s = music();
    // The well over the artwork square (0, 4, 46, 46).
    const auto wells = fills(s, DS::well());
    ASSERT_EQ(wells.size(), 1u);
    // The square starts 4 below the module's top and is 46 high, so its lower edge in the view is
    // 100 − 4 − 46 = 50. Its centre is then (23, 73), where the note symbol must sit.
    EXPECT_EQ(wells[0], (RectF { 0, 50, 46, 46 }));
    const auto images = s.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(sameImage(images[0].image, SymbolCache::image("music.note", 18, FontWeight::semibold, DS::ink3())));
    EXPECT_NEAR(images[0].bounds.midX(), 23, 1e-9);
    EXPECT_NEAR(images[0].bounds.midY(), 73, 1e-9);
    // Only an upper bound, since the symbol's own shape may be narrower than the 18 points asked
    // for.
    EXPECT_LE(images[0].bounds.width, 18 + 1e-9);
    EXPECT_EQ(texts(s), (std::vector<QString> { "Nothing playing", "Play something" }));
    EXPECT_EQ(textCall(s, "Nothing playing")->color.rgba(), DS::ink2().rgba());
    EXPECT_EQ(textCall(s, "Play something")->color.rgba(), DS::ink3().rgba());
}

TEST_F(BandModulesTest, TheTextLinesFollowLyricsAndArtist)
{
    struct Row {
        bool lyric;
        const char* artist;
        const char* sub;
        std::vector<QString> lines;
    };
    // Without a lyric, `sub` is the second line whatever it holds. With one, the artist takes the
    // second line and the lyric the third, and an empty artist is not drawn at all.
    const std::vector<Row> rows {
        { false, "Band", "Band", { "Song", "Band" } },
        { false, "", "Some tab", { "Song", "Some tab" } },
        { true, "Band", "la la la", { "Song", "Band", "la la la" } },
        { true, "", "la la la", { "Song", "la la la" } },
    };
    for (const Row& row : rows) {
        BandMusicLines lines = playing();
        lines.showsLyric = row.lyric;
        lines.info->artist = row.artist;
        lines.sub = row.sub;
        sources->lines = lines;
        RecordingSurface s = music();
        std::vector<QString> all = texts(s);
        // Stops the test before the subtraction below could wrap around on an unsigned size.
        ASSERT_GE(all.size(), 2u);
        all.resize(all.size() - 2); // the two times
        EXPECT_EQ(all, row.lines) << row.lyric << " " << row.artist;
        // A lyric with no artist stands in the third line, not the second.
        if (row.lyric && std::string(row.artist).empty())
            EXPECT_EQ(textCall(s, "la la la")->color.rgba(), DS::ink3().rgba());
    }
}

TEST_F(BandModulesTest, OnlyAPlayingPlayerShowsThePauseBadge)
{
    for (PlayState state : { PlayState::playing, PlayState::paused, PlayState::stopped, PlayState::unknown }) {
        sources->lines = playing(state);
        RecordingSurface s = music();
        // The badge's own red serves to find it among the other fills; there must be exactly one
        // in every state.
        const auto reds = fills(s, QColor::fromRgbF(1.0f, 0.23f, 0.27f, 1.0f));
        ASSERT_EQ(reds.size(), 1u);
        // The badge sits at the artwork's lower left, its bottom edge level with the square's at
        // 50. Its centre is (2 + 7, 50 + 7) = (9, 57), where the symbol is expected.
        EXPECT_EQ(reds[0], (RectF { 2, 50, 14, 14 }));
        const auto images = s.callsOf(Kind::image);
        ASSERT_FALSE(images.empty());
        const QString symbol = state == PlayState::playing ? "pause.fill" : "play.fill";
        // The badge symbol is the last image drawn, after any icon or artwork, so back() finds it.
        EXPECT_TRUE(sameImage(images.back().image, SymbolCache::image(symbol, 7, FontWeight::bold, Qt::white)))
            << PlayStates::rawValue(state).toStdString();
        EXPECT_NEAR(images.back().bounds.midX(), 9, 1e-9);
        EXPECT_NEAR(images.back().bounds.midY(), 57, 1e-9);
    }
}

TEST_F(BandModulesTest, TrackAndProgressKeepTheirSmallestWidths)
{
    // The track is white at 18 % and the progress is opaque white. fills() compares alpha too, so
    // the two bars can be told apart.
    const QColor track = QColor::fromRgbF(1, 1, 1, 0.18f);
    const QColor white = Qt::white;

    // Half-way through a 200-second track.
    sources->lines = playing(PlayState::paused, 200, 100);
    RecordingSurface s = music();
    auto tracks = fills(s, track);
    auto bars = fills(s, white);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].minX(), tracks[0].minX());
    // 100 of 200 seconds is half of the track's width, and both bars start at the same x.
    EXPECT_NEAR(bars[0].width, tracks[0].width / 2, 1e-9);
    EXPECT_NEAR(tracks[0].midY(), 100 - 50, 1e-9);
    // The last text is the duration: 200 seconds are 3:20.
    EXPECT_EQ(texts(s).back(), "3:20");

    // At the duration the progress fills the track; a position past it is held there.
    sources->lines = playing(PlayState::paused, 200, 250);
    s = music();
    EXPECT_NEAR(fills(s, white)[0].width, fills(s, track)[0].width, 1e-9);

    // Just started: at least 3 points. A narrow module: the track at least 8.
    sources->lines = playing(PlayState::paused, 200, 0.1);
    s = music(90);
    ASSERT_EQ(fills(s, track).size(), 1u);
    // At a width of 90 the track is held at 8. The true progress would be 0.1 / 200 × 8 = 0.004
    // points, which is raised to 3.
    EXPECT_EQ(fills(s, track)[0].width, 8);
    EXPECT_EQ(fills(s, white)[0].width, 3);

    // Not started: a track and no progress.
    sources->lines = playing(PlayState::paused, 200, 0);
    // The smallest width applies only once the track has started; at position 0 there must be no
    // bar at all.
    EXPECT_TRUE(fills(music(), white).empty());
}

TEST_F(BandModulesTest, AnUnknownDurationShowsDashesAndNoProgress)
{
    // A duration of 0 stands for an unknown one: the elapsed time still shows, but there is
    // nothing to measure progress against.
    sources->lines = playing(PlayState::playing, 0, 42);
    RecordingSurface s = music();
    std::vector<QString> all = texts(s);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "0:42");
    EXPECT_EQ(all.back(), "—:—");
    EXPECT_EQ(fills(s, QColor::fromRgbF(1, 1, 1, 0.18f)).size(), 1u);
    EXPECT_TRUE(fills(s, Qt::white).empty());
    // The right text ends at the module's right edge.
    const auto right = textCall(s, "—:—");
    EXPECT_LE(right->bounds.x, 196);
    EXPECT_GT(right->bounds.x, 196 - 40);

    // No record at all: 0:00 and dashes.
    BandMusicLines bare = playing();
    // Title and artist are still present here, so only the times and the progress lose their
    // source.
    bare.info.reset();
    sources->lines = bare;
    all = texts(music());
    EXPECT_EQ(all[all.size() - 2], "0:00");
    EXPECT_EQ(all.back(), "—:—");
}

TEST_F(BandModulesTest, ArtworkCoversTheClippedSquareElseTheBrandGradientAndIcon)
{
    sources->lines = playing();
    // Twice as wide as high, so covering the square and fitting inside it give different sizes.
    QImage wide(100, 50, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    sources->artwork = wide;
    RecordingSurface s = music();
    const auto clips = s.callsOf(Kind::clip);
    ASSERT_EQ(clips.size(), 1u);
    // The cover picture spans x from −23 to 69, so 23 points on each side would spill out of the
    // square without this clip.
    EXPECT_EQ(clips[0].bounds, (RectF { 0, 50, 46, 46 }));
    auto images = s.callsOf(Kind::image);
    ASSERT_FALSE(images.empty());
    // Scaled by 46 / 50 to cover: 92 × 46, centred on the square.
    EXPECT_EQ(images[0].bounds, (RectF { 23 - 46, 50, 92, 46 }));
    EXPECT_TRUE(s.callsOf(Kind::linearGradient).empty());

    // No artwork (or a null one): the gradient, and the icon inset by 20 %.
    for (std::optional<QImage> none : { std::optional<QImage>(), std::optional<QImage>(QImage()) }) {
        // An optional holding a null image must count as no artwork, just like an empty optional.
        sources->artwork = none;
        sources->icons.image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        sources->icons.image.fill(Qt::blue);
        s = music();
        const auto gradients = s.callsOf(Kind::linearGradient);
        ASSERT_EQ(gradients.size(), 1u);
        const QColor brand = MusicPlayerIDs::brand(MusicPlayerID::spotify);
        const QColor top = gradients[0].stops.front().color;
        // The top colour is the brand mixed 20 % towards white, so a channel of 0.5 becomes 0.6;
        // the bottom is the brand at 45 %, and 0.5 becomes 0.225.
        EXPECT_NEAR(top.redF(), brand.redF() + (1 - brand.redF()) * 0.2, 0.01);
        EXPECT_NEAR(gradients[0].stops.back().color.greenF(), brand.greenF() * 0.45, 0.01);
        // The view's y grows upwards, so a start with the larger y is the upper end.
        EXPECT_GT(gradients[0].start.y, gradients[0].end.y) << "lighter at the top";
        images = s.callsOf(Kind::image);
        ASSERT_GE(images.size(), 2u);
        const RectF icon = images[0].bounds;
        // 20 % of 46 is 9.2 on each side, which leaves 46 − 18.4 = 27.6 for the icon and puts its
        // lower edge at 50 + 9.2 = 59.2.
        EXPECT_NEAR(icon.x, 9.2, 1e-9);
        EXPECT_NEAR(icon.y, 59.2, 1e-9);
        EXPECT_NEAR(icon.width, 27.6, 1e-9);
        EXPECT_NEAR(icon.height, 27.6, 1e-9);
    }

    // No icon either: the gradient alone, and the rest of the module still drawn.
    sources->icons.image = QImage();
    s = music();
    EXPECT_EQ(s.callsOf(Kind::image).size(), 1u) << "only the badge symbol";
    EXPECT_EQ(texts(s).front(), "Song");
}

TEST_F(BandModulesTest, FocusLabelsAndMinuteColours)
{
    struct Row {
        BandFocusReading reading;
        const char* minutes;
        QColor minutesColor;
        const char* label;
        QColor labelColor;
    };
    const QColor accent = QColor::fromRgbF(1.0f, 0.38f, 0.33f, 1.0f);
    // In these rows the last flag decides how bright the minutes are: ink1 when it is set, ink2
    // when it is not. The label takes the accent colour only while focusing. The progress value
    // has no effect on the texts.
    const std::vector<Row> rows {
        { { 1500, 0.1, true, false, true }, "25'", DS::ink1(), "Focusing", accent },
        { { 61, 0.5, false, false, true }, "2'", DS::ink1(), "On a break", DS::ink3() },
        { { 1500, 0, false, true, false }, "25'", DS::ink2(), "Click to start", DS::ink3() },
        { { 0, 0.9, false, false, false }, "0'", DS::ink2(), "Paused", DS::ink3() },
    };
    for (const Row& row : rows) {
        sources->focus = row.reading;
        RecordingSurface s = focus();
        // The minutes are drawn before the label. The assertion also makes sure that both texts
        // exist before textCall's results are dereferenced below.
        ASSERT_EQ(texts(s), (std::vector<QString> { row.minutes, row.label })) << row.label;
        EXPECT_EQ(textCall(s, row.minutes)->color.rgba(), row.minutesColor.rgba()) << row.label;
        EXPECT_EQ(textCall(s, row.label)->color.rgba(), row.labelColor.rgba()) << row.label;
    }
}

// The ring at scale 2, drawn: progress lights the arc clockwise from the top.
TEST_F(BandModulesTest, TheFocusRingLightsItsShareClockwiseFromTheTop)
{
    const QColor accent = QColor::fromRgbF(1.0f, 0.38f, 0.33f, 1.0f);
    auto draw = [&](double progress) {
        sources->focus = { 600, progress, true, false, true };
        QImage image(120, 140, QImage::Format_ARGB32_Premultiplied);
        // A black ground makes whatever the ring paints the only source of red.
        image.fill(Qt::black);
        {
            // The inner scope ends the painter before the image is returned, so no painting is
            // still open on it.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterSurface surface(painter, 140);
            WidgetCanvas canvas = canvasAt(2);
            // At scale 2 the centre, 28 across and 20 down in the module, lands at view (2 × 28,
            // 130 − 2 × 20) = (56, 90).
            canvas.topY = 130;
            band->drawBandFocus(*c, surface, canvas, 56);
        }
        return image;
    };
    // Centre at view (56, 90), radius 34: sample the ring's four diagonal points (image y = 140 − view y).
    auto lit = [&](const QImage& image, double degrees) {
        // Angles run counterclockwise from the right, with y upwards. For 45° the offset is 34 ×
        // 0.707 ≈ 24, which gives the pixel (80, 26), up and to the right of the centre.
        const double a = degrees * M_PI / 180;
        const QColor px = image.pixelColor(int(std::lround(56 + 34 * std::cos(a))), int(std::lround(140 - (90 + 34 * std::sin(a)))));
        // The accent is about 255 red and 97 green. The limit on green keeps a white or grey pixel
        // of the track from counting as lit.
        return px.red() > 200 && px.green() < 150;
    };
    // A quarter clockwise from the top covers 90° down to 0°, so of the four samples only 45° lies
    // on it.
    const QImage quarter = draw(0.25);
    EXPECT_TRUE(lit(quarter, 45)) << "top right";
    EXPECT_FALSE(lit(quarter, 135));
    EXPECT_FALSE(lit(quarter, 225));
    EXPECT_FALSE(lit(quarter, 315));
    // So small a share must light nothing, not even a dot at the start.
    const QImage nothing = draw(0.0005);
    for (double d : { 45, 135, 225, 315 })
        EXPECT_FALSE(lit(nothing, d)) << d;
    // The track still shows.
    EXPECT_GT(nothing.pixelColor(56 + 34, 140 - 90).red(), 20);
    const QImage closed = draw(1);
    // Here 90° is sampled as well, because it is where the arc starts and ends: a full ring must
    // show no gap there.
    for (double d : { 45, 90, 135, 225, 315 })
        EXPECT_TRUE(lit(closed, d)) << d;
    (void)accent;
}

}
