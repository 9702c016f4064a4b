#include "app/InstanceChannel.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <latch>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs `send` on a worker while the main thread serves, as two copies would.
bool sendWhileServing(const QString& path, std::vector<std::string> messages, double timeout = 2.0)
{
    auto result = std::async(std::launch::async, [&] { return InstanceChannel::send(path, messages, timeout); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return result.get();
}

}

TEST(InstanceChannel, ParsesOnlyOurMessages)
{
    struct {
        QByteArray line;
        bool ok;
    } cases[] = {
        { "reopen", true },
        { "url tarnlight://notify?title=x", true },
        { "url TARNLIGHT://notify", true },
        { "url https://example.com", false },
        { "url ", false },
        { "reopen now", false },
        { "", false },
        { QByteArray("url tarnlight://a\0b", 19), false },
        { "url tarnlight:notify?title=x", true },
        { "url tarnlight:///notify?title=x", true },
        { "url tarnlight:", false },
        { "url tarnlightx://notify", false },
        { "url tarnlight://notify?title=a\rb", false },
        { "url tarnlight://notify?title=a\x7f", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstanceChannel::parse(c.line).has_value(), c.ok) << c.line.toStdString();
}

TEST(InstanceChannel, ReopenAndUrlsReachTheRunningCopy)
{
    testsupport::TempDir dir;
    InstanceChannel server(QString::fromStdString(dir.file("t.sock")));
    ASSERT_TRUE(server.listen());
    QSignalSpy reopen(&server, &InstanceChannel::reopenRequested);
    QSignalSpy urls(&server, &InstanceChannel::urlReceived);

    EXPECT_TRUE(sendWhileServing(server.socketPath(), { "reopen" }));
    EXPECT_TRUE(
        sendWhileServing(server.socketPath(), { "url tarnlight://notify?title=a", "url tarnlight://notify?title=b" }));
    EXPECT_EQ(reopen.count(), 1);
    ASSERT_EQ(urls.count(), 2);
    EXPECT_EQ(urls.at(1).at(0).toString(), "tarnlight://notify?title=b");
}

TEST(InstanceChannel, MalformedMessageIsIgnoredAndLogged)
{
    testsupport::TempDir dir;
    InstanceChannel server(QString::fromStdString(dir.file("t.sock")));
    ASSERT_TRUE(server.listen());
    QSignalSpy reopen(&server, &InstanceChannel::reopenRequested);
    QSignalSpy log(&server, &InstanceChannel::logLine);
    EXPECT_FALSE(sendWhileServing(server.socketPath(), { "open the pod bay doors" }, 0.3));
    EXPECT_EQ(reopen.count(), 0);
    ASSERT_GE(log.count(), 1);
    EXPECT_TRUE(log.at(0).at(0).toString().contains("malformed"));
}

TEST(InstanceChannel, NobodyListeningAndStaleSocket)
{
    testsupport::TempDir dir;
    QString path = QString::fromStdString(dir.file("t.sock"));
    EXPECT_FALSE(InstanceChannel::send(path, { "reopen" }, 0.2));
    {
        InstanceChannel first(path);
        ASSERT_TRUE(first.listen());
        // A second server on the same socket is refused while the first answers.
        InstanceChannel second(path);
        EXPECT_FALSE(second.listen());
    }
    // Left behind by a copy that died (the file may or may not remain): listening again works.
    dir.write("t.sock", "");
    InstanceChannel again(path);
    EXPECT_TRUE(again.listen());
}

// Regression: listening from a worker made a server Qt would not give the channel as parent, on a thread
// with no event loop: it never accepted, and it was never freed.
TEST(InstanceChannel, ListensOnlyOnItsOwnThread)
{
    testsupport::TempDir dir;
    InstanceChannel channel(QString::fromStdString(dir.file("t.sock")));
    QSignalSpy log(&channel, &InstanceChannel::logLine);
    EXPECT_FALSE(std::async(std::launch::async, [&] { return channel.listen(); }).get());
    QCoreApplication::processEvents();
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log.at(0).at(0).toString().contains("another thread"));

    ASSERT_TRUE(channel.listen());
    QSignalSpy reopen(&channel, &InstanceChannel::reopenRequested);
    EXPECT_TRUE(sendWhileServing(channel.socketPath(), { "reopen" }));
    EXPECT_EQ(reopen.count(), 1);
}

TEST(InstanceChannel, AMessageWithALineBreakIsNeverSent)
{
    testsupport::TempDir dir;
    InstanceChannel server(QString::fromStdString(dir.file("t.sock")));
    ASSERT_TRUE(server.listen());
    QSignalSpy reopen(&server, &InstanceChannel::reopenRequested);
    QSignalSpy urls(&server, &InstanceChannel::urlReceived);
    EXPECT_FALSE(sendWhileServing(server.socketPath(), { "url tarnlight://notify?title=x\nreopen" }, 0.3));
    EXPECT_FALSE(sendWhileServing(server.socketPath(), { "reopen", "url tarnlight://x\ty" }, 0.3));
    EXPECT_EQ(reopen.count(), 0);
    EXPECT_EQ(urls.count(), 0);
}

// Regression: two copies starting together both found nobody on the socket, and the second removed the
// first one's socket file, so both served and neither gave way.
TEST(InstanceChannel, OfCopiesListeningTogetherExactlyOneGetsTheChannel)
{
    testsupport::TempDir dir;
    QString path = QString::fromStdString(dir.file("t.sock"));
    for (int round = 0; round < 5; ++round) {
        constexpr int copies = 4;
        std::latch created(copies);
        std::latch tried(copies);
        std::vector<std::future<bool>> results;
        for (int i = 0; i < copies; ++i) {
            results.push_back(std::async(std::launch::async, [&] {
                InstanceChannel channel(path);
                created.arrive_and_wait();
                bool got = channel.listen();
                // The winner keeps its socket until every copy has tried.
                tried.arrive_and_wait();
                return got;
            }));
        }
        int winners = 0;
        for (auto& r : results)
            winners += r.get() ? 1 : 0;
        EXPECT_EQ(winners, 1) << round;
    }
}

// Regression: another user's socket at the channel's path took every second start's links (the sending
// side never asked whose server it reached), and a copy that found it there ran without a channel,
// taking it for a copy of ours. The peer check is faked: both ends run as this user here.
TEST(InstanceChannel, ASocketOfAnotherUserIsNoCopyOfOurs)
{
    const uid_t other = ::getuid() + 1;
    const InstanceChannel::PeerUser foreign = [other](int) { return std::optional<uid_t>(other); };
    struct Case {
        const char* name;
        bool folderOurs;
        bool takesThePath;
    };
    const Case cases[] = {
        { "in our own folder the stranger's socket is replaced", true, true },
        { "in another user's folder it is left, and the channel cannot serve", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string folder = dir.file("run");
        std::filesystem::create_directories(folder);
        if (!c.folderOurs) {
            if (::getuid() != 0) {
                std::cout << "skipped \"" << c.name << "\": only root can give the folder to another user\n";
                continue;
            }
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            ::chmod(folder.c_str(), 0777);
        }
        const QString path = QString::fromStdString(folder + "/t.sock");
        InstanceChannel theirs(path);
        ASSERT_TRUE(theirs.listen());
        QSignalSpy theirReopens(&theirs, &InstanceChannel::reopenRequested);

        // Sending: a server of another user gets nothing.
        auto refused
            = std::async(std::launch::async, [&] { return InstanceChannel::send(path, { "reopen" }, 1.0, foreign); });
        while (refused.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_FALSE(refused.get());
        QCoreApplication::processEvents();
        EXPECT_EQ(theirReopens.count(), 0);

        // Listening: the stranger's answer is logged and not taken for a copy of ours.
        InstanceChannel mine(path);
        mine.setPeerUser(foreign);
        QSignalSpy log(&mine, &InstanceChannel::logLine);
        EXPECT_EQ(mine.listen(), c.takesThePath);
        ASSERT_GE(log.count(), 1);
        EXPECT_TRUE(log.at(0).at(0).toString().contains(QStringLiteral("another user")))
            << log.at(0).at(0).toString().toStdString();
        if (c.takesThePath) {
            EXPECT_EQ(mine.refusal(), InstanceChannel::Refusal::none);
            // Our own starts, as themselves, reach it.
            mine.setPeerUser(&InstanceChannel::peerUser);
            QSignalSpy myReopens(&mine, &InstanceChannel::reopenRequested);
            EXPECT_TRUE(sendWhileServing(path, { "reopen" }));
            EXPECT_EQ(myReopens.count(), 1);
            EXPECT_EQ(theirReopens.count(), 0);
        } else {
            EXPECT_EQ(mine.refusal(), InstanceChannel::Refusal::cannotServe);
            EXPECT_TRUE(mine.failure().contains(path)) << mine.failure().toStdString();
        }
    }
}

// The server's side of the same check: a client of another user is refused before it is read.
TEST(InstanceChannel, AClientOfAnotherUserIsNotRead)
{
    testsupport::TempDir dir;
    InstanceChannel server(QString::fromStdString(dir.file("t.sock")));
    server.setPeerUser([](int) { return std::optional<uid_t>(::getuid() + 1); });
    ASSERT_TRUE(server.listen());
    QSignalSpy reopen(&server, &InstanceChannel::reopenRequested);
    QSignalSpy log(&server, &InstanceChannel::logLine);
    EXPECT_FALSE(sendWhileServing(server.socketPath(), { "reopen" }, 0.5));
    EXPECT_EQ(reopen.count(), 0);
    ASSERT_GE(log.count(), 1);
    EXPECT_TRUE(log.at(0).at(0).toString().contains(QStringLiteral("another user")));
}

// Regression: with a folder where the socket belongs, the copy ran without a channel and said nothing.
TEST(InstanceChannel, AFolderAtThePathCannotServeAndSaysWhy)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("t.sock"));
    InstanceChannel channel(QString::fromStdString(dir.file("t.sock")));
    EXPECT_FALSE(channel.listen());
    EXPECT_EQ(channel.refusal(), InstanceChannel::Refusal::cannotServe);
    EXPECT_EQ(channel.failure().toStdString(), dir.file("t.sock") + " is a folder");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("t.sock"))) << "nothing of the user's is removed";
    EXPECT_FALSE(InstanceChannel::send(channel.socketPath(), { "reopen" }, 0.3));
}
