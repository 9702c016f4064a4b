/*
 * Checks that symbols render by name and that the cache of finished images keeps its promises
 * about keys, size and limit. SymbolCache is shared static state, so the fixture empties it around
 * each test and the tests read count() to tell hits from misses. An image is looked up by name,
 * size rounded to half points, weight and colour, and holds two pixels per point. The last test
 * draws through QPainterSurface instead and checks which way up the symbol lands.
 */
#include "foundation/SymbolCache.h"

#include "foundation/ImageDrawing.h"
#include "foundation/SymbolTable.h"
#include "platform/QPainterSurface.h"
#include "support/ViewImage.h"

#include <gtest/gtest.h>

namespace {

// Clearing before a test makes its counts start at zero whatever ran earlier; clearing after it
// leaves no entries for later tests in the same process.
class SymbolCacheTest : public ::testing::Test {
protected:
    void SetUp() override { SymbolCache::clear(); }
    void TearDown() override { SymbolCache::clear(); }
};

// Counts pixels with alpha above 100 of 255, so faint antialiased edges are left out. Only alpha
// is read, so the colour drawn does not matter.
int inkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 100;
    return n;
}

TEST_F(SymbolCacheTest, EveryNameOfTheTableRenders)
{
    auto names = knownSymbols();
    // With an empty list the loop below would pass without drawing anything.
    ASSERT_FALSE(names.empty());
    for (const QString& name : names) {
        auto image = SymbolCache::image(name, 16, FontWeight::regular, Qt::white);
        ASSERT_TRUE(image.has_value()) << name.toStdString();
        EXPECT_GT(inkPixels(*image), 20) << name.toStdString() << " drew nothing";
    }
}

TEST_F(SymbolCacheTest, TheIslandsCommonNamesAreKnown)
{
    // The names are spelled out because the test above takes its list from the table itself and
    // would not notice a removed entry.
    for (const char* name : { "bolt.fill", "terminal", "checkmark", "checkmark.circle.fill", "xmark", "asterisk",
             "music.note", "cup.and.saucer.fill", "timer", "bell.fill", "play.fill", "pause.fill", "sparkle",
             "chevron.left.forwardslash.chevron.right", "water.waves", "bubble.left.and.bubble.right", "briefcase",
             "arrow.clockwise", "speaker.wave.3.fill", "sun.max.fill", "cloud.fill" })
        EXPECT_TRUE(symbolResource(QString::fromUtf8(name)).has_value()) << name;
}

TEST_F(SymbolCacheTest, SizeIsRoundedToHalfPoints)
{
    // Twice the size is rounded to a whole number: 11.74 gives 23.48, so 23 and 11.5 points; 11.76
    // gives 23.52, so 24 and 12 points.
    auto a = SymbolCache::image("terminal", 11.74, FontWeight::regular, Qt::white);
    auto b = SymbolCache::image("terminal", 11.76, FontWeight::regular, Qt::white);
    EXPECT_EQ(SymbolCache::count(), 2u) << "11.5 and 12.0";
    auto c = SymbolCache::image("terminal", 11.9, FontWeight::regular, Qt::white);
    EXPECT_EQ(SymbolCache::count(), 2u) << "11.76 and 11.9 share 12.0";
    // Equal cache keys mean both results share one QImage's data; a second rendering with the same
    // pixels would have another key.
    EXPECT_EQ(b->cacheKey(), c->cacheKey());
    EXPECT_EQ(a->size(), QSize(23, 23));
    EXPECT_EQ(b->size(), QSize(24, 24));
    EXPECT_EQ(b->deviceIndependentSize(), QSizeF(12, 12));
    SymbolCache::image("terminal", 12.25, FontWeight::regular, Qt::white); // halves away from zero: 12.5
    EXPECT_EQ(SymbolCache::count(), 3u);
}

TEST_F(SymbolCacheTest, UnknownNameOrNoSizeGivesNothingAndCachesNothing)
{
    SymbolCache::image("terminal", 12, FontWeight::regular, Qt::white);
    EXPECT_FALSE(SymbolCache::image("not.a.symbol", 12, FontWeight::regular, Qt::white).has_value());
    EXPECT_FALSE(SymbolCache::image("", 12, FontWeight::regular, Qt::white).has_value());
    // 0.2 points rounds to zero half points, so there is no size left to draw. The entry made
    // first shows that failed requests neither add to the cache nor empty it.
    EXPECT_FALSE(SymbolCache::image("terminal", 0.2, FontWeight::regular, Qt::white).has_value());
    EXPECT_FALSE(SymbolCache::image("terminal", -4, FontWeight::regular, Qt::white).has_value());
    EXPECT_EQ(SymbolCache::count(), 1u);
}

TEST_F(SymbolCacheTest, StartsOverOnlyPastTheLimit)
{
    // Gives a different colour, and so a different cache entry, for each i below 65536: 258
    // becomes red 2, green 1.
    auto colour = [](int i) { return QColor(i % 256, i / 256, 0); };
    for (int i = 0; i <= int(SymbolCache::limit); ++i)
        SymbolCache::image("circle", 4, FontWeight::regular, colour(i));
    EXPECT_EQ(SymbolCache::count(), SymbolCache::limit + 1);
    SymbolCache::image("circle", 4, FontWeight::regular, colour(0));
    EXPECT_EQ(SymbolCache::count(), SymbolCache::limit + 1) << "a hit adds nothing";
    // A miss while the count is already past the limit empties the cache before storing, which
    // leaves just this new image.
    SymbolCache::image("circle", 4, FontWeight::regular, colour(int(SymbolCache::limit) + 1));
    EXPECT_EQ(SymbolCache::count(), 1u);
}

TEST_F(SymbolCacheTest, ColourAndWeight)
{
    QColor translucentOrange(255, 128, 0, 128);
    auto image = SymbolCache::image("bolt.fill", 20, FontWeight::regular, translucentOrange);
    ASSERT_TRUE(image);
    // The pixel is stored premultiplied: at alpha 128, red 255 is held as 128 and green 128 as
    // about 64. Dividing the alpha out again restores the colour, and the tolerance of 3 absorbs
    // rounding.
    QColor centre = QColor::fromRgba(qUnpremultiply(image->pixel(20, 20)));
    EXPECT_NEAR(centre.alpha(), 128, 3);
    EXPECT_NEAR(centre.red(), 255, 3);
    EXPECT_NEAR(centre.green(), 128, 3);
    EXPECT_EQ(centre.blue(), 0);

    auto light = SymbolCache::image("checkmark", 20, FontWeight::ultraLight, Qt::white);
    auto heavy = SymbolCache::image("checkmark", 20, FontWeight::black, Qt::white);
    EXPECT_GT(inkPixels(*heavy), inkPixels(*light) * 3 / 2) << "heavier weights draw thicker strokes";
    EXPECT_EQ(SymbolCache::count(), 3u);
}

TEST_F(SymbolCacheTest, SymbolIsUprightInTheView)
{
    testsupport::ViewImage view(40, 40);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        drawSymbol(surface, "arrow.up", { 10, 10, 20, 20 }, Qt::white, 1, FontWeight::bold);
    }
    // The arrow's head is near the top: a row there is wider than one near the foot.
    auto width = [&](double y) {
        int n = 0;
        for (double x = 10; x < 30; x += 0.5)
            n += view.at(x, y).alpha() > 100;
        return n;
    };
    // View y grows upward, so in the rect from 10 to 30 the row at 24 crosses the head and the row
    // at 14 the shaft.
    EXPECT_GT(width(24), width(14) + 4);
}

}
