/*
 * Checks how an agent badge is drawn, mostly from the list of calls a recording surface collects
 * and twice from real pixels. The fixture puts its own map in place of the icon lookup; while the
 * map holds no icon for the agent, the badge is a coloured disc with a symbol, otherwise the icon
 * alone. A running badge also gets a ring, drawn before the rest, whose strength and glow follow
 * the breath value. Many checks index straight into the recorded calls, so a change in drawing
 * order or an added save shifts what they look at.
 */
#include "foundation/AgentBadge.h"

#include "foundation/AgentIconCache.h"
#include "foundation/IconCache.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/ViewPath.h"
#include "support/ImageDifference.h"
#include "support/UncachedSurface.h"
#include "support/ViewImage.h"

#include <QHash>
#include <QPainter>
#include <gtest/gtest.h>

using testsupport::largestDifference;

namespace {

using Kind = RecordingSurface::Kind;

// Spans x 20 to 40 and y 30 to 50 with its centre at (30, 40); the literal coordinates in the
// tests below are worked out from this rectangle.
const RectF badge { 20, 30, 20, 20 };

// One flat colour, so a single sampled pixel is enough to tell which image was drawn, even after
// scaling.
QImage solid(QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Badges with no application installed unless a test installs one.
class AgentBadgeTest : public ::testing::Test {
protected:
    // Bundle to icon. The lookup reads the map when it is called, so a test may fill it after
    // SetUp, as long as it does so before the first draw.
    QHash<QString, QImage> installed;

    void SetUp() override
    {
        // No value means the application is not installed, which is different from an installed
        // one whose image is null.
        AgentIconCache::setLookup([this](const QString& bundle) -> std::optional<QImage> {
            if (!installed.contains(bundle))
                return std::nullopt;
            return installed.value(bundle);
        });
    }
    // The lookup captures this fixture, so it must not stay in the shared cache once the fixture
    // is destroyed.
    void TearDown() override { AgentIconCache::reset(); }

    // Returns the calls by value, because the surface that recorded them ends with this function.
    // By default the badge is opaque and idle.
    static std::vector<RecordingSurface::Call> draw(
        const QString& name, double alpha = 1, BadgeActivity activity = BadgeActivity::idle, double breath = 0)
    {
        RecordingSurface surface;
        drawAgentBadge(surface, name, badge, alpha, activity, breath);
        return surface.calls();
    }
};

// The symbol image drawSymbol gives for the badge: white, semibold, in the rectangle shrunk by 24 %.
QImage symbolImage(const QString& symbol)
{
    // Taking 24 % off each side leaves 1 - 2 * 0.24 = 0.52 of the width, so 10.4 of the badge's 20
    // points. The symbol must exist, as the result is dereferenced unchecked.
    return *SymbolCache::image(symbol, 20 * 0.52, FontWeight::semibold, Qt::white);
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct DiscCase {
    const char* name;
    QString agent;
    QColor disc;
    QString symbol;
};

// GoogleTest finds this by argument lookup and prints the short name in place of the raw bytes of
// the struct.
void PrintTo(const DiscCase& c, std::ostream* os)
{
    *os << c.name;
}

class AgentBadgeDisc : public AgentBadgeTest, public ::testing::WithParamInterface<DiscCase> { };

TEST_P(AgentBadgeDisc, DiscInTheAgentColourWithItsSymbol)
{
    const DiscCase& c = GetParam();
    // An alpha other than 1 shows that both calls carry it: the disc in its fill colour, the
    // symbol as image opacity.
    auto calls = draw(c.agent, 0.8);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::fill);
    EXPECT_EQ(calls[0].path, ellipsePath(badge));
    // rgb() leaves the alpha out, so the colour is compared here and the alpha on its own, with
    // room for rounding to 8 bits (at most about 0.002).
    EXPECT_EQ(calls[0].color.rgb(), c.disc.rgb());
    EXPECT_NEAR(calls[0].color.alphaF(), 0.8, 0.003);
    EXPECT_EQ(calls[1].kind, Kind::image);
    EXPECT_EQ(calls[1].image, symbolImage(c.symbol));
    EXPECT_NEAR(calls[1].bounds.midX(), badge.midX(), 1e-9);
    EXPECT_NEAR(calls[1].bounds.midY(), badge.midY(), 1e-9);
    EXPECT_NEAR(calls[1].bounds.width, 20 * 0.52, 1e-9);
    EXPECT_DOUBLE_EQ(calls[1].opacity, 0.8);
}

const QColor grey = QColor::fromRgbF(0.22, 0.22, 0.22);

// The agent names vary in case because matching must ignore it. A name that matches no agent, the
// empty one included, falls back to the terminal's grey and symbol.
INSTANTIATE_TEST_SUITE_P(AgentBadge, AgentBadgeDisc,
    ::testing::Values(DiscCase { "codex", "codex", QColor(16, 163, 127), "chevron.left.forwardslash.chevron.right" },
        DiscCase { "upperCaseCodex", "CODEX", QColor(16, 163, 127), "chevron.left.forwardslash.chevron.right" },
        DiscCase { "mixedCaseClaude", "Claude", QColor(217, 119, 87), "asterisk" },
        DiscCase { "grok", "grok", QColor(42, 42, 46), "sparkle" },
        DiscCase { "workbuddy", "WorkBuddy", QColor(43, 127, 255), "briefcase" },
        DiscCase { "terminalIsGrey", "terminal", grey, "terminal" },
        DiscCase { "unknownNameLooksLikeTerminal", "aider", grey, "terminal" },
        DiscCase { "emptyNameLooksLikeTerminal", "", grey, "terminal" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentBadgeTest, InstalledAppShowsItsIconOnlySlightlyLarger)
{
    installed["com.openai.codex"] = solid(Qt::magenta);
    for (QString name : { "codex", "Codex" }) {
        auto calls = draw(name, 0.6);
        ASSERT_EQ(calls.size(), 3u) << name.toStdString(); // save, image, restore
        EXPECT_EQ(calls[1].kind, Kind::image);
        // The icon reaches 1.8 points, 9 % of 20, past the badge on each side: from 18.2 to 41.8
        // across, which makes it 23.6 wide.
        EXPECT_NEAR(calls[1].bounds.minX(), 20 - 1.8, 1e-9);
        EXPECT_NEAR(calls[1].bounds.maxY(), 50 + 1.8, 1e-9);
        EXPECT_NEAR(calls[1].bounds.width, 23.6, 1e-9);
        EXPECT_EQ(calls[1].image.pixelColor(4, 4), QColor(Qt::magenta));
        EXPECT_DOUBLE_EQ(calls[1].opacity, 0.6);
        EXPECT_FALSE(calls[1].shadow.has_value());
    }
}

TEST_F(AgentBadgeTest, AnIconOfAnotherAgentDoesNotApply)
{
    installed["com.openai.codex"] = solid(Qt::magenta);
    auto calls = draw("claude");
    // Two calls mean disc and symbol; an icon would have given three.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].color.rgb(), QColor(217, 119, 87).rgb());
}

TEST_F(AgentBadgeTest, RingAtBreathZeroHasNoGlow)
{
    auto calls = draw("codex", 0.5, BadgeActivity::running, 0);
    auto strokes = RecordingSurface().callsOf(Kind::stroke);
    std::vector<RecordingSurface::Call> rings;
    for (const auto& c : calls)
        if (c.kind == Kind::stroke)
            rings.push_back(c);
    ASSERT_EQ(rings.size(), 1u);
    // The ring's path lies 2.5 points outside the badge: 20 - 2.5 = 17.5, 30 - 2.5 = 27.5, and 20
    // + 2 * 2.5 = 25 for the size.
    EXPECT_EQ(rings[0].path, ellipsePath({ 17.5, 27.5, 25, 25 }));
    EXPECT_DOUBLE_EQ(rings[0].lineWidth, 1.6);
    EXPECT_EQ(rings[0].color.rgb(), DS::running().rgb());
    // At breath 0 the ring keeps 0.45 of its strength, and the badge's own alpha multiplies that:
    // 0.45 * 0.5 = 0.225. At breath 1 the factor is 1.
    EXPECT_NEAR(rings[0].color.alphaF(), 0.45 * 0.5, 0.003);
    EXPECT_FALSE(rings[0].shadow.has_value());
    EXPECT_EQ(calls.front().kind, Kind::save); // the ring comes first, under the disc
}

TEST_F(AgentBadgeTest, RingGlowsWithBreath)
{
    auto calls = draw("nobody", 0.5, BadgeActivity::running, 1);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, Kind::save);
    EXPECT_EQ(calls[2].kind, Kind::stroke);
    EXPECT_NEAR(calls[2].color.alphaF(), 0.5, 0.003);
    ASSERT_TRUE(calls[2].shadow.has_value());
    EXPECT_EQ(calls[2].shadow->color.rgb(), DS::running().rgb());
    // The glow has its own factor of 0.8, again times the badge's alpha: 0.8 * 0.5 = 0.4.
    EXPECT_NEAR(calls[2].shadow->color.alphaF(), 0.8 * 0.5, 0.003);
    EXPECT_DOUBLE_EQ(calls[2].shadow->blur, 6);
    EXPECT_EQ(calls[2].shadow->offset, (PointF { 0, 0 }));
    EXPECT_EQ(calls[3].kind, Kind::restore);
    // The glow stays with the ring.
    EXPECT_FALSE(calls[4].shadow.has_value());
}

TEST_F(AgentBadgeTest, IdleHasNoRing)
{
    // Breath is at its highest here, so it is the activity alone that decides whether there is a
    // ring.
    for (const auto& c : draw("codex", 1, BadgeActivity::idle, 1))
        EXPECT_NE(c.kind, Kind::stroke);
}

TEST_F(AgentBadgeTest, NothingAtTheImageCutoff)
{
    // The cutoff itself still counts as invisible, and it takes the ring away together with the
    // disc; just above it the badge is drawn.
    EXPECT_TRUE(draw("codex", 0.02, BadgeActivity::running, 1).empty());
    EXPECT_FALSE(draw("codex", 0.021, BadgeActivity::running, 1).empty());
}

// The same badge on a real painter: a green disc, white symbol, blue ring outside it.
TEST_F(AgentBadgeTest, PixelsOfARunningCodexBadge)
{
    testsupport::ViewImage view(60, 80);
    {
        // The inner scope ends the painter before the pixels are read; the surface, declared after
        // it, goes first.
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        drawAgentBadge(surface, "CODEX", badge, 1, BadgeActivity::running, 1);
    }
    QColor disc = view.at(21.5, 40); // inside the disc's left edge, clear of the symbol
    EXPECT_EQ(disc.rgb(), QColor(16, 163, 127).rgb());
    // The 1.6 wide stroke around x = 17.5 covers 16.7 to 18.3, so this sample falls inside it.
    QColor ring = view.at(17.6, 40); // on the ring, 2.5 points outside
    EXPECT_GT(ring.blue(), ring.red());
    EXPECT_GT(ring.alpha(), 128);
    // Some white ink of the symbol in the middle half of the badge.
    int white = 0;
    // Takes 20 by 20 samples half a point apart. Asking for just five white ones keeps the test
    // independent of the symbol's exact shape.
    for (double x = 25; x < 35; x += 0.5)
        for (double y = 35; y < 45; y += 0.5) {
            QColor c = view.at(x, y);
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    EXPECT_GT(white, 4);
}

// The ring and its glow come from the surface's cache after the first frame; every frame must look as
// though they had been drawn and blurred afresh.
TEST_F(AgentBadgeTest, CachedRingGlowMatchesAnUncachedOne)
{
    // Starts empty so that the first cached frame has to build its images. The loop clears again
    // after the reuse, so each breath value starts the same way.
    QPainterSurface::clearImageCache();
    for (double breath : { 0.0, 0.3, 0.61, 1.0 }) {
        auto frame = [&](bool cached) {
            testsupport::ViewImage view(60, 80);
            {
                QPainter painter(&view.image());
                QPainterSurface surface(painter, view.height());
                testsupport::UncachedSurface uncached(surface);
                Surface& target = cached ? static_cast<Surface&>(surface) : uncached;
                drawAgentBadge(target, "codex", badge, 1, BadgeActivity::running, breath);
            }
            return view.image();
        };
        QImage first = frame(true);
        QImage reused = frame(true);
        QPainterSurface::clearImageCache();
        QImage reference = frame(false);
        // Kept as one image, the glow and the ring are blended together first: a level or two of
        // rounding apart from blending them one after the other.
        EXPECT_LE(largestDifference(first, reference), 2) << breath;
        // Reuse allows no tolerance: a frame from the filled cache must equal the one that filled
        // it.
        EXPECT_EQ(reused, first) << breath;
    }
}

TEST_F(AgentBadgeTest, BreathMovesInStepsTooSmallToSee)
{
    // Reads the glow of the ring's stroke, the third call. The breath must be above 0, since at 0
    // the stroke has no shadow to dereference.
    auto alphaAt = [&](double breath) {
        auto calls = draw("nobody", 1, BadgeActivity::running, breath);
        return calls[2].shadow->color.alphaF();
    };
    EXPECT_NEAR(alphaAt(0.5), alphaAt(0.505), 1e-9) << "the same step, so the same cached glow";
    // Lets the breath be off by 1/64, which is 0.0125 in alpha, plus 0.003 for colour rounding:
    // 0.296 give or take 0.0155.
    EXPECT_NEAR(alphaAt(0.37), 0.8 * 0.37, 0.8 / 64 + 0.003);
}

}
