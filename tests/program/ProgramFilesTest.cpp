// Files a user or another program can place where the running program reads: a FIFO where a file is
// expected, and pictures whose size or header would take the process down. The program must start,
// beat and draw, and read the real files around them.

#include "foundation/L10n.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandBackdrop.h"
#include "island/IslandController.h"
#include "program/ProgramFixture.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "support/SpecialFiles.h"
#include "widgets/launcher/LauncherStore.h"
#include "widgets/photos/PhotoWall.h"

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::FifoWatchdog;

namespace {

// Puts awkward files in place first, then builds the program and turns it until it has got past
// them and, where there is one, reached the good file. A FifoWatchdog guards the FIFOs the tests
// plant: it opens them from outside after its time, so a blocked program ends as a failed check
// and not as a hang, and cancel() must return false. Pictures are filled with one colour, so a
// single pixel tells which file was decoded. The constant is 2 to the power 40; without the ULL
// suffix the shift would overflow an int.
constexpr unsigned long long terabyte = 1ULL << 40;

// Makes the parent folders first, as a stream does not create them. The file is closed when this
// returns, so a program started next reads all of it.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string encoded(QColor color, const char* format)
{
    QImage image(48, 32, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, since ASSERT returns void and cannot stand in a function with a
    // result. A missing encoder therefore marks the test failed but lets it go on.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

bool isFifo(const std::string& path)
{
    struct stat st { };
    // lstat looks at the name without opening it, so it cannot block on a FIFO, and it does not
    // take a link to one for the FIFO itself.
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

TEST(ProgramFiles, AFifoAtTheInputLogsPlaceHoldsNeitherTheStartNorTheHeartbeat)
{
    const std::string log = ProgramFixture::home() + "/home/bright-moor/selftest/input.log";
    // Has to be there before the program starts, so that the program meets the FIFO when it first
    // wants its log.
    ASSERT_TRUE(testsupport::makeFifo(log));
    FifoWatchdog watchdog({ log }, std::chrono::seconds(60));

    ProgramFixture program;
    const std::string alive = ProgramFixture::dataFolder() + "/alive";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return std::filesystem::exists(alive); }))
        << "no heartbeat: every hook falls back to the terminal";
    EXPECT_TRUE(program.openIsland()) << "the island takes clicks, and logs them nowhere";
    EXPECT_FALSE(watchdog.cancel()) << "the program waited on the FIFO until it was opened from outside";
    EXPECT_TRUE(isFifo(log)) << "what the user put there stays";
}

TEST(ProgramFiles, ThePhotoWallShowsTheRealPictureAfterAFifoAndHugeOnes)
{
    // In name order: a FIFO named like a photo, a sparse terabyte WebP, a header claiming 60000 × 60000,
    // and the real picture.
    const std::string photos = ProgramFixture::home() + "/home/Pictures";
    std::filesystem::create_directories(photos);
    ASSERT_TRUE(testsupport::makeFifo(photos + "/a.jpg"));
    // Sparse means the length is a terabyte while the disk holds little more than the small WebP
    // at its start.
    ASSERT_TRUE(testsupport::makeSparse(photos + "/b-huge.webp", encoded(Qt::red, "webp"), terabyte));
    // Decoded at four bytes a pixel, this claim would need 60000 × 60000 × 4 bytes, about 14.4 GB.
    writeFile(photos + "/c-claims.png", testsupport::pngHeaderClaiming(60000, 60000));
    writeFile(photos + "/d-real.png", encoded(Qt::green, "png"));
    FifoWatchdog watchdog({ photos + "/a.jpg" }, std::chrono::seconds(60));

    // The variable must be set by now, before this test builds its fixture: a std::string cannot
    // be made from a null pointer.
    const std::string share = std::getenv("XDG_DATA_HOME");
    // With shuffle off the wall keeps the name order, which is what makes index 3 the real
    // picture.
    writeFile(share + "/Brightmoor/widgets/photos.json",
        R"({"folder":")" + photos + R"(","interval":3,"shuffle":false,"subfolders":false})");
    writeFile(share + "/Brightmoor/layout.json", R"({"body":["photos"]})");

    ProgramFixture program;
    ASSERT_TRUE(program.openIsland());
    PhotoWall& wall = PhotoWall::shared();
    // All four count as files of the wall, so the bad ones are stepped over and not left out of
    // the list.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return wall.files().size() == 4; })) << wall.files().size();
    // One timer step per picture: the real one is the fourth.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return wall.index() == 3 && wall.current(); }, 30000))
        << "stuck at " << wall.index();
    // Green is d-real.png; the huge WebP would have shown red.
    EXPECT_EQ(wall.current()->pixelColor(5, 5), QColor(Qt::green));
    EXPECT_FALSE(watchdog.cancel()) << "the decoding queue waited on the FIFO until it was opened from outside";
}

TEST(ProgramFiles, AHugeSparseBackgroundLeavesTheProgramStartingAndDrawing)
{
    // A real GIF header with a terabyte behind it, as the stored background: read at every start.
    const std::string background = ProgramFixture::dataFolder() + "/background";
    std::filesystem::create_directories(background);
    ASSERT_TRUE(testsupport::makeSparse(background + "/image-1.gif", testsupport::gifClaiming(1, 1, 2), terabyte));
    writeFile(ProgramFixture::configFolder() + "/defaults.json",
        R"({"background.kind":"image","background.imageFile":"image-1.gif","background.strength":1.0})");

    ProgramFixture program;
    // The same backdrop is watched through both loads, so the pointer is used while the program
    // lives.
    const IslandBackdrop* backdrop = &program.island().inspect().chrome().backdrop();
    // Loading ends on failure as well as on success; the lines after it tell which it was.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !backdrop->loading(); }));
    EXPECT_FALSE(backdrop->hasMedia());
    // Compared through L(), so the check follows the language the program runs in.
    EXPECT_EQ(backdrop->loadError(), L(QStringLiteral("这个文件打不开")));
    EXPECT_TRUE(program.openIsland());

    // A real picture chosen afterwards loads and shows in the open island.
    const std::string chosen = ProgramFixture::home() + "/home/real.png";
    writeFile(chosen, encoded(Qt::blue, "png"));
    // A cast to a reference throws if the model is of another type, so the test fails there and
    // does not go on with a null pointer.
    dynamic_cast<ControlledSettingsModel&>(program.settings().model())
        .model()
        .importBackground(QString::fromStdString(chosen), BackgroundKind::image);
    // No media was present before, so this can become true through the chosen picture alone.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return backdrop->hasMedia(); }, 30000)) << "the real picture after it";
    EXPECT_TRUE(backdrop->loadError().isEmpty());
}

TEST(ProgramFiles, PinnedLauncherEntriesWithHostileIconsLeaveTheIslandDrawingAndTheRealIcon)
{
    // Icon= names a FIFO, a sparse terabyte WebP, a header claiming 60000 × 60000, and a real picture.
    const std::string home = ProgramFixture::home() + "/home";
    const std::string art = home + "/art";
    std::filesystem::create_directories(art);
    ASSERT_TRUE(testsupport::makeFifo(art + "/fifo.png"));
    ASSERT_TRUE(testsupport::makeSparse(art + "/huge.webp", encoded(Qt::red, "webp"), terabyte));
    writeFile(art + "/claims.png", testsupport::pngHeaderClaiming(60000, 60000));
    writeFile(art + "/real.png", encoded(Qt::green, "png"));
    FifoWatchdog watchdog({ art + "/fifo.png" }, std::chrono::seconds(60));

    std::vector<std::string> entries;
    // The real picture comes last, so entries[3] is its entry and 0 to 2 are the bad ones.
    for (const char* icon : { "fifo.png", "huge.webp", "claims.png", "real.png" }) {
        const std::string entry = home + "/entries/" + icon + ".desktop";
        writeFile(entry,
            "[Desktop Entry]\nType=Application\nName=" + std::string(icon) + "\nExec=true\nIcon=" + art + "/" + icon
                + "\n");
        entries.push_back(entry);
    }
    const std::string share = std::getenv("XDG_DATA_HOME");
    std::string apps;
    // Gives a JSON list body such as "a","b": the first entry gets a quote, each later one a comma
    // before it.
    for (const std::string& entry : entries)
        apps += (apps.empty() ? "\"" : ",\"") + entry + "\"";
    writeFile(share + "/Brightmoor/widgets/launcher.json", "{\"apps\":[" + apps + "]}");
    writeFile(share + "/Brightmoor/layout.json", R"({"body":["launcher"]})");

    ProgramFixture program;
    ASSERT_TRUE(program.openIsland());
    // Gives the open island some turns to draw and ask for its icons before the watchdog is
    // consulted.
    ProgramFixture::turn(300);
    EXPECT_FALSE(watchdog.cancel()) << "the island waited on the FIFO until it was opened from outside";
    LauncherStore& store = LauncherStore::shared();
    // A bad icon must not cost its entry: all four stay pinned.
    ASSERT_EQ(store.file().apps.size(), 4u);
    // An icon that cannot be read comes back as a null image.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(store.icon(QString::fromStdString(entries[std::size_t(i)])).isNull()) << entries[std::size_t(i)];
    const QImage real = store.icon(QString::fromStdString(entries[3]));
    ASSERT_FALSE(real.isNull());
    EXPECT_EQ(real.pixelColor(5, 5), QColor(Qt::green));
}
