/*
 * Checks that a replaced localtime entry raises the time zone signal once, and that other changes
 * in its folder raise none. The fixture builds a small zoneinfo tree with a link to Berlin; each
 * test then creates the watcher, so that Berlin is its starting point, attaches a spy and changes
 * the folder.
 */
#include "platform/SystemChangeWatcher.h"

#include "support/TempDir.h"

#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

class SystemChangeWatcherFixture : public testing::Test {
protected:
    void SetUp() override
    {
        dir.write("zoneinfo/Europe/Berlin", "TZif berlin");
        dir.write("zoneinfo/Asia/Tokyo", "TZif tokyo");
        std::filesystem::create_directories(dir.file("etc"));
        std::filesystem::create_symlink(dir.file("zoneinfo/Europe/Berlin"), dir.file("etc/localtime"));
    }

    SystemChangeWatcher::Options options() const
    {
        return { QString::fromStdString(dir.file("etc/localtime")), false };
    }

    // What timedated does: a new link renamed over the old one.
    void relink(const char* zone)
    {
        // Creating a link over an existing name fails, hence the second name. The rename frees
        // that name again, so relink() can be called repeatedly.
        std::filesystem::create_symlink(dir.file(zone), dir.file("etc/localtime.new"));
        std::filesystem::rename(dir.file("etc/localtime.new"), dir.file("etc/localtime"));
    }

    TempDir dir;
};

TEST_F(SystemChangeWatcherFixture, ReplacedLinkIsAZoneChange)
{
    dir.write("etc/other", "");
    SystemChangeWatcher watcher(options());
    QSignalSpy spy(&watcher, &SystemChangeWatcher::timeZoneChanged);

    relink("zoneinfo/Asia/Tokyo");
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(spy.size(), 1);

    // The watch survives the replacement: a second change is seen as well.
    relink("zoneinfo/Europe/Berlin");
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(spy.size(), 2);
}

TEST_F(SystemChangeWatcherFixture, OtherFilesInTheFolderAreNoChange)
{
    SystemChangeWatcher watcher(options());
    QSignalSpy zone(&watcher, &SystemChangeWatcher::timeZoneChanged);

    dir.write("etc/hostname", "box");
    // Relinking to the same zone changes the folder but not the zone.
    relink("zoneinfo/Europe/Berlin");
    // Passing means the full 300 ms went by without a signal.
    EXPECT_FALSE(zone.wait(300));
    // The watch still works after the dismissed events.
    relink("zoneinfo/Asia/Tokyo");
    ASSERT_TRUE(zone.wait(30000));
    // A count of one also shows that the dismissed events did not signal late.
    EXPECT_EQ(zone.size(), 1);
}

TEST_F(SystemChangeWatcherFixture, CopiedZoneFileIsComparedByContent)
{
    // The link goes first, since a write that followed it would change the Berlin zone file
    // instead. A plain file has no target to compare, so only its bytes tell the zones apart.
    std::filesystem::remove(dir.file("etc/localtime"));
    dir.write("etc/localtime", "TZif berlin");
    SystemChangeWatcher watcher(options());
    QSignalSpy spy(&watcher, &SystemChangeWatcher::timeZoneChanged);

    dir.write("etc/localtime.new", "TZif tokyo");
    std::filesystem::rename(dir.file("etc/localtime.new"), dir.file("etc/localtime"));
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(spy.size(), 1);
}

}
