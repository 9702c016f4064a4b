/*
 * Checks the cache that re-renders icons at twice the requested size, keyed by the image's
 * identity and the rounded size. The cache is static, so the fixture empties it before and after
 * each test, and the counts start from zero.
 */
#include "foundation/IconCache.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class IconCacheTest : public ::testing::Test {
protected:
    void SetUp() override { IconCache::clear(); }
    void TearDown() override { IconCache::clear(); }

    static QImage icon(QColor color = Qt::blue)
    {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }
};

TEST_F(IconCacheTest, RerendersAtTwiceTheSize)
{
    QImage source = icon();
    QImage sized = IconCache::image(source, 16.2);
    EXPECT_EQ(sized.size(), QSize(32, 32)) << "16.2 rounds to 16";
    EXPECT_EQ(sized.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(sized.pixelColor(16, 16), QColor(Qt::blue));
    EXPECT_EQ(IconCache::image(source, 15.9).cacheKey(), sized.cacheKey()) << "same object, same rounded size";
    EXPECT_EQ(IconCache::count(), 1u);
    // 16.75 rounds to 17, so this is a second entry with 34 pixels a side.
    EXPECT_EQ(IconCache::image(source, 16.75).size(), QSize(34, 34));
    EXPECT_EQ(IconCache::count(), 2u);
}

TEST_F(IconCacheTest, TinySizeGivesTheSourceUncached)
{
    QImage source = icon();
    // 0.7 rounds to 1, too small to re-render, so the source itself comes back and no entry is
    // made.
    EXPECT_EQ(IconCache::image(source, 0.7).cacheKey(), source.cacheKey());
    EXPECT_EQ(IconCache::count(), 0u);
}

TEST_F(IconCacheTest, KeyedByImageIdentity)
{
    QImage first = icon(Qt::blue);
    QImage second = icon(Qt::red); // another object for the same application
    EXPECT_EQ(IconCache::image(first, 20).pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(IconCache::image(second, 20).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(IconCache::count(), 2u);
}

TEST_F(IconCacheTest, StartsOverOnlyPastTheLimit)
{
    std::vector<QImage> sources;
    // Makes limit + 2 separate images: limit + 1 to fill the cache and one more to overflow it.
    for (int i = 0; i <= int(IconCache::limit) + 1; ++i)
        sources.push_back(icon());
    for (int i = 0; i <= int(IconCache::limit); ++i)
        IconCache::image(sources[size_t(i)], 2);
    EXPECT_EQ(IconCache::count(), IconCache::limit + 1);
    // A hit adds nothing, so it must not trigger the clearing even though the count is past the
    // limit.
    IconCache::image(sources[0], 2);
    EXPECT_EQ(IconCache::count(), IconCache::limit + 1);
    // A new image finds the cache past its limit, so the old entries go and only this one remains.
    IconCache::image(sources.back(), 2);
    EXPECT_EQ(IconCache::count(), 1u);
}

}
