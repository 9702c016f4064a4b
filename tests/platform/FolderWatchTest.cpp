#include "platform/FolderWatch.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

using testsupport::TempDir;

namespace {

// A watch on "data/approvals/pending" below a temporary folder, as the hook's folders lie below the
// data folder, with every report counted and the folder's entries as the report found them.
class FolderWatchTest : public testing::Test {
protected:
    std::string data() const { return dir.file("data"); }
    std::string folder() const { return dir.file("data/approvals/pending"); }

    void startWatch()
    {
        watch.emplace(folder(), [this] {
            ++reports;
            std::error_code error;
            int entries = 0;
            for (auto it = std::filesystem::directory_iterator(folder(), error);
                 !error && it != std::filesystem::directory_iterator(); ++it)
                ++entries;
            seenEntries.push_back(entries);
        });
    }
    bool waitForReports(int count) const
    {
        return QTest::qWaitFor([&] { return reports >= count; }, 30000);
    }
    // Waits for the watch to take in `count` changes in all, then lets any report they queued run: the
    // changes it judged not worth a report have then made none.
    void takeInChanges(int count) const
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch->changesSeen() >= count; }, 30000))
            << "the watch never saw the change";
        QCoreApplication::processEvents();
    }
    // A record as the hook writes one: a temporary file renamed over its place.
    void file(const std::string& name) const
    {
        dir.write("data/approvals/pending/." + name + ".tmp", "{}");
        std::filesystem::rename(folder() + "/." + name + ".tmp", folder() + "/" + name);
    }

    TempDir dir;
    std::optional<FolderWatch> watch;
    int reports = 0;
    std::vector<int> seenEntries;
};

TEST_F(FolderWatchTest, AMissingFolderIsWatchedFromAboveUntilItIsMade)
{
    const std::string approvals = dir.file("data/approvals");
    struct Row {
        const char* name;
        std::string made;
        // The way down made a folder at a time, each step seen before the next.
        bool stepwise;
    };
    const std::vector<Row> rows = {
        { "the folder exists", folder(), false },
        { "its parent exists", approvals, false },
        { "only the data folder exists, the way down made at once", data(), false },
        { "only the data folder exists, the way down made a step at a time", data(), true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(row.made);
        reports = 0;
        startWatch();
        EXPECT_EQ(watch->watched(), row.made);

        if (row.stepwise) {
            std::filesystem::create_directory(approvals);
            ASSERT_TRUE(waitForReports(1));
            EXPECT_EQ(watch->watched(), approvals);
        }
        std::filesystem::create_directories(folder());
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch->watched() == folder(); }, 30000))
            << "the watch stayed on " << watch->watched();
        const int before = reports;
        file("r1.json");
        EXPECT_TRUE(waitForReports(before + 1)) << "a record in the folder made no report";
        watch.reset();
    }
}

// The data folder holds the program's heartbeat, touched every second: while the watch sits there it
// must not report it, nor anything else beside the way down.
TEST_F(FolderWatchTest, ChangesBesideTheWayDownAreNoReport)
{
    std::filesystem::create_directories(data());
    startWatch();
    ASSERT_EQ(watch->watched(), data());

    struct Row {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Row> rows = {
        { "the heartbeat made", [&] { dir.write("data/alive", "Brightmoor\n"); } },
        { "the heartbeat touched", [&] { ::utimensat(AT_FDCWD, dir.file("data/alive").c_str(), nullptr, 0); } },
        { "a record in the sessions folder beside", [&] { dir.write("data/sessions/s1.json", "{}"); } },
        { "the approval configuration replaced",
            [&] {
                dir.write("data/approval.json.tmp", "{}");
                std::filesystem::rename(dir.file("data/approval.json.tmp"), dir.file("data/approval.json"));
            } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int seen = watch->changesSeen();
        row.change();
        takeInChanges(seen + 1);
        EXPECT_EQ(reports, 0);
        EXPECT_EQ(watch->reports(), 0);
        EXPECT_EQ(watch->watched(), data());
    }

    // The way down appearing is what the watch sits there for.
    std::filesystem::create_directories(folder());
    EXPECT_TRUE(waitForReports(1));
}

TEST_F(FolderWatchTest, ABurstIsOneReportThatSeesItsEnd)
{
    std::filesystem::create_directories(folder());
    startWatch();
    ASSERT_EQ(watch->watched(), folder());

    // A busy turn of an agent: records filed, one replaced and one gone, all before the program looks.
    for (int i = 0; i < 5; ++i)
        file("r" + std::to_string(i) + ".json");
    file("r2.json");
    std::filesystem::remove(folder() + "/r4.json");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(seenEntries, std::vector<int> { 4 });

    // One record more: had the burst made two reports, its second would stand before this one's.
    file("r9.json");
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(seenEntries, (std::vector<int> { 4, 5 }));
}

TEST_F(FolderWatchTest, AFolderRemovedAndMadeAgainIsWatchedAgain)
{
    struct Row {
        const char* name;
        // Made again only once the watch has gone up to the folder above.
        bool afterTheWatchMoved;
    };
    for (const Row& row :
        { Row { "made again once the watch moved up", true }, Row { "made again before the program looked", false } }) {
        SCOPED_TRACE(row.name);
        std::filesystem::create_directories(folder());
        reports = 0;
        startWatch();
        ASSERT_EQ(watch->watched(), folder());

        std::filesystem::remove_all(folder());
        if (row.afterTheWatchMoved) {
            ASSERT_TRUE(waitForReports(1));
            EXPECT_EQ(watch->watched(), dir.file("data/approvals"));
        }
        std::filesystem::create_directories(folder());
        ASSERT_TRUE(waitForReports(1));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return watch->watched() == folder() && watch->reports() == reports; }, 30000));
        const int before = reports;
        file("r1.json");
        EXPECT_TRUE(waitForReports(before + 1)) << "the folder made again is not watched";
        watch.reset();
    }
}

TEST(FolderWatch, NoFolderWatchesNothing)
{
    FolderWatch watch({}, [] { ADD_FAILURE() << "a report without a folder"; });
    watch.rewatch();
    EXPECT_TRUE(watch.watched().empty());
}

}
