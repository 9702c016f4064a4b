/*
 * Plays whole films through PromoFilm::play against a stub island and a shell script in the
 * encoder's place, then reads back what landed on disk. FilmRun joins the parts: it points the
 * settings into a temporary folder, writes the script, and supplies a clock whose step moves the
 * island's time. A test adjusts the settings, the island or the script first and calls play after
 * that, because play runs from set-up to the encoder's exit in one call. The results are read from
 * the returned status, the film's log, the DONE note, the check frames and the byte count left by
 * the script.
 */
#include "devtools/PromoFilm.h"
#include "devtools/PromoIsland.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// An island that is always closed at the same place and captures as a black plate. It records the
// set-up calls in order, so the film's start can be read back.
class StillIsland final : public PromoStage {
public:
    double clock = 500;
    int advanced = 0;
    bool grabs = true;
    std::vector<std::string> calls;

    struct Chrome {
        IslandStyle style;
        bool border;
        bool hoverGlow;
        bool catOn;
        double scale;
    };
    std::vector<Chrome> chromes;

    double time() override { return clock; }
    double backingScale() override { return 2; }
    RectF currentIsland() override { return { 400, 700, 200, 32 }; }
    RectF collapsedRect() override { return currentIsland(); }
    RectF targetExpandedRect() override { return { 250, 560, 500, 172 }; }
    void installLayout(int layout) override { calls.push_back("layout " + std::to_string(layout)); }
    void stepCatFully() override { }
    void setWantsOpen(bool, double) override { }
    void snapClosed() override { }
    bool hasApprovalRequest() override { return false; }
    void clearApprovalRequest() override { }
    void forceCatState(CatState, double) override { }
    void setChromeCat(CatState) override { calls.push_back("cat"); }
    void setFakePointer(PointF) override { }
    void pollApprovals() override { }
    void reloadSessions() override { }
    void applyRows() override { }
    void decide(bool) override { }
    void levelBeginDrag(LevelKind, double, double) override { }
    void levelScrub(double, double, double) override { }
    void levelEndDrag(double) override { }
    void levelBeginDismiss(double) override { }
    void levelHide() override { }
    double levelTrackWidth() override { return 120; }
    void prepare() override { calls.push_back("prepare"); }
    void styleChrome(IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale) override
    {
        calls.push_back("chrome");
        chromes.push_back({ style, border, hoverGlow, catOn, scale });
    }
    void resetUsageFocus() override { calls.push_back("usage focus"); }
    void advance() override
    {
        // Back-to-back advances fold into one entry, however many steps settling takes, so the
        // set-up order can be compared as a short list. The advanced counter still goes up on each
        // call.
        if (calls.empty() || calls.back() != "advance")
            calls.push_back("advance");
        ++advanced;
    }
    std::optional<QImage> grab(RectF& plate) override
    {
        if (!grabs)
            return std::nullopt;
        // The plate reaches 28 points past the island at each side and 22 above and below: 200 ×
        // 32 becomes 256 × 76, and at backing scale 2 the image is 512 × 152 pixels.
        plate = currentIsland().insetBy(-28, -22);
        QImage image(int(plate.width * 2), int(plate.height * 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }
};

struct FilmRun {
    TempDir dir;
    StillIsland island;
    PromoFilm film;
    PromoFilm::Settings settings;
    int steps = 0;
    std::vector<double> filmTimes;
    // The callbacks hold this, so a FilmRun must not be copied or moved. Island time passes only
    // in the second one, which adds 1/60 s and counts a step; the third notes the film time it is
    // handed.
    PromoFilm::Clock clock { [] {}, [this] { island.clock += 1.0 / 60; ++steps; }, [this](double t) { filmTimes.push_back(t); } };

    FilmRun()
    {
        film.dataRoot = dir.file("data");
        settings.outDir = dir.file("out");
        settings.qaDir = dir.file("out/qa");
        settings.mp4 = dir.file("out/film.mp4");
        settings.audio = dir.file("none.wav");
        settings.iconPath = dir.file("none.icns");
        // Counts the bytes it is given into the film's file, then exits with the status asked for.
        encoder(0);
    }

    // Can be called again after the constructor to choose another exit status. The loop leaves the
    // last argument in last, which is taken as the output path, and wc reads its input to the end
    // before the script exits, so the frames are not cut off by a closed pipe.
    void encoder(int status)
    {
        dir.write("bin/ffmpeg",
            "#!/bin/sh\nfor a; do last=$a; done\nwc -c > \"$last\"\nexit " + std::to_string(status) + "\n");
        ::chmod(dir.file("bin/ffmpeg").c_str(), 0755);
        settings.encoders = { dir.file("bin/ffmpeg") };
    }

    std::string out(const std::string& name) const { return dir.read("out/" + name).value_or(""); }
    // atoll stops at the newline after the count. An absent film.mp4 reads as empty text and also
    // gives 0; comparing the text with "0\n", as the test without frames does, tells the two
    // apart.
    long long bytesEncoded() const { return std::atoll(out("film.mp4").c_str()); }
    bool exists(const std::string& name) const { return ::access(dir.file("out/" + name).c_str(), F_OK) == 0; }
};

}

TEST(PromoFilmPlay, TwelveFramesReachTheEncoderWithCheckFramesAndNotes)
{
    FilmRun r;
    r.settings.frames = 12;
    EXPECT_EQ(r.film.play(r.island, r.settings, r.clock), 0);
    // A frame is 1920 × 1080 pixels of 4 bytes, 8294400 in all, so the encoder is fed raw pixels.
    EXPECT_EQ(r.bytesEncoded(), 12LL * 8294400);
    EXPECT_EQ(r.out("DONE"), "done 12 status 0\n");
    EXPECT_EQ(r.steps, 48 + 12) << "settling, then one step a frame";
    EXPECT_EQ(r.filmTimes.size(), 12u);
    // Film time starts at 0, so the twelfth frame is at 11/60 = 0.183 s, which its check frame's
    // name shortens to 0.18.
    EXPECT_DOUBLE_EQ(r.filmTimes.back(), 11 / 60.0);
    EXPECT_TRUE(r.exists("qa/f_0000_t0.00.jpg"));
    EXPECT_TRUE(r.exists("qa/f_0011_t0.18.jpg")) << "the last frame";
    EXPECT_FALSE(r.exists("qa/f_0005_t0.08.jpg"));
    QImage check(QString::fromStdString(r.dir.file("out/qa/f_0000_t0.00.jpg")));
    ASSERT_FALSE(check.isNull());
    // JPEG is lossy, so red and blue together may miss 8 and 16 by up to 8.
    EXPECT_LE(std::abs(qRed(check.pixel(0, 0)) - 8) + std::abs(qBlue(check.pixel(0, 0)) - 16), 8);
    const std::string log = r.out("film.log");
    // rfind from position 0 can match only at the very start, so this must be the log's first
    // entry.
    EXPECT_EQ(log.rfind("settle done scale=", 0), 0u) << log;
    EXPECT_NE(log.find("frames=12 flip=0\n"), std::string::npos);
    EXPECT_NE(log.find("icon missing\n"), std::string::npos);
    EXPECT_NE(log.find("t=0.00 frame 0/12\n"), std::string::npos);
    EXPECT_NE(log.find("ffmpeg exit 0\n"), std::string::npos);
}

TEST(PromoFilmPlay, TheIslandIsDressedOnceBeforeTheFirstLayoutAndSettling)
{
    FilmRun r;
    r.settings.frames = 2;
    ASSERT_EQ(r.film.play(r.island, r.settings, r.clock), 0);
    // The look and the usage focus come before the first layout, whose sizes depend on them, and the cat
    // rig exists before the film sets its first state.
    ASSERT_GE(r.island.calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(r.island.calls.begin(), r.island.calls.begin() + 6),
        (std::vector<std::string> { "prepare", "chrome", "usage focus", "layout 0", "cat", "advance" }));
    // Counted over the whole run, so a second reset during the frames would show up too.
    EXPECT_EQ(std::count(r.island.calls.begin(), r.island.calls.end(), "usage focus"), 1);
    ASSERT_EQ(r.island.chromes.size(), 1u);
    const StillIsland::Chrome& c = r.island.chromes[0];
    EXPECT_EQ(c.style, IslandStyle::classic);
    EXPECT_FALSE(c.border);
    EXPECT_TRUE(c.hoverGlow);
    EXPECT_TRUE(c.catOn);
    EXPECT_EQ(c.scale, 2) << "the window's backing scale";
}

TEST(PromoFilmPlay, NoFramesStillStartsAndFinishesTheEncoder)
{
    FilmRun r;
    r.settings.frames = 0;
    EXPECT_EQ(r.film.play(r.island, r.settings, r.clock), 0);
    // This is wc's count of an input that was opened and closed without data, which shows the
    // encoder did run.
    EXPECT_EQ(r.out("film.mp4"), "0\n");
    EXPECT_EQ(r.out("DONE"), "done 0 status 0\n");
}

TEST(PromoFilmPlay, AnEncoderThatCannotStartEndsTheFilmWithStatusOne)
{
    FilmRun r;
    r.settings.frames = 5;
    r.settings.encoders = { r.dir.file("missing/ffmpeg") };
    EXPECT_EQ(r.film.play(r.island, r.settings, r.clock), 1);
    EXPECT_NE(r.out("film.log").find("ffmpeg failed to start\n"), std::string::npos);
    EXPECT_FALSE(r.exists("DONE"));
    EXPECT_FALSE(r.exists("ffmpeg.log"));
}

TEST(PromoFilmPlay, TheEncodersFailureIsTheFilmsStatus)
{
    FilmRun r;
    r.settings.frames = 3;
    r.encoder(3);
    // The script exits with 3 but play returns 1; the encoder's own number is kept in DONE.
    EXPECT_EQ(r.film.play(r.island, r.settings, r.clock), 1);
    EXPECT_EQ(r.out("DONE"), "done 3 status 3\n");
}

TEST(PromoFilmPlay, EmptyGrabsWriteNothingBeforeTheFirstFrame)
{
    FilmRun r;
    r.settings.frames = 4;
    r.island.grabs = false;
    EXPECT_EQ(r.film.play(r.island, r.settings, r.clock), 0);
    EXPECT_EQ(r.bytesEncoded(), 0);
    EXPECT_NE(r.out("film.log").find("grab empty t=0.000\n"), std::string::npos);
    // The last of four frames is at 3/60 = 0.050 s, so an empty grab is logged and the loop
    // carries on.
    EXPECT_NE(r.out("film.log").find("grab empty t=0.050\n"), std::string::npos);
}

TEST(PromoFilmPlay, AnOldLogStartsOver)
{
    FilmRun r;
    r.dir.write("out/film.log", "an earlier film\n");
    r.settings.frames = 1;
    r.film.play(r.island, r.settings, r.clock);
    EXPECT_EQ(r.out("film.log").find("an earlier film"), std::string::npos);
}
