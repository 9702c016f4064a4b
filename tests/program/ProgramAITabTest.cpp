// The settings window's AI tab as the running program shows it: reached from the rail, its AI tools page
// over the program's own quota providers, the Claude Code status-line link and hooks installed by the
// real scripts on the private home, and the terminal and usage pages behind its picker.

#include "foundation/AgentID.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "sessions/AgentSwitch.h"
#include "settings/AITab.h"
#include "settings/ClaudeBridgeRows.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/ProviderDetail.h"
#include "settings/ProviderRow.h"
#include "settings/ProvidersPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabButton.h"
#include "settings/StatsModel.h"
#include "settings/StatsPane.h"
#include "settings/TerminalPane.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename T> T* shown(const QString& name = {})
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* found = dynamic_cast<T*>(widget);
            found && found->isVisible() && (name.isEmpty() || widget->objectName() == name))
            return found;
    }
    return nullptr;
}

class ProgramAITab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Claude Code as a user has it: its folder, and its command where the detector looks.
        const std::string home = ProgramFixture::home() + "/home";
        fs::create_directories(home + "/.claude");
        fs::create_directories(home + "/.local/bin");
        const std::string claude = home + "/.local/bin/claude";
        std::ofstream(claude) << "#!/bin/sh\nexit 0\n";
        ::chmod(claude.c_str(), 0755);
        program.emplace();
    }

    SettingsModel& model() { return dynamic_cast<ControlledSettingsModel&>(program->settings().model()).model(); }

    // Opens the window on the General page, then presses the rail's AI button as the user would.
    AITab* openFromRail()
    {
        program->settings().show(SettingsPane::general);
        SettingsTabButton* ai = nullptr;
        if (!ProgramFixture::turnUntil(
                [&] { return (ai = shown<SettingsTabButton>(QStringLiteral("ai"))) != nullptr; }))
            return nullptr;
        QTest::mouseClick(ai, Qt::LeftButton);
        AITab* tab = nullptr;
        ProgramFixture::turnUntil([&] { return (tab = shown<AITab>()) != nullptr; });
        return tab;
    }

    std::optional<ProgramFixture> program;
};

TEST_F(ProgramAITab, TheRailOpensTheAIToolsPageOverTheProgramsProviders)
{
    AITab* tab = openFromRail();
    ASSERT_NE(tab, nullptr) << "the AI tab never showed";
    EXPECT_EQ(model().tab(), SettingsTab::ai);
    EXPECT_EQ(tab->picker()->selectedIndex(), std::optional<int>(0));
    auto* pane = shown<ProvidersPane>();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->grid()->tiles().size(), 8u);
    ProviderRow* claude = pane->grid()->tiles()[2];
    ASSERT_EQ(claude->provider(), ProviderID::claude);
    // The program's own detector found the command on the private home.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return claude->installed(); }, 30000));
    EXPECT_EQ(claude->toolTip(), QStringLiteral("~/.local/bin/claude"));

    // Ticking a tile writes the program's provider list.
    ProviderRow* codex = pane->grid()->tiles()[1];
    bool before = codex->selected();
    QTest::mouseClick(codex->checkButton(), Qt::LeftButton);
    if (before && model().quotaProviders().size() == 1) {
        EXPECT_TRUE(codex->selected()) << "the only provider stays";
    } else {
        EXPECT_EQ(codex->selected(), !before);
        const auto& list = model().quotaProviders();
        EXPECT_EQ(std::find(list.begin(), list.end(), ProviderID::codex) != list.end(), !before);
    }
}

TEST_F(ProgramAITab, ConnectingClaudeCodeRunsTheRealScriptAndOffersDisconnect)
{
    AITab* tab = openFromRail();
    ASSERT_NE(tab, nullptr);
    auto* pane = shown<ProvidersPane>();
    ASSERT_NE(pane, nullptr);
    ProviderRow* claude = pane->grid()->tiles()[2];
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return claude->installed(); }, 30000));
    if (!claude->selected())
        QTest::mouseClick(claude->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(claude->selected());
    ClaudeBridgeRows* rows = pane->detail()->bridgeRows();
    ASSERT_TRUE(rows->isVisible()) << "Claude Code chosen: its status-line rows show";
    ASSERT_TRUE(rows->connectButton()->isVisible());
    ASSERT_TRUE(rows->connectButton()->isEnabled());

    QTest::mouseClick(rows->connectButton(), Qt::LeftButton);
    // The script copies the helper programs and flushes them to disk: on a busy machine that takes a while.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !model().bridgeBusy(); }, 120000));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rows->disconnectButton()->isVisible(); }, 30000))
        << "the message was: " << model().bridgeMessage().toStdString();
    EXPECT_FALSE(rows->connectButton()->isVisible());
    EXPECT_TRUE(rows->disconnectButton()->isEnabled());
    EXPECT_FALSE(model().bridgeMessage().isEmpty());
    EXPECT_EQ(rows->messageLabel()->text(), model().bridgeMessage());
    EXPECT_NE(
        read(ProgramFixture::home() + "/home/.claude/settings.json").find("tarnlight-statusline"), std::string::npos);
}

TEST_F(ProgramAITab, TheTerminalPageInstallsTheClaudeCodeHooksAndSwitchesAgents)
{
    AITab* tab = openFromRail();
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab->picker()->segment(2), Qt::LeftButton);
    EXPECT_EQ(model().pane(), std::optional<SettingsPane>(SettingsPane::terminal));
    TerminalPane* terminal = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (terminal = shown<TerminalPane>()) != nullptr; }))
        << "the terminal page never showed";

    // A switch on the page writes the program's stored setting.
    ASSERT_TRUE(AgentSwitch::isOn(AgentID::codex, program->defaults()));
    QTest::mouseClick(terminal->agents()->toggle(AgentID::codex), Qt::LeftButton);
    EXPECT_FALSE(AgentSwitch::isOn(AgentID::codex, program->defaults()));

    // Install on the Claude Code card runs the real script on the private home; the dot turns green.
    HookCard* card = terminal->claudeCard();
    const QColor green = HookCard::dotColor(HookStatus::installed());
    ASSERT_NE(card->dotColor(), green);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return card->installButton()->isEnabled(); }, 30000))
        << card->statusLabel()->text().toStdString();
    // The card lies below the window's fold: scrolled to, as the user would.
    tab->scrollArea()->ensureWidgetVisible(card->installButton());
    ProgramFixture::turn(50);
    QTest::mouseClick(card->installButton(), Qt::LeftButton);
    ASSERT_TRUE(model().claudeHookBusy() || !model().claudeHookMessage().isEmpty()) << "the press started no run";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !model().claudeHookBusy(); }, 120000));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return card->dotColor() == green; }, 30000))
        << "the message was: " << model().claudeHookMessage().toStdString();
    QImage dot = card->dot()->grab().toImage();
    EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb(), green.rgb());
    EXPECT_NE(read(ProgramFixture::home() + "/home/.claude/settings.json").find("hook"), std::string::npos);
}

TEST_F(ProgramAITab, TheUsagePageIsReachableFromThePicker)
{
    AITab* tab = openFromRail();
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab->picker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(model().pane(), std::optional<SettingsPane>(SettingsPane::stats));
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return tab->page(SettingsPane::stats) && tab->page(SettingsPane::stats)->isVisible(); }));
    EXPECT_FALSE(tab->page(SettingsPane::providers)->isVisible());
    // The usage page is the statistics page over the program's own statistics model, which runs its
    // timer only while the page shows.
    auto* stats = dynamic_cast<StatsPane*>(tab->page(SettingsPane::stats));
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(&stats->stats(), &model().stats());
    EXPECT_EQ(model().stats().visible(), 1);
    QTest::mouseClick(tab->picker()->segment(2), Qt::LeftButton);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !stats->isVisible(); }));
    EXPECT_EQ(model().stats().visible(), 0);
}

}
