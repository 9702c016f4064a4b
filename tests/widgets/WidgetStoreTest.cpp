/*
 * Tests how widget records are saved to and loaded from JSON files in the user's data folder. The
 * main concern is what happens to a file that will not load. If its bytes can be read but not
 * decoded, they are kept once as a copy with a time-stamped name, and a later save may replace the
 * original. If the bytes cannot be read at all, no copy exists, so saves to that name leave it
 * alone. The store remembers such guards in static state, so the fixture resets them together with
 * the log hook.
 */
#include "widgets/WidgetStore.h"

#include "support/TempDir.h"
#include "widgets/WidgetHost.h"

#include <QDateTime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A small record in the shape the widget families use: a date, a list, an optional field.
struct ProbeFile {
    // Stands in for a real widget record; its fromJson and toJson are what the store's load and
    // save work with.
    QString title;
    QDateTime due;
    std::vector<QString> items;
    std::optional<QString> link;

    bool operator==(const ProbeFile&) const = default;

    static std::optional<ProbeFile> fromJson(const nlohmann::json& json)
    {
        // Presence is tested before each access, because reading a missing key from a const JSON
        // object is undefined, and the type is tested because get() throws on a mismatch. Extra
        // keys are ignored.
        if (!json.is_object() || !json.contains("title") || !json["title"].is_string() || !json.contains("due")
            || !json["due"].is_number() || !json.contains("items") || !json["items"].is_array())
            return std::nullopt;
        ProbeFile file;
        file.title = QString::fromStdString(json["title"].get<std::string>());
        file.due = WidgetStore::dateFromJson(json["due"].get<double>());
        for (const auto& item : json["items"]) {
            if (!item.is_string())
                return std::nullopt;
            file.items.push_back(QString::fromStdString(item.get<std::string>()));
        }
        // An absent link is fine, but one of the wrong type rejects the whole record instead of
        // being dropped.
        if (json.contains("link")) {
            if (!json["link"].is_string())
                return std::nullopt;
            file.link = QString::fromStdString(json["link"].get<std::string>());
        }
        return file;
    }

    nlohmann::json toJson() const
    {
        nlohmann::json json;
        json["title"] = title.toStdString();
        json["due"] = WidgetStore::dateToJson(due);
        // Starts as an explicit array so that an empty list is written as [], not as null, which
        // fromJson would reject.
        nlohmann::json list = nlohmann::json::array();
        for (const QString& item : items)
            list.push_back(item.toStdString());
        json["items"] = list;
        // Left out when unset; a null here would make fromJson refuse the record.
        if (link)
            json["link"] = link->toStdString();
        return json;
    }
};

QDateTime reference(double seconds)
{
    // 978307200 is the Unix time of 1 January 2001 UTC. With 86400 the sum is 978393600 seconds,
    // which is 2 January 2001.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((978307200 + seconds) * 1000), Qt::UTC);
}

class WidgetStoreTest : public ::testing::Test {
protected:
    // The order of these members matters: the folder must exist before the two guards point
    // environment variables into it, and it is removed after they are undone.
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    // Widget files never follow the data-folder override.
    testsupport::EnvGuard dataRoot { "TARNLIGHT_DATA_ROOT", dir.file("elsewhere") };
    std::string folder = dir.file("share/Brightmoor/widgets");
    std::vector<std::string> logLines;

    void SetUp() override
    {
        WidgetStore::resetGuards();
        WidgetHost::reset();
        WidgetHost::setLog([this](const QString& line) { logLines.push_back(line.toStdString()); });
    }
    void TearDown() override
    {
        // The log hook captures this fixture, so it must be gone before the fixture is destroyed.
        WidgetHost::reset();
        WidgetStore::resetGuards();
    }

    // Writes bytes directly, past the store, so tests can plant broken files without touching its
    // guards.
    void put(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(folder);
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name)
    {
        // The marker keeps a missing file distinct from an empty one.
        return testsupport::readFile(folder + "/" + name).value_or("<none>");
    }
    std::vector<std::string> copiesOf(const std::string& name)
    {
        std::vector<std::string> copies;
        if (!fs::exists(folder))
            return copies;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string file = entry.path().filename().string();
            // rfind with position 0 is a prefix test. Entries count by name alone, so folders and
            // fifos with a matching name are included.
            if (file.rfind(name + ".unreadable-", 0) == 0)
                copies.push_back(file);
        }
        // Directory order is unspecified; sorting makes the indexes used by the tests predictable.
        std::sort(copies.begin(), copies.end());
        return copies;
    }
    static ProbeFile sample()
    {
        // The slashes in the list and the link are there to show how the writer escapes them.
        return { "Errands", reference(86400), { "milk", "a/b" }, QStringLiteral("https://example.org/x") };
    }
};

} // namespace

TEST_F(WidgetStoreTest, RoundTripWritesSortedIndentedPrivateFile)
{
    WidgetStore::save(sample(), "todo.json");
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), sample());
    // Fixes the exact bytes: sorted keys, two-space indentation, slashes written as \/, a whole
    // number of seconds as 86400.0, and no newline at the end.
    EXPECT_EQ(contents("todo.json"),
        "{\n"
        "  \"due\": 86400.0,\n"
        "  \"items\": [\n"
        "    \"milk\",\n"
        "    \"a\\/b\"\n"
        "  ],\n"
        "  \"link\": \"https:\\/\\/example.org\\/x\",\n"
        "  \"title\": \"Errands\"\n"
        "}");
    struct stat st { };
    ASSERT_EQ(::stat((folder + "/todo.json").c_str(), &st), 0);
    // The mask drops the file type bits. Only the owner may read or write the file, and only the
    // owner may enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(WidgetStoreTest, DatesCountFrom2001)
{
    EXPECT_EQ(WidgetStore::dateToJson(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0);
    EXPECT_EQ(WidgetStore::dateToJson(QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)), 86400);
    EXPECT_EQ(WidgetStore::dateFromJson(86400), QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC));
    // Dates before 2001 are negative: minus 978307200 lands exactly on the Unix epoch.
    EXPECT_EQ(WidgetStore::dateFromJson(-978307200).toMSecsSinceEpoch(), 0);
}

TEST_F(WidgetStoreTest, MissingFolderGivesNothingAndCreatesNothing)
{
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
    // A load must not create the folder as a side effect, and a missing file is normal enough to
    // go unlogged.
    EXPECT_FALSE(fs::exists(dir.file("share")));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(WidgetStoreTest, UndecodableFileIsKeptOnceThenAgainWhenItChanges)
{
    put("todo.json", "not json at all");
    put("notes.json.unreadable-20200101-000000", "not json at all");
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
    auto copies = copiesOf("todo.json");
    ASSERT_EQ(copies.size(), 1u) << "a kept copy of another file does not count";
    EXPECT_EQ(contents(copies[0]), "not json at all");
    EXPECT_EQ(contents("todo.json"), "not json at all");
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0].rfind("widget store todo.json unreadable, kept a copy: ", 0), 0u) << logLines[0];

    // Loading the same bytes again adds a log line but no second copy.
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
    EXPECT_EQ(copiesOf("todo.json").size(), 1u);
    EXPECT_EQ(logLines.size(), 2u);

    // Two broken versions within one second: the second copy gets a counter, never the first's name.
    put("todo.json", R"({"title": 3})");
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
    copies = copiesOf("todo.json");
    ASSERT_EQ(copies.size(), 2u);
    // Compared as a sorted list of contents, since the test does not care which name holds which
    // version.
    std::vector<std::string> held { contents(copies[0]), contents(copies[1]) };
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string> { "not json at all", R"({"title": 3})" }));

    // A copy is kept, so the owner's defaults may replace the broken file.
    WidgetStore::save(sample(), "todo.json");
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), sample());
}

TEST_F(WidgetStoreTest, AKeptCopyNeverReplacesAnotherUnderTheSameStamp)
{
    // Copies holding other bytes under this second's and the next second's names, so the load's
    // stamp is taken whichever second it runs in.
    QDateTime now = QDateTime::currentDateTime();
    std::vector<std::string> taken;
    for (int s = 0; s < 2; ++s) {
        std::string name
            = "todo.json.unreadable-" + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
        put(name, "older broken bytes " + std::to_string(s));
        taken.push_back(name);
    }
    put("todo.json", "newer broken bytes");
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(contents(taken[s]), "older broken bytes " + std::to_string(s));
    auto copies = copiesOf("todo.json");
    ASSERT_EQ(copies.size(), 3u);
    int counted = 0;
    for (const std::string& copy : copies) {
        // A plain stamp ends in six digits, so an ending of "-2" can only be the counter added
        // when the name was taken.
        if (copy.size() > 2 && copy.compare(copy.size() - 2, 2, "-2") == 0) {
            ++counted;
            EXPECT_EQ(contents(copy), "newer broken bytes");
        }
    }
    EXPECT_EQ(counted, 1);
}

TEST_F(WidgetStoreTest, CopiesOfOtherNamesOrOfNoRegularFileAreNotCompared)
{
    put("todo.json", "{");
    fs::create_directories(folder + "/todo.json.unreadable-folder");
    // Opening a fifo for reading normally blocks until a writer appears, so comparing contents
    // with this entry could hang the load.
    ASSERT_EQ(::mkfifo((folder + "/todo.json.unreadable-fifo").c_str(), 0600), 0);
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
    auto copies = copiesOf("todo.json");
    // The planted folder and fifo match by name, so the one real copy makes three.
    EXPECT_EQ(copies.size(), 3u);
    EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(WidgetStoreTest, FileThatExistsButDoesNotReadSurvivesSaves)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        { "over the cap",
            [](const std::string& path) {
                std::ofstream out(path, std::ios::binary);
                out << "{";
                // Seeking past the end leaves a gap instead of writing it all out. The last brace
                // lands at offset fileCap + 1, which makes the file fileCap + 2 bytes long.
                out.seekp(WidgetStore::fileCap + 1);
                out << "}";
            } },
        { "a fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); } },
        { "a folder", [](const std::string& path) { fs::create_directories(path); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so guards, log and folder start afresh or one case would
        // affect the next.
        WidgetStore::resetGuards();
        logLines.clear();
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string path = folder + "/todo.json";
        c.make(path);
        // Type and size are recorded instead of contents, because reading the fifo here would
        // block.
        auto before = fs::status(path).type();
        auto size = fs::is_regular_file(path) ? fs::file_size(path) : 0;

        EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
        EXPECT_EQ(logLines.size(), 1u);
        // This save must change nothing: the bytes were never read and no copy holds them, so
        // overwriting would lose the original.
        WidgetStore::save(sample(), "todo.json");
        EXPECT_EQ(fs::status(path).type(), before);
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(fs::file_size(path), size);
        }
        EXPECT_TRUE(copiesOf("todo.json").empty());
        // Other files save as before.
        WidgetStore::save(sample(), "notes.json");
        EXPECT_EQ(WidgetStore::load<ProbeFile>("notes.json"), sample());
    }
}

TEST_F(WidgetStoreTest, EveryTruncationGivesNothingAndKeepsACopy)
{
    WidgetStore::save(sample(), "todo.json");
    const std::string whole = contents("todo.json");
    ASSERT_GT(whole.size(), 20u);
    // Runs from the empty file to one byte short. Each part lacks at least the closing brace, so
    // none of them can decode.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string part = whole.substr(0, length);
        put("todo.json", part);
        EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
        bool kept = false;
        for (const std::string& copy : copiesOf("todo.json"))
            kept = kept || contents(copy) == part;
        EXPECT_TRUE(kept);
    }
    // Each length gives different bytes and so a copy of its own. Many loads fall within one
    // second, so the counter has to keep their names apart.
    EXPECT_EQ(copiesOf("todo.json").size(), whole.size());
}

TEST_F(WidgetStoreTest, NestingBeyondTheCapIsUnreadableNotACrash)
{
    // The brackets balance, so this is well-formed JSON 100000 levels deep. Code that recursed
    // once per level could run out of stack; the load must instead give up and keep a copy as for
    // other undecodable bytes.
    put("todo.json", std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(WidgetStore::load<ProbeFile>("todo.json"), std::nullopt);
    EXPECT_EQ(copiesOf("todo.json").size(), 1u);
}
