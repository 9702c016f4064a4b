/*
 * Checks what a frame of the island draws, in two ways: a recording surface keeps the list of
 * drawing calls for tests of order, colour and geometry, and a painted image serves the tests of
 * pixels. The fixture builds a controller on a small screen with fake neighbours, whose public
 * fields the tests set before drawing and read back afterwards. Moments of an animation are
 * reached by snapping the open progress, by resting the split at a value or by moving the
 * fixture's clock on, so nothing here waits for real time. View coordinates have y up: maxY is the
 * island's top edge.
 */
#include "island/IslandDrawing.h"
#include "island/IslandLayout.h"

#include "IslandFixture.h"
#include "foundation/Palette.h"
#include "foundation/Prefs.h"
#include "foundation/SystemFont.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/PagelessSources.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/music/NowPlayingSource.h"
#include "support/WidgetAreaEdits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using Kind = RecordingSurface::Kind;

// A player whose state is one optional: while the choice is empty nothing plays, and setting it
// makes the source report playing.
class FakeMusicSource final : public NowPlayingSource {
public:
    std::optional<MusicChoice> choice;
    std::optional<MusicChoice> current() override { return choice; }
    bool isPlaying() const override { return choice.has_value(); }
    // Constant, so a changed choice is not announced through the revision; the tests draw again by
    // hand instead.
    qint64 revision() const override { return 0; }
    QImage icon(MusicPlayerID) override
    {
        // A plain white square is enough, as the tests count image calls and do not look at the
        // icon's pixels.
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    }
    void activate(MusicPlayerID) override { }
};

// Each neighbour leaves a marker text where it draws, so the order of the frame can be read back.
class FakeDrawingSources final : public IslandDrawingSources {
public:
    // The defaults (black, no backdrop, motion allowed) give an opaque body, so a test names just
    // what it changes.
    IslandPrefs::Background background = IslandPrefs::Background::black;
    double backdrop = 0;
    bool reduced = false;
    // What the drawing is told about a drag. It is separate from the editor's own drag state, so a
    // test can show a drag without pressing anything.
    std::optional<EditorDragState> dragState;
    std::vector<GhostDrawing> ghostList;
    std::optional<QuotaOverrideReading> override;
    FakeMusicSource musicSource;
    std::optional<QImage> art;
    // The alpha is kept beside the kind because the fade of the open body reaches a widget through
    // its canvas.
    struct Drawn {
        WidgetKind kind;
        double alpha;
    };
    // Grows with each frame drawn; a test that draws several frames clears it in between.
    std::vector<Drawn> widgets;
    std::vector<std::pair<WidgetKind, double>> placeholders;

    IslandPrefs::Background effectiveBackground(IslandController&) override { return background; }
    double backdropStrength(IslandController&) override { return backdrop; }
    bool reduceMotion() override { return reduced; }
    std::optional<EditorDragState> drag(IslandController&) override { return dragState; }
    std::vector<GhostDrawing> ghosts(IslandController&) override { return ghostList; }
    std::optional<QuotaOverrideReading> quotaOverride() override { return override; }
    // Points into this object, so the sources must outlive whoever keeps the pointer; the
    // fixture's shared pointer sees to that.
    NowPlayingSource* music() override { return &musicSource; }
    std::optional<QImage> artwork(MusicPlayerID) override { return art; }

    void drawNotice(IslandController&, Surface& s, const RectF&) override { mark(s, "notice"); }
    void drawLevelHUD(IslandController&, Surface& s, const RectF&) override { mark(s, "level"); }
    void drawPalette(IslandController&, Surface& s, double) override { mark(s, "palette"); }
    void drawPreview(IslandController&, Surface& s) override { mark(s, "preview"); }
    // Records the call without leaving a marker, so placeholders do not show up in the texts of a
    // frame.
    void drawPlaceholder(IslandController&, Surface&, WidgetKind kind, double alpha) override
    {
        placeholders.emplace_back(kind, alpha);
    }
    // Does both: the list tells which widget was drawn and how faded, the marker where in the
    // frame it came.
    void drawEditingWidget(
        IslandController&, Surface& s, WidgetKind kind, const WidgetCanvas& canvas, SizeF, Placement) override
    {
        widgets.push_back({ kind, canvas.alpha });
        mark(s, "widget");
    }

    // Font and position do not matter here: the text itself is the marker, found again by
    // textIndex.
    static void mark(Surface& s, const char* text) { s.drawText(QString::fromLatin1(text), QFont(), Qt::white, {}); }
};

// Adds a settable width for an activity at the right of the closed island; empty means there is
// none.
class FakeGeometrySources final : public PlacedGeometrySources {
public:
    std::optional<double> rightActivity;
    std::optional<double> activityRightWidth(IslandController&) override { return rightActivity; }
};

// An 800 × 300 screen whose hole is 200 × 32 at x 300: the panel is 236 high and the hole in view points
// (300, 204, 200, 32).
class IslandDrawingTest : public ::testing::Test, public IslandFixture {
protected:
    // The fixture keeps its own pointers to the parts it hands to the controller, so a test can
    // change a fake after the island is built and the next frame sees it.
    std::shared_ptr<FakeDrawingSources> sources = std::make_shared<FakeDrawingSources>();
    std::shared_ptr<IslandDrawing> drawing = std::make_shared<IslandDrawing>(sources);
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(std::make_shared<LoneBandSources>());
    std::shared_ptr<FakeGeometrySources> geometrySources = std::make_shared<FakeGeometrySources>();
    // Declared last and so destroyed first, while the fixture still holds the parts it draws with.
    std::unique_ptr<IslandController> c;

    static NotchScreen smallScreen()
    {
        NotchScreen n;
        n.frame = { 0, 0, 800, 300 };
        n.holeScreen = { 300, 0, 200, 32 };
        n.safeTop = 32;
        n.menuBar = 32;
        // Two device pixels to a point, so one square point is four pixels where a test counts
        // pixels.
        n.scale = 2;
        n.displayID = QStringLiteral("eDP-1");
        return n;
    }

    void SetUp() override
    {
        // The parts must be replaced before the island is made, as the environment is handed over
        // at construction.
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(geometrySources);
        parts.band = band;
        parts.drawing = drawing;
        c = island(parts, nullptr, smallScreen());
        // The cat would hide the percent text that several tests look for.
        c->cat().setCatOn(*c, false);
        // Puts the open shape in place at once instead of animating to it, so that a snapped
        // progress alone decides the island's size.
        c->motion().jumpShape(*c, { 200, 0, 400, 200 });
        // This value is not tied to an island, so it is put back to 1 here rather than left as an
        // earlier test had it.
        Ink::setBodyAlpha(1);
    }
    // The open island's highlight fully shown over `hover`, the pointer at `at`: the input follows the
    // target and its fade-in runs its course.
    void showHover(const IslandHover& hover, PointF at)
    {
        c->input().followHover(*c, hover, at);
        uptime += 1;
    }
    // The edit mode entered and faded fully in.
    void showEditMode()
    {
        enterEditMode(c->editor());
        uptime += 1;
    }
    // Worked out anew on each call. It changes with the open progress and the preview state, so
    // ask again after changing either.
    RectF islandRect() { return c->geometry().currentIsland(*c); }
    RectF hole() { return IslandGeometry::hole(*c); }

    // Draws one whole frame onto a fresh surface, so indices into its calls start at 0 for each
    // recording.
    RecordingSurface record()
    {
        RecordingSurface surface;
        drawing->draw(*c, surface);
        return surface;
    }

    testsupport::ViewImage render()
    {
        // The size of the panel in points: 800 wide, and 236 high as the comment on the fixture
        // says.
        testsupport::ViewImage image(800, 236);
        QPainter painter(&image.image());
        {
            // The inner scope destroys the surface before the painter it draws with is ended.
            QPainterSurface surface(painter, image.height());
            drawing->draw(*c, surface);
        }
        painter.end();
        return image;
    }

    // One usage widget placed in the body at widget frame (x from the centre, y from the top).
    void placeWidget(WidgetKind kind, Placement placement, RectF frame)
    {
        // The kind goes into the model's list for its placement as well as into the layout result
        // below, so that both agree on where the widget is.
        if (placement == Placement::body)
            testsupport::modelEdit(*c)->body.push_back(kind);
        else if (placement == Placement::leftEar)
            testsupport::modelEdit(*c)->left.push_back(kind);
        else
            testsupport::modelEdit(*c)->right.push_back(kind);
        // The layout result counts x from the island's left edge, while the argument and the
        // animated frame count from its centre. With a shape 400 wide, x = -100 becomes 100 in the
        // result.
        const double width = c->motion().shapeWidth();
        testsupport::resultEdit(*c)->frames[kind] = { frame.x + width / 2, frame.y, frame.width, frame.height };
        testsupport::resultEdit(*c)->placements[kind] = placement;
        testsupport::resultEdit(*c)->width = width;
        // The animated frame gets its values directly and so stands at its place from the first
        // frame drawn.
        DampedRect anim;
        anim.x.value = frame.x;
        anim.y.value = frame.y;
        anim.w.value = frame.width;
        anim.h.value = frame.height;
        (*testsupport::framesEdit(*c))[kind] = anim;
    }
};

// Returns the position in the full list of calls, not among those of the kind, so two results
// compare as drawing order. The search includes the call at from. A miss gives -1, which would
// pass a "comes before" check, so a test must make sure the earlier item was found.
int indexOf(const RecordingSurface& surface, Kind kind, const std::function<bool(const RecordingSurface::Call&)>& test,
    int from = 0)
{
    const auto& calls = surface.calls();
    for (int i = from; i < int(calls.size()); ++i)
        if (calls[i].kind == kind && test(calls[i]))
            return i;
    return -1;
}

// Finds the first text call that equals the text exactly; a marker drawn twice is found at its
// first place.
int textIndex(const RecordingSurface& surface, const QString& text)
{
    return indexOf(surface, Kind::text, [&](const auto& call) { return call.text == text; });
}

// The texts in drawing order, the fakes' markers among the real ones.
std::vector<QString> texts(const RecordingSurface& surface)
{
    std::vector<QString> out;
    for (const auto& call : surface.callsOf(Kind::text))
        out.push_back(call.text);
    return out;
}

bool hasText(const RecordingSurface& surface, const QString& text)
{
    return textIndex(surface, text) >= 0;
}

} // namespace

// --- Pixels ---------------------------------------------------------------------------------------------

TEST_F(IslandDrawingTest, AClosedIslandIsOpaqueBlackWithRoundBottomAndSquareTop)
{
    // Both settings would let an open body show through. The closed island has to stay opaque in
    // spite of them.
    sources->background = IslandPrefs::Background::liquid;
    sources->backdrop = 0.45;
    RectF r = islandRect();
    testsupport::ViewImage image = render();

    // Four points above the bottom edge, since y runs up, and in the middle, away from both
    // rounded corners.
    QColor inside = image.at(r.midX(), r.minY() + 4);
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_EQ(inside.red(), 0);
    EXPECT_EQ(image.at(r.minX() + 0.5, r.minY() + 0.5).alpha(), 0) << "outside the bottom-left rounding";
    EXPECT_EQ(image.at(r.minX() - 1, r.midY()).alpha(), 0);
    EXPECT_EQ(image.at(r.minX() + 0.5, r.maxY() - 0.5).alpha(), 255) << "the top corners are square";
}

// The view leaves uncleared what the frame then fills with opaque paint. Drawn over leftovers with only
// the rest cleared, the island must come out exactly as over a cleared panel; where glass or a backdrop
// shows through the open body, the body claims nothing.
TEST_F(IslandDrawingTest, TheOpaqueAreaIsCoveredWhateverLiesUnderIt)
{
    // One row is a background, a backdrop and an open progress, with whether the body may claim
    // pixels that the view then leaves uncleared.
    struct Case {
        const char* name;
        IslandPrefs::Background background;
        double backdrop;
        double progress;
        bool claims;
    };
    const Case cases[] = {
        { "open, black", IslandPrefs::Background::black, 0, 1, true },
        { "opening, black", IslandPrefs::Background::black, 0, 0.4, true },
        { "closed over a backdrop", IslandPrefs::Background::liquid, 0.45, 0, true },
        { "open over a backdrop", IslandPrefs::Background::black, 0.45, 1, false },
        { "open, glass", IslandPrefs::Background::liquid, 0, 1, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sources->background = k.background;
        sources->backdrop = k.backdrop;
        c->open().snapTo(k.progress);
        // The claimed area in device pixels, for the full 800 × 236 panel at scale 2.
        const std::vector<QRect> kept
            = IslandView::opaquePixels(drawing->opaqueArea(*c), QRect(0, 0, 800, 236), 236, 2);
        // Summed in 64 bits as width times height of each rectangle, to compare with the island's
        // area.
        qint64 keptPixels = 0;
        for (const QRect& r : kept)
            keptPixels += qint64(r.width()) * r.height();
        // The factor 4 turns square points into pixels at scale 2. An island of 400 × 200 points
        // has 320000 pixels, of which more than 256000 must be claimed. The rounded corners keep
        // the claim below the full area.
        if (k.claims)
            EXPECT_GT(keptPixels, 0.8 * islandRect().width * islandRect().height * 4) << "most of the body";
        else
            EXPECT_EQ(keptPixels, 0);

        // The reference: the same frame painted on a new image with nothing underneath.
        const QImage cleared = render().image();
        testsupport::ViewImage image(800, 236);
        QImage& piece = image.image();
        // Fills the image with leftovers that change in colour and opacity from pixel to pixel, so
        // one showing through is unlikely to match the reference by chance. The values are
        // premultiplied because a channel may not exceed alpha in that format.
        for (int y = 0; y < piece.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(piece.scanLine(y));
            for (int x = 0; x < piece.width(); ++x)
                row[x] = qPremultiply(qRgba((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255, (x + 3 * y) & 255));
        }
        // Has to come after the fill and before the painting, as the view clears around the
        // claimed area and the frame then covers the rest.
        IslandView::clearAround(piece, kept);
        {
            QPainter painter(&piece);
            QPainterSurface surface(painter, image.height());
            drawing->draw(*c, surface);
        }
        // Counts instead of checking each pixel, so a failure prints one number and not thousands
        // of lines. No difference is tolerated, not even by one step of a channel.
        int differing = 0;
        for (int y = 0; y < piece.height(); ++y)
            for (int x = 0; x < piece.width(); ++x)
                differing += piece.pixel(x, y) != cleared.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// The first three cases set the live progress against the preview state: state 2 is drawn open at
// progress 0, states 1 and 0 are drawn closed and opaque at progress 1. Without a preview state
// the live progress counts again.
TEST_F(IslandDrawingTest, APreviewFrameIsOpenOnlyForStateTwo)
{
    sources->background = IslandPrefs::Background::simulatedLiquid;
    sources->backdrop = 0.45;
    struct Case {
        const char* name;
        std::optional<int> preview;
        double progress;
        int alpha;
    };
    // (1 − 0.7) · (1 − 0.45) = 0.165 of 255 is 42.
    for (const Case& k : { Case { "open preview", 2, 0, 42 }, Case { "band preview", 1, 1, 255 },
             Case { "closed preview", 0, 1, 255 }, Case { "live, fully open", std::nullopt, 1, 42 } }) {
        c->motion().drawAsPreview(*c, k.preview);
        c->open().snapTo(k.progress);
        // Taken after the preview and the progress are set, since the sampled point depends on
        // both.
        RectF r = islandRect();
        testsupport::ViewImage image = render();
        EXPECT_NEAR(image.at(r.midX(), r.minY() + 10).alpha(), k.alpha, 1) << k.name;
    }
}

// The ring starts at the top and runs clockwise, so 25 of 100 covers the angles from 90° down to
// 0° and just the sample at 45° is lit.
TEST_F(IslandDrawingTest, TheMusicRingAtAQuarterLightsOnlyTheTopRight)
{
    band->setPreviousSatellites(*c, { { IslandActivityKind::music, QString() } });
    // Rests the split at its end, where the drop stands clear of the island at its full size.
    band->restSplit(*c, 1);
    NowPlaying info;
    info.duration = 100;
    info.position = 25;
    info.state = PlayState::paused;
    sources->musicSource.choice = MusicChoice { MusicPlayerID::spotify, info };
    // Black artwork keeps the inside of the drop dark, so a high red value comes from the ring.
    QImage dark(16, 16, QImage::Format_ARGB32_Premultiplied);
    dark.fill(Qt::black);
    sources->art = dark;

    std::vector<ActivityDrop> drops = drawing->activityDrops(*c, islandRect());
    ASSERT_EQ(drops.size(), 1u);
    RectF d = drops[0].rect;
    testsupport::ViewImage image = render();
    // The radius on which the ring's line is sampled, 3.2 points inside the drop's edge.
    double r = d.width / 2 - 3.2;
    // Reads the red channel at an angle counted counterclockwise from the right, with y up: 45° is
    // the top right, -45° the bottom right.
    auto ring = [&](double degrees) {
        double a = degrees * std::numbers::pi / 180;
        return image.at(d.midX() + r * std::cos(a), d.midY() + r * std::sin(a)).red();
    };
    EXPECT_GT(ring(45), 180);
    EXPECT_LT(ring(135), 90);
    EXPECT_LT(ring(-45), 90);
    EXPECT_LT(ring(-135), 90);
}

// --- Frame order and body -------------------------------------------------------------------------------

TEST_F(IslandDrawingTest, TheFrameDrawsDropsFirstAndTheEditorAndLevelDisplayOutsideTheClip)
{
    // An agent drop draws its text, so "job" marks the place of the drops in the frame.
    band->setPreviousSatellites(*c, { { IslandActivityKind::agent, QStringLiteral("job") } });
    band->restSplit(*c, 1);
    c->open().snapTo(1);
    showHover(IslandHover { WidgetKind::usage, { 250, 120, 100, 40 }, 12 }, { 300, 140 });
    showEditMode();
    RecordingSurface surface = record();

    int drop = textIndex(surface, QStringLiteral("job"));
    // The first fill about as wide as the 400-point body; a drop is at most 104 wide and cannot be
    // taken for it.
    int body = indexOf(surface, Kind::fill, [&](const auto& call) { return call.bounds.width >= 399; });
    int clip = indexOf(surface, Kind::clip, [](const auto&) { return true; });
    int notice = textIndex(surface, QStringLiteral("notice"));
    // Searched from the clip on, so a radial gradient drawn before the clip is not mistaken for
    // the hover spot.
    int hover = indexOf(surface, Kind::radialGradient, [](const auto&) { return true; }, clip);
    // Finds the restore that ends the clip. Saves and restores after the clip cancel out, and the
    // restore that takes the depth below 0 belongs to the save made before it. For clip, save,
    // restore, restore the depth goes 1, 0, -1 and the last one is found.
    int restore = -1;
    int depth = 0;
    for (int i = clip; i < int(surface.calls().size()); ++i) {
        Kind k = surface.calls()[i].kind;
        depth += k == Kind::save ? 1 : k == Kind::restore ? -1 : 0;
        if (depth < 0) {
            restore = i;
            break;
        }
    }
    // The edit outline is told from other strokes by its alpha of about 0.14.
    int outline = indexOf(surface, Kind::stroke, [](const auto& call) { return std::abs(call.color.alphaF() - 0.14) < 0.01; });
    int level = textIndex(surface, QStringLiteral("level"));

    // Checking the drop is enough: each later index has to be greater than one already known to be
    // found, so a missing one, at -1, fails its own comparison.
    ASSERT_GE(drop, 0);
    EXPECT_LT(drop, body);
    EXPECT_LT(body, clip);
    EXPECT_GT(notice, clip);
    EXPECT_LT(notice, restore);
    EXPECT_GT(hover, clip);
    EXPECT_LT(hover, restore);
    EXPECT_GT(outline, restore);
    EXPECT_GT(level, outline);
}

// The fade is the progress divided by 0.72 and held at 1: 0.0144 gives 0.02, still too faint to
// draw, 0.36 gives 0.5 and 0.72 gives 1.
TEST_F(IslandDrawingTest, WidgetsAppearAfterTwoPercentFadeAndAreFullByP072)
{
    placeWidget(WidgetKind::battery, Placement::body, { -100, 40, 120, 80 });
    struct Case {
        double progress;
        std::optional<double> alpha;
    };
    for (Case k : { Case { 0.0144, std::nullopt }, Case { 0.36, 0.5 }, Case { 0.72, 1.0 }, Case { 1, 1.0 } }) {
        sources->widgets.clear();
        c->open().snapTo(k.progress);
        record();
        // No alpha in the case means that no widget may be drawn at all, not that one is drawn
        // with alpha 0.
        if (!k.alpha) {
            EXPECT_TRUE(sources->widgets.empty()) << k.progress;
            continue;
        }
        ASSERT_EQ(sources->widgets.size(), 1u) << k.progress;
        EXPECT_NEAR(sources->widgets[0].alpha, *k.alpha, 1e-9) << k.progress;
    }
}

TEST_F(IslandDrawingTest, BodyAlphaFollowsGlassAndBackdropOnlyWhenOpen)
{
    EXPECT_DOUBLE_EQ(IslandDrawing::bodyAlpha(0.82, 0.45, 0), 1);
    // Fully open, what glass and backdrop leave over is multiplied: (1 - 0.82) · (1 - 0.45) = 0.18
    // · 0.55 = 0.099. At progress 0 neither counts and the body is opaque.
    EXPECT_NEAR(IslandDrawing::bodyAlpha(0.82, 0.45, 1), 0.099, 1e-12);
    // On the classic background the style decides: glass gives 0.66 and ios nothing. A blur
    // background brings a strength of its own even under the same glass style.
    EXPECT_DOUBLE_EQ(IslandDrawing::glassStrength(IslandPrefs::Background::classic, IslandStyle::glass), 0.66);
    EXPECT_DOUBLE_EQ(IslandDrawing::glassStrength(IslandPrefs::Background::classic, IslandStyle::ios), 0);
    EXPECT_DOUBLE_EQ(IslandDrawing::glassStrength(IslandPrefs::Background::blur, IslandStyle::glass), 0.62);
}

// The glass tint follows the stored island style; it once read "classic" whatever the user chose.
TEST_F(IslandDrawingTest, TheGlassTintFollowsTheStoredStyle)
{
    // Uses the real sources, because the fake answers with a fixed background and would hide what
    // is stored.
    IslandDrawing plain(std::make_shared<IslandDrawingSources>());
    for (IslandStyle style : { IslandStyle::classic, IslandStyle::frosted, IslandStyle::glass, IslandStyle::ios }) {
        prefs.setStyle(style);
        EXPECT_DOUBLE_EQ(plain.glassTint(*c), IslandDrawing::glassStrength(IslandPrefs::background(defaults), style));
    }
    // Checked apart from the loop, whose comparison would also hold if both sides were 0 for every
    // style.
    prefs.setStyle(IslandStyle::frosted);
    EXPECT_GT(plain.glassTint(*c), 0) << "a frosted style on the classic background tints the glass";
}

TEST_F(IslandDrawingTest, LightAndMix)
{
    // The last two arguments are the level of the light and its alpha. At alpha 0.01 the call
    // returns without drawing, even for a light at full level.
    RecordingSurface faint;
    IslandDrawing::drawLight(faint, { 10, 10 }, 1, 0.01);
    EXPECT_TRUE(faint.calls().empty());

    RecordingSurface dim;
    IslandDrawing::drawLight(dim, { 10, 10 }, 0.04, 1);
    ASSERT_EQ(dim.callsOf(Kind::fill).size(), 1u) << "no glow at level 0.04";
    EXPECT_DOUBLE_EQ(dim.callsOf(Kind::fill)[0].bounds.width, 6);

    RecordingSurface lit;
    // The glow comes first and is wider, 8 points against the dot's 6, so the dot lies on top of
    // it.
    IslandDrawing::drawLight(lit, { 10, 10 }, 1, 0.5);
    auto fills = lit.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_DOUBLE_EQ(fills[0].bounds.width, 8);
    EXPECT_NEAR(fills[0].color.alphaF(), 0.11, 0.005);
    EXPECT_EQ(fills[1].color.rgb(), Ink::lightOn().rgb());

    // The share is held to 1, so 1.5 gives the second colour and does not overshoot. The result is
    // opaque although the inputs have alphas of 10 and 20.
    QColor m = IslandDrawing::mix(QColor(0, 0, 0, 10), QColor(200, 100, 50, 20), 1.5);
    EXPECT_EQ(m.rgb(), QColor(200, 100, 50).rgb());
    EXPECT_EQ(m.alpha(), 255);
    EXPECT_EQ(IslandDrawing::mix(QColor(0, 0, 0), QColor(200, 100, 50), 0.5).red(), 100);
    EXPECT_EQ(IslandDrawing::mix(QColor(), QColor(1, 2, 3), 0.5), QColor(1, 2, 3)) << "an invalid colour keeps b";
}

// While an override is present, the context takes provider and snapshot from it, and the note and
// staleness of the live quota must not appear beside them.
TEST_F(IslandDrawingTest, APromoOverrideHidesTheLiveQuotaNoteAndStaleness)
{
    QuotaSnapshot snapshot;
    snapshot.percent = 42;
    sources->override = QuotaOverrideReading { ProviderID::kimi, std::nullopt, snapshot };
    WidgetContext ctx = drawing->makeContext(*c);
    EXPECT_FALSE(ctx.stale);
    EXPECT_TRUE(ctx.quotaNote.isEmpty());
    EXPECT_EQ(ctx.providerName, QStringLiteral("Kimi"));
    ASSERT_TRUE(ctx.quota);
    EXPECT_EQ(ctx.quota->percent, 42);
    // The menu bar height still comes from the screen; the override replaces the quota alone.
    EXPECT_DOUBLE_EQ(ctx.menuBar, 32);
}

TEST_F(IslandDrawingTest, NonFiniteGeometryDrawsNothing)
{
    // A closed island whose edge is not a number.
    geometrySources->closed = RectF { std::nan(""), 0, 10, 10 };
    // One NaN in the rectangle stops the whole frame: not even a save or a clip is recorded.
    EXPECT_TRUE(record().calls().empty());
}

// --- Widgets --------------------------------------------------------------------------------------------

TEST_F(IslandDrawingTest, CullingKeepsWidgetsWithinEightPointsOfTheDirtyRectangle)
{
    c->open().snapTo(1);
    placeWidget(WidgetKind::battery, Placement::body, { -100, 40, 120, 80 });
    RectF island = islandRect();
    // The widget's x counts from the island's centre, so its right edge lies at midX - 100 + 120,
    // 20 points right of the middle.
    double widgetRight = island.midX() - 100 + 120;
    for (auto [gap, drawn] : { std::pair { 7.0, true }, std::pair { 9.0, false } }) {
        sources->widgets.clear();
        // The area counts for as long as this object lives, so it must still exist when record
        // runs. It spans the island's height, which leaves the sideways gap to decide: 7 points is
        // within the margin, 9 is not.
        const IslandController::PaintArea area(*c, { widgetRight + gap, island.minY(), 20, island.height });
        record();
        EXPECT_EQ(sources->widgets.size(), drawn ? 1u : 0u) << gap;
    }
}

TEST_F(IslandDrawingTest, AStartedDragShowsOnlyThePlaceholderOfTheDraggedKind)
{
    c->open().snapTo(1);
    // A drag started from the palette, its placeholder part way through its fade-in.
    pressAPaletteTile(c->editor());
    // The press alone does not start the drag; the movement does, and the fade-in of the slot with
    // it.
    c->editor().editMouseDragged({ 5, 5 });
    uptime += 0.06;
    // Read at the time the frame will be drawn. The two checks after it keep the value strictly
    // between 0 and 1, so the alpha below cannot match by being a mere start or end value.
    const double fade = c->editor().slotFade().value(uptime);
    ASSERT_GT(fade, 0);
    ASSERT_LT(fade, 1);
    placeWidget(WidgetKind::battery, Placement::body, { -100, 40, 120, 80 });
    placeWidget(WidgetKind::notes, Placement::body, { 30, 40, 120, 80 });
    // Names the kind in the drag and marks the drag as started; with this the battery's place
    // shows a placeholder and the notes widget is drawn as usual.
    sources->dragState = EditorDragState { WidgetKind::battery, true };
    {
        const IslandController::PaintArea area(*c, { 0, 0, 1, 1 }); // culling is off during a drag
        record();
    }
    // The tiny area in the corner would have culled both widgets, so the notes widget being drawn
    // shows that culling was off.
    ASSERT_EQ(sources->widgets.size(), 1u);
    EXPECT_EQ(sources->widgets[0].kind, WidgetKind::notes);
    ASSERT_EQ(sources->placeholders.size(), 1u);
    EXPECT_EQ(sources->placeholders[0].first, WidgetKind::battery);
    EXPECT_DOUBLE_EQ(sources->placeholders[0].second, fade);
}

TEST_F(IslandDrawingTest, EarAndWidePlatesShowOnlyWhileEditing)
{
    c->open().snapTo(1);
    // A bar of 10 points is too short for a plate of the usual height and brings the lower limit
    // of 8 into play.
    testsupport::contextEdit(*c)->menuBar = 10;
    placeWidget(WidgetKind::battery, Placement::leftEar, { -190, 0, 60, 30 });
    placeWidget(WidgetKind::terminals, Placement::body, { -180, 60, 360, 100 });
    // Laid out as the strip between grid rows: only the strip's plate reaches past its frame.
    testsupport::resultEdit(*c)->terminalsRow = 0;
    ASSERT_TRUE(WidgetRegistry::widget(WidgetKind::terminals).isWide());
    // Picks the plates out by their fill alpha of 0.07. The widgets themselves are fakes that draw
    // text, so they add no fills.
    auto plates = [&] {
        RecordingSurface surface;
        drawing->drawWidgets(*c, surface, 1);
        std::vector<RectF> out;
        for (const auto& call : surface.callsOf(Kind::fill))
            if (std::abs(call.color.alphaF() - 0.07) < 0.002)
                out.push_back(call.bounds);
        return out;
    };
    // The same layout without edit mode, so the plates found below come from the mode and not from
    // the placement.
    EXPECT_TRUE(plates().empty());
    showEditMode();
    std::vector<RectF> shown = plates();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_DOUBLE_EQ(shown[0].height, 8) << "the ear plate keeps 8 points on a short menu bar";
    // The strip's frame is 360 × 100; its plate is 20 points wider and 14 higher.
    EXPECT_DOUBLE_EQ(shown[1].width, 380);
    EXPECT_DOUBLE_EQ(shown[1].height, 114);
}

// --- Drops ----------------------------------------------------------------------------------------------

TEST_F(IslandDrawingTest, DropsLayOutRightThenLeftAndCountSkippedItems)
{
    band->setPreviousSatellites(
        *c, { { IslandActivityKind::music, QString() }, { IslandActivityKind::agent, QStringLiteral("x") } });
    RectF island = islandRect();
    double h = IslandGeometry::closedHeight(*c);

    // At a split this close to 0 the drops are left out altogether, not returned as tiny
    // rectangles.
    band->restSplit(*c, 0.001);
    EXPECT_TRUE(drawing->activityDrops(*c, island).empty());

    band->restSplit(*c, 1);
    std::vector<ActivityDrop> two = drawing->activityDrops(*c, island);
    ASSERT_EQ(two.size(), 2u);
    // The first drop goes right, 9 points off the island, as wide as high and level with the
    // island's top edge; the second mirrors the gap on the left.
    EXPECT_EQ(two[0].rect, (RectF { island.maxX() + 9, island.maxY() - h, h, h }));
    EXPECT_DOUBLE_EQ(two[1].rect.maxX(), island.minX() - 9);

    // In a 800-point view an island at 60…300 leaves room on the right for two music drops but not for a
    // 104-point capsule; the capsule at index 1 is left out and the music drop at index 2 still goes right.
    band->setPreviousSatellites(*c,
        { { IslandActivityKind::music, QString() }, { IslandActivityKind::agent, QString(60, QChar(u'W')) },
            { IslandActivityKind::music, QString() } });
    RectF narrow { 60, island.minY(), 240, island.height };
    // At a view width of 400 the island's right edge at 300 leaves 100 points, its left edge 60.
    // With h = 32 two music drops take 9 + 32 + 9 + 32 = 82 and fit on the right, while a
    // 104-point capsule fits on neither side.
    c->window()->resize(400, c->window()->height());
    c->window()->fitContent();
    std::vector<ActivityDrop> skipped = drawing->activityDrops(*c, narrow);
    ASSERT_EQ(skipped.size(), 2u);
    // The side follows the item's index in the list, not the number already placed. If the skipped
    // capsule were not counted, the last drop would be second and go left.
    EXPECT_EQ(skipped[1].item.kind, IslandActivityKind::music);
    // Next to the first drop with a gap of its own: the edge at 300, 9 points, one drop, 9 points.
    EXPECT_DOUBLE_EQ(skipped[1].rect.minX(), 300 + 9 + h + 9);
}

TEST_F(IslandDrawingTest, CapsuleWidthsStayBetweenTheHeightAnd104)
{
    band->restSplit(*c, 1);
    double h = IslandGeometry::closedHeight(*c);
    // Eighty wide letters need far more than 104 points, so the upper limit sets the width. The
    // empty text further down hits the lower limit and gives a circle.
    band->setPreviousSatellites(*c, { { IslandActivityKind::agent, QString(80, QChar(u'W')) } });
    EXPECT_DOUBLE_EQ(drawing->activityDrops(*c, islandRect())[0].rect.width, 104);
    band->setPreviousSatellites(*c, { { IslandActivityKind::agent, QString() } });
    EXPECT_DOUBLE_EQ(drawing->activityDrops(*c, islandRect())[0].rect.width, h);
}

TEST_F(IslandDrawingTest, TheNeckJoinsACloseDropAndReducedMotionFadesInAtRest)
{
    band->setPreviousSatellites(*c, { { IslandActivityKind::music, QString() } });
    RectF island = islandRect();
    // Returns the fills of the drops alone, without the rest of the frame, so their number tells
    // whether a neck was drawn.
    auto blackFills = [&] {
        RecordingSurface surface;
        drawing->drawDrop(*c, surface, island);
        return surface.callsOf(Kind::fill);
    };
    band->restSplit(*c, 0.2); // the drop is still under the island's edge
    EXPECT_EQ(blackFills().size(), 2u) << "neck and drop";
    band->restSplit(*c, 1);
    EXPECT_EQ(blackFills().size(), 1u) << "9 points out, no neck";

    // With reduced motion the drop does not slide out. It stands at its final place from the
    // start, and the split of 0.3 becomes its alpha; there is no neck, as the 9-point gap is there
    // at once.
    sources->reduced = true;
    band->restSplit(*c, 0.3);
    std::vector<ActivityDrop> drops = drawing->activityDrops(*c, island);
    EXPECT_DOUBLE_EQ(drops[0].rect.minX(), island.maxX() + 9);
    auto fills = blackFills();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0].color.alphaF(), 0.3, 0.002);
}

TEST_F(IslandDrawingTest, MusicDropsWithoutPlayerDurationOrArtwork)
{
    band->restSplit(*c, 1);
    band->setPreviousSatellites(*c, { { IslandActivityKind::music, QStringLiteral("Song") } });
    RectF island = islandRect();
    auto drawn = [&] {
        RecordingSurface surface;
        drawing->drawDrop(*c, surface, island);
        return surface;
    };

    // No choice is set yet, so the source reports that nothing plays although the satellite is a
    // music one.
    RecordingSurface capsule = drawn();
    // Nothing plays: a capsule (as wide as high, as music drops are) with the note symbol.
    EXPECT_EQ(capsule.callsOf(Kind::image).size(), 1u);
    EXPECT_TRUE(capsule.callsOf(Kind::radialGradient).empty());

    // A player without a duration has no progress to show, and only the ring's track is stroked.
    NowPlaying info;
    sources->musicSource.choice = MusicChoice { MusicPlayerID::spotify, info };
    RecordingSurface noDuration = drawn();
    EXPECT_EQ(noDuration.callsOf(Kind::stroke).size(), 1u) << "the dim ring only";
    EXPECT_EQ(noDuration.callsOf(Kind::linearGradient).size(), 1u) << "no artwork: the brand gradient";
    EXPECT_EQ(noDuration.callsOf(Kind::image).size(), 1u) << "and the player's icon";

    info.duration = 100;
    // A position before the start gives a progress below 0. The second stroke is still made, but
    // its arc begins and ends at the top and has no length.
    info.position = -5;
    sources->musicSource.choice = MusicChoice { MusicPlayerID::spotify, info };
    auto strokes = drawn().callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 2u);
    QPointF top = strokes[1].path.pointAtPercent(0);
    QPointF end = strokes[1].path.pointAtPercent(1);
    EXPECT_NEAR(end.x(), top.x(), 0.01) << "a progress below 0 draws the arc to 90°";
    EXPECT_NEAR(end.y(), top.y(), 0.01);
}

// --- Percent, name and light ----------------------------------------------------------------------------

TEST_F(IslandDrawingTest, ThePercentDropsThenTravelsAndIsPushedBelowTheHole)
{
    QFont font = systemFont(13);
    QFontMetricsF m(font);
    RectF h = hole();
    // The travel has two parts: up to 0.35 the text drops from beside the hole to just below it,
    // and from there to 1 it moves to the anchor.
    PointF start = drawing->percentTravel(*c, 0, font, std::nullopt);
    PointF level = drawing->percentTravel(*c, 0.35, font, std::nullopt);
    EXPECT_DOUBLE_EQ(start.x, h.maxX() + 8);
    // With y up, the text's top ends one point under the hole: the hole's bottom edge at 204 less
    // the ascent and 1.
    EXPECT_NEAR(level.y, h.minY() - m.ascent() - 1, 1e-9);
    // Half of the first part, 0.175 of 0.35, so the text is half way down.
    PointF half = drawing->percentTravel(*c, 0.175, font, std::nullopt);
    EXPECT_NEAR(half.y, (start.y + level.y) / 2, 1e-9);
    EXPECT_EQ(drawing->percentTravel(*c, 1, font, std::nullopt), level) << "no anchor: it stays below the notch";

    // An anchor in the middle of the hole, where the text could not be seen. The x of 400 is kept
    // and the y of 220 replaced by the level below the hole.
    WidgetAnchor under { h.midX(), h.midY(), 13 };
    PointF pushed = drawing->percentTravel(*c, 1, font, under);
    EXPECT_DOUBLE_EQ(pushed.x, h.midX());
    EXPECT_NEAR(pushed.y, h.minY() - m.ascent() - 1, 1e-9);
}

TEST_F(IslandDrawingTest, ThePercentHidesBesideTheCatOrARightActivity)
{
    // With no quota read the percent is a dash. Seeing it here first gives the later absences
    // their meaning.
    EXPECT_TRUE(hasText(record(), QStringLiteral("—")));
    c->cat().setCatOn(*c, true);
    EXPECT_FALSE(hasText(record(), QStringLiteral("—")));
    // Off again, so that the activity is the one reason left for hiding the percent.
    c->cat().setCatOn(*c, false);
    geometrySources->rightActivity = 40;
    EXPECT_FALSE(hasText(record(), QStringLiteral("—")));
}

TEST_F(IslandDrawingTest, NameAndLightAreGoneAtHalfOpen)
{
    QString name = ProviderIDs::displayName(c->services().quota->provider());
    c->open().snapTo(0);
    RecordingSurface closed = record();
    EXPECT_TRUE(hasText(closed, name));
    c->open().snapTo(0.5);
    RecordingSurface half = record();
    EXPECT_FALSE(hasText(half, name));
    // The light has no text to search for, so the loop looks for its dot instead: a fill 6 wide
    // centred on this x.
    PointF light = drawing->collapsedLightCenter(*c);
    for (const auto& call : half.callsOf(Kind::fill))
        EXPECT_FALSE(std::abs(call.bounds.midX() - light.x) < 0.01 && call.bounds.width == 6);
}

TEST_F(IslandDrawingTest, TheHoverSpotIsClampedIntoItsRectangleAndFadesWithTheIsland)
{
    // The pointer is left of the rectangle and above it, so the spot is held at the nearest
    // corner: x = 250, y = 120 + 10 = 130.
    showHover(IslandHover { WidgetKind::usage, { 250, 120, 100, 10 }, 8 }, { 100, 300 });
    RecordingSurface surface;
    drawing->drawIslandHover(*c, surface, islandRect(), 0.5);
    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    // The last argument of the call, 0.5, scales the full alpha of 0.045 to 0.0225; the spot's
    // 0.13 below is halved in the same way.
    EXPECT_NEAR(fills[0].color.alphaF(), 0.045 * 0.5, 0.002);
    auto spot = surface.callsOf(Kind::radialGradient);
    ASSERT_EQ(spot.size(), 1u);
    EXPECT_EQ(spot[0].start, (PointF { 250, 130 }));
    EXPECT_DOUBLE_EQ(spot[0].endRadius, 60);
    EXPECT_NEAR(spot[0].stops[0].color.alphaF(), 0.13 * 0.5, 0.002);
    EXPECT_NEAR(surface.callsOf(Kind::stroke)[0].color.alphaF(), 0.05, 0.002);
}

TEST_F(IslandDrawingTest, BadgesHideDuringADragAndPreviewsShowNoEditor)
{
    c->open().snapTo(1);
    showEditMode();
    placeWidget(WidgetKind::battery, Placement::body, { -100, 40, 120, 80 });
    // Counts the 16 × 16 fills, the size of a badge, and returns the texts with them to show which
    // parts of the editor were drawn.
    auto badges = [&] {
        RecordingSurface surface;
        drawing->drawEditOverlay(*c, surface, islandRect(), QPainterPath());
        int n = 0;
        for (const auto& call : surface.callsOf(Kind::fill))
            n += call.bounds.width == 16 && call.bounds.height == 16;
        return std::pair { n, texts(surface) };
    };
    auto [plain, plainTexts] = badges();
    EXPECT_EQ(plain, 1);
    // The battery stays placed while another kind is dragged, so its badge is gone because of the
    // drag and not for want of a widget.
    sources->dragState = EditorDragState { WidgetKind::notes, true };
    auto [dragging, dragTexts] = badges();
    EXPECT_EQ(dragging, 0);
    EXPECT_EQ(dragTexts, (std::vector<QString> { "palette", "preview" }));

    // Edit mode and drag are both still on; being drawn as a preview is what removes palette and
    // drag preview.
    c->motion().drawAsPreview(*c, 2);
    EXPECT_TRUE(badges().second.empty());
}

TEST_F(IslandDrawingTest, GhostsGrowFrom92Percent)
{
    // A card of 50 × 20 at scale 2, its top-left at (100, 200), with its growth still at 0.
    sources->ghostList = { GhostDrawing { WidgetKind::battery, Placement::leftEar, { 100, 200 }, { 50, 20 }, 2, true,
        false, 0 } };
    RecordingSurface surface;
    drawing->drawEditOverlay(*c, surface, islandRect(), QPainterPath());
    auto strokes = surface.callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 1u);
    // At the start the card is 0.92 · 2 · 50 = 92 wide. It grows about its middle, which stays at
    // 100 + 50 = 150, so it spans 104 to 196 and not 100 to 192.
    EXPECT_NEAR(strokes[0].bounds.width, 0.92 * 2 * 50, 1e-6) << "ghost cards never take the ear shape";
    EXPECT_NEAR(strokes[0].bounds.midX(), 100 + 50, 1e-6);
}

TEST_F(IslandDrawingTest, TheDrawnAreaHoldsTheDraggedWidgetAndTheGhostsWhereverTheyAre)
{
    // Having no area at all counts as not covering the point, so the positive checks also need an
    // area to be present.
    auto covers = [&](PointF p) {
        std::optional<std::vector<RectF>> area = drawing->drawnArea(*c);
        return area && std::any_of(area->begin(), area->end(), [&](const RectF& r) { return r.contains(p); });
    };
    // Below the island, where a widget dragged out of it goes.
    const PointF dragged { 120, 20 };
    // Neither point is covered to begin with, so the coverage found later comes from the dragged
    // tile and the ghost.
    const PointF ghost { 700, 30 };
    EXPECT_FALSE(covers(dragged));
    EXPECT_FALSE(covers(ghost));

    // A tile carried off the palette to there.
    pressAPaletteTile(c->editor());
    c->editor().editMouseDragged(dragged);
    // Makes sure the drag really began, since without a frame there would be nothing to cover.
    ASSERT_TRUE(c->editor().dragFrame());
    EXPECT_TRUE(covers(dragged));
    // A ghost of 50 × 20 at twice its size, its top-left at (680, 60): its card and the margin around it.
    sources->ghostList = { GhostDrawing { WidgetKind::battery, Placement::body, { 680, 60 }, { 50, 20 }, 2, true,
        true, 0.5 } };
    // The card is 100 × 40 and hangs down from its top at 60, so it spans x 680 to 780 and y 20 to
    // 60, with (700, 30) inside.
    EXPECT_TRUE(covers(ghost));
    // This point is 13 points left of the card and 11 below its bottom edge, still within the
    // margin; the next, 15 points past the right edge, is outside. Together they hold the margin
    // at the sides between 13 and 15.
    EXPECT_TRUE(covers({ 680 - 13, 60 - 40 - 11 }));
    EXPECT_FALSE(covers({ 680 + 100 + 15, 30 }));
}
