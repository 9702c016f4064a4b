#include "app/InstanceChannel.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <future>
#include <gtest/gtest.h>
#include <latch>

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
