/*
 * Checks that pictures that are too big, claim to be too big or aren't regular files are refused
 * quickly, and that real ones still decode. One set of bad files and one good picture is run
 * through two ways in: decoding a file directly, and looking up the icon of a desktop entry. The
 * last test pins the exact edges of the pixel and file size limits and the arithmetic of
 * shrinking.
 */
#include "platform/Picture.h"

#include "platform/DesktopAppIcons.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <gtest/gtest.h>

using testsupport::FifoWatchdog;
using testsupport::TempDir;

namespace {

// 2 to the power of 40 bytes. The files are sparse, so they have this length without taking up the
// space.
constexpr unsigned long long terabyte = 1ULL << 40;

std::string encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The pictures that took the process down or held it, and a real one to read after them.
struct HostilePictures {
    // Declared first because the paths below are built from it as the members are initialised.
    TempDir dir;
    std::string sparseWebp = dir.file("huge.webp");
    std::string sparseGif = dir.file("huge.gif");
    std::string claimingPng = dir.file("claims.png");
    std::string claimingGif = dir.file("claims.gif");
    std::string fifo = dir.file("a.jpg");
    std::string real = dir.file("real.png");

    HostilePictures()
    {
        // A real header with a terabyte of nothing behind it.
        EXPECT_TRUE(testsupport::makeSparse(sparseWebp, encoded(filled(16, 16, Qt::red), "webp"), terabyte));
        EXPECT_TRUE(testsupport::makeSparse(sparseGif, testsupport::gifClaiming(1, 1, 2), terabyte));
        // The file is tiny, but its header promises 3.6 billion pixels, so the refusal has to come
        // from the header alone.
        dir.write("claims.png", testsupport::pngHeaderClaiming(60000, 60000));
        dir.write("claims.gif", testsupport::gifClaiming(60000, 60000, 2));
        EXPECT_TRUE(testsupport::makeFifo(fifo));
        dir.write("real.png", encoded(filled(40, 20, Qt::blue), "png"));
    }

    // The failure is the one expected from decoding; none marks the picture that must load.
    struct Row {
        const char* name;
        std::string path;
        Picture::Failure failure;
    };
    std::vector<Row> rows() const
    {
        return {
            { "a sparse terabyte WebP", sparseWebp, Picture::Failure::file },
            { "a sparse terabyte GIF", sparseGif, Picture::Failure::file },
            { "a PNG header claiming 60000 × 60000", claimingPng, Picture::Failure::tooManyPixels },
            { "a GIF header claiming 60000 × 60000", claimingGif, Picture::Failure::tooManyPixels },
            { "a FIFO named like a photo", fifo, Picture::Failure::file },
            { "a real picture after them", real, Picture::Failure::none },
        };
    }
};

}

TEST(Picture, HostileFilesAreRefusedBeforeDecodingAndARealOneStillLoads)
{
    HostilePictures pictures;
    for (const auto& row : pictures.rows()) {
        SCOPED_TRACE(row.name);
        // Opening a FIFO for reading can block until someone opens the other end. The watchdog
        // does that after 30 seconds, so a blocked read ends as a failed test and not as a hang.
        FifoWatchdog watchdog({ pictures.fifo }, std::chrono::seconds(30));
        const auto start = std::chrono::steady_clock::now();
        // Starts as a value that no row expects, so decodeFile has to set it, on success too.
        Picture::Failure failure = Picture::Failure::undecodable;
        const QImage image = Picture::decodeFile(QString::fromStdString(row.path), Picture::Limits {}, 0, &failure);
        EXPECT_FALSE(watchdog.cancel()) << "blocked until the FIFO was opened from outside";
        // Refused before decoding, not after: within a bound a busy machine keeps.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(failure, row.failure) << Picture::describe(failure).toStdString();
        EXPECT_EQ(image.isNull(), row.failure != Picture::Failure::none);
    }
    const QImage real = Picture::decodeFile(QString::fromStdString(pictures.real), Picture::Limits {});
    EXPECT_EQ(real.size(), QSize(40, 20));
    EXPECT_EQ(real.pixelColor(3, 3), QColor(Qt::blue));
}

TEST(Picture, DesktopEntryIconsGoThroughTheSamePath)
{
    // A pinned launcher entry and a chat app's entry both name their icon by Icon=.
    HostilePictures pictures;
    for (const auto& row : pictures.rows()) {
        SCOPED_TRACE(row.name);
        pictures.dir.write("entry.desktop", "[Desktop Entry]\nType=Application\nName=Thing\nIcon=" + row.path + "\n");
        FifoWatchdog watchdog({ pictures.fifo }, std::chrono::seconds(30));
        // Made anew for each row, as the same entry file is rewritten with another icon and
        // nothing read for the last row may answer for this one.
        DesktopAppIcons icons({ QString::fromStdString(pictures.dir.path()) });
        const QImage icon = icons.entryIcon(QString::fromStdString(pictures.dir.file("entry.desktop")));
        EXPECT_FALSE(watchdog.cancel()) << "blocked until the FIFO was opened from outside";
        // The icon lookup gives no reason for a refusal, so only the missing image can be checked.
        EXPECT_EQ(icon.isNull(), row.failure != Picture::Failure::none);
    }
}

TEST(Picture, ThePixelCapHoldsForWhatIsDecodedAndShrinkingKeepsTheAspect)
{
    const QByteArray png = QByteArray::fromStdString(encoded(filled(300, 100, Qt::green), "png"));
    Picture::Limits tight;
    // One pixel below the picture's 30,000, so it is refused by the smallest possible margin.
    tight.maxPixels = 300 * 100 - 1;
    Picture::Failure failure = Picture::Failure::none;
    EXPECT_TRUE(Picture::decode(png, tight, 0, &failure).isNull());
    EXPECT_EQ(failure, Picture::Failure::tooManyPixels);
    // Shrinking a raster picture does not let a larger one through: every format but JPEG decodes whole.
    EXPECT_TRUE(Picture::decode(png, tight, 30).isNull());
    // The longer side becomes 30 and the other follows: 100 × 30 / 300 = 10.
    EXPECT_EQ(Picture::decode(png, Picture::Limits {}, 30).size(), QSize(30, 10));
    // 4000 × 640 / 6000 is 426.67, rounded to 427. The next size already fits and stays as it is.
    EXPECT_EQ(Picture::fitted({ 6000, 4000 }, 640), QSize(640, 427));
    EXPECT_EQ(Picture::fitted({ 640, 100 }, 640), QSize(640, 100));

    Picture::Limits small;
    // One byte less than the file holds, so it must be refused for its length.
    small.maxFileBytes = std::size_t(png.size()) - 1;
    TempDir dir;
    dir.write("small.png", png.toStdString());
    FileFailure why = FileFailure::none;
    EXPECT_FALSE(Picture::readFile(QString::fromStdString(dir.file("small.png")), small, &why));
    EXPECT_EQ(why, FileFailure::tooLarge);
}
