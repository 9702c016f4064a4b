#include "widgets/photos/PhotoWall.h"

#include "support/SpecialFiles.h"
#include "widgets/PhotosFixture.h"
#include "widgets/photos/PhotoListing.h"
#include "widgets/photos/PhotoThumbnail.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <nlohmann/json.hpp>

namespace {

QLocale english()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

std::vector<QString> names(const std::vector<QString>& paths)
{
    std::vector<QString> out;
    for (const QString& path : paths)
        out.push_back(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    return out;
}

std::vector<QString> qs(std::initializer_list<const char*> list)
{
    std::vector<QString> out;
    for (const char* s : list)
        out.push_back(QString::fromUtf8(s));
    return out;
}

// --- listing -------------------------------------------------------------------------------------

class PhotoListingTest : public ::testing::Test {
protected:
    PhotoListingTest()
    {
        for (const char* name : { "img1.png", "img2.JPEG", "IMG10.jpg", ".hidden.png", "notes.txt", "noextension",
                 "sub/deep.png", ".secret/inside.png", "fake.jpg/.keep" })
            dir.write(std::string("wall/") + name, "x");
        std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("wall/linked"));
        dir.write("elsewhere/far.png", "x");
        folder = QString::fromStdString(dir.file("wall"));
    }

    testsupport::TempDir dir;
    QString folder;
};

TEST_F(PhotoListingTest, TakesPicturesByNameAndSortsThemTheWayAFileManagerDoes)
{
    struct Row {
        const char* name;
        bool subfolders;
        std::vector<QString> expected;
    };
    const Row rows[] = {
        // fake.jpg is a folder: only the name counts. Dot-names are neither taken nor entered.
        { "top level only", false, qs({ "fake.jpg", "img1.png", "img2.JPEG", "IMG10.jpg" }) },
        // Linked folders are not followed, so far.png stays out.
        { "with subfolders", true, qs({ "deep.png", "fake.jpg", "img1.png", "img2.JPEG", "IMG10.jpg" }) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(names(PhotoListing::scan(folder, row.subfolders, false, english(), 1)), row.expected);
    }
}

TEST_F(PhotoListingTest, ShuffleKeepsTheSameEntriesAndFollowsItsSeed)
{
    std::vector<QString> sorted = PhotoListing::scan(folder, true, false, english(), 1);
    std::vector<QString> a = PhotoListing::scan(folder, true, true, english(), 42);
    std::vector<QString> b = PhotoListing::scan(folder, true, true, english(), 42);
    EXPECT_EQ(a, b);
    std::sort(a.begin(), a.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(a, sorted);
}

TEST_F(PhotoListingTest, StopsAtFiveThousandAndListsNothingForAMissingFolderOrAFile)
{
    QDir().mkpath(QString::fromStdString(dir.file("many")));
    for (int i = 0; i < 6000; ++i) {
        QFile f(QString::fromStdString(dir.file("many/")) + QStringLiteral("%1.png").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(PhotoListing::list(QString::fromStdString(dir.file("many")), false).size(), 5000u);
    EXPECT_TRUE(PhotoListing::list(QString::fromStdString(dir.file("missing")), true).empty());
    EXPECT_TRUE(PhotoListing::list(folder + QStringLiteral("/img1.png"), true).empty());
}

TEST(PhotoListing, StableForNamesThatCompareEqual)
{
    std::vector<QString> paths = qs({ "/b/Photo.png", "/a/photo.png", "/c/x10.png", "/c/x9.png" });
    PhotoListing::sortByName(paths, english());
    EXPECT_EQ(paths, qs({ "/b/Photo.png", "/a/photo.png", "/c/x9.png", "/c/x10.png" }));
}

// --- thumbnails ----------------------------------------------------------------------------------

class PhotoThumbnailTest : public ::testing::Test {
protected:
    QString writeImage(const std::string& name, QSize size, QImageIOHandler::Transformations transform = {},
        const QByteArray& format = "jpeg")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QImageWriter writer(QString::fromStdString(dir.file(name)), format);
        writer.setTransformation(transform);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return QString::fromStdString(dir.file(name));
    }

    testsupport::TempDir dir;
};

TEST_F(PhotoThumbnailTest, ShrinksToSixHundredFortyAndAppliesOrientation)
{
    struct Row {
        const char* name;
        QSize stored;
        QImageIOHandler::Transformations transform;
        QSize expected;
    };
    const Row rows[] = {
        { "landscape.jpg", { 4000, 3000 }, {}, { 640, 480 } },
        { "rotated.jpg", { 4000, 3000 }, QImageIOHandler::TransformationRotate90, { 480, 640 } },
        { "small.jpg", { 300, 200 }, {}, { 300, 200 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage thumb = PhotoThumbnail::make(writeImage(row.name, row.stored, row.transform));
        EXPECT_EQ(thumb.size(), row.expected);
        EXPECT_EQ(thumb.devicePixelRatio(), 1.0);
    }
}

TEST_F(PhotoThumbnailTest, ReadsWebPWhenThePluginIsThere)
{
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        GTEST_SKIP() << "no WebP plugin";
    EXPECT_EQ(PhotoThumbnail::make(writeImage("a.WEBP", { 1280, 640 }, {}, "webp")).size(), QSize(640, 320));
}

// An HEIC file written with libheif's own encoder, turned a quarter clockwise by its orientation.
bool writeHeic(const std::string& path, int width, int height, heif_orientation orientation)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
            == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* data = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                data[y * stride + x] = x % 3 == 0 ? 200 : 40;
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = orientation;
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok
            && heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
        heif_encoding_options_free(options);
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

TEST_F(PhotoThumbnailTest, ReadsHeicThroughLibheifWithItsOrientation)
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    ASSERT_TRUE(writeHeic(dir.file("flat.heic"), 1280, 640, heif_orientation_normal));
    ASSERT_TRUE(writeHeic(dir.file("turned.HEIF"), 1280, 640, heif_orientation_rotate_90_cw));
    const QImage flat = PhotoThumbnail::make(QString::fromStdString(dir.file("flat.heic")));
    EXPECT_EQ(flat.size(), QSize(640, 320));
    EXPECT_NEAR(QColor(flat.pixel(320, 160)).red(), 200, 12);
    EXPECT_EQ(PhotoThumbnail::make(QString::fromStdString(dir.file("turned.HEIF"))).size(), QSize(320, 640));
}

// A PNG signature and an IHDR chunk (with its CRC) claiming 100000 × 100000 pixels, and nothing else.
QByteArray giantPngHeader()
{
    auto crc32 = [](const QByteArray& bytes) {
        quint32 c = 0xffffffffu;
        for (char ch : bytes) {
            c ^= static_cast<quint8>(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    QByteArray chunk = QByteArray("IHDR") + be32(100000) + be32(100000) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(crc32(chunk));
}

TEST_F(PhotoThumbnailTest, WhatCannotBeDecodedGivesNone)
{
    dir.write("notes.jpg", "just some text, not a picture");
    dir.write("giant.png", giantPngHeader().toStdString());
    dir.write("folder.jpg/x", "");
    const QString full = writeImage("cut.jpg", { 800, 600 });
    dir.write("damaged.jpg", dir.read("cut.jpg")->substr(0, 40));
    dir.write("fake.heic", "not a heif file");
    // A FIFO named like a photo once held the decoding queue for good; a real header with a sparse
    // terabyte behind it reached the decoder whole.
    ASSERT_TRUE(testsupport::makeFifo(dir.file("a.jpg")));
    writeImage("small.webp", { 16, 16 }, {}, "webp");
    ASSERT_TRUE(testsupport::makeSparse(dir.file("huge.webp"), dir.read("small.webp").value_or(""), 1ULL << 40));
    ASSERT_TRUE(testsupport::makeSparse(dir.file("huge.heic"),
        "\0\0\0\x18"
        "ftypheic",
        1ULL << 40));
    testsupport::FifoWatchdog watchdog({ dir.file("a.jpg") });
    for (const char* name : { "notes.jpg", "giant.png", "folder.jpg", "damaged.jpg", "fake.heic", "missing.png",
             "a.jpg", "huge.webp", "huge.heic" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(PhotoThumbnail::make(QString::fromStdString(dir.file(name))).isNull());
    }
    EXPECT_FALSE(watchdog.cancel()) << "blocked until the FIFO was opened from outside";
    EXPECT_EQ(PhotoThumbnail::make(full).size(), QSize(640, 480)) << "a real photo after them";
}

TEST(PhotoThumbnailFit, KeepsTheAspectAndNeverEnlarges)
{
    EXPECT_EQ(PhotoThumbnail::fitted({ 6000, 4000 }), QSize(640, 427));
    EXPECT_EQ(PhotoThumbnail::fitted({ 640, 100 }), QSize(640, 100));
    EXPECT_EQ(PhotoThumbnail::fitted({ 100000, 10 }), QSize(640, 1));
    EXPECT_EQ(PhotoThumbnail::fitted({ 0, 0 }), QSize(0, 0));
}

// --- settings and scans --------------------------------------------------------------------------

class PhotoWallTest : public ::testing::Test, public PhotosFixture {
};

TEST_F(PhotoWallTest, FirstRunHasTheDefaultsAndStartsNothing)
{
    auto wall = makeWall();
    EXPECT_EQ(wall->file(), PhotosFile {});
    EXPECT_EQ(wall->file().interval, 10);
    EXPECT_TRUE(wall->file().shuffle);
    EXPECT_FALSE(wall->file().subfolders);
    EXPECT_TRUE(scanTasks.empty());
    EXPECT_TRUE(showTasks.empty());
    EXPECT_EQ(timer->started, 0);
}

TEST_F(PhotoWallTest, StoredFileReadsBackAndBadFilesGiveDefaults)
{
    struct Row {
        const char* name;
        const char* json;
        PhotosFile expected;
        bool keptAside;
    };
    const Row rows[] = {
        { "complete", R"({"folder":"/p","interval":30,"shuffle":false,"subfolders":true})",
            { QStringLiteral("/p"), 30, false, true }, false },
        { "no folder", R"({"interval":5.5,"shuffle":true,"subfolders":false})", { std::nullopt, 5.5, true, false },
            false },
        // A hand edit must not arm the timer with no pause.
        { "interval zero clamped", R"({"interval":0,"shuffle":true,"subfolders":false})",
            { std::nullopt, 3, true, false }, false },
        { "interval huge clamped", R"({"interval":1e9,"shuffle":true,"subfolders":false})",
            { std::nullopt, 600, true, false }, false },
        { "interval a string", R"({"interval":"10","shuffle":true,"subfolders":false})", {}, true },
        { "shuffle missing", R"({"interval":10,"subfolders":false})", {}, true },
        { "folder a number", R"({"folder":3,"interval":10,"shuffle":true,"subfolders":false})", {}, true },
        { "not an object", R"([1,2])", {}, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.file("share"));
        WidgetStore::resetGuards();
        dir.write("share/Brightmoor/widgets/photos.json", row.json);
        auto wall = makeWall();
        EXPECT_EQ(wall->file(), row.expected);
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("share/Brightmoor/widgets")))
            kept |= entry.path().filename().string().rfind("photos.json.unreadable-", 0) == 0;
        EXPECT_EQ(kept, row.keptAside);
    }
}

TEST_F(PhotoWallTest, UpdateClampsTheIntervalAndSavesEveryTime)
{
    auto wall = makeWall();
    struct Row {
        double set;
        double stored;
    };
    for (Row row : { Row { 1, 3 }, Row { 1000, 600 }, Row { 30, 30 }, Row { -5, 3 }, Row { std::nan(""), 10 } }) {
        SCOPED_TRACE(row.set);
        const int before = saves;
        wall->update([&](PhotosFile& f) { f.interval = row.set; });
        EXPECT_EQ(wall->file().interval, row.stored);
        EXPECT_EQ(saves, before + 1);
        const auto saved = nlohmann::json::parse(*dir.read("share/Brightmoor/widgets/photos.json"));
        EXPECT_EQ(saved["interval"].get<double>(), row.stored);
        EXPECT_FALSE(saved.contains("folder"));
    }
    EXPECT_TRUE(scanTasks.empty());
}

TEST_F(PhotoWallTest, AFolderChangeWhileHiddenListsAndDecodesButStartsNoTimer)
{
    const QString folder = pictureFolder("a", 3);
    auto wall = makeWall();
    wall->update([](PhotosFile& f) { f.shuffle = false; });
    const std::int64_t revision = wall->revision();
    wall->update([&](PhotosFile& f) { f.folder = folder; });
    EXPECT_GT(wall->revision(), revision);
    EXPECT_TRUE(wall->scanned());
    ASSERT_EQ(scanTasks.size(), 1u);
    runScans();
    EXPECT_EQ(names(wall->files()), qs({ "p1.png", "p2.png", "p3.png" }));
    EXPECT_EQ(logs, std::vector<QString> { QStringLiteral("photos scan 3 files in a") });
    runShows();
    EXPECT_TRUE(wall->current());
    EXPECT_FALSE(wall->previous());
    EXPECT_EQ(wall->index(), 0);
    EXPECT_EQ(timer->started, 0);
    // The first picture's neighbour is decoded ahead on the listing queue.
    runScans();
    EXPECT_TRUE(wall->cached(picture("a", 2)));
}

TEST_F(PhotoWallTest, ShuffleAloneChangesNeitherTheListNorThePicture)
{
    const QString folder = pictureFolder("a", 3);
    auto wall = makeWall();
    wall->update([&](PhotosFile& f) {
        f.folder = folder;
        f.shuffle = false;
    });
    runAll();
    const std::vector<QString> files = wall->files();
    const QImage shown = *wall->current();
    wall->update([](PhotosFile& f) { f.shuffle = true; });
    EXPECT_TRUE(scanTasks.empty());
    EXPECT_TRUE(showTasks.empty());
    EXPECT_EQ(wall->files(), files);
    EXPECT_EQ(*wall->current(), shown);
    EXPECT_TRUE(wall->file().shuffle);
}

TEST_F(PhotoWallTest, AScanOfAFolderLeftBehindIsDropped)
{
    const QString a = pictureFolder("a", 2);
    const QString b = pictureFolder("b", 5);
    for (bool lateResultFirst : { true, false }) {
        SCOPED_TRACE(lateResultFirst ? "A completes first" : "A completes after B");
        auto wall = makeWall();
        logs.clear();
        wall->update([&](PhotosFile& f) {
            f.folder = a;
            f.shuffle = false;
        });
        auto scanA = std::move(scanTasks.front());
        scanTasks.clear();
        wall->update([&](PhotosFile& f) { f.folder = b; });
        auto scanB = std::move(scanTasks.front());
        scanTasks.clear();
        if (lateResultFirst) {
            scanA();
            scanB();
        } else {
            scanB();
            scanA();
        }
        EXPECT_EQ(wall->files().size(), 5u);
        EXPECT_EQ(logs, std::vector<QString> { QStringLiteral("photos scan 5 files in b") });
        scanTasks.clear();
        showTasks.clear();
    }
}

TEST_F(PhotoWallTest, ADecodeForAFolderLeftBehindIsDropped)
{
    const QString a = pictureFolder("a", 2);
    const QString b = pictureFolder("b", 2);
    auto wall = makeWall();
    wall->update([&](PhotosFile& f) {
        f.folder = a;
        f.shuffle = false;
    });
    runScans();
    ASSERT_EQ(showTasks.size(), 1u);
    wall->update([&](PhotosFile& f) { f.folder = b; });
    runShows();
    EXPECT_FALSE(wall->current());
    EXPECT_EQ(wall->cacheSize(), 0u);
}

TEST_F(PhotoWallTest, AMissingFolderListsNothingAndLogsZero)
{
    auto wall = makeWall();
    wall->update([&](PhotosFile& f) { f.folder = QString::fromStdString(dir.file("gone")); });
    runAll();
    EXPECT_TRUE(wall->files().empty());
    EXPECT_FALSE(wall->current());
    EXPECT_EQ(logs, std::vector<QString> { QStringLiteral("photos scan 0 files in gone") });
}

TEST_F(PhotoWallTest, ClearingTheFolderEmptiesTheListWithoutAScan)
{
    auto wall = makeWall();
    wall->update([&](PhotosFile& f) { f.folder = pictureFolder("a", 2); });
    runAll();
    wall->update([](PhotosFile& f) { f.folder.reset(); });
    EXPECT_TRUE(scanTasks.empty());
    EXPECT_TRUE(wall->files().empty());
    EXPECT_FALSE(wall->current());
    EXPECT_FALSE(wall->scanned());
}

// --- showing -------------------------------------------------------------------------------------

class PhotoWallShowTest : public PhotoWallTest {
protected:
    void listed(int n)
    {
        wall = makeWall();
        wall->update([&](PhotosFile& f) {
            f.folder = pictureFolder("a", n);
            f.shuffle = false;
        });
        runAll();
        decoded.clear();
    }

    std::unique_ptr<PhotoWall> wall;
};

TEST_F(PhotoWallTest, TwoStepsBeforeTheDecodeAimAtTheSamePicture)
{
    auto wall = makeWall();
    wall->update([&](PhotosFile& f) {
        f.folder = pictureFolder("a", 5);
        f.shuffle = false;
    });
    runScans();
    runShows();
    // The decode ahead of picture 2 has not run, so both steps must decode it.
    scanTasks.clear();
    decoded.clear();
    wall->setVisible(true);
    timer->tick();
    timer->tick();
    EXPECT_EQ(wall->index(), 0);
    ASSERT_EQ(showTasks.size(), 2u);
    runShows();
    EXPECT_EQ(wall->index(), 1);
    EXPECT_EQ(decoded, (std::vector<QString> { picture("a", 2), picture("a", 2) }));
}

TEST_F(PhotoWallShowTest, TheCacheEmptiesWhenAnEighthPictureIsRemembered)
{
    listed(10);
    for (int i = 1; i <= 6; ++i) {
        wall->load(i, false);
        runAll();
    }
    EXPECT_EQ(wall->cacheSize(), 1u);
    EXPECT_TRUE(wall->cached(picture("a", 8)));
    EXPECT_TRUE(wall->current());
}

TEST_F(PhotoWallShowTest, CrossFadeKeepsTheOutgoingPictureUnlessMotionIsReduced)
{
    listed(4);
    const QImage first = *wall->current();
    uptime = 200;
    wall->load(1, true);
    runAll();
    ASSERT_TRUE(wall->previous());
    EXPECT_EQ(*wall->previous(), first);
    EXPECT_EQ(wall->fadeStart(), 200);
    // The outgoing picture stays after the fade has ended.
    uptime = 205;
    EXPECT_TRUE(wall->previous());
    // A step without animation drops it.
    wall->load(2, false);
    runAll();
    EXPECT_FALSE(wall->previous());
    reduced = true;
    wall->load(3, true);
    runAll();
    EXPECT_FALSE(wall->previous());
    EXPECT_EQ(wall->index(), 3);
}

TEST_F(PhotoWallShowTest, ADamagedPictureLeavesNothingShownForItsStep)
{
    broken[picture("a", 2)] = true;
    listed(3);
    wall->setVisible(true);
    // The preload of picture 2 failed and was not cached, so the step decodes again and fails again.
    timer->tick();
    runAll();
    EXPECT_EQ(wall->index(), 1);
    EXPECT_FALSE(wall->current());
    EXPECT_FALSE(wall->cached(picture("a", 2)));
    EXPECT_TRUE(timer->running);
    timer->tick();
    runAll();
    EXPECT_EQ(wall->index(), 2);
    EXPECT_TRUE(wall->current());
}

TEST_F(PhotoWallShowTest, OutOfRangeLoadsAndEmptyTicksDoNothing)
{
    listed(2);
    const std::int64_t revision = wall->revision();
    wall->load(-1, true);
    wall->load(2, true);
    EXPECT_TRUE(showTasks.empty());
    EXPECT_EQ(wall->revision(), revision);
    auto empty = makeWall();
    empty->setVisible(true);
    timer->tick();
    EXPECT_TRUE(showTasks.empty());
}

TEST_F(PhotoWallShowTest, TheTimerRunsOnlyWhileVisibleAndRestartsAtTheFullInterval)
{
    listed(4);
    EXPECT_EQ(timer->started, 0);
    wall->setVisible(true);
    EXPECT_TRUE(timer->running);
    EXPECT_EQ(timer->interval, 10);
    timer->tick();
    runAll();
    EXPECT_EQ(wall->index(), 1);
    const QImage shown = *wall->current();

    wall->setVisible(false);
    EXPECT_FALSE(timer->running);
    EXPECT_TRUE(wall->current());
    decoded.clear();
    wall->setVisible(true);
    EXPECT_TRUE(timer->running);
    EXPECT_EQ(timer->started, 2);
    EXPECT_EQ(timer->interval, 10);
    EXPECT_EQ(wall->index(), 1);
    EXPECT_EQ(*wall->current(), shown);
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(scanTasks.empty());

    // A new interval while visible restarts the timer with it.
    wall->update([](PhotosFile& f) { f.interval = 30; });
    EXPECT_EQ(timer->started, 3);
    EXPECT_EQ(timer->interval, 30);
}

TEST_F(PhotoWallShowTest, AFolderPickedButNeverListedIsListedWhenTheCardShows)
{
    dir.write("share/Brightmoor/widgets/photos.json",
        nlohmann::json { { "folder", pictureFolder("a", 2).toStdString() }, { "interval", 10 }, { "shuffle", false },
            { "subfolders", false } }
            .dump());
    auto restarted = makeWall();
    EXPECT_FALSE(restarted->scanned());
    EXPECT_TRUE(scanTasks.empty());
    restarted->setVisible(true);
    EXPECT_TRUE(restarted->scanned());
    runAll();
    EXPECT_EQ(restarted->files().size(), 2u);
    EXPECT_TRUE(restarted->current());
    // Shown again later: no second listing.
    restarted->setVisible(false);
    restarted->setVisible(true);
    EXPECT_TRUE(scanTasks.empty());
}

TEST_F(PhotoWallShowTest, RevealsThePictureShown)
{
    listed(3);
    wall->load(2, false);
    runAll();
    wall->revealCurrent();
    EXPECT_EQ(revealed, std::vector<QString> { picture("a", 3) });
    auto empty = makeWall();
    empty->revealCurrent();
    EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(PhotoWallShowTest, RealQueuesHandResultsBackOnTheMainThread)
{
    const QString folder = pictureFolder("real", 2);
    PhotoWall::Environment env = environment();
    env.scanQueue = nullptr;
    env.showQueue = nullptr;
    env.toMain = nullptr;
    env.thumbnail = [](const QString&) {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    };
    PhotoWall real(env);
    real.update([&](PhotosFile& f) { f.folder = folder; });
    // The real queues scan and load on their threads: up to thirty seconds on a busy machine.
    QDeadlineTimer loaded(30000);
    while (!real.current() && !loaded.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_TRUE(real.current());
    EXPECT_EQ(real.files().size(), 2u);
}

}
