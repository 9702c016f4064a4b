/*
 * Reveals a file over a private D-Bus, first with a fake file manager registered and then with
 * none. The callback given to reveal is the fallback that opens a folder, and here it just records
 * the URL. Both paths finish later, so the tests wait on the event loop.
 */
#include "platform/FileReveal.h"

#include "support/FakeFileManager.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using testsupport::FakeFileManager;

class FileRevealTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, with the caller still
    // null.
    void SetUp() override
    {
        bus = std::make_unique<testsupport::PrivateBus>();
        if (!bus->running())
            GTEST_SKIP() << "dbus-daemon did not start";
        caller = std::make_unique<QDBusConnection>(bus->connect("caller"));
    }
    void TearDown() override
    {
        // The connection goes before the bus it is connected to.
        caller.reset();
        bus.reset();
    }

    std::unique_ptr<testsupport::PrivateBus> bus;
    std::unique_ptr<QDBusConnection> caller;
    std::vector<QUrl> opened;
};

TEST_F(FileRevealTest, AsksTheFileManagerToSelectTheFile)
{
    FakeFileManager manager;
    ASSERT_TRUE(bus->connection().registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(bus->connection().registerObject(
        "/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    FileReveal::reveal(QStringLiteral("/photos/summer trip/a#1.jpg"), *caller,
        [this](const QUrl& folder) { opened.push_back(folder); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 30000));
    // The space becomes %20 and the hash %23; a bare hash would start the URL's fragment and cut
    // the name short.
    EXPECT_EQ(manager.shown, QStringList { QStringLiteral("file:///photos/summer%20trip/a%231.jpg") });
    EXPECT_EQ(manager.startupId, QString());
    // Gives a wrongly triggered fallback time to show up before the check that nothing was opened.
    QTest::qWait(50);
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileRevealTest, WithoutAFileManagerOpensTheFolder)
{
    // Nothing owns the file manager's name on this bus, so the fallback gets the parent folder,
    // not the file.
    FileReveal::reveal(QStringLiteral("/photos/summer/a.jpg"), *caller,
        [this](const QUrl& folder) { opened.push_back(folder); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 30000));
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl::fromLocalFile(QStringLiteral("/photos/summer")) });
}

}

