/*
 * Exercises the picture, GIF or film drawn behind the island, from a stored configuration to
 * pixels. Applying a configuration checks the file name, decodes or opens the file and puts a
 * media layer into a slot; a later update with a rectangle and a reveal amount decides whether it
 * shows and plays. Fakes stand in for the film player and the frame grabber, and a manual clock
 * moves GIFs. A second path makes cover stills for previews, which need a visible consumer and are
 * announced by notification. The last tests run the backdrop inside a whole island controller.
 */
#include "island/IslandBackdrop.h"

#include "BackdropFakes.h"
#include "IslandFixture.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "island/BackdropMedia.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandView.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenState.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A small real WebP, to put a real header in front of a sparse file.
std::string webpBytes()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT is used because ASSERT can only return from a function without a result. If Qt has no
    // WebP writer, the failure is reported here and not by the test that uses the bytes.
    EXPECT_TRUE(image.save(&buffer, "webp"));
    return bytes.toStdString();
}

// A null image gives 0, fully transparent black, which cannot equal the opaque colours the tests
// expect.
QRgb pixelAt(const QImage& image)
{
    return image.isNull() ? 0 : image.pixel(0, 0);
}

class BackdropTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    ScreenState screen;
    NotificationCenter center;
    // Stands for the observer's identity when the notification centre is asked to call back.
    QObject owner;
    double uptime = 100;
    // Shared between the test and each fake player the backdrop opens, so the test can still look
    // at it after the backdrop has dropped the player.
    std::shared_ptr<FakeBackdropVideo::Record> video = std::make_shared<FakeBackdropVideo::Record>();
    std::shared_ptr<FakeFrameGrabber> grabber = std::make_shared<FakeFrameGrabber>();
    std::vector<QString> lines;
    int posts = 0;
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(50);
    // Takes the clock declared above it and must come before the layers, so that they are made and
    // timed while the manual clock is in force.
    layers::ScopedMediaClock clockScope { clock };
    layers::LayerPtr slot = layers::Layer::create();
    // Declared last so that it is destroyed first: it holds pointers to the screen state and the
    // notification centre, and its callbacks write into members above.
    std::unique_ptr<IslandBackdrop> backdrop;

    void SetUp() override
    {
        QDir().mkpath(folder());
        slot->setBounds({ 0, 0, 800, 300 });
        center.addObserver(IslandBackdrop::snapshotDidChange, &owner, [this](const Notification&) { ++posts; });
        backdrop = make();
    }

    // With inline work a picture is decoded before apply returns, so most tests can check the
    // result on the next line. Without it a worker decodes, and the test has to run the event loop
    // until loading ends. The log is connected before install so that no line is missed.
    std::unique_ptr<IslandBackdrop> make(bool inlineWork = true)
    {
        IslandBackdrop::Environment env;
        env.screen = &screen;
        env.folder = [this] { return folder(); };
        env.uptime = [this] { return uptime; };
        // Keeps the path asked for and opens nothing, so a film file in these tests can hold
        // arbitrary bytes.
        env.openVideo = [this](const QString& path) {
            video->path = path;
            return std::make_unique<FakeBackdropVideo>(video);
        };
        env.grabber = grabber;
        env.center = &center;
        env.inlineWork = inlineWork;
        auto b = std::make_unique<IslandBackdrop>(env);
        b->log = [this](const QString& line) { lines.push_back(line); };
        b->install(slot);
        return b;
    }

    // Two levels below the temporary folder, which leaves room for a file beside it that is still
    // removed with the rest.
    QString folder() const { return QString::fromStdString(dir.file("data/background")); }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writePng(const QString& name, QSize size = { 4, 2 }, QColor colour = Qt::red)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        ASSERT_TRUE(image.save(folder() + QLatin1Char('/') + name, "PNG"));
    }
    // The defaults reappear in the expected log lines as strength=0.45 and blur=0.0, so changing
    // them here breaks those texts.
    static BackgroundConfig image(const QString& file, double blur = 0, double strength = 0.45)
    {
        BackgroundConfig c;
        c.kind = BackgroundKind::image;
        c.imageFile = file;
        c.blur = blur;
        c.strength = strength;
        return c;
    }
    static BackgroundConfig film(const QString& file, double blur = 0)
    {
        BackgroundConfig c;
        c.kind = BackgroundKind::video;
        c.videoFile = file;
        c.blur = blur;
        return c;
    }
    // Lets queued events run. Tests call it before counting notifications, since these need not
    // have arrived when the call that caused them returns.
    static void pump() { QCoreApplication::processEvents(); }
    // Both use the same rectangle and differ only in the reveal, 1 or 0, so that switching between
    // them changes visibility and not geometry.
    void show() { backdrop->update(QPainterPath(), { 100, 0, 600, 300 }, 1); }
    void hide() { backdrop->update(QPainterPath(), { 100, 0, 600, 300 }, 0); }
    // Null when nothing is loaded and also when the media is a still, since only a GIF of several
    // frames carries an animation under this key.
    const layers::KeyframeAnimation* gif() const
    {
        return backdrop->media() ? dynamic_cast<const layers::KeyframeAnimation*>(backdrop->media()->animation("gif"))
                                 : nullptr;
    }
    // Reads the presentation at the current media time, because the animation changes what is
    // presented while the layer's own contents stay as they were set.
    QRgb shownPixel() const { return pixelAt(backdrop->media()->presentation(layers::mediaTime()).contents); }
    // Green falls by one with each frame, so a neighbouring frame cannot pass for the expected
    // one.
    static QRgb frameColour(size_t i) { return qRgb(tinyGifRed(i), 255 - int(i), 0x40); }
};

TEST_F(BackdropTest, OnlyTheStrengthChangedKeepsTheMediaAndCountsTheRevision)
{
    writePng(QStringLiteral("red.png"));
    backdrop->apply(image(QStringLiteral("red.png")));
    // Holding the layer lets the test tell a kept layer from a new one by identity; strength is
    // not part of the decoded picture, while blur is.
    const layers::LayerPtr first = backdrop->media();
    ASSERT_TRUE(first);
    EXPECT_EQ(backdrop->revision(), 1);

    backdrop->apply(image(QStringLiteral("red.png"), 0, 0.8));
    EXPECT_EQ(backdrop->media(), first);
    EXPECT_EQ(backdrop->revision(), 2);
    EXPECT_DOUBLE_EQ(backdrop->config().strength, 0.8);

    // Another blur decodes again.
    backdrop->apply(image(QStringLiteral("red.png"), 3, 0.8));
    EXPECT_NE(backdrop->media(), first);
    EXPECT_EQ(backdrop->revision(), 3);
}

TEST_F(BackdropTest, AFailedLoadIsRetriedByTheSameConfiguration)
{
    backdrop->apply(image(QStringLiteral("later.png")));
    EXPECT_FALSE(backdrop->hasMedia());
    EXPECT_EQ(backdrop->loadError(), L(QStringLiteral("找不到背景文件")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), QStringLiteral("background missing later.png"));

    writePng(QStringLiteral("later.png"));
    // A configuration equal to the current one normally has nothing to do, but after a failure it
    // must try the file again, or a picture put back in place would stay unseen.
    backdrop->apply(image(QStringLiteral("later.png")));
    EXPECT_TRUE(backdrop->hasMedia());
    EXPECT_TRUE(backdrop->loadError().isEmpty());
    EXPECT_EQ(lines.back(), QStringLiteral("background kind=image file=later.png strength=0.45 blur=0.0 loaded=true"));
}

TEST_F(BackdropTest, AStoredNameThatLeavesTheFolderCountsAsMissing)
{
    // A picture beside the folder, which "../outside.png" would reach.
    writePng(QStringLiteral("../outside.png"));
    const QString missing = L(QStringLiteral("找不到背景文件"));
    const struct {
        const char* name;
        std::optional<QString> file;
        QString error;
    } cases[] = {
        { "parent", QStringLiteral("../outside.png"), missing },
        { "dotdot", QStringLiteral(".."), missing },
        { "slash", QStringLiteral("/"), missing },
        { "absolute", QStringLiteral("/etc/passwd"), missing },
        { "empty", QString(), missing },
        { "nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b.png"), missing },
        { "no name at all", std::nullopt, QString() },
    };
    // A stored name that cannot be used is an error for the user to see, but no name at all means
    // nothing was chosen and leaves the error empty. The same backdrop goes through all rows, so
    // an earlier error must also be cleared by the last one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundConfig config = image(QString());
        config.imageFile = c.file;
        backdrop->apply(config);
        EXPECT_FALSE(backdrop->hasMedia());
        EXPECT_EQ(backdrop->loadError(), c.error);
    }
}

TEST_F(BackdropTest, UnreadablePicturesGiveTheLocalisedErrorAndTheLoadLine)
{
    writePng(QStringLiteral("good.png"), { 64, 64 });
    QFile good(folder() + QStringLiteral("/good.png"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    write(QStringLiteral("empty.png"), QByteArray());
    // Half of the file keeps the PNG header intact, so the format is recognised and the failure
    // comes from the missing pixel data.
    write(QStringLiteral("cut.png"), bytes.left(bytes.size() / 2));
    write(QStringLiteral("words.gif"), QByteArray("not a picture at all"));
    // A real header with a terabyte of nothing behind it once aborted the process on allocation, or
    // kept the worker reading for minutes; a header claiming 60000 × 60000 asked for gigabytes.
    const std::string data = folder().toStdString();
    // A sparse file reports its full length of 1 TiB while taking almost no disk space.
    ASSERT_TRUE(testsupport::makeSparse(data + "/huge.webp", webpBytes(), 1ULL << 40));
    ASSERT_TRUE(testsupport::makeSparse(data + "/huge.gif", testsupport::gifClaiming(1, 1, 2), 1ULL << 40));
    // At four bytes a pixel, 60000 × 60000 would need 14.4 billion bytes, so the claimed size has
    // to be refused before memory is set aside for it.
    write(QStringLiteral("claims.gif"), QByteArray::fromStdString(testsupport::gifClaiming(60000, 60000, 2)));
    write(QStringLiteral("claims.png"), QByteArray::fromStdString(testsupport::pngHeaderClaiming(60000, 60000)));
    const struct {
        QString file;
        double blur;
        QString line;
    } cases[] = {
        { QStringLiteral("huge.webp"), 0,
            QStringLiteral("background kind=image file=huge.webp strength=0.45 blur=0.0 loaded=false") },
        { QStringLiteral("huge.gif"), 0,
            QStringLiteral("background kind=image file=huge.gif strength=0.45 blur=0.0 loaded=false") },
        { QStringLiteral("claims.gif"), 0,
            QStringLiteral("background kind=image file=claims.gif strength=0.45 blur=0.0 loaded=false") },
        { QStringLiteral("claims.png"), 0,
            QStringLiteral("background kind=image file=claims.png strength=0.45 blur=0.0 loaded=false") },
        { QStringLiteral("empty.png"), 0,
            QStringLiteral("background kind=image file=empty.png strength=0.45 blur=0.0 loaded=false") },
        { QStringLiteral("cut.png"), 12,
            QStringLiteral("background kind=image file=cut.png strength=0.45 blur=12.0 loaded=false") },
        { QStringLiteral("words.gif"), 0.5,
            QStringLiteral("background kind=image file=words.gif strength=0.45 blur=0.5 loaded=false") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        backdrop->apply(image(c.file, c.blur));
        EXPECT_FALSE(backdrop->hasMedia());
        // These files exist, so the text differs from the one for a missing file, and the log has
        // a load line ending in loaded=false instead of a missing line.
        EXPECT_EQ(backdrop->loadError(), L(QStringLiteral("这个文件打不开")));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
    }
    backdrop->apply(image(QStringLiteral("good.png")));
    EXPECT_TRUE(backdrop->hasMedia()) << "a real picture after them";
}

TEST_F(BackdropTest, BleedFollowsTheFilmsBlurOnly)
{
    writePng(QStringLiteral("red.png"));
    write(QStringLiteral("film.mp4"), QByteArray("film"));
    // A film with blur 6 reaches 18 points past its edge, three times the blur. Blur 0.7 gives 3
    // and not 2.1, so the result is a whole number, and 0.5 is too little to give any. A picture
    // gets none whatever its blur.
    const struct {
        BackgroundConfig config;
        double bleed;
    } cases[] = {
        { film(QStringLiteral("film.mp4"), 0.5), 0 },
        { film(QStringLiteral("film.mp4"), 6), 18 },
        { film(QStringLiteral("film.mp4"), 0.7), 3 },
        { image(QStringLiteral("red.png"), 6), 0 },
    };
    for (const auto& c : cases) {
        backdrop->apply(c.config);
        ASSERT_TRUE(backdrop->hasMedia());
        EXPECT_DOUBLE_EQ(backdrop->bleed(), c.bleed) << c.config.blur;
    }
    EXPECT_EQ(lines.back(), QStringLiteral("background kind=image file=red.png strength=0.45 blur=6.0 loaded=true"));
}

TEST_F(BackdropTest, GifTimingFollowsTheFilesOwnDelays)
{
    // Delays are in hundredths of a second. Without entries each frame lasts 0.1, so four take 0.4
    // and start at quarters. Delays 0 and 8 become 0.02 and 0.08: the total is 0.1 and the second
    // frame starts at 0.02 / 0.1 = 0.2.
    const struct {
        const char* name;
        std::vector<std::optional<int>> delays;
        size_t frames;
        double total;
        std::vector<double> keyTimes;
    } cases[] = {
        { "no delay entries", { std::nullopt, std::nullopt, std::nullopt, std::nullopt }, 4, 0.4, { 0, 0.25, 0.5, 0.75 } },
        { "delay 0 plays 0.02", { 0, 8 }, 2, 0.1, { 0, 0.2 } },
        { "one frame is a still", { 5 }, 0, 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(QStringLiteral("anim.gif"), tinyGif(c.delays));
        // Each row reuses the same file name and settings, so without this empty configuration in
        // between the backdrop could keep the previous row's media and never read the new file.
        backdrop->apply(BackgroundConfig {});
        backdrop->apply(image(QStringLiteral("anim.gif")));
        ASSERT_TRUE(backdrop->hasMedia());
        EXPECT_EQ(backdrop->gifAnimated(), c.frames > 0);
        const layers::KeyframeAnimation* a = gif();
        // A single frame needs no animation; its picture sits directly in the layer's contents.
        if (c.frames == 0) {
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(pixelAt(backdrop->media()->contents()), frameColour(0));
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->values().size(), c.frames);
        EXPECT_NEAR(a->duration(), c.total, 1e-9);
        ASSERT_EQ(a->keyTimes().size(), c.keyTimes.size());
        for (size_t i = 0; i < c.keyTimes.size(); ++i)
            EXPECT_NEAR(a->keyTimes()[i], c.keyTimes[i], 1e-9) << i;
        // Discrete steps show one frame until the next begins. Any blending would mix the colours
        // of neighbouring frames.
        EXPECT_EQ(a->calculationMode(), layers::KeyframeAnimation::CalculationMode::Discrete);
        EXPECT_EQ(backdrop->media()->speed(), 0) << "frozen until it shows";
    }
}

TEST_F(BackdropTest, ALongGifKeepsItsFirst240Frames)
{
    // 300 frames with a delay of 0.01 s each, to pass both limits at once: the frame count stops
    // at 240 and the duration is 4.8 s.
    write(QStringLiteral("long.gif"), tinyGif(std::vector<std::optional<int>>(300, 1)));
    backdrop->apply(image(QStringLiteral("long.gif")));
    const layers::KeyframeAnimation* a = gif();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->values().size(), 240u);
    // 0.01 s delays play at the 0.02 s floor.
    EXPECT_NEAR(a->duration(), 240 * 0.02, 1e-9);
}

TEST(BackdropMediaTest, GifDelaysAreReadFromTheControlExtensions)
{
    // An image without a control extension and one whose extension says 0 are kept apart here,
    // because playback treats them differently: the first lasts 0.1 s and the second 0.02 s.
    const QByteArray three = tinyGif({ std::nullopt, 0, 7 });
    const std::vector<std::optional<double>> expected { std::nullopt, 0.0, 0.07 };
    EXPECT_EQ(BackdropMedia::gifDelays(three), expected);
    // Cut inside the second image: the first is all there is.
    EXPECT_EQ(BackdropMedia::gifDelays(three.left(36)).size(), 1u);
    // Bytes that are not a GIF give an empty list and no error, even when they begin like another
    // picture format.
    EXPECT_TRUE(BackdropMedia::gifDelays(QByteArray("\x89PNG\r\n\x1a\n0000000000")).empty());
    EXPECT_TRUE(BackdropMedia::gifDelays(QByteArray()).empty());
}

TEST(BackdropMediaTest, AnimationsStopAtTheByteBudgetAndShrinkToTheLargestCover)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("a.gif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tinyGif(std::vector<std::optional<int>>(20, 10), 64, 32));
    // Closed before decoding, since the decoder opens the path on its own and would not see bytes
    // still in this object's buffer.
    f.close();

    BackdropMedia::Limits limits;
    // The 64 × 32 source is halved to 32 × 16, the smallest size of the same shape that still
    // covers 16 × 16. The height decides here; fitting the width would leave only 8 rows.
    limits.largestCover = QSize(16, 16);
    // 32 × 16 frames of 4 bytes a pixel: ten fit.
    limits.byteBudget = 10 * 32 * 16 * 4;
    std::optional<BackdropMedia::Decoded> d = BackdropMedia::decode(path, 0, limits);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->frames.size(), 10u);
    EXPECT_EQ(d->frames.front().size(), QSize(32, 16));
    // The total belongs to the kept frames alone: ten at 0.1 s each, not the twenty in the file.
    EXPECT_NEAR(d->total, 1.0, 1e-9);
}

TEST(BackdropMediaTest, ADecodeAskedToStopGivesNothing)
{
    // The backdrop asks when it goes or loads another file; quitting must not wait for the frames.
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("a.gif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tinyGif(std::vector<std::optional<int>>(20, 10), 64, 32));
    f.close();
    std::stop_source stop;
    // The uninterrupted decode comes first because a stop request cannot be taken back. It also
    // proves that the file is good, so the empty result below is due to the request.
    EXPECT_TRUE(BackdropMedia::decode(path, 0, {}, stop.get_token()));
    stop.request_stop();
    EXPECT_FALSE(BackdropMedia::decode(path, 0, {}, stop.get_token()));
}

TEST_F(BackdropTest, RevealAbove001ShowsOnlyWithMedia)
{
    hide();
    backdrop->update(QPainterPath(), { 0, 0, 10, 10 }, 1);
    EXPECT_TRUE(backdrop->container()->isHidden()) << "nothing loaded";

    writePng(QStringLiteral("red.png"));
    backdrop->apply(image(QStringLiteral("red.png")));
    // The threshold itself still counts as hidden: 0.01 shows nothing and 0.011 does.
    backdrop->update(QPainterPath(), { 100, 0, 600, 300 }, 0.01);
    EXPECT_TRUE(backdrop->container()->isHidden());
    EXPECT_FALSE(backdrop->visible());
    backdrop->update(QPainterPath(), { 100, 0, 600, 300 }, 0.011);
    EXPECT_FALSE(backdrop->container()->isHidden());
    EXPECT_TRUE(backdrop->visible());
    // The media takes the rectangle given to update, while its container keeps filling the whole
    // 800 × 300 slot.
    EXPECT_EQ(backdrop->media()->frame(), (RectF { 100, 0, 600, 300 }));
    EXPECT_EQ(backdrop->container()->frame(), (RectF { 0, 0, 800, 300 }));
}

TEST_F(BackdropTest, AFilmPlaysOnlyWhileShownUnlockedAwakeAndActive)
{
    write(QStringLiteral("film.mp4"), QByteArray("film"));
    backdrop->apply(film(QStringLiteral("film.mp4")));
    ASSERT_TRUE(video->live);
    EXPECT_EQ(video->path, folder() + QStringLiteral("/film.mp4"));
    EXPECT_FALSE(video->playing) << "not started by loading";
    // Drops the lines written by loading, so that the list below holds play and pause changes
    // alone.
    lines.clear();

    show();
    EXPECT_TRUE(video->playing);
    screen.noteLocked(true);
    EXPECT_FALSE(video->playing);
    screen.noteLocked(false);
    // An inactive session is handled as sleep, which is why its pause line says asleep=1 although
    // the screen never slept at that point.
    screen.noteActive(false);
    screen.noteActive(true);
    screen.noteAsleep(true);
    // Hidden while still asleep, so waking must not start the film: it adds no line and the last
    // one stays a pause.
    hide();
    screen.noteAsleep(false);
    const std::vector<QString> expected {
        QStringLiteral("background video play locked=0 asleep=0"),
        QStringLiteral("background video pause locked=1 asleep=0"),
        QStringLiteral("background video play locked=0 asleep=0"),
        QStringLiteral("background video pause locked=0 asleep=1"),
        QStringLiteral("background video play locked=0 asleep=0"),
        QStringLiteral("background video pause locked=0 asleep=1"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(video->playing);
}

TEST_F(BackdropTest, FilmFramesBecomeTheLayersContentsBlurredSmallerWhenAsked)
{
    write(QStringLiteral("film.mp4"), QByteArray("film"));
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::blue);
    // The second round changes the blur and so opens another player, which is why the live one is
    // looked up again inside the loop.
    for (double blur : { 0.0, 6.0 }) {
        backdrop->apply(film(QStringLiteral("film.mp4"), blur));
        show();
        ASSERT_TRUE(video->live && video->live->onFrame);
        // The player passes a function that yields the picture, not the picture itself.
        video->live->onFrame([frame] { return frame; });
        const QImage shown = backdrop->media()->contents();
        if (blur > 0)
            EXPECT_LT(shown.width(), frame.width());
        else
            EXPECT_EQ(shown.size(), frame.size());
        // A frame of one colour stays that colour after shrinking and blurring, so the same check
        // serves both rounds. The point lies near the corner to stay inside the smaller image.
        EXPECT_EQ(shown.pixel(40, 20), qRgb(0, 0, 255));
    }
}

TEST_F(BackdropTest, AFilmThatFailsToPlayIsReportedNotLoaded)
{
    write(QStringLiteral("film.mp4"), QByteArray("film"));
    backdrop->setSnapshotConsumerVisible(true);
    backdrop->apply(film(QStringLiteral("film.mp4")));
    show();
    // Loading and showing may post news of their own; it is delivered and the count reset, so that
    // the single post at the end belongs to the failure.
    pump();
    posts = 0;
    ASSERT_TRUE(video->live && video->live->onError);
    // Opening the film looked like success, so a playback error arriving later has to undo it all:
    // the media, the player, the visible container and the empty error text.
    video->live->onError(QStringLiteral("Could not open file"));
    EXPECT_FALSE(backdrop->hasMedia());
    EXPECT_FALSE(video->live) << "the player is dropped";
    EXPECT_EQ(backdrop->loadError(), L(QStringLiteral("这个文件打不开")));
    EXPECT_EQ(lines.back(), QStringLiteral("background video failed file=film.mp4 error=Could not open file"));
    EXPECT_TRUE(backdrop->container()->isHidden());
    pump();
    EXPECT_EQ(posts, 1);
}

TEST_F(BackdropTest, AGifResumesOnTheFrameItPausedOn)
{
    write(QStringLiteral("anim.gif"), tinyGif({ 10, 10, 10, 10 }));
    backdrop->apply(image(QStringLiteral("anim.gif")));
    ASSERT_TRUE(backdrop->gifAnimated());
    show();
    EXPECT_TRUE(backdrop->playing());
    EXPECT_EQ(shownPixel(), frameColour(0));
    // Four frames of 0.1 s each: 0.15 falls in the second, index 1.
    clock->advance(0.15);
    EXPECT_EQ(shownPixel(), frameColour(1));

    screen.noteLocked(true);
    // If time had kept running, 0.15 + 7.33 = 7.48 would stand at 0.28 in the 0.4 s loop and show
    // frame 2. Staying on frame 1 proves the pause holds.
    clock->advance(7.33);
    EXPECT_EQ(shownPixel(), frameColour(1));
    EXPECT_FALSE(backdrop->playing());

    screen.noteLocked(false);
    EXPECT_EQ(shownPixel(), frameColour(1));
    // Play goes on from 0.15 to 0.25, which is frame 2. Starting over would show frame 1 here, and
    // counting the locked time would show frame 3.
    clock->advance(0.1);
    EXPECT_EQ(shownPixel(), frameColour(2));
}

TEST_F(BackdropTest, PicturesLoadOffTheMainThreadAndOnlyTheLatestLands)
{
    backdrop = make(false);
    writePng(QStringLiteral("a.png"), { 8, 8 }, Qt::red);
    writePng(QStringLiteral("b.png"), { 8, 8 }, Qt::green);
    backdrop->apply(image(QStringLiteral("a.png")));
    // The second file is asked for while the first may still be decoding, and the first result
    // must then be dropped whenever it arrives.
    backdrop->apply(image(QStringLiteral("b.png")));
    EXPECT_TRUE(backdrop->loading());
    QElapsedTimer t;
    t.start();
    // The worker's result is taken in through the event loop, so waiting without it would never
    // end. The 30 second limit turns a lost result into a failed check and not a hang.
    while (backdrop->loading() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(backdrop->hasMedia());
    EXPECT_EQ(pixelAt(backdrop->media()->contents()), qRgb(0, 255, 0));
    // A replaced load writes no line at all, so the log speaks only of the picture that landed.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("loaded="); }), 1);
}

// The island's fill reads the revision and whether media is there; each move of either is told, a picture
// that lands from its worker and a film that fails as much as a new configuration.
TEST_F(BackdropTest, EveryChangeTheFillReadsIsTold)
{
    backdrop = make(false);
    int tells = 0;
    backdrop->fillChanged = [&tells] { ++tells; };
    writePng(QStringLiteral("a.png"), { 8, 8 }, Qt::red);

    // With a worker one picture gives two tells: the revision moves at once and the media comes
    // later. Anyone relying on the first alone would draw the fill without its picture.
    backdrop->apply(image(QStringLiteral("a.png")));
    EXPECT_EQ(tells, 1) << "the new configuration";
    ASSERT_TRUE(backdrop->loading());
    QElapsedTimer t;
    t.start();
    while (backdrop->loading() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(backdrop->hasMedia());
    EXPECT_EQ(tells, 2) << "the picture landing";

    backdrop->apply(image(QStringLiteral("a.png"), 0, 0.8));
    EXPECT_EQ(tells, 3) << "only the strength";
    EXPECT_TRUE(backdrop->hasMedia());

    write(QStringLiteral("film.mp4"), QByteArray("film"));
    backdrop->apply(film(QStringLiteral("film.mp4")));
    // A film's layer is there when apply returns, so revision and media move together and are told
    // once.
    EXPECT_EQ(tells, 4);
    ASSERT_TRUE(backdrop->hasMedia());
    ASSERT_TRUE(video->live && video->live->onError);
    video->live->onError(QStringLiteral("Could not open file"));
    EXPECT_FALSE(backdrop->hasMedia());
    EXPECT_EQ(tells, 5) << "the film going";
}

// Cover stills.

class BackdropStillTest : public BackdropTest {
protected:
    QImage still { 64, 32, QImage::Format_ARGB32_Premultiplied };

    // Leaves a film loaded but not shown, so it is paused and no still has been asked for yet. The
    // notification count starts again from zero, so each test sees only its own posts.
    void SetUp() override
    {
        BackdropTest::SetUp();
        still.fill(Qt::yellow);
        write(QStringLiteral("film.mp4"), QByteArray("film"));
        backdrop->setSnapshotConsumerVisible(true);
        backdrop->apply(film(QStringLiteral("film.mp4")));
        pump();
        posts = 0;
    }
    void request(double w = 400, double h = 200) { backdrop->requestSnapshotFrame({ w, h }); }
};

TEST_F(BackdropStillTest, APausedFilmAsksForTimeZeroOnce)
{
    // The position is set away from zero to show that it is ignored while the film is not playing.
    video->position = 3.7;
    request();
    ASSERT_EQ(grabber->calls.size(), 1u);
    EXPECT_EQ(grabber->calls[0].seconds, 0);
    EXPECT_EQ(grabber->calls[0].file, folder() + QStringLiteral("/film.mp4"));
    grabber->finish(0, still);
    pump();
    EXPECT_EQ(backdrop->cachedSnapshotFrame().size(), still.size());
    EXPECT_EQ(posts, 1);
    // Even ten seconds later the finished still is reused, since a paused film has nothing newer
    // to offer.
    uptime += 10;
    request();
    EXPECT_EQ(grabber->calls.size(), 1u);
}

TEST_F(BackdropStillTest, APlayingFilmIsExtractedAtMostEveryHalfSecond)
{
    show();
    video->position = 0.3;
    // Two requests in a row start one extraction; the second is neither queued nor repeated when
    // the first finishes.
    request();
    request();
    ASSERT_EQ(grabber->calls.size(), 1u) << "one in flight absorbs the rest";
    EXPECT_DOUBLE_EQ(grabber->calls[0].seconds, 0.3);
    uptime += 0.1;
    grabber->finish(0, still);
    // The grabber gets the exact position, but the still is filed under a rounded-down time: 0.3
    // under 0, and below 1.2 under 1.0.
    EXPECT_EQ(backdrop->snapshotCompleted()->seconds, 0);

    video->position = 1.2;
    // This is 100.4, only 0.4 s after the first extraction began and 0.3 s after it ended. The
    // next step, to 100.7, is past half a second by either count.
    uptime += 0.3;
    request();
    EXPECT_EQ(grabber->calls.size(), 1u) << "within half a second of the last";
    uptime += 0.3;
    request();
    ASSERT_EQ(grabber->calls.size(), 2u);
    EXPECT_DOUBLE_EQ(grabber->calls[1].seconds, 1.2);
    EXPECT_EQ(backdrop->snapshotPending()->seconds, 1.0);
}

TEST_F(BackdropStillTest, AnotherCoverSizeCancelsAndStartsAtOnceAndLateAnswersAreDropped)
{
    // Both requests come at the same uptime, so a new size waits neither for the running
    // extraction nor for any interval.
    request(400, 200);
    request(500, 200);
    ASSERT_EQ(grabber->calls.size(), 2u);
    EXPECT_TRUE(*grabber->calls[0].cancelled);
    // Cancelling is only a request to the grabber, which may still answer. The answer for the old
    // size must not be stored or announced, or it would pass for the new one.
    grabber->finish(0, still);
    pump();
    EXPECT_TRUE(backdrop->cachedSnapshotFrame().isNull());
    EXPECT_EQ(posts, 0);
    grabber->finish(1, still);
    pump();
    EXPECT_FALSE(backdrop->cachedSnapshotFrame().isNull());
    EXPECT_EQ(backdrop->snapshotCompleted()->family.width, 500);
}

TEST_F(BackdropStillTest, AFailedFamilyIsNotTriedAgainButAnotherIs)
{
    request();
    // A failure is announced like a success, so that the consumer learns there will be no still.
    grabber->finish(0, QImage(), QStringLiteral("moov atom not found"));
    pump();
    EXPECT_EQ(backdrop->snapshotError(), QStringLiteral("moov atom not found"));
    EXPECT_EQ(posts, 1);
    uptime += 5;
    request();
    EXPECT_EQ(grabber->calls.size(), 1u);
    // The cover size is part of what failed: one point more in width makes it a new attempt, and
    // its success clears the old error.
    request(401, 200);
    ASSERT_EQ(grabber->calls.size(), 2u);
    grabber->finish(1, still);
    EXPECT_TRUE(backdrop->snapshotError().isEmpty());
}

TEST_F(BackdropStillTest, NoConsumerMeansNoWorkAndNoNews)
{
    request();
    // The consumer leaves while an extraction is running. Its answer is thrown away, and later
    // requests do not even reach the grabber.
    backdrop->setSnapshotConsumerVisible(false);
    grabber->finish(0, still);
    pump();
    EXPECT_TRUE(backdrop->cachedSnapshotFrame().isNull());
    EXPECT_EQ(posts, 0);
    request(300, 100);
    EXPECT_EQ(grabber->calls.size(), 1u);
}

TEST_F(BackdropStillTest, ATinyCoverBecomesOnePointSquare)
{
    // Each side is raised to at least 1, so a cover still shrinking to nothing never asks for an
    // empty picture.
    request(0.4, 0.4);
    ASSERT_TRUE(backdrop->snapshotPending());
    EXPECT_EQ(backdrop->snapshotPending()->family.width, 1);
    EXPECT_EQ(backdrop->snapshotPending()->family.height, 1);
}

TEST_F(BackdropStillTest, ALockedScreenAsksForNothing)
{
    screen.noteLocked(true);
    request();
    EXPECT_TRUE(grabber->calls.empty());
}

TEST_F(BackdropTest, AGifsStillIsTheFrameOnScreen)
{
    backdrop->setSnapshotConsumerVisible(true);
    write(QStringLiteral("anim.gif"), tinyGif({ 10, 10, 10 }));
    backdrop->apply(image(QStringLiteral("anim.gif")));
    show();
    // Three frames of 0.1 s each: 0.25 falls in the third, index 2.
    clock->advance(0.25);
    backdrop->requestSnapshotFrame({ 5, 5 });
    EXPECT_TRUE(grabber->calls.empty());
    EXPECT_EQ(pixelAt(backdrop->cachedSnapshotFrame()), frameColour(2));
    const int revision = backdrop->snapshotRevision();
    // A GIF's still comes from the decoded frames and not from the grabber. Another cover size
    // therefore gives the same picture, and the revision must not move, or previews would be
    // redrawn for nothing.
    backdrop->requestSnapshotFrame({ 900, 5 });
    EXPECT_EQ(backdrop->snapshotRevision(), revision) << "the same frame is no change";
}

TEST_F(BackdropTest, FfmpegTakesAStillOutOfARealFilm)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const QString clip = folder() + QStringLiteral("/clip.mp4");
    // Makes a one second test clip with ffmpeg's own pattern source, so no film has to be kept
    // beside the tests.
    ASSERT_EQ(QProcess::execute(ffmpeg,
                  { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=duration=1:size=160x120:rate=10"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip }),
        0);
    grabber.reset();
    IslandBackdrop::Environment env;
    env.screen = &screen;
    env.folder = [this] { return folder(); };
    env.openVideo = [this](const QString&) { return std::make_unique<FakeBackdropVideo>(video); };
    env.grabber = BackdropFrameGrabber::ffmpeg();
    env.center = &center;
    IslandBackdrop real(env);
    real.setSnapshotConsumerVisible(true);
    real.apply(film(QStringLiteral("clip.mp4"), 2));
    real.requestSnapshotFrame({ 160, 120 });
    QElapsedTimer t;
    t.start();
    // The grabber works in the background and reports through the event loop; pending ends on
    // success and on failure alike.
    while (real.snapshotPending() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(real.snapshotError().isEmpty()) << real.snapshotError().toStdString();
    // The still keeps the film's size although the configuration asks for a blur of 2.
    EXPECT_EQ(real.cachedSnapshotFrame().size(), QSize(160, 120));
}

TEST_F(BackdropTest, MissingOrFailingFfmpegGivesItsErrorAsTheStillError)
{
    write(QStringLiteral("broken.mp4"), QByteArray("not a film"));
    IslandBackdrop::Environment env;
    env.screen = &screen;
    env.folder = [this] { return folder(); };
    env.openVideo = [this](const QString&) { return std::make_unique<FakeBackdropVideo>(video); };
    env.grabber = BackdropFrameGrabber::ffmpeg();
    env.center = &center;
    // Without ffmpeg on the path the message is the program's own and is compared exactly. When
    // ffmpeg runs and refuses the file, the words are ffmpeg's and can differ between
    // installations, so only their presence is checked.
    const struct {
        const char* name;
        std::optional<std::string> path;
        bool exact;
        QString error;
    } cases[] = {
        { "missing", std::string("/nonexistent"), true, L10n::format(QStringLiteral("没装 %@"), { QStringLiteral("ffmpeg") }) },
        { "failing", std::nullopt, false, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that the changed PATH is undone at the end of the first row;
        // the second needs the real one to find ffmpeg.
        std::optional<testsupport::EnvGuard> path;
        if (c.path)
            path.emplace("PATH", c.path);
        else if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            continue;
        // A new backdrop for each row, because a failed still is not tried again for the same film
        // and size, and the first row's error would otherwise remain.
        IslandBackdrop real(env);
        real.setSnapshotConsumerVisible(true);
        real.apply(film(QStringLiteral("broken.mp4")));
        real.requestSnapshotFrame({ 160, 120 });
        QElapsedTimer t;
        t.start();
        while (real.snapshotPending() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(real.snapshotPending());
        EXPECT_FALSE(real.snapshotError().isEmpty());
        if (c.exact) {
            EXPECT_EQ(real.snapshotError(), c.error);
        }
        EXPECT_TRUE(real.cachedSnapshotFrame().isNull());
    }
}

// The island's per-frame step.

class BackdropIslandTest : public ::testing::Test {
protected:
    IslandFixture fixture;
    ScreenState screen;
    testsupport::TempDir media;

    // Builds the usual fixture island but with a real backdrop in its chrome, reading from the
    // temporary folder. No film player or grabber is set, so these tests use pictures. The work is
    // inline, so media is there once the configuration has been applied.
    std::unique_ptr<IslandController> island()
    {
        IslandBackdrop::Environment env;
        env.screen = &screen;
        env.folder = [this] { return QString::fromStdString(media.path()); };
        env.center = &fixture.center;
        env.inlineWork = true;
        IslandController::Environment parts = fixture.env();
        parts.chrome = std::make_shared<IslandChromeDriver>(
            IslandChrome::Environment::standard(), IslandChromeDriver::BlurHint::none, std::make_unique<IslandBackdrop>(env));
        return fixture.island(std::move(parts));
    }
};

TEST_F(BackdropIslandTest, UpdateBackdropRevealsByTheDrawnOpenProgress)
{
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(media.file("red.png")), "PNG"));
    auto c = island();
    // The island's chrome owns the backdrop, so this pointer is good only while c lives.
    const IslandBackdrop* b = &c->chrome().backdrop();
    BackgroundConfig config;
    config.kind = BackgroundKind::image;
    config.imageFile = QStringLiteral("red.png");
    c->chrome().applyBackground(*c, config);
    ASSERT_TRUE(b->hasMedia());

    // The last two rows set progress against preview: state 2 shows the backdrop on a closed
    // island and state 1 hides it on an open one, so a preview state overrides the real progress.
    // Strength 0 hides it even when fully open.
    const struct {
        const char* name;
        double strength;
        double progress;
        std::optional<int> preview;
        bool shown;
    } cases[] = {
        { "open", 0.45, 1, std::nullopt, true },
        { "closed", 0.45, 0, std::nullopt, false },
        { "strength 0 while open", 0, 1, std::nullopt, false },
        { "preview of the open state", 0.45, 0, 2, true },
        { "preview of the band", 0.45, 1, 1, false },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        config.strength = k.strength;
        c->chrome().applyBackground(*c, config);
        // Snapping sets the drawn progress at once, with no animation to wait for. Strength,
        // progress and preview are all set anew in each row before updateBackdrop reads them, so
        // no row depends on the one before.
        c->open().snapTo(k.progress);
        c->motion().drawAsPreview(*c, k.preview);
        c->chrome().updateBackdrop(*c);
        EXPECT_EQ(b->visible(), k.shown);
        EXPECT_EQ(b->container()->isHidden(), !k.shown);
    }
    // Ends the preview, so the island does not go on drawing itself in the last row's state.
    c->motion().drawAsPreview(*c, std::nullopt);
}

} // namespace

namespace {

// The drawing's neighbours as the program's: the backdrop's strength while it shows media.
class BackdropDrawingSources final : public IslandDrawingSources {
public:
    double backdropStrength(IslandController& c) override
    {
        const IslandBackdrop* b = &c.chrome().backdrop();
        // The configured strength alone is not enough: while a file is missing or has failed, the
        // drawing must act as if there were no backdrop.
        return b && b->hasMedia() ? b->config().strength : 0;
    }
};

TEST_F(BackdropIslandTest, ThePreviewsDrawTheCoverStillAndItsRevisionIsInTheSignature)
{
    QImage red(8, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(media.file("red.png")), "PNG"));
    IslandBackdrop::Environment env;
    env.screen = &screen;
    env.folder = [this] { return QString::fromStdString(media.path()); };
    env.center = &fixture.center;
    env.inlineWork = true;
    // The island without widgets: every preview state shows its closed island.
    auto geometrySources = std::make_shared<PlacedGeometrySources>();
    IslandController::Environment parts = fixture.env();
    parts.geometry = std::make_shared<IslandGeometry>(geometrySources);
    parts.chrome = std::make_shared<IslandChromeDriver>(
        IslandChrome::Environment::standard(), IslandChromeDriver::BlurHint::none, std::make_unique<IslandBackdrop>(env));
    parts.drawing = std::make_shared<IslandDrawing>(std::make_shared<BackdropDrawingSources>());
    auto c = fixture.island(std::move(parts));
    const double height = c->canvas()->bounds().height;
    // Set only now because it needs the height of the canvas, which exists once the island is
    // built. The test keeps its own share of the sources, so the geometry in the island sees the
    // change. Subtracting 100 puts the body against the top edge, as y grows upwards here.
    geometrySources->closed = RectF { 600, height - 100, 300, 100 };
    // At full strength the open body lets the still show through unmixed.
    BackgroundConfig config;
    config.kind = BackgroundKind::image;
    config.imageFile = QStringLiteral("red.png");
    config.strength = 1;
    c->chrome().applyBackground(*c, config);
    const IslandBackdrop* b = &c->chrome().backdrop();
    // Stills are made only for a visible consumer, so without this the open state below would have
    // none to draw.
    c->chrome().setStillConsumerVisible(true);

    const std::uint64_t before = c->snapshotSignature();
    // The band state asks for no still and shows none: the closed body is drawn opaque where it would be.
    std::optional<IslandSnapshot> band = c->snapshotRuntimeState(1, 1);
    ASSERT_TRUE(band);
    EXPECT_TRUE(b->cachedSnapshotFrame().isNull());
    // (150, 50) is the middle of the 300 × 100 closed body, well away from its rounded corners.
    EXPECT_EQ(band->image.pixel(150, 50), Ink::island().rgb());
    EXPECT_EQ(c->snapshotSignature(), before);

    // Drawing the open state asks for the still itself. A picture needs no grabber, so the still
    // is there before this call returns and shows in the same image.
    std::optional<IslandSnapshot> open = c->snapshotRuntimeState(2, 1);
    ASSERT_TRUE(open);
    EXPECT_FALSE(b->cachedSnapshotFrame().isNull());
    EXPECT_EQ(open->image.pixel(150, 50), qRgb(255, 0, 0));
    // The new still moves the backdrop's revision and with it the signature, which tells a holder
    // of older previews that they are out of date.
    EXPECT_NE(c->snapshotSignature(), before);
}

} // namespace
