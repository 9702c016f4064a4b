#include "widgets/LayoutStore.h"

#include "platform/UserDefaults.h"
#include "records/JsonCodec.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using K = WidgetKind;
using S = WidgetSize;

class LayoutStoreTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    // The layout file never follows the data-folder override.
    testsupport::EnvGuard dataRoot { "TARNLIGHT_DATA_ROOT", dir.file("elsewhere") };
    std::string folder = dir.file("share/Brightmoor");
    std::string path = folder + "/layout.json";
    UserDefaults defaults { dir.file("defaults.json") };

    void SetUp() override { LayoutStore::reset(); }
    void TearDown() override { LayoutStore::reset(); }

    void put(const std::string& bytes, const std::string& name = "layout.json")
    {
        fs::create_directories(folder);
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
    std::optional<std::string> contents(const std::string& name = "layout.json")
    {
        return testsupport::readFile(folder + "/" + name);
    }
    void allAdded()
    {
        for (const char* key : { "layoutAddedWeChat", "layoutAddedMusic", "layoutAddedStickies" })
            defaults.setBool(key, true);
    }
    bool added(const char* key) { return defaults.boolean(key).value_or(false); }
};

TEST_F(LayoutStoreTest, LivesUnderApplicationSupportWhateverTheDataRootSays)
{
    EXPECT_EQ(LayoutStore::url(), path);
}

TEST_F(LayoutStoreTest, NoFileGivesTheStandardSetsTheKeysAndWritesNothing)
{
    EXPECT_EQ(LayoutStore::load(defaults), LayoutModel::standard());
    EXPECT_TRUE(added("layoutAddedWeChat"));
    EXPECT_TRUE(added("layoutAddedMusic"));
    EXPECT_TRUE(added("layoutAddedStickies"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(LayoutStore::revision(), 0);
}

TEST_F(LayoutStoreTest, AnEmptyFileGetsTheThreeInsertionsOnce)
{
    put("{}");
    LayoutModel m = LayoutStore::load(defaults);
    EXPECT_EQ(m.body, (std::vector { K::music, K::wechat, K::stickies }));
    EXPECT_EQ(m.sizes, (KindMap<S> { { K::stickies, S::medium } }));
    EXPECT_EQ(m.cells, (KindMap<GridPos> { { K::stickies, { 20, 0 } } }));
    EXPECT_TRUE(m.left.empty() && m.right.empty());
    EXPECT_EQ(LayoutStore::revision(), 3);
    EXPECT_EQ(LayoutStore::lastSaved(), m);

    records::Json saved = *records::parseJson(*contents());
    EXPECT_EQ(saved["sizes"], records::Json::parse(R"({"music":"medium","wechat":"medium","stickies":"medium"})"));
    EXPECT_EQ(saved["cells"], records::Json::parse(R"({"stickies":[20,0]})"));

    // The keys are set now: the saved file loads as it is (with the effective sizes written out),
    // without saving again.
    LayoutModel again = LayoutStore::load(defaults);
    EXPECT_EQ(again.body, m.body);
    EXPECT_EQ(again.cells, m.cells);
    EXPECT_EQ(
        again.sizes, (KindMap<S> { { K::music, S::medium }, { K::wechat, S::medium }, { K::stickies, S::medium } }));
    EXPECT_EQ(LayoutStore::revision(), 3);
}

TEST_F(LayoutStoreTest, WithTheKeysSetAnEmptyFileStaysEmpty)
{
    allAdded();
    put("{}");
    EXPECT_EQ(LayoutStore::load(defaults), LayoutModel {});
    EXPECT_EQ(LayoutStore::revision(), 0);
    EXPECT_EQ(contents(), "{}");
}

TEST_F(LayoutStoreTest, InsertionsGoBeforeTheTerminals)
{
    put(R"({"body":["clock","terminals"]})");
    EXPECT_EQ(
        LayoutStore::load(defaults).body, (std::vector { K::clock, K::music, K::wechat, K::stickies, K::terminals }));

    // A kind already placed (here in an ear) is not inserted, but its key is still spent.
    LayoutStore::reset();
    UserDefaults fresh { dir.file("fresh.json") };
    put(R"({"left":["music"],"body":["wechat"]})");
    LayoutModel m = LayoutStore::load(fresh);
    EXPECT_EQ(m.left, std::vector { K::music });
    EXPECT_EQ(m.body, (std::vector { K::wechat, K::stickies }));
    EXPECT_EQ(LayoutStore::revision(), 1);
    EXPECT_TRUE(fresh.boolean("layoutAddedMusic").value_or(false));
}

TEST_F(LayoutStoreTest, UndecodableFilesAreMovedAsideNeverLost)
{
    put("not json");
    EXPECT_EQ(LayoutStore::load(defaults), LayoutModel::standard());
    EXPECT_FALSE(defaults.contains("layoutAddedWeChat"));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(contents("layout.unreadable.json"), "not json");

    put("[1, 2]");
    EXPECT_EQ(LayoutStore::load(defaults), LayoutModel::standard());
    EXPECT_EQ(contents("layout.unreadable.json"), "not json");
    EXPECT_EQ(contents("layout.unreadable-2.json"), "[1, 2]");
    EXPECT_EQ(LayoutStore::revision(), 0);

    LayoutStore::save(LayoutModel::standard());
    EXPECT_EQ(*LayoutModel::fromJson(*records::parseJson(*contents())), LayoutModel::standard());
}

TEST_F(LayoutStoreTest, AFileThatCannotBeReadSurvivesTheRun)
{
    allAdded();
    std::string big(LayoutStore::fileCap + 1, ' ');
    put("{}" + big);
    EXPECT_EQ(LayoutStore::load(defaults), LayoutModel::standard());
    LayoutStore::save(LayoutModel {});
    EXPECT_EQ(fs::file_size(path), big.size() + 2);
    EXPECT_EQ(LayoutStore::revision(), 1);
    EXPECT_EQ(LayoutStore::lastSaved(), LayoutModel {});
    // No keys are spent on a file that is there.
    UserDefaults fresh { dir.file("fresh.json") };
    LayoutStore::load(fresh);
    EXPECT_FALSE(fresh.contains("layoutAddedMusic"));
}

TEST_F(LayoutStoreTest, NoRegularFileIsRead)
{
    allAdded();
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A FIFO would block an ordinary open; this returns at once.
    EXPECT_EQ(LayoutStore::load(defaults), LayoutModel::standard());
    LayoutStore::save(LayoutModel {});
    EXPECT_TRUE(fs::is_fifo(path));
    fs::remove(path);

    LayoutStore::reset();
    fs::create_directories(path);
    EXPECT_EQ(LayoutStore::load(defaults), LayoutModel::standard());
    EXPECT_TRUE(fs::is_directory(path));
}

// A layout kept in a dotfiles folder and linked into place stayed linked only until the first save.
TEST_F(LayoutStoreTest, ALinkedFileStaysLinkedAndGetsTheSave)
{
    allAdded();
    fs::create_directories(dir.file("dotfiles"));
    std::ofstream(dir.file("dotfiles/layout.json")) << records::encodePretty(LayoutModel::standard().toJson());
    fs::create_directories(folder);
    ASSERT_EQ(::symlink("../../dotfiles/layout.json", path.c_str()), 0);
    ASSERT_EQ(LayoutStore::load(defaults), LayoutModel::standard());

    LayoutModel dropped = LayoutModel::standard();
    dropped.remove(K::music);
    LayoutStore::save(dropped);
    EXPECT_TRUE(fs::is_symlink(path));
    LayoutStore::reset();
    EXPECT_EQ(LayoutStore::load(defaults), dropped);
    EXPECT_EQ(fs::read_symlink(path), "../../dotfiles/layout.json");
}

TEST_F(LayoutStoreTest, AFailedWriteKeepsTheSavedModelForTheOtherIslands)
{
    allAdded();
    LayoutModel dropped = LayoutModel::standard();
    dropped.remove(K::music);
    // A folder in the file's place: the write fails, as on a full disk.
    fs::create_directories(path);
    LayoutStore::save(dropped);
    EXPECT_EQ(LayoutStore::revision(), 1);
    EXPECT_EQ(LayoutStore::latest(defaults), dropped);

    LayoutStore::reset();
    fs::remove(path);
    EXPECT_EQ(LayoutStore::latest(defaults), LayoutModel::standard());
}

TEST_F(LayoutStoreTest, SaveCreatesTheFolderAndCountsEvenWhenItCannot)
{
    LayoutStore::save(LayoutModel::standard());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(LayoutStore::revision(), 1);

    // The folder's place is taken by a file: nothing can be written, the count still moves.
    testsupport::EnvGuard elsewhere { "XDG_DATA_HOME", dir.file("blocked") };
    std::ofstream(dir.file("blocked")) << "x";
    LayoutStore::save(LayoutModel::standard());
    EXPECT_EQ(LayoutStore::revision(), 2);
}

TEST_F(LayoutStoreTest, EveryTruncationOfTheSavedFileLoads)
{
    allAdded();
    const std::string full = records::encodePretty(LayoutModel::standard().toJson());
    for (std::size_t n = 0; n <= full.size(); ++n) {
        fs::remove_all(folder);
        put(full.substr(0, n));
        LayoutModel m;
        EXPECT_NO_THROW(m = LayoutStore::load(defaults)) << n;
        if (n == full.size()) {
            EXPECT_EQ(m, LayoutModel::standard());
        }
    }
}

}
