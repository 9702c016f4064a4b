/*
 * Checks the path of a skin thumbnail: a widget is recorded into a drawing with one skin forced,
 * the drawing is replayed into an image, and a cache keeps the images by key. The drawing tests
 * probe single pixels for frame, plate and widget colour, and compare whole images where a failed
 * drawing or another thread must make no difference. The cache tests change the inputs of the key
 * through fixture fields and count how often the widget is drawn. Images reach the cache through
 * the event loop, so a test has to let it run before it can expect one.
 */
#include "settings/SkinThumbnail.h"

#include "FakeSkinWidget.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/SerialQueue.h"
#include "settings/SkinThumbnailCache.h"

#include <QSignalSpy>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace {

// The pixel at a point of the y-down image, in points at scale 2.
QColor at(const QImage& image, double x, double y)
{
    // Point (100, 14) reads pixel (200, 28); the factor must match the scale of 2 used by the
    // images probed here.
    return image.pixelColor(int(x * 2), int(y * 2));
}

// Compares each channel by itself, alpha included, so a clear pixel is not near an opaque black
// one. The tolerance leaves room for rounding in the blending.
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QImage thumbnail(FakeSkinWidget& widget, const QString& skin)
{
    return SkinThumbnail::raster(SkinThumbnail::record(widget, skin, QDateTime::currentDateTime()),
        SkinThumbnail::imageSize(widget), 2);
}

}

TEST(SkinThumbnailTest, SizesFollowTheWidgetsOfferedSizes)
{
    using S = WidgetSize;
    struct Case {
        const char* name;
        S defaultSize;
        std::vector<S> sizes;
        SizeF drawing;
    };
    // Offering medium decides the first case although small is the default. The wide strip offers
    // none of the three drawn shapes and gets an empty drawing, which leaves an image of 16 by 16.
    const std::vector<Case> cases = {
        { "offers medium", S::small, { S::small, S::medium, S::large }, { 184, 88 } },
        { "small only", S::small, { S::small }, { 88, 88 } },
        { "large only", S::large, { S::large }, { 184, 184 } },
        { "wide strip", S::wide, { S::wide, S::large }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSkinWidget widget(WidgetKind::clock, c.defaultSize, c.sizes);
        EXPECT_EQ(SkinThumbnail::drawingSize(widget), c.drawing);
        // The frame adds 8 points on each side, hence 16 in both directions.
        EXPECT_EQ(SkinThumbnail::imageSize(widget), (SizeF { c.drawing.width + 16, c.drawing.height + 16 }));
    }
}

TEST(SkinThumbnailTest, FrameAndPlateAroundTheWidgetDrawnUpright)
{
    FakeSkinWidget widget;
    const QImage image = thumbnail(widget, QStringLiteral("classic"));
    // A drawing of 184 by 88 plus 16 each way is 200 by 104 points, which at scale 2 makes 400 by
    // 208 pixels.
    ASSERT_EQ(image.size(), QSize(400, 208));
    EXPECT_EQ(at(image, 0.5, 0.5).alpha(), 0) << "the rounded frame leaves its corner clear";
    EXPECT_TRUE(near(at(image, 3, 52), Qt::black)) << "frame";
    EXPECT_TRUE(near(at(image, 100, 3), Qt::black)) << "frame above the plate";
    // The widget's top 20 points lie at the top of the image: the canvas top is at view y 8 + 88.
    EXPECT_TRUE(near(at(image, 100, 14), FakeSkinWidget::colorOf(QStringLiteral("classic"))));
    // The widget's band covers y 8 to 28 and the plate reaches down to 96, so y 70 is plate with
    // nothing of the widget over it.
    const QColor plate = at(image, 100, 70);
    EXPECT_FALSE(near(plate, Qt::black)) << "the plate shows below the widget's band";
    EXPECT_EQ(widget.lastMenuBar, 24);
}

TEST(SkinThumbnailTest, ForcesTheSkinForThatOneDrawingOnly)
{
    FakeSkinWidget widget;
    const QImage image = thumbnail(widget, QStringLiteral("flip"));
    EXPECT_EQ(widget.lastSkin, QStringLiteral("flip"));
    EXPECT_TRUE(near(at(image, 100, 14), FakeSkinWidget::colorOf(QStringLiteral("flip"))));
    // The forced skin is an override around the recording. If it stayed set, widgets drawn later
    // would take the thumbnail's skin as well.
    EXPECT_FALSE(WidgetSkinStore::override().has_value());
    EXPECT_EQ(WidgetSkinStore::current(WidgetKind::weather), QStringLiteral("classic"));
}

TEST(SkinThumbnailTest, AFailedOrEmptyDrawingLeavesTheFrameAndPlate)
{
    FakeSkinWidget empty;
    empty.mode = FakeSkinWidget::Mode::nothing;
    // The plate's shadow is kept from its first drawing and, kept, leaves out what the plate covers:
    // the edge pixels of a first drawing differ by a level from every later one. Both images here
    // are later ones, whichever test drew a plate before.
    thumbnail(empty, QStringLiteral("flip"));
    const QImage plateOnly = thumbnail(empty, QStringLiteral("flip"));

    FakeSkinWidget throwing;
    throwing.mode = FakeSkinWidget::Mode::throws;
    const QImage failed = thumbnail(throwing, QStringLiteral("flip"));
    // Proves that the widget really was asked to draw, so the equal images below come from a
    // discarded drawing and not from a skipped one.
    EXPECT_EQ(throwing.draws, 1);
    EXPECT_FALSE(WidgetSkinStore::override().has_value()) << "cleared also when the drawing throws";
    EXPECT_EQ(failed, plateOnly);
    EXPECT_TRUE(near(at(failed, 100, 14), at(plateOnly, 100, 70))) << "no half drawing is kept";
}

TEST(SkinThumbnailTest, ReplayOnAWorkerMatchesTheMainThread)
{
    FakeSkinWidget widget;
    widget.mode = FakeSkinWidget::Mode::rich;
    const RecordingSurface drawing = SkinThumbnail::record(widget, QStringLiteral("neon"), QDateTime::currentDateTime());
    const SizeF size = SkinThumbnail::imageSize(widget);
    const QImage main = SkinThumbnail::raster(drawing, size, 2);

    SerialQueue queue("tarnlight.skin-thumbnails");
    std::promise<QImage> done;
    // The worker gets a copy of its own, so the two threads do not share the recording's data.
    RecordingSurface copy = drawing.independentCopy();
    queue.async([&] {
        done.set_value(SkinThumbnail::raster(copy, size, 2));
        QPainterSurface::releaseThreadCaches();
    });
    // Blocks until the worker has set its image, which keeps the copy and the size alive while the
    // task reads them by reference.
    const QImage worker = done.get_future().get();
    queue.stop();

    ASSERT_EQ(worker.size(), main.size());
    int worst = 0;
    for (int y = 0; y < main.height(); ++y) {
        for (int x = 0; x < main.width(); ++x) {
            const QRgb a = main.pixel(x, y), b = worker.pixel(x, y);
            // Keeps the largest difference of any channel at any pixel, so one wrong pixel is
            // enough to fail and cannot vanish in an average.
            worst = std::max({ worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b)) });
        }
    }
    EXPECT_LE(worst, 1);
    // The text really was drawn, so the comparison covers it.
    EXPECT_FALSE(drawing.callsOf(RecordingSurface::Kind::text).empty());
}

TEST(SkinThumbnailTest, ReplayKeepsSavesAndRestoresPaired)
{
    // Two saves are left open on purpose. The replay has to close them itself, or the target would
    // carry on with a state that belongs to the recording.
    RecordingSurface cut;
    cut.save();
    cut.save();
    cut.fillPath(roundedRectPath({ 0, 0, 4, 4 }, 1), Qt::red);
    RecordingSurface target;
    target.restore();
    cut.replay(target);
    EXPECT_EQ(target.callsOf(RecordingSurface::Kind::save).size(), 2u);
    EXPECT_EQ(target.callsOf(RecordingSurface::Kind::restore).size(), 3u); // its own stray one, then two closing

    // The opposite case: a restore without a save. Replayed as it is, it would undo a state saved
    // by the target's owner, so it is dropped while the fill after it is kept.
    RecordingSurface stray;
    stray.restore();
    stray.fillPath(roundedRectPath({ 0, 0, 4, 4 }, 1), Qt::red);
    RecordingSurface into;
    stray.replay(into);
    EXPECT_TRUE(into.callsOf(RecordingSurface::Kind::restore).empty());
    EXPECT_EQ(into.drawings().size(), 1u);
}

namespace {

class SkinThumbnailCacheTest : public ::testing::Test {
protected:
    SkinThumbnailCacheTest()
    {
        SkinThumbnailCache::Services services;
        // The services read the fixture's fields at each call, so a test changes the cache's key
        // just by assigning to a field.
        services.widget = [this](WidgetKind) -> IslandWidget& { return widget; };
        services.now = [this] { return now; };
        services.languageRevision = [this] { return language; };
        services.skinRevision = [this] { return skins; };
        cache = std::make_unique<SkinThumbnailCache>(services);
    }

    // Asks for a thumbnail and waits until it is kept.
    QImage made(const QString& skin, double scale = 2)
    {
        // The request that finds nothing also starts the drawing. The spy can be attached after it
        // because the image is delivered by the event loop, which runs inside wait().
        if (auto image = cache->image(WidgetKind::clock, skin, scale))
            return *image;
        QSignalSpy ready(cache.get(), &SkinThumbnailCache::ready);
        EXPECT_TRUE(ready.wait(30000));
        auto image = cache->image(WidgetKind::clock, skin, scale);
        EXPECT_TRUE(image.has_value());
        return image.value_or(QImage());
    }

    FakeSkinWidget widget;
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-14T09:26:53Z"), Qt::ISODate);
    quint64 language = 3;
    std::int64_t skins = 5;
    // Declared last so that it is destroyed first, while the widget and the values its services
    // refer to still exist.
    std::unique_ptr<SkinThumbnailCache> cache;
};

}

TEST_F(SkinThumbnailCacheTest, SameKeyAgainRecordsNothing)
{
    const QImage first = made(QStringLiteral("flip"));
    EXPECT_EQ(widget.draws, 1);
    EXPECT_TRUE(near(at(first, 100, 14), FakeSkinWidget::colorOf(QStringLiteral("flip"))));
    // Drawn at the start of its minute.
    EXPECT_EQ(widget.lastNow, QDateTime::fromString(QStringLiteral("2026-03-14T09:26:00Z"), Qt::ISODate));

    // 09:26:53 becomes 09:26:58, which is still the same minute and so the same key.
    now = now.addSecs(5);
    EXPECT_TRUE(cache->image(WidgetKind::clock, QStringLiteral("flip"), 2).has_value());
    EXPECT_EQ(widget.draws, 1);
    EXPECT_EQ(cache->recordings(), 1);
}

TEST_F(SkinThumbnailCacheTest, AskingTwiceBeforeTheImageArrivesRecordsOnce)
{
    EXPECT_FALSE(cache->image(WidgetKind::clock, QStringLiteral("neon"), 2));
    EXPECT_FALSE(cache->image(WidgetKind::clock, QStringLiteral("neon"), 2));
    // The recording is made inside the first call, before any event runs; the second call finds it
    // pending and adds none.
    EXPECT_EQ(widget.draws, 1);
    made(QStringLiteral("neon"));
    EXPECT_EQ(widget.draws, 1);
}

TEST_F(SkinThumbnailCacheTest, EachPartOfTheKeyRecordsAgain)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        { "skin revision", [this] { ++skins; } },
        { "widget revision", [this] { ++widget.rev; } },
        { "next minute", [this] { now = now.addSecs(60); } },
        { "language", [this] { ++language; } },
    };
    made(QStringLiteral("classic"));
    int draws = widget.draws;
    // The changes pile up from case to case, so the count is compared with the one before and
    // moves on by one each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        made(QStringLiteral("classic"));
        EXPECT_EQ(widget.draws, draws + 1);
        draws = widget.draws;
    }
    made(QStringLiteral("classic"), 1);
    EXPECT_EQ(widget.draws, draws + 1) << "another scale";
}

TEST_F(SkinThumbnailCacheTest, StaysBounded)
{
    // The last index is capacity + 5, so the names looked up below fit a capacity of 64: 70 skins
    // are made and the first six go. A new capacity needs a new last name.
    for (int i = 0; i < SkinThumbnailCache::capacity + 6; ++i)
        made(QStringLiteral("skin%1").arg(i), 1);
    EXPECT_EQ(cache->size(), SkinThumbnailCache::capacity);
    // The oldest went first; the newest are kept.
    EXPECT_FALSE(cache->find(cache->key(WidgetKind::clock, QStringLiteral("skin0"), 1)));
    // Looked up by key because image() would start a new drawing for a skin that is missing.
    EXPECT_TRUE(cache->find(cache->key(WidgetKind::clock, QStringLiteral("skin69"), 1)));
}

TEST_F(SkinThumbnailCacheTest, ACacheDestroyedWithWorkInFlightDeliversNothing)
{
    for (int i = 0; i < 4; ++i)
        cache->image(WidgetKind::clock, QStringLiteral("s%1").arg(i), 2);
    // Destroys the cache before the event loop has run, so none of the four images can have been
    // delivered yet.
    cache.reset();
    QTest::qWait(50); // anything posted back would run now, on a cache that is gone
    SUCCEED();
}
