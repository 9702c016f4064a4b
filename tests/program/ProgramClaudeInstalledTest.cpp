// Claude Code as the running program's screens read it on a fresh Linux account: one reading of
// "installed" (its configuration folder or its command) on AI Tools, the terminal page and the wizard, a
// Connect button that says why it is disabled, and the command-line card where no tool ships.
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "program/ProgramFixture.h"
#include "settings/AITab.h"
#include "settings/ClaudeBridgeRows.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/NotifyCard.h"
#include "settings/OnboardWizardController.h"
#include "settings/ProviderDetail.h"
#include "settings/ProviderRow.h"
#include "settings/ProvidersPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/TerminalPane.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "support/Tools.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

template <typename T> T* shown()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

std::string home()
{
    return ProgramFixture::home() + "/home";
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Trace {
    const char* name;
    bool folder; // ~/.claude
    bool command; // ~/.local/bin/claude
};

void PrintTo(const Trace& t, std::ostream* os)
{
    *os << t.name;
}

class ProgramClaudeInstalled : public ::testing::TestWithParam<Trace> {
protected:
    void SetUp() override
    {
        if (GetParam().folder)
            fs::create_directories(home() + "/.claude");
        if (GetParam().command) {
            fs::create_directories(home() + "/.local/bin");
            std::ofstream(home() + "/.local/bin/claude") << "#!/bin/sh\nexit 0\n";
            ::chmod((home() + "/.local/bin/claude").c_str(), 0755);
        }
        program.emplace();
        Prefs::shared().setLanguage(AppLanguage::en);
    }

    SettingsModel& model() { return dynamic_cast<ControlledSettingsModel&>(program->settings().model()).model(); }

    // The AI Tools page scrolled to the Claude Code rows, kept as a picture.
    void picture(const QString& language)
    {
        auto* pane = shown<ProvidersPane>();
        if (!pane)
            return;
        ClaudeBridgeRows* rows = pane->detail()->bridgeRows();
        if (auto* scroll = rows->window()->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(rows);
        ProgramFixture::turn(100);
        QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
        rows->window()->grab().toImage().save(QString::fromStdString(testsupport::artefactDir())
            + QStringLiteral("/ai-tools-claude-%1-%2.png").arg(QString::fromUtf8(GetParam().name), language));
    }

    std::optional<ProgramFixture> program;
};

}

TEST_P(ProgramClaudeInstalled, EveryScreenReadsItAlike)
{
    const bool installed = GetParam().folder || GetParam().command;

    // AI Tools: the tile, and the status-line rows of Claude Code chosen.
    program->settings().show(SettingsPane::providers);
    ProvidersPane* pane = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (pane = shown<ProvidersPane>()) != nullptr; }));
    ProviderRow* tile = pane->grid()->tiles()[2];
    ASSERT_EQ(tile->provider(), ProviderID::claude);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return tile->installed() == installed; }, 30000))
        << "the tile reads installed=" << tile->installed();
    if (!tile->selected())
        QTest::mouseClick(tile->checkButton(), Qt::LeftButton);
    ClaudeBridgeRows* rows = pane->detail()->bridgeRows();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rows->isVisible(); }));
    EXPECT_EQ(rows->connectButton()->isEnabled(), installed);
    // Regression: Connect stayed disabled with nothing to say why.
    EXPECT_EQ(rows->reasonLabel()->isVisible(), !installed);
    if (!installed)
        EXPECT_EQ(rows->reasonLabel()->text(), QStringLiteral("Claude Code not found (~/.claude)"));
    picture(QStringLiteral("en"));

    // The terminal page: the hooks card and the agent switches.
    program->settings().show(SettingsPane::terminal);
    TerminalPane* terminal = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (terminal = shown<TerminalPane>()) != nullptr; }));
    model().refresh();
    EXPECT_EQ(model().claudeHook(), installed ? HookStatus::notInstalled() : HookStatus::noAgent());
    EXPECT_EQ(terminal->claudeCard()->installButton()->isEnabled(), installed);
    EXPECT_EQ(terminal->agents()->missingLabel(AgentID::claude)->isVisible(), !installed);

    // The wizard's agents step.
    OnboardWizardModel& wizard = OnboardWizardController::shared().model();
    wizard.refreshAgents();
    EXPECT_EQ(wizard.agents().at(AgentID::claude) != WizardAgentState::missing, installed);

    // And the AI Tools page once more, in German, for a person to look at.
    Prefs::shared().setLanguage(AppLanguage::de);
    program->settings().show(SettingsPane::providers);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        auto* german = shown<ProvidersPane>();
        return german && german->detail()->bridgeRows()->isVisible();
    }));
    ProgramFixture::turn(100);
    picture(QStringLiteral("de"));
}

INSTANTIATE_TEST_SUITE_P(Traces, ProgramClaudeInstalled,
    testing::Values(
        Trace { "folderOnly", true, false }, Trace { "commandOnly", false, true }, Trace { "neither", false, false }),
    [](const testing::TestParamInfo<Trace>& info) { return std::string(info.param.name); });

// Claude Code installed but never started has no folder yet: installing the hooks from the terminal page
// makes it, and the hooks read as installed.
TEST(ProgramClaudeCommandOnly, InstallingTheHooksMakesTheFolder)
{
    fs::create_directories(home() + "/.local/bin");
    std::ofstream(home() + "/.local/bin/claude") << "#!/bin/sh\nexit 0\n";
    ::chmod((home() + "/.local/bin/claude").c_str(), 0755);
    ProgramFixture program;
    SettingsModel& model = dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model();
    model.runClaudeHookScript(true);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !model.claudeHookBusy(); }, 120000));
    EXPECT_EQ(model.claudeHookMessage(), L(QStringLiteral("已接入。开着的 Claude Code 会话重启后生效。")));
    struct stat st { };
    ASSERT_EQ(::stat((home() + "/.claude").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_NE(read(home() + "/.claude/settings.json").find("brightmoor-hook"), std::string::npos);
    model.refresh();
    EXPECT_EQ(model.claudeHook(), HookStatus::installed());
}

// Regression: "Put the tarnlight command on PATH" always failed, as the tree ships no such tool. The card
// says so in place of the button, in English and in German.
class ProgramCommandLineCard : public ::testing::TestWithParam<AppLanguage> { };

TEST_P(ProgramCommandLineCard, WithoutAShippedToolTheCardSaysSo)
{
    ProgramFixture program;
    Prefs::shared().setLanguage(GetParam());
    program.settings().show(SettingsPane::terminal);
    const QString says = L(QStringLiteral("这个安装里没有 tarnlight 命令行工具，所以没法装进 PATH。"));
    // A language change builds the window anew: the card is looked up again on every read.
    auto card = []() -> NotifyCard* {
        TerminalPane* terminal = shown<TerminalPane>();
        return terminal && terminal->notifyCard()->isVisible() ? terminal->notifyCard() : nullptr;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return card() && card()->notShippedLabel()->text() == says; }));
    if (auto* scroll = card()->window()->findChild<QScrollArea*>())
        scroll->ensureWidgetVisible(card()->notShippedLabel());
    ProgramFixture::turn(100);
    ASSERT_NE(card(), nullptr);
    EXPECT_FALSE(card()->installButton()->isVisible());
    EXPECT_TRUE(card()->notShippedLabel()->isVisible());
    KitLabel* label = card()->notShippedLabel();
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    card()->grab().toImage().save(QString::fromStdString(testsupport::artefactDir())
        + QStringLiteral("/command-line-card-%1.png").arg(GetParam() == AppLanguage::de ? "de" : "en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramCommandLineCard, testing::Values(AppLanguage::en, AppLanguage::de),
    [](const testing::TestParamInfo<AppLanguage>& info) { return info.param == AppLanguage::de ? "de" : "en"; });
