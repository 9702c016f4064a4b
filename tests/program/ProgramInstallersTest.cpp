// The running program's update check without an update source, and the agent installers it runs from its
// settings model, on a home as a fresh account has it.
#include "program/ProgramFixture.h"

#include "app/AppDelegate.h"
#include "app/MenuBarController.h"
#include "app/UpdateChecker.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/GeneralPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QNetworkReply>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

GeneralPane* shownGeneralPane()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The page carries no meta-object of its own: found by its name, then its type.
        if (auto* pane = dynamic_cast<GeneralPane*>(window->findChild<QWidget*>(QStringLiteral("generalPane"))))
            return pane;
    }
    return nullptr;
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}

TEST(ProgramUpdates, WithoutAnUpdateSourceNothingIsAskedAndTheMenuAndTheCardSaySo)
{
    // The private home sets no update address, and the program ships none.
    ProgramFixture program;
    const QString noSource = L(QStringLiteral("没有设置更新源"));

    auto* bar = program.delegate().findChild<MenuBarController*>();
    ASSERT_TRUE(bar && bar->menu()) << "the program made no menu-bar item";
    // As when the user opens the menu.
    emit bar->menu()->aboutToShow();
    QAction* item = nullptr;
    for (QAction* action : bar->menu()->actions()) {
        if (action->text() == noSource)
            item = action;
    }
    ASSERT_TRUE(item) << "the menu offered: " << bar->titles().join(", ").toStdString();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(bar->titles().contains(L(QStringLiteral("检查更新"))));

    program.settings().show(SettingsPane::general);
    GeneralPane* pane = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (pane = shownGeneralPane()) != nullptr; }))
        << "the General page never showed";
    EXPECT_EQ(pane->updateLabel()->text(), noSource);

    // The card's check button: still no request, and the line stays.
    ASSERT_TRUE(pane->checkButton()->isEnabled());
    pane->checkButton()->click();
    EXPECT_FALSE(UpdateChecker::shared().findChild<QNetworkReply*>()) << "the check started a request";
    EXPECT_EQ(UpdateChecker::shared().status(), UpdateStatus::noSource());
    ProgramFixture::turn(100);
    EXPECT_EQ(pane->updateLabel()->text(), noSource);
    EXPECT_FALSE(program.defaults().number("tarnlight.update.lastCheck")) << "no check ran";
}

TEST(ProgramInstallers, InstallingOnAFreshHomeMakesTheDataFoldersParents)
{
    // A fresh account: nothing above the data folder exists yet.
    const std::string fresh = ProgramFixture::home() + "/fresh";
    const std::string dataRoot = fresh + "/.local/share/Brightmoor";
    setenv("TARNLIGHT_DATA_ROOT", dataRoot.c_str(), 1);
    const std::string home = ProgramFixture::home() + "/home";
    fs::create_directories(home + "/.grok");
    fs::create_directories(home + "/.claude");

    ProgramFixture program;
    // Whatever the launch wrote, the user's first install finds the folders gone.
    fs::remove_all(fresh);

    SettingsModel& model = dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model();
    model.runHookScript(true);
    model.runClaudeHookScript(true);
    // Each script copies the helper programs and flushes them to disk: on a busy machine that takes a while.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !model.hookBusy() && !model.claudeHookBusy(); }, 120000));

    EXPECT_EQ(model.hookMessage(), L(QStringLiteral("已安装。开着的 Grok 会话要重启，或在里面输入 /hooks 再按 r。")));
    EXPECT_EQ(model.claudeHookMessage(), L(QStringLiteral("已接入。开着的 Claude Code 会话重启后生效。")));
    struct stat st { };
    ASSERT_EQ(::stat(dataRoot.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::exists(dataRoot + "/bin/brightmoor-hook"));
    const std::string command = "'" + dataRoot + "/bin/brightmoor-hook'";
    EXPECT_NE(read(home + "/.grok/hooks/brightmoor.json").find(command), std::string::npos);
    EXPECT_NE(read(home + "/.claude/settings.json").find(command), std::string::npos);
    const std::vector<std::string> lines = ProgramFixture::logLines();
    for (const char* line : { "hook install status=0", "claude hook install status=0" })
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // And out again: the Claude Code file only our install made goes with it.
    model.runClaudeHookScript(false);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !model.claudeHookBusy(); }, 120000));
    EXPECT_EQ(model.claudeHookMessage(), L(QStringLiteral("已卸载。开着的 Claude Code 会话重启后就不再调用。")));
    EXPECT_FALSE(fs::exists(home + "/.claude/settings.json"));
}

// Regression: uninstalling from a Claude Code folder closed to the program read "Uninstalled" while our
// hooks stayed in it, and a closed settings file was called read-only.
TEST(ProgramInstallers, AnUninstallThatCannotReachTheFolderSaysSo)
{
    const std::string claude = ProgramFixture::home() + "/home/.claude";
    fs::create_directories(claude);
    ProgramFixture program;
    L10n::set(AppLanguage::en);
    SettingsModel& model = dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model();
    auto runClaude = [&](bool install) {
        model.runClaudeHookScript(install);
        return ProgramFixture::turnUntil([&] { return !model.claudeHookBusy(); }, 120000);
    };
    ASSERT_TRUE(runClaude(true));
    ASSERT_EQ(model.claudeHookMessage(), L(QStringLiteral("已接入。开着的 Claude Code 会话重启后生效。")));
    const std::string installed = read(claude + "/settings.json");

    struct Case {
        const char* name;
        std::string closed;
        QString message;
    };
    const Case cases[] = {
        { "closed folder", claude,
            QStringLiteral("~/.claude can't be opened: no permission, or it isn't a folder. Nothing was changed.") },
        { "closed settings file", claude + "/settings.json",
            QStringLiteral("~/.claude/settings.json can't be read: no read permission. Nothing was changed.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(c.closed.c_str(), 0);
        ASSERT_TRUE(runClaude(false));
        ::chmod(c.closed.c_str(), fs::is_directory(c.closed) ? 0700 : 0600);
        EXPECT_EQ(model.claudeHookMessage(), c.message);
        EXPECT_EQ(read(claude + "/settings.json"), installed) << "our hooks are still there";
    }
    ASSERT_TRUE(runClaude(false));
    EXPECT_EQ(model.claudeHookMessage(), L(QStringLiteral("已卸载。开着的 Claude Code 会话重启后就不再调用。")));
}
