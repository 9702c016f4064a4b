#include "devtools/Encoder.h"
#include "devtools/PromoFilm.h"

#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::TempDir;

namespace {

const std::string realFfmpeg = "/usr/bin/ffmpeg";

void makeExecutable(const TempDir& dir, const std::string& name, const std::string& script)
{
    dir.write(name, script);
    ::chmod(dir.file(name).c_str(), 0755);
}

std::vector<unsigned char> frameOf(unsigned char shade)
{
    std::vector<unsigned char> frame(PromoFilm::frameByteCount);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = shade; // blue
        frame[i + 1] = (unsigned char)(i / 7680 % 256); // green by row
        frame[i + 2] = 40;
        frame[i + 3] = 255;
    }
    return frame;
}

std::string probe(const std::string& file, const std::string& stream, const std::string& entries, bool count = false)
{
    std::vector<std::string> argv { "ffprobe", "-v", "error", "-select_streams", stream };
    if (count)
        argv.push_back("-count_frames");
    argv.insert(argv.end(), { "-show_entries", "stream=" + entries, "-of", "default=noprint_wrappers=1", file });
    return testsupport::runTool(argv, {}, 120).output;
}

}

TEST(Encoder, ArgumentsCarryTheDurationAndTheAudioSource)
{
    TempDir dir;
    dir.write("bed.wav", "RIFF");
    struct Case {
        const char* name;
        int frames;
        bool audio;
        const char* duration;
    };
    const Case cases[] = {
        { "the whole film", 1800, true, "30.000" },
        { "ten seconds, silent", 600, false, "10.000" },
        { "one frame rounds up", 1, true, "0.017" },
        { "one frame, silent", 1, false, "0.017" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string audio = c.audio ? dir.file("bed.wav") : dir.file("missing.wav");
        std::vector<std::string> expected { "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-r", "60",
            "-i", "-" };
        if (c.audio)
            expected.insert(expected.end(), { "-i", audio });
        else
            expected.insert(expected.end(), { "-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000" });
        expected.insert(expected.end(),
            { "-t", c.duration, "-c:v", "libx264", "-preset", "veryfast", "-crf", "17", "-pix_fmt", "yuv420p", "-r",
                "60", "-fps_mode", "cfr", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "/out/film.mp4" });
        EXPECT_EQ(Encoder::arguments("/out/film.mp4", audio, c.frames, 60), expected);
    }
}

TEST(Encoder, TakesTheFirstExecutableCandidateAndNeverSearchesThePath)
{
    TempDir dir;
    makeExecutable(dir, "second/ffmpeg", "#!/bin/sh\nexit 0\n");
    dir.write("plain/ffmpeg", "not executable");
    ::mkdir(dir.file("folder/ffmpeg").c_str(), 0755);
    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::string chosen;
    };
    const Case cases[] = {
        { "a later candidate when the first is missing", { dir.file("none/ffmpeg"), dir.file("second/ffmpeg") },
            dir.file("second/ffmpeg") },
        { "a file without the execute bit is passed over", { dir.file("plain/ffmpeg"), dir.file("second/ffmpeg") },
            dir.file("second/ffmpeg") },
        { "a folder is not a program", { dir.file("folder/ffmpeg") }, "" },
        { "a bare name is not looked up", { "ffmpeg" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encoder::program(c.candidates), c.chosen);
    }
    EXPECT_EQ(Encoder::standardCandidates(),
        (std::vector<std::string> { "/home/linuxbrew/.linuxbrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg" }));
}

TEST(Encoder, WithoutAProgramNothingStartsAndNoLogIsMade)
{
    TempDir dir;
    auto encoder = Encoder::start(dir.file("film.mp4"), "", 30, 60, dir.file("ffmpeg.log"), { dir.file("none/ffmpeg") });
    EXPECT_EQ(encoder, nullptr);
    EXPECT_NE(::access(dir.file("ffmpeg.log").c_str(), F_OK), 0);
}

TEST(Encoder, RealFfmpegEncodesThirtyFramesWithASilentTrack)
{
    if (::access(realFfmpeg.c_str(), X_OK) != 0 || !testsupport::hasProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    dir.write("ffmpeg.log", "an old run\n");
    auto encoder = Encoder::start(dir.file("film.mp4"), dir.file("no-bed.wav"), 30, 60, dir.file("ffmpeg.log"), { realFfmpeg });
    ASSERT_NE(encoder, nullptr);
    ASSERT_TRUE(encoder->isOpen());
    for (int i = 0; i < 30; ++i) {
        auto frame = frameOf((unsigned char)(i * 8));
        ASSERT_TRUE(encoder->writeFrame(frame.data(), frame.size())) << "frame " << i;
    }
    EXPECT_EQ(encoder->finish(), 0) << testsupport::readFile(dir.file("ffmpeg.log")).value_or("");
    EXPECT_EQ(encoder->finish(), 0); // the status is kept

    const std::string film = dir.file("film.mp4");
    EXPECT_EQ(probe(film, "v:0", "codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames", true),
        "codec_name=h264\nwidth=1920\nheight=1080\npix_fmt=yuv420p\nr_frame_rate=60/1\nnb_read_frames=30\n");
    EXPECT_EQ(probe(film, "a:0", "codec_name"), "codec_name=aac\n");
    // The log is ffmpeg's own, the old run emptied away.
    auto log = testsupport::readFile(dir.file("ffmpeg.log")).value_or("");
    EXPECT_EQ(log.find("an old run"), std::string::npos);
}

TEST(Encoder, AnEncoderThatDiesFailsTheNextWriteAndTheProgramLivesOn)
{
    TempDir dir;
    // Reads one frame, then exits with a status of its own.
    makeExecutable(dir, "fake/ffmpeg", "#!/bin/sh\nhead -c 8294400 >/dev/null\nexit 7\n");
    auto encoder = Encoder::start(dir.file("film.mp4"), "", 10, 60, dir.file("ffmpeg.log"), { dir.file("fake/ffmpeg") });
    ASSERT_NE(encoder, nullptr);
    auto frame = frameOf(10);
    EXPECT_TRUE(encoder->writeFrame(frame.data(), frame.size()));
    int written = 1;
    while (encoder->writeFrame(frame.data(), frame.size()) && written < 10)
        ++written;
    EXPECT_FALSE(encoder->isOpen());
    EXPECT_LT(written, 10);
    EXPECT_FALSE(encoder->writeFrame(frame.data(), frame.size())) << "a closed encoder takes no more frames";

    // No SIGPIPE is left pending or blocked on this thread: had it been delivered we would not be here.
    sigset_t pending, mask;
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));

    EXPECT_EQ(encoder->finish(), 7);
    EXPECT_TRUE(::access(dir.file("ffmpeg.log").c_str(), F_OK) == 0);
}

TEST(Encoder, AnEmptyFilmPathReachesFfmpegAndItsFailureIsTheStatus)
{
    if (::access(realFfmpeg.c_str(), X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    auto encoder = Encoder::start("", "", 1, 60, dir.file("ffmpeg.log"), { realFfmpeg });
    ASSERT_NE(encoder, nullptr);
    auto frame = frameOf(0);
    encoder->writeFrame(frame.data(), frame.size()); // may fail: ffmpeg gives up at once
    EXPECT_NE(encoder->finish(), 0);
}
