/*
 * Checks how DesktopEntryApps finds installed applications by their desktop entry files. The
 * fixture points the home and XDG variables into a temporary folder, and the tests write entries
 * there and look them up by application identifier. Folder order matters throughout, because an
 * entry in an earlier folder overrides one of the same name in a later folder.
 */
#include "platform/InstalledApps.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

const char* entry = "[Desktop Entry]\nType=Application\nName=Telegram\nExec=telegram-desktop\n";

class DesktopEntries : public testing::Test {
protected:
    // Has to stay the first member: the guards below build their paths from it while they are
    // being initialised.
    TempDir dir;
    EnvGuard home { "HOME", dir.file("home") };
    EnvGuard dataHome { "XDG_DATA_HOME", dir.file("home/.local/share") };
    EnvGuard dataDirs { "XDG_DATA_DIRS", dir.file("usr/local/share") + ":relative/ignored:" + dir.file("usr/share") };
    DesktopEntryApps apps;
};

TEST_F(DesktopEntries, SearchesUserThenSystemFoldersThenFlatpak)
{
    QStringList folders = DesktopEntryApps::applicationFolders();
    ASSERT_GE(folders.size(), 4);
    EXPECT_EQ(folders[0], QString::fromStdString(dir.file("home/.local/share/applications")));
    // The relative entry stands between the two absolute ones in XDG_DATA_DIRS, so finding them at
    // 1 and 2 shows that it was skipped.
    EXPECT_EQ(folders[1], QString::fromStdString(dir.file("usr/local/share/applications")));
    EXPECT_EQ(folders[2], QString::fromStdString(dir.file("usr/share/applications")));
    EXPECT_TRUE(
        folders.contains(QString::fromStdString(dir.file("home/.local/share/flatpak/exports/share/applications"))));
}

TEST_F(DesktopEntries, FindsAnAppThroughAnyOfItsDesktopIDs)
{
    EXPECT_FALSE(apps.hasApplication("org.telegram.desktop"));
    dir.write("usr/share/applications/telegramdesktop.desktop", entry);
    // The same object said no a moment ago, so a failed lookup must not be remembered.
    EXPECT_TRUE(apps.hasApplication("org.telegram.desktop"));
    // The macOS build's identifier maps only to the Flatpak id.
    EXPECT_FALSE(apps.hasApplication("ru.keepcoder.Telegram"));
    EXPECT_FALSE(apps.hasApplication("com.example.unknown"));
}

TEST_F(DesktopEntries, HiddenEntryInAnEarlierFolderHidesTheApp)
{
    dir.write("usr/share/applications/org.telegram.desktop.desktop", entry);
    EXPECT_TRUE(apps.hasApplication("ru.keepcoder.Telegram"));
    dir.write("home/.local/share/applications/org.telegram.desktop.desktop", "[Desktop Entry]\nHidden = true\n");
    EXPECT_FALSE(apps.hasApplication("ru.keepcoder.Telegram"));
}

TEST_F(DesktopEntries, HiddenInAnotherGroupDoesNotCount)
{
    // The Hidden key sits in the action's group, not in the main one, so the entry still counts as
    // installed.
    dir.write(
        "usr/share/applications/wechat.desktop", "[Desktop Entry]\nName=WeChat\n[Desktop Action New]\nHidden=true\n");
    EXPECT_TRUE(apps.hasApplication("com.tencent.xinWeChat"));
}

TEST_F(DesktopEntries, DesktopIDsThatWouldLeaveTheFolderAreRefused)
{
    dir.write("usr/share/secret.desktop", entry);
    EXPECT_TRUE(DesktopEntryApps::findDesktopEntry("../secret.desktop").isEmpty());
    EXPECT_TRUE(DesktopEntryApps::findDesktopEntry("").isEmpty());
}

}
