#include "quota/ProviderDetector.h"

#include "foundation/Prefs.h"
#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

const std::string linuxbrew = "/home/linuxbrew/.linuxbrew/bin";

// A temporary home folder. The probe answers from the disk inside the home only, and from a list for
// paths outside it, so the tools of the machine running the tests never leak in.
class DetectorTest : public ::testing::Test {
protected:
    TempDir home;
    double uptime = 100;
    int probes = 0;
    std::set<std::string> outside;
    std::shared_ptr<FakeInstalledApps> apps = std::make_shared<FakeInstalledApps>();
    std::shared_ptr<FakeAppIcons> icons = std::make_shared<FakeAppIcons>();

    ProviderDetector::Environment environment(std::optional<std::string> homePath)
    {
        ProviderDetector::Environment env;
        env.home = [homePath] { return homePath; };
        env.uptime = [this] { return uptime; };
        env.isExecutable = [this](const std::string& path) {
            ++probes;
            if (path.rfind(home.path(), 0) == 0)
                return ProviderDetector::isExecutableFile(path);
            return outside.count(path) > 0;
        };
        env.apps = apps;
        env.icons = icons;
        return env;
    }
    ProviderDetector detector() { return ProviderDetector(environment(home.path())); }

    void executable(const std::string& relative)
    {
        home.write(relative, "#!/bin/sh\n");
        ::chmod(home.file(relative).c_str(), 0755);
    }
    std::string path(const std::string& relative) const { return home.file(relative); }
};

}

TEST_F(DetectorTest, SearchFoldersInOrderWithNvmVersionsFromLastToFirst)
{
    for (const char* version : { "22.1.0", "18.20.0", "9.0.0" })
        std::filesystem::create_directories(path(std::string(".nvm/versions/node/") + version));
    home.write(".nvm/versions/node/notes.txt", "x");

    const std::string& h = home.path();
    const std::string node = h + "/.nvm/versions/node/";
    std::vector<std::string> expected = { h + "/.local/bin", h + "/.npm-global/bin", h + "/.grok/bin", h + "/.bun/bin",
        h + "/.cargo/bin", h + "/.volta/bin", h + "/bin", h + "/.codex/packages/standalone/current/bin", linuxbrew,
        "/usr/local/bin", node + "notes.txt/bin", node + "9.0.0/bin", node + "22.1.0/bin", node + "18.20.0/bin" };
    QStringList dirs = detector().searchDirs();
    ASSERT_EQ(dirs.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(dirs[qsizetype(i)].toStdString(), expected[i]) << i;
}

TEST_F(DetectorTest, TheFirstFolderWins)
{
    executable(".local/bin/claude");
    outside.insert(linuxbrew + "/claude");
    executable(".nvm/versions/node/18.20.0/bin/codex");
    executable(".nvm/versions/node/22.1.0/bin/codex");
    home.write(".nvm/versions/node/stray", "not a folder");

    ProviderDetector d = detector();
    auto found = d.all();
    EXPECT_EQ(found[ProviderID::claude], (ProviderInstall { true, QString::fromStdString(path(".local/bin/claude")) }));
    EXPECT_EQ(found[ProviderID::codex],
        (ProviderInstall { true, QString::fromStdString(path(".nvm/versions/node/22.1.0/bin/codex")) }));
    EXPECT_EQ(d.binary(ProviderID::claude), QString::fromStdString(path(".local/bin/claude")));

    // Outside the home the Linuxbrew folder comes before /usr/local/bin.
    outside.insert("/usr/local/bin/grok");
    outside.insert(linuxbrew + "/grok");
    EXPECT_EQ(d.binary(ProviderID::grok), QString::fromStdString(linuxbrew + "/grok"));
    EXPECT_EQ(d.binary(ProviderID::gemini), std::nullopt);
}

TEST_F(DetectorTest, OnlyExecutableFilesCount)
{
    executable("tools/claude-real");
    std::filesystem::create_directories(path(".local/bin"));
    std::filesystem::create_symlink(path("tools/claude-real"), path(".local/bin/claude"));
    home.write(".local/bin/codex", "#!/bin/sh\n");
    ::chmod(path(".local/bin/codex").c_str(), 0644);
    std::filesystem::create_directories(path(".npm-global/bin/codex"));
    ::chmod(path(".npm-global/bin/codex").c_str(), 0755);
    std::filesystem::create_symlink(path("nowhere"), path(".local/bin/gemini"));
    std::filesystem::create_directories(path("bin"));
    std::filesystem::create_symlink(path("bin/kimi"), path("bin/kimi"));

    auto found = detector().all();
    EXPECT_TRUE(found[ProviderID::claude].installed);
    EXPECT_EQ(found[ProviderID::claude].path, QString::fromStdString(path(".local/bin/claude")));
    EXPECT_EQ(found[ProviderID::codex], ProviderInstall {});
    EXPECT_EQ(found[ProviderID::gemini], ProviderInstall {});
    EXPECT_EQ(found[ProviderID::kimi], ProviderInstall {});
    EXPECT_EQ(found.size(), ProviderIDs::allCases.size());
}

TEST_F(DetectorTest, DesktopApplicationOnly)
{
    apps->install(QStringLiteral("com.openai.codex"));
    QImage mark(8, 8, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::green);
    icons->icons.insert(QStringLiteral("com.openai.codex"), mark);

    ProviderDetector d = detector();
    EXPECT_EQ(d.all()[ProviderID::codex],
        (ProviderInstall { true, QStringLiteral("/fake/applications/com.openai.codex.desktop") }));
    EXPECT_EQ(d.binary(ProviderID::codex), std::nullopt);
    ASSERT_TRUE(d.icon(ProviderID::codex).has_value());
    EXPECT_EQ(d.icon(ProviderID::codex)->pixelColor(1, 1), QColor(Qt::green));

    // An executable comes first; the application then stays out of the picture.
    executable(".local/bin/codex");
    uptime += 10;
    EXPECT_EQ(d.all()[ProviderID::codex].path, QString::fromStdString(path(".local/bin/codex")));

    EXPECT_EQ(d.icon(ProviderID::claude), std::nullopt);
    EXPECT_EQ(d.icon(ProviderID::grok), std::nullopt);
    EXPECT_EQ(d.icon(ProviderID::gemini), std::nullopt);
}

TEST_F(DetectorTest, ScansAreKeptForFiveSecondsOfUptime)
{
    ProviderDetector d = detector();
    auto first = d.all();
    int afterScan = probes;
    EXPECT_GT(afterScan, 0);
    EXPECT_FALSE(first[ProviderID::grok].installed);

    executable(".grok/bin/grok");
    uptime = 104.9;
    EXPECT_EQ(d.all(), first);
    EXPECT_EQ(probes, afterScan);

    uptime = 105.0;
    auto second = d.all();
    EXPECT_GT(probes, afterScan);
    EXPECT_TRUE(second[ProviderID::grok].installed);

    // `binary` never takes the cache.
    int before = probes;
    EXPECT_TRUE(d.binary(ProviderID::grok).has_value());
    EXPECT_GT(probes, before);
}

TEST_F(DetectorTest, BadHomesAndFoldersFindNothing)
{
    outside.insert("/bin/claude");
    outside.insert("/.local/bin/claude");
    struct Case {
        const char* name;
        std::optional<std::string> home;
    };
    const Case cases[] = {
        { "unset", std::nullopt },
        { "empty", std::string() },
        { "relative", std::string("somewhere") },
    };
    for (const Case& c : cases) {
        ProviderDetector d(environment(c.home));
        EXPECT_EQ(d.all()[ProviderID::claude], ProviderInstall {}) << c.name;
        EXPECT_EQ(d.searchDirs(), (QStringList { QString::fromStdString(linuxbrew), QStringLiteral("/usr/local/bin") }))
            << c.name;
    }

    // The standard home lookup with HOME unset or empty.
    for (std::optional<std::string> value : { std::optional<std::string>(), std::optional<std::string>("") }) {
        EnvGuard guard("HOME", value);
        ProviderDetector::Environment env = environment(std::nullopt);
        env.home = nullptr;
        ProviderDetector d(env);
        EXPECT_EQ(d.all()[ProviderID::claude], ProviderInstall {});
    }

    // A search folder that is a link loop, and an nvm folder that cannot be listed.
    std::filesystem::create_directories(path(".nvm/versions"));
    std::filesystem::create_symlink(path(".local"), path(".local"));
    std::filesystem::create_symlink(path(".nvm/versions/node"), path(".nvm/versions/node"));
    ProviderDetector d = detector();
    EXPECT_EQ(d.all()[ProviderID::claude], ProviderInstall {});
    EXPECT_EQ(d.searchDirs().size(), 10);
    if (::geteuid() != 0) {
        std::filesystem::remove(path(".nvm/versions/node"));
        std::filesystem::create_directories(path(".nvm/versions/node/22.1.0"));
        ::chmod(path(".nvm/versions/node").c_str(), 0);
        EXPECT_EQ(d.searchDirs().size(), 10);
    }
}

TEST_F(DetectorTest, ThePreferencesOfferTheInstalledTools)
{
    executable(".local/bin/claude");
    apps->install(QStringLiteral("com.openai.codex"));
    TempDir config;
    UserDefaults defaults(config.file("defaults.json"));
    NotificationCenter center;
    Prefs prefs(defaults, center);
    ProviderDetector d = detector();
    ProviderDetector::installInto(prefs, d);

    // No stored list: the primary provider (grok by default), then the installed ones in order.
    EXPECT_EQ(
        prefs.quotaProviders(), (std::vector<ProviderID> { ProviderID::grok, ProviderID::codex, ProviderID::claude }));
}

TEST(ProviderDetectorFiles, ExecutableFileCheck)
{
    TempDir dir;
    dir.write("run", "x");
    ::chmod(dir.file("run").c_str(), 0700);
    dir.write("plain", "x");
    ::chmod(dir.file("plain").c_str(), 0600);
    std::filesystem::create_directories(dir.file("folder"));
    std::filesystem::create_symlink(dir.file("run"), dir.file("link"));
    std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));
    std::filesystem::create_symlink(dir.file("loop"), dir.file("loop"));

    EXPECT_TRUE(ProviderDetector::isExecutableFile(dir.file("run")));
    EXPECT_TRUE(ProviderDetector::isExecutableFile(dir.file("link")));
    EXPECT_FALSE(ProviderDetector::isExecutableFile(dir.file("plain")));
    EXPECT_FALSE(ProviderDetector::isExecutableFile(dir.file("folder")));
    EXPECT_FALSE(ProviderDetector::isExecutableFile(dir.file("dangling")));
    EXPECT_FALSE(ProviderDetector::isExecutableFile(dir.file("loop")));
    EXPECT_FALSE(ProviderDetector::isExecutableFile(""));
}
