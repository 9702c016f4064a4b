#include "platform/ProcessInfo.h"
#include "support/TempDir.h"
#include "widgets/music/NeteaseStorage.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;
using NeteaseReader::Load;
using NeteaseReader::Song;

namespace {

struct SongRow {
    const char* name;
    const char* json;
    std::optional<Song> song;
};

Song expected(QString id, QString title, QString artist, QString album, double duration,
    std::optional<QUrl> art = std::nullopt)
{
    return Song { id, title, artist, album, duration, 1700000000, art };
}

class NeteaseSongRows : public ::testing::TestWithParam<SongRow> { };

TEST_P(NeteaseSongRows, RowMakesTheSong)
{
    const nlohmann::json row = nlohmann::json::parse(GetParam().json);
    EXPECT_EQ(NeteaseReader::song(row, 1700000000), GetParam().song);
}

INSTANTIATE_TEST_SUITE_P(Rows, NeteaseSongRows,
    ::testing::Values(
        SongRow { "IdAsNumber",
            R"({"name":" Song \n","id":1234,"artists":[{"name":"A"},{"name":"B"}],"album":{"name":"Al"},"duration":215000})",
            expected("1234", "Song", "A / B", "Al", 215) },
        SongRow { "IdAsText", R"({"name":"Song","id":"42"})", expected("42", "Song", "", "", 0) },
        SongRow { "IdWithALetter", R"({"name":"Song","id":"12a4"})", std::nullopt },
        SongRow { "NameOfSpaces", R"({"name":"   ","id":1})", std::nullopt },
        SongRow { "NoId", R"({"name":"Song"})", std::nullopt },
        SongRow { "EmptyAndNamelessArtistsDropped", R"({"name":"S","id":1,"artists":[{"name":"A"},{"name":""},{}]})",
            expected("1", "S", "A", "", 0) },
        SongRow { "NegativeDurationIsUnknown", R"({"name":"S","id":1,"duration":-5})", expected("1", "S", "", "", 0) },
        SongRow { "HttpPictureBecomesHttps",
            R"({"name":"S","id":1,"album":{"picUrl":"http://p1.music.126.net/x/1.jpg"}})",
            expected("1", "S", "", "", 0, QUrl("https://p1.music.126.net/x/1.jpg")) },
        SongRow { "CoverWhenNoPicUrl", R"({"name":"S","id":1,"album":{"cover":"https://music.126.net/c.jpg"}})",
            expected("1", "S", "", "", 0, QUrl("https://music.126.net/c.jpg")) },
        SongRow { "OtherHostHasNoPicture", R"({"name":"S","id":1,"album":{"picUrl":"https://evilmusic.126.net.example/a.jpg"}})",
            expected("1", "S", "", "", 0) },
        SongRow { "LookalikeHostHasNoPicture", R"({"name":"S","id":1,"album":{"picUrl":"https://xmusic.126.net/a.jpg"}})",
            expected("1", "S", "", "", 0) },
        SongRow { "FilePictureRefused", R"({"name":"S","id":1,"album":{"picUrl":"file:///etc/passwd"}})",
            expected("1", "S", "", "", 0) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NeteaseEpoch, SecondsOrMilliseconds)
{
    const std::pair<const char*, double> rows[] = {
        { "1700000000", 1700000000 },
        { "10000000000", 10000000000 }, // at the boundary: still seconds
        { "10000000001", 10000000.001 },
        { "1700000000000", 1700000000 },
        { "0", 0 },
        { "-5", 0 },
        { "\"1700000000\"", 0 },
    };
    for (const auto& [text, seconds] : rows) {
        const nlohmann::json value = nlohmann::json::parse(text);
        EXPECT_DOUBLE_EQ(NeteaseReader::epoch(&value), seconds) << text;
    }
    EXPECT_EQ(NeteaseReader::epoch(nullptr), 0);
}

// NetEase's storage in a home folder of the test's own.
class NeteaseStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = NeteaseReader::storageCandidates().at(0);
        second = NeteaseReader::storageCandidates().at(1);
        std::filesystem::create_directories(first);
        std::filesystem::create_directories(second);
    }

    sqlite3* open(const std::string& folder, bool wal)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((folder + "/sqlite_storage.sqlite3").c_str(), &db), SQLITE_OK);
        exec(db, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
        exec(db, "CREATE TABLE IF NOT EXISTS historyTracks(id TEXT, playtime INTEGER, jsonStr TEXT)");
        return db;
    }
    static void exec(sqlite3* db, const std::string& sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    static void insert(sqlite3* db, const std::string& id, long long playtime, const std::string& json)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO historyTracks VALUES (?, ?, ?)", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, playtime);
        sqlite3_bind_text(statement, 3, json.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    static void touch(const std::string& path, double seconds)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!std::filesystem::exists(path))
            TempDirWrite(path);
        struct timespec times[2] = { { time_t(seconds), 0 }, { time_t(seconds), 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    static void TempDirWrite(const std::string& path)
    {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
    }

    TempDir home;
    EnvGuard homeGuard { "HOME", home.path() };
    EnvGuard dataGuard { "XDG_DATA_HOME", home.file("data") };
    std::string first;
    std::string second;
};

TEST_F(NeteaseStorage, NewestRowIsReadAlsoFromTheWal)
{
    sqlite3* db = open(first, true);
    exec(db, "PRAGMA wal_autocheckpoint=0");
    insert(db, "1", 1700000000000, R"({"name":"Old","id":1})");
    insert(db, "2", 1700000100000, R"({"name":"New","id":2,"playtime":1700000100000})");
    // The writer stays open: the rows live only in its WAL.
    const Load load = NeteaseReader::readHistory(first);
    ASSERT_EQ(load.kind, Load::Kind::song);
    EXPECT_EQ(load.song->title, "New");
    EXPECT_EQ(load.song->playtime, 1700000100);
    sqlite3_close(db);
}

TEST_F(NeteaseStorage, BadRowsAndBadFilesGiveNothingOrUnread)
{
    EXPECT_EQ(NeteaseReader::readHistory(first).kind, Load::Kind::empty); // no database

    sqlite3* db = open(first, true);
    EXPECT_EQ(NeteaseReader::readHistory(first).kind, Load::Kind::empty); // no row
    insert(db, "1", 5, "not json {");
    EXPECT_EQ(NeteaseReader::readHistory(first).kind, Load::Kind::empty);
    insert(db, "2", 6, R"(["an","array"])");
    EXPECT_EQ(NeteaseReader::readHistory(first).kind, Load::Kind::empty);
    sqlite3_close(db);

    // Damaged: opened, but nothing can be prepared.
    const std::string file = second + "/sqlite_storage.sqlite3";
    FILE* f = fopen(file.c_str(), "w");
    fputs(std::string(4096, 'x').c_str(), f);
    fclose(f);
    EXPECT_EQ(NeteaseReader::readHistory(second).kind, Load::Kind::unread);

    // A FIFO or a link in the database's place is never opened.
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(NeteaseReader::readHistory(second).kind, Load::Kind::empty);
    std::filesystem::remove(file);
    std::filesystem::create_symlink(first + "/sqlite_storage.sqlite3", file);
    EXPECT_EQ(NeteaseReader::readHistory(second).kind, Load::Kind::empty);
}

TEST_F(NeteaseStorage, ALockedDatabaseIsUnread)
{
    sqlite3* db = open(first, false);
    insert(db, "1", 1700000000, R"({"name":"Song","id":1})");
    ASSERT_EQ(NeteaseReader::readHistory(first).kind, Load::Kind::song);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((first + "/sqlite_storage.sqlite3").c_str(), &holder), SQLITE_OK);
    exec(holder, "BEGIN EXCLUSIVE");
    EXPECT_EQ(NeteaseReader::readHistory(first).kind, Load::Kind::unread);
    exec(holder, "COMMIT");
    EXPECT_EQ(NeteaseReader::readHistory(first).kind, Load::Kind::song);
    sqlite3_close(holder);
    sqlite3_close(db);
}

TEST_F(NeteaseStorage, TheFolderWithTheNewerStampIsRead)
{
    EXPECT_EQ(NeteaseReader::storageRoot(), first); // no stamps: the first
    touch(second + "/file_storage/webdata/file/playingList", 2000);
    EXPECT_EQ(NeteaseReader::stamp(second), 2000);
    EXPECT_EQ(NeteaseReader::storageRoot(), second);
    touch(first + "/sqlite_storage.sqlite3-wal", 2000);
    EXPECT_EQ(NeteaseReader::storageRoot(), first); // equal stamps: the earlier candidate
    touch(first + "/sqlite_storage.sqlite3-shm", 1500);
    EXPECT_EQ(NeteaseReader::stamp(first), 2000); // the newest marker counts
}

TEST_F(NeteaseStorage, ASongFromBeforeTheProcessStartedIsNotPlaying)
{
    const std::optional<double> started = ProcessInfo::launchTime(getpid());
    ASSERT_TRUE(started);
    sqlite3* db = open(first, true);
    const auto row = [](double playtime) {
        return R"({"name":"S","id":1,"playtime":)" + std::to_string(static_cast<long long>(playtime * 1000)) + "}";
    };
    insert(db, "1", 1, row(*started - 2.5));
    EXPECT_EQ(NeteaseReader::load({ getpid() }, first).kind, Load::Kind::empty);
    exec(db, "DELETE FROM historyTracks");
    insert(db, "1", 1, row(*started - 1.5));
    EXPECT_EQ(NeteaseReader::load({ getpid() }, first).kind, Load::Kind::song);
    EXPECT_EQ(NeteaseReader::load({}, first).kind, Load::Kind::empty); // not running
    sqlite3_close(db);
}

}
