// The program started over files a user, a dotfiles manager or damage left in odd shapes: numbers far
// beyond any screen, settings linked in from elsewhere, a heartbeat file that is a broken link, a folder
// where the instance channel's socket belongs.

#include "app/InstanceChannel.h"
#include "foundation/AppLanguage.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/RuntimePrefs.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandView.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "records/JsonCodec.h"
#include "records/SessionPaths.h"
#include "support/Tools.h"
#include "widgets/LayoutModel.h"
#include "widgets/LayoutStore.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string defaultsPath()
{
    return ProgramFixture::configFolder() + "/defaults.json";
}

// A stored sideways offset of about 2.2e9 overflowed the island's whole-pixel rectangles at start: the
// clamp to the screen ran only after their first use.
class ProgramHugeOffset : public testing::TestWithParam<double> { };

TEST_P(ProgramHugeOffset, TheIslandStartsOnItsScreen)
{
    const QString display = RuntimePrefs::displayID(QGuiApplication::primaryScreen());
    nlohmann::json stored = nlohmann::json::object();
    stored["island.horizontalOffset." + display.toStdString()] = GetParam();
    writeText(defaultsPath(), stored.dump());

    ProgramFixture program;
    IslandController& c = program.island();
    const double offset = c.input().horizontalOffset();
    ASSERT_TRUE(std::isfinite(offset));
    IslandInput* input = &c.input();
    EXPECT_LE(std::fabs(offset), input->horizontalLimit(c) + 1e-9);

    const SizeF panel = IslandGeometry::panelSize(c);
    const RectF closed = c.geometry().collapsedRect(c);
    EXPECT_GE(closed.minX(), 0);
    EXPECT_LE(closed.maxX(), panel.width);
    const RectF hole = IslandGeometry::hole(c);
    EXPECT_GE(hole.minX(), 0);
    EXPECT_LE(hole.maxX(), panel.width);
    EXPECT_TRUE(program.openIsland()) << "progress " << c.inspect().open().progress();
    const RectF open = c.geometry().currentIsland(c);
    EXPECT_GE(open.minX(), 0);
    EXPECT_LE(open.maxX(), panel.width);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ProgramHugeOffset, testing::Values(2.2e9, -2.2e9, 1e300, -1e300),
    [](const testing::TestParamInfo<double>& info) {
        return std::string(info.param < 0 ? "Left" : "Right") + (std::fabs(info.param) > 1e10 ? "Endless" : "Past2To31");
    });

// Settings kept in a dotfiles folder and linked into place: the first save at start replaced each link
// with a plain file, so the dotfiles copies silently stopped changing.
TEST(ProgramHostileFiles, LinkedDefaultsAndLayoutStayLinkedThroughTheSavesAtStart)
{
    const std::string dotfiles = ProgramFixture::home() + "/dotfiles";
    writeText(dotfiles + "/defaults.json", R"({"island.horizontalDrag": true})");
    // A layout of an older version: the widgets added since go in at the first start, and that saves it.
    LayoutModel older;
    older.body = { WidgetKind::clock, WidgetKind::terminals };
    writeText(dotfiles + "/layout.json", records::encodePretty(older.toJson()));
    fs::create_directories(ProgramFixture::configFolder());
    fs::create_directories(fs::path(LayoutStore::url()).parent_path());
    ASSERT_EQ(::symlink((dotfiles + "/defaults.json").c_str(), defaultsPath().c_str()), 0);
    ASSERT_EQ(::symlink((dotfiles + "/layout.json").c_str(), LayoutStore::url().c_str()), 0);

    ProgramFixture program;
    program.defaults().setBool("island.haptics", true);

    EXPECT_TRUE(fs::is_symlink(defaultsPath()));
    EXPECT_TRUE(fs::is_symlink(LayoutStore::url()));
    nlohmann::json defaults = nlohmann::json::parse(readText(dotfiles + "/defaults.json"), nullptr, false);
    EXPECT_EQ(defaults.value("island.horizontalDrag", false), true);
    EXPECT_EQ(defaults.value("island.haptics", false), true);
    // The start's insertions reached the linked layout.
    EXPECT_TRUE(defaults.value("layoutAddedMusic", false));
    auto layout = LayoutModel::fromJson(nlohmann::json::parse(readText(dotfiles + "/layout.json"), nullptr, false));
    ASSERT_TRUE(layout);
    EXPECT_NE(std::find(layout->body.begin(), layout->body.end(), WidgetKind::music), layout->body.end());
}

// A link at "alive" that leads nowhere was never repaired: the hook saw no heartbeat and every approval
// went to the terminal for the whole run.
TEST(ProgramHostileFiles, ADanglingHeartbeatLinkIsReplacedAtStart)
{
    fs::create_directories(ProgramFixture::dataFolder());
    ASSERT_EQ(SessionPaths::alive(), ProgramFixture::dataFolder() + "/alive");
    ::unlink(SessionPaths::alive().c_str());
    ASSERT_EQ(::symlink("gone/alive", SessionPaths::alive().c_str()), 0);

    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return SessionPaths::notchAlive(); }, 30000));
    struct stat st { };
    ASSERT_EQ(::lstat(SessionPaths::alive().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readText(SessionPaths::alive()), "Brightmoor\n");
}

}

namespace {

// A folder where the instance channel's socket belongs: the copy ran without its channel and said
// nothing, so every later start's links were lost. It says so once, on the island, naming the path.
class ProgramChannelBlocked : public testing::TestWithParam<AppLanguage> { };

}

TEST_P(ProgramChannelBlocked, TheIslandNamesThePathOnce)
{
    const QString path = InstanceChannel::defaultSocketPath();
    ASSERT_FALSE(path.isEmpty());
    fs::create_directories(path.toStdString());
    const AppLanguage before = Prefs::shared().language();
    Prefs::shared().setLanguage(GetParam());
    {
        ProgramFixture program;
        IslandController& island = program.island();
        ASSERT_TRUE(ProgramFixture::turnUntil([&] {
            return island.notices().notice() && island.notices().notice()->id == QStringLiteral("channel.unavailable");
        })) << "the island showed no notice of the channel";
        EXPECT_EQ(island.notices().notice()->title, L(QStringLiteral("链接和再次启动连不上 tarnlight")));
        EXPECT_EQ(island.notices().notice()->status, L10n::format(QStringLiteral("用不了 %@"), { path }));
        EXPECT_TRUE(ProgramFixture::logHas("instance channel: " + path.toStdString() + " is a folder"));
        EXPECT_TRUE(fs::is_directory(path.toStdString())) << "the folder stays the user's";

        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.notices().widening().value(island.now()) > 0.99; }));
        ProgramFixture::turn(200);
        QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
        program.view().grab().toImage().save(QString::fromStdString(testsupport::artefactDir())
            + QStringLiteral("/channel-notice-%1.png").arg(AppLanguages::rawValue(GetParam())));
    }
    Prefs::shared().setLanguage(before);
    fs::remove_all(path.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramChannelBlocked,
    testing::Values(AppLanguage::en, AppLanguage::de, AppLanguage::ja, AppLanguage::zhHans),
    [](const testing::TestParamInfo<AppLanguage>& info) {
        return AppLanguages::rawValue(info.param).replace(u'-', u'_').toStdString();
    });
