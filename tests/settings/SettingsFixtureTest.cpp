#include "SettingsFixture.h"

#include "platform/UserDefaults.h"

#include <QStandardPaths>

using settingstest::SettingsFixture;

TEST_F(SettingsFixture, HomeAndXdgFoldersAreTemporary)
{
    QString root = QString::fromStdString(home.path());
    EXPECT_TRUE(qEnvironmentVariable("HOME").startsWith(root));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(root));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(root));
    EXPECT_TRUE(QString::fromStdString(UserDefaults::standardPath()).startsWith(root));
}

TEST_F(SettingsFixture, KitSoundsGoThroughTheCentreAndAreRecorded)
{
    UIFeedback::tick(0.5);
    now += 0.01;
    // Within the centre's own gap: asked for, not played.
    KitServices::current().sound(QStringLiteral("ui.select"), 0.8f, 0.02);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(askedNames(), QStringList({ "ui.tick.6", "ui.select" }));
    EXPECT_TRUE(asked[0].played);
    EXPECT_FALSE(asked[1].played);
    EXPECT_EQ(players.made.size(), 1u);
}

TEST_F(SettingsFixture, RuntimeRefreshReachesEveryRunningIslandOnce)
{
    SettingsModel& m = make();
    int posts = 0;
    QObject owner;
    center.addObserver(QStringLiteral("tarnlight.runtime.changed"), &owner, [&](const Notification&) { ++posts; });
    m.refreshIslands();
    EXPECT_EQ(island->runtimeRefreshes, 1);
    EXPECT_EQ(second->runtimeRefreshes, 1);
    EXPECT_EQ(posts, 2);

    // A closed island is no longer running.
    second->alive = false;
    m.refreshIslands();
    EXPECT_EQ(island->runtimeRefreshes, 2);
    EXPECT_EQ(second->runtimeRefreshes, 1);
}
