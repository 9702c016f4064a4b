// Chat notices in the running program, against a chat app that is installed as a desktop entry, runs in
// the process table under its Linux build's name and publishes its unread badge on a private session bus
// as launcher-entry signals.

#include "foundation/ChatApp.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "program/ProgramFixture.h"
#include "sessions/Notice.h"
#include "support/PrivateBus.h"
#include "support/Tools.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QDBusMessage>
#include <QFile>
#include <QVariantMap>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using testsupport::NamedProcess;
using testsupport::PrivateBus;

namespace {

const QString entryID = QStringLiteral("org.telegram.desktop.desktop");

class ProgramChat : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.running())
            GTEST_SKIP() << "no dbus-daemon";
        // The program's session bus is the private one; it must be named before anything connects to it.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);

        // Installed: the desktop entry the Linux build installs, whose program leaves a mark when launched.
        const std::string share = std::getenv("XDG_DATA_HOME");
        std::filesystem::create_directories(share + "/applications");
        marker = ProgramFixture::home() + "/telegram-opened";
        const std::string script = ProgramFixture::home() + "/telegram-open.sh";
        writeFile(script, "#!/bin/sh\necho opened > '" + marker + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        writeFile(share + "/applications/" + entryID.toStdString(),
            "[Desktop Entry]\nType=Application\nName=Telegram\nExec=" + script + "\n");

        // Running, under the name its process has.
        app.emplace("telegram-desktop");
        ASSERT_TRUE(app->running());
        badgeSender = bus.connect(QStringLiteral("telegram"));

        program.emplace();
        // Read once as running without a badge: only a count that rises afterwards is news.
        ASSERT_TRUE(ProgramFixture::turnUntil(
            [] { return WeChatWatcher::shared().statusOf(ChatApp::telegram).state == WeChatStatus::State::running; },
            30000))
            << "the program never saw the chat app run";
    }

    static void writeFile(const std::string& path, const std::string& text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
    }

    // The app's launcher-entry signal with its unread count.
    void publishBadge(qint64 count)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/1"),
            QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
        signal << QStringLiteral("application://") + entryID
               << QVariantMap { { QStringLiteral("count"), count }, { QStringLiteral("count-visible"), true } };
        ASSERT_TRUE(badgeSender.send(signal));
    }

    IslandController& island() { return program->island(); }

    bool chatNoticeShows()
    {
        const IslandNotices& shown = island().notices();
        return shown.notice() && shown.notice()->agent == ChatApps::rawValue(ChatApp::telegram)
            && shown.widening().value(island().now()) > 0.5;
    }

    // A point on the shown notice, under the notch.
    std::optional<PointF> pointOnNotice()
    {
        IslandController& c = island();
        RectF hole = IslandGeometry::hole(c);
        RectF shape = c.geometry().currentIsland(c);
        PointF p { hole.midX(), (shape.minY() + hole.minY()) / 2 };
        if (!c.notices().overChatNotice(c, p))
            return std::nullopt;
        return p;
    }

    // Once the watcher has read the app as gone: its notice is dismissed at once, well before its hold
    // would have run out, and then cleared.
    void expectTakenDown()
    {
        const IslandNotices& shown = island().notices();
        EXPECT_TRUE(!shown.notice() || shown.heldUntil() == 0) << "the notice of a gone app is held on";
        EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !island().notices().notice(); }, 30000))
            << "the notice of a gone app stays";
    }

    PrivateBus bus;
    std::string marker;
    std::optional<NamedProcess> app;
    QDBusConnection badgeSender { QString() };
    std::optional<ProgramFixture> program;
};

TEST_F(ProgramChat, ARisingCountShowsItsNoticeAndAClickLaunchesTheApp)
{
    publishBadge(3);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return chatNoticeShows(); }, 30000))
        << "no notice for the new messages";
    const Notice notice = *island().notices().notice();
    EXPECT_EQ(notice.title, QStringLiteral("Telegram"));
    EXPECT_TRUE(notice.status.contains(u'3')) << notice.status.toStdString() << ": the unread count is missing";
    EXPECT_FALSE(notice.status.contains(QStringLiteral("模拟"))) << "a read badge is no simulated one";

    std::optional<PointF> onNotice;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (onNotice = pointOnNotice()).has_value(); }, 30000));
    program->click(*onNotice);

    EXPECT_TRUE(ProgramFixture::logHas("chat notice click -> open telegram"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return std::filesystem::exists(marker); }, 30000))
        << "the click did not launch the app's desktop entry";
}

// An app that goes away while its notice shows, by either way it can go: the notice is taken down and the
// watcher reads no unread text for it any more.
TEST_F(ProgramChat, TheNoticeOfAnAppThatQuitsIsTakenDown)
{
    publishBadge(5);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return chatNoticeShows(); }, 30000));
    EXPECT_TRUE(island().notices().notice()->status.contains(u'5'));

    app.reset();

    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] { return WeChatWatcher::shared().statusOf(ChatApp::telegram).state == WeChatStatus::State::notRunning; },
        30000));
    expectTakenDown();
    EXPECT_EQ(WeChatWatcher::shared().badgeText(ChatApp::telegram), QString());
}

TEST_F(ProgramChat, TheNoticeOfAnAppWhoseBadgeLeavesTheBusIsTakenDown)
{
    publishBadge(4);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return chatNoticeShows(); }, 30000));

    // The app's bus connection ends (it crashed or closed its window); its process is still there. The
    // connection closes only once no handle refers to it.
    const QString name = badgeSender.name();
    badgeSender = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);

    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] {
            return WeChatWatcher::shared().statusOf(ChatApp::telegram)
                == WeChatStatus { WeChatStatus::State::running, 0, QString() };
        },
        30000))
        << "the badge of an app that left the bus stays";
    expectTakenDown();
    EXPECT_EQ(WeChatWatcher::shared().badgeText(ChatApp::telegram), QString());
}

}
