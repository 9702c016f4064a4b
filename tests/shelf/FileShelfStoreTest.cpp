#include "foundation/L10n.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfStore.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double epoch2001 = 978307200;

struct ShelfFixture : ::testing::Test {
    TempDir dir;
    double clock = 1'700'000'000;
    int posts = 0;

    ShelfFixture() { L10n::set(AppLanguage::zhHans); }

    std::string listFile() const { return dir.file("data/file-shelf.json"); }

    std::unique_ptr<FileShelfStore> makeStore()
    {
        FileShelfStore::Environment env;
        env.now = [this] { return clock; };
        env.post = [this](FileShelfStore&) { ++posts; };
        return std::make_unique<FileShelfStore>(listFile(), env);
    }

    // A file under files/, created with some content; its URL.
    QUrl file(const std::string& name)
    {
        dir.write("files/" + name, "content of " + name);
        return ShelfPaths::fileUrl(dir.file("files/" + name));
    }

    static std::vector<QString> names(const FileShelfStore& store)
    {
        std::vector<QString> out;
        for (const auto& item : store.items())
            out.push_back(item.name);
        return out;
    }

    std::string validList()
    {
        auto store = makeStore();
        EXPECT_TRUE(store->add({ file("a.txt"), file("b.txt") }, clock));
        return *dir.read("data/file-shelf.json");
    }
};

using FileShelfStoreTest = ShelfFixture;

QString stashFailure(int code)
{
    return QStringLiteral("无法暂存文件：") + QString::fromLocal8Bit(std::strerror(code));
}

TEST_F(FileShelfStoreTest, NoListFileGivesAnEmptyShelfAndTheFirstAddWritesOneElement)
{
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    EXPECT_FALSE(store->message());
    EXPECT_TRUE(store->loaded());

    QSignalSpy changed(store.get(), &FileShelfStore::itemsChanged);
    ASSERT_TRUE(store->add({ file("one.txt") }, clock));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(posts, 1);

    auto json = nlohmann::json::parse(*dir.read("data/file-shelf.json"));
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["name"], "one.txt");
    EXPECT_EQ(json[0]["pinned"], false);
    EXPECT_DOUBLE_EQ(json[0]["added"].get<double>(), clock - epoch2001);
    std::string id = json[0]["id"];
    EXPECT_EQ(QString::fromStdString(id), QString::fromStdString(id).toUpper());
    EXPECT_EQ(id.size(), 36u);

    struct stat st { };
    ASSERT_EQ(::stat(listFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.file("data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FileShelfStoreTest, ItemsReadBackWithTheEpochOf2001AndIdsInAnyCase)
{
    auto bookmark = QByteArray("\x01\x00\x00\x00\x00", 5).toBase64().toStdString();
    dir.write("data/file-shelf.json",
        R"([{"pinned":true,"added":0,"bookmark":")" + bookmark
            + R"(","name":"x.pdf","id":"0f8fad5b-d9cb-469f-a165-70867728950e"}])");
    auto store = makeStore();
    ASSERT_EQ(store->items().size(), 1u);
    const auto& item = store->items()[0];
    EXPECT_DOUBLE_EQ(item.added, epoch2001);
    EXPECT_TRUE(item.pinned);
    EXPECT_EQ(item.name, QStringLiteral("x.pdf"));
    EXPECT_EQ(item.id, QUuid(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
}

TEST_F(FileShelfStoreTest, AnUnreadableListIsShownAndNeverWrittenOver)
{
    const std::string withoutPinned = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a","bookmark":"AQ==","added":1}])";
    dir.write("data/file-shelf.json", withoutPinned);
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    ASSERT_TRUE(store->message());
    EXPECT_TRUE(store->message()->startsWith(QStringLiteral("读不到暂存列表：")));

    EXPECT_FALSE(store->add({ file("a.txt") }, clock));
    EXPECT_EQ(store->message(), QStringLiteral("暂存列表无法读取，原记录已保留。"));
    EXPECT_EQ(dir.read("data/file-shelf.json"), withoutPinned);
    EXPECT_EQ(posts, 0);
}

TEST_F(FileShelfStoreTest, EveryTruncationAndEachCorruptionIsARefusedRead)
{
    const std::string valid = validList();
    std::vector<std::pair<std::string, std::string>> damaged;
    for (std::size_t length = 0; length < valid.size(); ++length)
        damaged.emplace_back("truncated to " + std::to_string(length), valid.substr(0, length));
    auto json = nlohmann::json::parse(valid);
    auto badBase64 = json;
    badBase64[0]["bookmark"] = "not*base64";
    damaged.emplace_back("bad Base64", badBase64.dump());
    auto badId = json;
    badId[0]["id"] = "0F8FAD5B-D9CB-469F-A165-70867728950";
    damaged.emplace_back("short UUID", badId.dump());
    auto bracedId = json;
    bracedId[0]["id"] = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
    damaged.emplace_back("braced UUID", bracedId.dump());
    auto stringPinned = json;
    stringPinned[1]["pinned"] = "false";
    damaged.emplace_back("pinned as text", stringPinned.dump());
    damaged.emplace_back("an object, no list", json[0].dump());

    for (const auto& [name, bytes] : damaged) {
        dir.write("data/file-shelf.json", bytes);
        auto store = makeStore();
        EXPECT_FALSE(store->loaded()) << name;
        EXPECT_TRUE(store->message() && store->message()->startsWith(QStringLiteral("读不到暂存列表："))) << name;
        store->add({ file("c.txt") }, clock);
        EXPECT_EQ(dir.read("data/file-shelf.json"), bytes) << name;
    }
}

TEST_F(FileShelfStoreTest, AFolderOrFifoAtTheListsNameIsNotRead)
{
    ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(listFile().c_str(), 0700), 0);
    EXPECT_FALSE(makeStore()->loaded());
    ASSERT_EQ(::rmdir(listFile().c_str()), 0);
    ASSERT_EQ(::mkfifo(listFile().c_str(), 0600), 0);
    auto store = makeStore(); // would hang here if the FIFO were opened for reading
    EXPECT_FALSE(store->loaded());
    EXPECT_TRUE(store->message());
}

TEST_F(FileShelfStoreTest, AddingKeepsTheLastGivenFirstAndEachFileOnce)
{
    auto store = makeStore();
    ASSERT_TRUE(store->add({ file("a"), file("b"), file("c") }, clock));
    EXPECT_EQ(names(*store), (std::vector<QString> { "c", "b", "a" }));

    const std::string a = dir.file("files/a");
    const std::string folder = dir.file("files");
    std::vector<QUrl> again = {
        ShelfPaths::fileUrl(a),
        ShelfPaths::fileUrl(folder + "/sub/../a"),
        ShelfPaths::fileUrl(folder + "/./b/"),
        QUrl(QStringLiteral("https://example.com/a")),
        QUrl(QStringLiteral("file://otherhost/") + QString::fromStdString(a)),
    };
    posts = 0;
    EXPECT_TRUE(store->add(again, clock + 1));
    EXPECT_EQ(store->items().size(), 3u);
    EXPECT_EQ(posts, 0) << "an unchanged list is not written";

    auto fresh = makeStore();
    EXPECT_TRUE(fresh->add({ file("d"), file("d"), ShelfPaths::fileUrl(folder + "/d/") }, clock));
    EXPECT_EQ(fresh->items().size(), 4u);
}

TEST_F(FileShelfStoreTest, AMissingFileAmongSeveralShelvesNone)
{
    auto store = makeStore();
    ASSERT_TRUE(store->add({ file("keep") }, clock));
    const auto before = *dir.read("data/file-shelf.json");
    QUrl first = file("first");
    QUrl gone = file("gone");
    ASSERT_EQ(::unlink(dir.file("files/gone").c_str()), 0);
    EXPECT_FALSE(store->add({ first, gone }, clock));
    EXPECT_EQ(store->message(), stashFailure(ENOENT));
    EXPECT_EQ(names(*store), (std::vector<QString> { "keep" }));
    EXPECT_EQ(dir.read("data/file-shelf.json"), before);
}

TEST_F(FileShelfStoreTest, AnUnwritableDataFolderKeepsTheListAndSaysWhy)
{
    auto store = makeStore();
    ASSERT_TRUE(store->add({ file("a") }, clock));
    // Root passes every permission check, so the folder is made unusable: a plain file in its place.
    ASSERT_EQ(::unlink(listFile().c_str()), 0);
    ASSERT_EQ(::rmdir(dir.file("data").c_str()), 0);
    dir.write("data", "not a folder");
    EXPECT_FALSE(store->add({ file("b") }, clock));
    ASSERT_TRUE(store->message());
    EXPECT_TRUE(store->message()->startsWith(QStringLiteral("无法保存暂存列表："))) << store->message()->toStdString();
    EXPECT_EQ(names(*store), (std::vector<QString> { "a" }));

    ASSERT_EQ(::unlink(dir.file("data").c_str()), 0);
    EXPECT_TRUE(store->add({ file("b") }, clock));
    EXPECT_FALSE(store->message()) << "a successful save clears the message";
}

TEST_F(FileShelfStoreTest, RemoveAndUndo)
{
    auto store = makeStore();
    ASSERT_TRUE(store->add({ file("a"), file("b"), file("c") }, clock)); // c b a
    EXPECT_FALSE(store->remove(QUuid::createUuid(), true));
    EXPECT_FALSE(store->canUndo());

    // Back to its old index.
    const auto b = store->items()[1];
    ASSERT_TRUE(store->remove(b.id, true));
    EXPECT_TRUE(store->canUndo());
    clock += 59;
    store->undoRemoval();
    EXPECT_EQ(names(*store), (std::vector<QString> { "c", "b", "a" }));
    EXPECT_FALSE(store->canUndo());

    // To the end of a shorter list.
    const auto a = store->items()[2];
    ASSERT_TRUE(store->remove(a.id, true));
    const auto c = store->items()[0];
    ASSERT_TRUE(store->remove(c.id, true)); // only the latest removal can be undone
    store->undoRemoval();
    EXPECT_EQ(names(*store), (std::vector<QString> { "c", "b" }));
    ASSERT_TRUE(store->remove(store->items()[0].id, true));
    ASSERT_TRUE(store->remove(store->items()[0].id, true));
    store->undoRemoval();
    EXPECT_EQ(names(*store), (std::vector<QString> { "b" }));

    // Not at or after the expiration.
    ASSERT_TRUE(store->remove(store->items()[0].id, true));
    clock += 60;
    store->undoRemoval();
    EXPECT_TRUE(store->items().empty());
    EXPECT_FALSE(store->canUndo());
}

TEST_F(FileShelfStoreTest, TheUndoExpiresByItselfAndAfterTheFileCameBack)
{
    auto store = makeStore();
    ASSERT_TRUE(store->add({ file("a") }, clock));
    const auto a = store->items()[0];
    ASSERT_TRUE(store->remove(a.id, true));
    ASSERT_TRUE(store->undoTimer()->isActive());
    EXPECT_EQ(store->undoTimer()->interval(), 60000);
    QSignalSpy undo(store.get(), &FileShelfStore::canUndoChanged);
    store->undoTimer()->start(0);
    EXPECT_TRUE(undo.wait(30000));
    EXPECT_FALSE(store->canUndo());
    store->undoRemoval();
    EXPECT_TRUE(store->items().empty());

    // Removed, shelved again from the file manager, then undone: nothing comes back twice.
    ASSERT_TRUE(store->add({ file("b") }, clock));
    ASSERT_TRUE(store->remove(store->items()[0].id, true));
    ASSERT_TRUE(store->add({ ShelfPaths::fileUrl(dir.file("files/b")) }, clock));
    store->undoRemoval();
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_FALSE(store->canUndo());

    // The timer holds the store weakly: a store gone before its timer leaves nothing to fire.
    ASSERT_TRUE(store->remove(store->items()[0].id, true));
    store.reset();
    QTest::qWait(10);
}

TEST_F(FileShelfStoreTest, CleanUpDropsOldUnpinnedItemsAndWritesOnlyAChange)
{
    auto store = makeStore();
    const double now = clock;
    ASSERT_TRUE(store->add({ file("old") }, now - 604800));
    ASSERT_TRUE(store->add({ file("young") }, now - 604799));
    ASSERT_TRUE(store->add({ file("pinned") }, now - 10 * 604800));
    store->togglePin(store->items()[0].id);
    ASSERT_TRUE(store->items()[0].pinned);

    posts = 0;
    store->clean(FileShelfRetention::never, now);
    store->clean(FileShelfRetention::month, now);
    EXPECT_EQ(posts, 0);
    store->clean(FileShelfRetention::week, now);
    EXPECT_EQ(names(*store), (std::vector<QString> { "pinned", "young" }));
    EXPECT_EQ(posts, 1);
    store->clean(FileShelfRetention::week, now);
    EXPECT_EQ(posts, 1);
}

TEST_F(FileShelfStoreTest, OpeningARenamedFileRenewsItsReferenceOnlyWhileListed)
{
    auto store = makeStore();
    ASSERT_TRUE(store->add({ file("draft.txt") }, clock));
    const auto item = store->items()[0];
    ASSERT_EQ(::rename(dir.file("files/draft.txt").c_str(), dir.file("files/final.txt").c_str()), 0);

    // A copy that is no longer listed opens, but nothing is renewed or saved.
    auto held = item;
    held.id = QUuid::createUuid();
    FileShelfError error;
    posts = 0;
    auto unlisted = store->accessURL(held, error);
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->path, dir.file("files/final.txt"));
    EXPECT_EQ(posts, 0);

    auto access = store->accessURL(item, error);
    ASSERT_TRUE(access);
    EXPECT_FALSE(access->didStart);
    EXPECT_EQ(access->path, dir.file("files/final.txt"));
    EXPECT_EQ(store->items()[0].name, QStringLiteral("final.txt"));
    EXPECT_NE(store->items()[0].bookmark, item.bookmark);
    EXPECT_EQ(posts, 1);
    auto reread = makeStore();
    EXPECT_EQ(reread->items()[0].name, QStringLiteral("final.txt"));

    // Deleted: the error comes back, the item stays.
    ASSERT_EQ(::unlink(dir.file("files/final.txt").c_str()), 0);
    EXPECT_FALSE(store->accessURL(store->items()[0], error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(store->items().size(), 1u);
}

TEST_F(FileShelfStoreTest, ANameThatIsNotUtf8SurvivesTheRoundTrip)
{
    const std::string raw = "bad\xff\xfe name.txt";
    dir.write("files/" + raw, "x");
    const std::string path = dir.file("files/" + raw);
    {
        auto store = makeStore();
        ASSERT_TRUE(store->add({ ShelfPaths::fileUrl(path) }, clock));
        EXPECT_EQ(store->items()[0].name, QStringLiteral("bad\uFFFD\uFFFD name.txt"));
    }
    auto store = makeStore();
    ASSERT_EQ(store->items().size(), 1u);
    FileShelfError error;
    auto access = store->accessURL(store->items()[0], error);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->path, path);
    EXPECT_EQ(ShelfPaths::localPath(access->url), path);
}

TEST(ShelfPathsTest, StandardizedAndLocalPaths)
{
    const std::pair<const char*, const char*> standard[] = {
        { "/a/b/", "/a/b" },
        { "/a/./b", "/a/b" },
        { "/a/x/../b", "/a/b" },
        { "/../a", "/a" },
        { "//a//b", "/a/b" },
        { "/", "/" },
    };
    for (const auto& [in, out] : standard)
        EXPECT_EQ(ShelfPaths::standardized(in), out) << in;

    EXPECT_EQ(ShelfPaths::localPath(QUrl(QStringLiteral("file:///tmp/a%20b"))), "/tmp/a b");
    EXPECT_EQ(ShelfPaths::localPath(QUrl(QStringLiteral("file://localhost/tmp/a"))), "/tmp/a");
    EXPECT_FALSE(ShelfPaths::localPath(QUrl(QStringLiteral("file://otherhost/tmp/a"))));
    EXPECT_FALSE(ShelfPaths::localPath(QUrl(QStringLiteral("sftp:///tmp/a"))));
    EXPECT_FALSE(ShelfPaths::localPath(QUrl(QStringLiteral("file:///tmp/a%00b"))));
}

}
