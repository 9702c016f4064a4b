#include "BuildPaths.h"
#include "records/AgentSession.h"
#include "records/JsonCodec.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#ifdef TARNLIGHT_APP

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The real program in promo mode, offscreen, in a home of its own with demo sessions and a user who
// follows Claude only; the film goes to the real ffmpeg.
struct PromoProgram {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> environment;

    PromoProgram()
    {
        for (const char* folder : { "home", "config/tarnlight", "share", "cache", "run", "data/sessions" })
            fs::create_directories(dir.file(folder));
        ::chmod(dir.file("run").c_str(), 0700);
        dir.write("config/tarnlight/defaults.json", R"({"quotaProviders": ["claude"], "quotaProvider": "claude"})");
        // The store drops sessions whose process is gone: this test's own stands in for the agents.
        writeSession("demo-wait", SessionState::waiting, int(::getpid()));
        writeSession("demo-run", SessionState::running, int(::getpid()));
        environment = {
            { "QT_QPA_PLATFORM", "offscreen" },
            { "HOME", dir.file("home") },
            { "XDG_CONFIG_HOME", dir.file("config") },
            { "XDG_DATA_HOME", dir.file("share") },
            { "XDG_CACHE_HOME", dir.file("cache") },
            { "XDG_RUNTIME_DIR", dir.file("run") },
            { "TARNLIGHT_DATA_ROOT", dir.file("data") },
            { "TARNLIGHT_QUIET", "1" },
            { "TARNLIGHT_PROMO", "1" },
            { "TARNLIGHT_PROMO_MAX_FRAMES", "120" },
            { "TARNLIGHT_PROMO_OUT", dir.file("out") },
            { "TARNLIGHT_PROMO_MP4", dir.file("out/film.mp4") },
            { "TARNLIGHT_PROMO_AUDIO", dir.file("none.wav") },
        };
    }

    void writeSession(const std::string& id, SessionState state, int pid)
    {
        AgentSession s;
        s.id = id;
        s.agent = "claude";
        s.pid = pid;
        s.cwd = "/home/demo/demo-app";
        s.state = state;
        s.detail = "Refactor auth module";
        s.updated = 1.7e9;
        dir.write("data/sessions/" + id + ".json", s.encode());
    }

    int run() { return testsupport::runTool({ TARNLIGHT_APP }, environment, 600).exitCode; }

    void unset(const std::string& name)
    {
        std::erase_if(environment, [&name](const auto& entry) { return entry.first == name; });
    }
    void set(const std::string& name, const std::string& value)
    {
        unset(name);
        environment.emplace_back(name, value);
    }

    std::string providers()
    {
        auto json = records::parseJson(dir.read("config/tarnlight/defaults.json").value_or(""));
        return json && json->contains("quotaProviders") ? (*json)["quotaProviders"].dump() : "";
    }
};

}

TEST(PromoProgram, TheProgramInPromoModeWritesAFilmOfTheExpectedLength)
{
    if (::access("/usr/bin/ffmpeg", X_OK) != 0 || !testsupport::hasProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    PromoProgram p;
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.dir.read("out/DONE").value_or(""), "done 120 status 0\n") << p.dir.read("out/film.log").value_or("");
    auto probe = testsupport::runTool({ "ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                          "-show_entries", "stream=width,height,nb_read_frames", "-of",
                                          "default=noprint_wrappers=1", p.dir.file("out/film.mp4") },
        {}, 120);
    EXPECT_EQ(probe.output, "width=1920\nheight=1080\nnb_read_frames=120\n");

    QImage first(QString::fromStdString(p.dir.file("out/qa/f_0000_t0.00.jpg")));
    ASSERT_FALSE(first.isNull());
    QRgb corner = first.pixel(0, 0);
    EXPECT_LE(std::abs(qRed(corner) - 8) + std::abs(qGreen(corner) - 10) + std::abs(qBlue(corner) - 16), 12)
        << "the backdrop";
    // The closed island's plate is centred 30 px above the middle: its centre is the island's black.
    QRgb centre = first.pixel(960, 540 - 30);
    EXPECT_LE(qRed(centre) + qGreen(centre) + qBlue(centre), 24) << "the island's black";
    EXPECT_EQ(p.providers(), R"(["claude"])") << "the user's providers are back";
    EXPECT_FALSE(p.dir.read("config/tarnlight/defaults.json").value_or("").find("savedQuotaProviders")
        != std::string::npos);
}

TEST(PromoProgram, AKilledFilmsProvidersComeBackAtTheNextLaunch)
{
    PromoProgram p;
    // What a killed film leaves: its own provider list, and the user's under the recovery key. The next
    // launch is a film of no frames, so it ends on its own; it must start from the user's list.
    p.dir.write("config/tarnlight/defaults.json",
        R"({"quotaProviders": ["grok", "codex", "claude"], "tarnlight.promo.savedQuotaProviders": ["codex"]})");
    for (auto& [name, value] : p.environment)
        if (name == "TARNLIGHT_PROMO_MAX_FRAMES")
            value = "0";
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.dir.read("out/DONE").value_or(""), "done 0 status 0\n");
    EXPECT_EQ(p.providers(), R"(["codex"])");
}

// With no film path given, the film goes to its default place in the developer folder, which a fresh
// home does not have yet; the run must make it rather than fail at the encoder.
TEST(PromoProgram, TheDefaultFilmPathIsMadeAndWritten)
{
    if (::access("/usr/bin/ffmpeg", X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    PromoProgram p;
    p.unset("TARNLIGHT_PROMO_MP4");
    p.set("TARNLIGHT_PROMO_MAX_FRAMES", "12");
    EXPECT_EQ(p.run(), 0) << p.dir.read("out/film.log").value_or("");
    EXPECT_EQ(p.dir.read("out/DONE").value_or(""), "done 12 status 0\n");
    const fs::path film = p.dir.file("home/bright-moor/promo/grok-out/tarnlight-promo-v2.mp4");
    ASSERT_TRUE(fs::is_regular_file(film));
    EXPECT_GT(fs::file_size(film), 0u);
}

// The film is silent, but only for its own run: the user's sound switch is stored as it was before.
struct StoredSound {
    const char* name;
    const char* defaults; // the user's defaults before the film
    std::optional<bool> after; // "sound.enabled" after it
};

class PromoProgramSound : public ::testing::TestWithParam<StoredSound> { };

TEST_P(PromoProgramSound, TheFilmLeavesTheStoredSoundSwitchAlone)
{
    PromoProgram p;
    p.dir.write("config/tarnlight/defaults.json", GetParam().defaults);
    p.set("TARNLIGHT_PROMO_MAX_FRAMES", "0");
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.dir.read("out/DONE").value_or(""), "done 0 status 0\n");
    auto json = records::parseJson(p.dir.read("config/tarnlight/defaults.json").value_or(""));
    ASSERT_TRUE(json && json->is_object());
    std::optional<bool> stored;
    if (json->contains("sound.enabled") && (*json)["sound.enabled"].is_boolean())
        stored = (*json)["sound.enabled"].get<bool>();
    EXPECT_EQ(stored, GetParam().after) << json->dump();
    EXPECT_EQ((*json)["quotaProviders"].dump(), R"(["claude"])");
}

INSTANTIATE_TEST_SUITE_P(Cases, PromoProgramSound,
    ::testing::Values(
        StoredSound { "neverSet", R"({"quotaProviders": ["claude"]})", std::nullopt },
        StoredSound { "switchedOn", R"({"quotaProviders": ["claude"], "sound.enabled": true})", true }),
    [](const auto& info) { return std::string(info.param.name); });

#endif
