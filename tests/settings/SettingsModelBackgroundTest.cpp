/*
 * Covers how the settings model switches, adjusts, imports and previews a background, and how
 * thumbnails are made from files. Thumbnail requests from the model stay open in the fixture's
 * pendingThumbs until the test calls one with an image or an error, so the test decides when and
 * in which order stills arrive. Preferences set before make() are what the new model starts from,
 * and refresh() reads them again. The import test works on real files and waits for the result,
 * while the BackgroundThumbnails test calls the thumbnail functions without a model.
 */
#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "settings/BackgroundThumbnails.h"

#include <QTest>
#include <filesystem>
#include <fstream>

using testsupport::EnvGuard;

namespace {

class SettingsModelBackground : public SettingsModelFixture {
protected:
    SettingsModelBackground() { L10n::set(AppLanguage::en); }
    ~SettingsModelBackground() override { L10n::set(before); }

    // A file passed as nullopt stays unset, and the remaining fields keep their defaults.
    BackgroundConfig config(BackgroundKind kind, std::optional<QString> image, std::optional<QString> video)
    {
        BackgroundConfig c;
        c.kind = kind;
        c.imageFile = std::move(image);
        c.videoFile = std::move(video);
        return c;
    }

    // Initialised before the constructor body sets English, so the destructor restores the earlier
    // choice.
    AppLanguage before = L10n::choice();
    // Points the data root into the temporary directory, so that imports stay out of the user's
    // own data. The directory belongs to the base class and therefore exists already.
    EnvGuard root { "TARNLIGHT_DATA_ROOT", dir.file("data") };
};

// One plain colour per still, so a single pixel tells which still the model kept.
QImage solid(QColor color)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

}

TEST_F(SettingsModelBackground, KindSwitchesFollowTheFile)
{
    prefs.setBackground(config(BackgroundKind::image, QStringLiteral("a.png"), std::nullopt));
    SettingsModel& m = make();
    // Building the model with an image set has already asked for a thumbnail; this answers that
    // request.
    pendingThumbs.back()(solid(Qt::red), QString());
    ASSERT_TRUE(m.backgroundThumb().has_value());

    // No video was ever imported: nothing to show, and nothing is asked for.
    m.setBackgroundKind(BackgroundKind::video);
    EXPECT_FALSE(m.thumbFile().has_value());
    EXPECT_FALSE(m.backgroundThumb().has_value());
    // Still only the request for the image: switching to a video without a file adds none.
    EXPECT_EQ(thumbnails.size(), 1u);
    EXPECT_EQ(prefs.background().kind, BackgroundKind::video);
    // The preview waits for media even though no video file is set yet.
    EXPECT_TRUE(m.backgroundPreviewAwaitingMedia());

    BackgroundConfig video = config(BackgroundKind::video, QStringLiteral("a.png"), QStringLiteral("v.mp4"));
    // Written behind the model's back, so only the refresh() that follows can bring in the file
    // and cause the second request.
    prefs.setBackground(video);
    m.refresh();
    ASSERT_EQ(thumbnails.size(), 2u);
    pendingThumbs.back()(solid(Qt::blue), QString());
    ASSERT_TRUE(m.backgroundThumb().has_value());
    m.setBackgroundKind(BackgroundKind::none);
    EXPECT_FALSE(m.backgroundThumb().has_value()) << "none clears it";
    EXPECT_FALSE(m.backgroundPreviewAwaitingMedia());
}

TEST_F(SettingsModelBackground, TheLaterVideoWinsWhateverOrderTheStillsArriveIn)
{
    SettingsModel& m = make();
    m.loadThumb(config(BackgroundKind::video, std::nullopt, QStringLiteral("first.mp4")));
    m.loadThumb(config(BackgroundKind::video, std::nullopt, QStringLiteral("second.mp4")));
    ASSERT_EQ(pendingThumbs.size(), 2u);
    // Answered newest first. The red still for first.mp4 then arrives late and must not replace
    // the green one.
    pendingThumbs[1](solid(Qt::green), QString());
    pendingThumbs[0](solid(Qt::red), QString());
    ASSERT_TRUE(m.backgroundThumb().has_value());
    EXPECT_EQ(m.backgroundThumb()->pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(SettingsModelBackground, StrengthIsStoredUnclampedUntilReadBack)
{
    SettingsModel& m = make();
    m.setBackgroundStrength(1.5);
    EXPECT_DOUBLE_EQ(m.background().strength, 1.5);
    // The model keeps 1.5 as it was set; reading the preference back limits it to 1.0.
    m.refresh();
    EXPECT_DOUBLE_EQ(m.background().strength, 1.0);
    m.setBackgroundBlur(4);
    EXPECT_DOUBLE_EQ(m.background().blur, 4);
    EXPECT_FALSE(m.backgroundPreviewAwaitingMedia()) << "no media to wait for without a background";
}

TEST_F(SettingsModelBackground, AStillWhileHiddenKeepsTheAwaitingFlag)
{
    prefs.setBackground(config(BackgroundKind::image, QStringLiteral("a.png"), std::nullopt));
    SettingsModel& m = make();
    // With an image chosen, changing the strength is enough to make the preview wait for a new
    // still.
    m.setBackgroundStrength(0.8);
    ASSERT_TRUE(m.backgroundPreviewAwaitingMedia());
    island->renders.clear();
    // No viewer is registered and the window is not visible, so this still neither renders nor
    // ends the wait.
    m.backgroundSnapshotDidChange();
    EXPECT_TRUE(m.backgroundPreviewAwaitingMedia());
    EXPECT_EQ(island->renders, QStringList());

    m.addPreviewViewers(1);
    m.setWindowVisible(true);
    // A still that comes with an error ends the wait as well, and its text becomes the background
    // error.
    island->stillError = QStringLiteral("no frame");
    m.backgroundSnapshotDidChange();
    EXPECT_FALSE(m.backgroundPreviewAwaitingMedia());
    EXPECT_EQ(island->renders.size(), 1) << "the awaited still forces a render";
    EXPECT_EQ(m.backgroundError(), QStringLiteral("no frame"));
    m.backgroundSnapshotDidChange();
    EXPECT_EQ(island->renders.size(), 1) << "later stills do not";
}

TEST_F(SettingsModelBackground, ImportCopiesOrReportsAndKeepsTheOldBackground)
{
    std::string picture = dir.file("holiday.png");
    solid(Qt::red).save(QString::fromStdString(picture));
    // The answer the fixture's file chooser will give.
    chosenFile = QString::fromStdString(picture);
    SettingsModel& m = make();
    m.chooseBackgroundFile(BackgroundKind::image);
    EXPECT_EQ(chosenKinds, std::vector<BackgroundKind> { BackgroundKind::image });
    // The import does not finish within the call, so the event loop has to run until the file is
    // known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.background().imageFile.has_value(); }, 10000));
    EXPECT_EQ(m.backgroundMessage(), QString());
    EXPECT_EQ(m.thumbFile(), m.background().imageFile);
    EXPECT_EQ(island->log.back(), QStringLiteral("background imported image holiday.png"));
    BackgroundConfig kept = m.background();

    // This file was never created, so the copy fails. The message must appear while the background
    // stays as it was.
    m.importBackground(QString::fromStdString(dir.file("gone.png")), BackgroundKind::image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.backgroundMessage().isEmpty(); }, 10000));
    EXPECT_TRUE(m.backgroundMessage().startsWith(QStringLiteral("Couldn't copy the file: ")));
    EXPECT_EQ(m.background(), kept);
    EXPECT_FALSE(m.backgroundPreviewAwaitingMedia());

    // An empty optional is how the chooser reports that the user cancelled.
    chosenFile.reset();
    m.chooseBackgroundFile(BackgroundKind::video);
    EXPECT_EQ(m.background(), kept) << "a cancelled panel changes nothing";
}

TEST(BackgroundThumbnails, ImagesShrinkToFitAndBadInputGivesNoneWithAReason)
{
    testsupport::TempDir dir;
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::red);
    QString jpeg = QString::fromStdString(dir.file("big.jpg"));
    ASSERT_TRUE(big.save(jpeg, "JPEG"));
    auto [image, error] = imageThumbnail(jpeg);
    ASSERT_TRUE(image.has_value()) << error.toStdString();
    // The sides shrink by the same factor: 4000 x 0.08 = 320 and 3000 x 0.08 = 240, so the 4:3
    // shape is kept.
    EXPECT_EQ(image->size(), QSize(320, 240));

    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(dir.file("broken.png")) << "not a picture";
    auto [none, why] = imageThumbnail(QString::fromStdString(dir.file("broken.png")));
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(why.isEmpty());

    // A film without frames, ffmpeg missing, ffmpeg hanging.
    std::ofstream(dir.file("empty.mp4")) << "";
    // This case needs the real program and is skipped on machines that do not have it at this
    // path.
    if (std::filesystem::exists("/usr/bin/ffmpeg")) {
        auto [frame, reason] = videoThumbnail(QString::fromStdString(dir.file("empty.mp4")));
        EXPECT_FALSE(frame.has_value());
    }
    // The second argument names the program to run; here it is a path where nothing exists.
    auto [missing, missingWhy]
        = videoThumbnail(QString::fromStdString(dir.file("empty.mp4")), QString::fromStdString(dir.file("no-ffmpeg")));
    EXPECT_FALSE(missing.has_value());
    EXPECT_FALSE(missingWhy.isEmpty());
    std::string hang = dir.file("hang.sh");
    std::ofstream(hang) << "#!/bin/sh\nsleep 30\n";
    // The script must be executable, or this would only repeat the case of a program that cannot
    // be started.
    std::filesystem::permissions(hang, std::filesystem::perms::owner_all);
    auto [hung, hungWhy]
        = videoThumbnail(QString::fromStdString(dir.file("empty.mp4")), QString::fromStdString(hang), 200);
    // The script sleeps for 30 seconds and never writes a frame, so the call has to give up and
    // supply a reason.
    EXPECT_FALSE(hung.has_value());
    EXPECT_FALSE(hungWhy.isEmpty());
}

TEST_F(SettingsModelBackground, AThumbnailFailureIsLogged)
{
    prefs.setBackground(config(BackgroundKind::image, QStringLiteral("a.png"), std::nullopt));
    SettingsModel& m = make();
    // Answers the request with no image and a reason; the log line must carry both the file name
    // and that reason.
    pendingThumbs.back()(std::nullopt, QStringLiteral("Unsupported image format"));
    EXPECT_FALSE(m.backgroundThumb().has_value());
    EXPECT_EQ(island->log.back(), QStringLiteral("background thumbnail failed a.png: Unsupported image format"));
}
