// The first-run wizard as a new Linux user meets it: the running program's wizard window walked by the
// mouse, Claude Code connected from its agents step through the settings' own install roads, and every
// step's texts and buttons as this desktop has them, in English and in German.
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "program/WizardFinders.h"
#include "sessions/AgentSwitch.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitLabel.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
namespace fs = std::filesystem;

using namespace wizardtest;

namespace {

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string claudeFolder()
{
    return ProgramFixture::home() + "/home/.claude";
}

// A press and release at a point of the wizard window, delivered as the window system delivers them: to
// whatever control lies there now.
void clickAt(QPoint windowPoint)
{
    QTest::mouseClick(wizard().window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPoint);
}

QPoint centreOf(QWidget* widget)
{
    return widget->mapTo(wizard().window(), widget->rect().center());
}

SettingsModel& settingsModel(ProgramFixture& program)
{
    return dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model();
}

// The program up with its wizard window shown at welcome.
class ProgramWizardLinux : public ::testing::Test {
protected:
    void launch()
    {
        program.emplace();
        ASSERT_TRUE(ProgramFixture::turnUntil([] { return wizard().window() && wizard().window()->isVisible(); }));
        ASSERT_TRUE(onStep(OnboardStep::welcome));
    }

    // Next pressed by the mouse from welcome to the agents step.
    void walkToAgents()
    {
        for (OnboardStep step : { OnboardStep::welcome, OnboardStep::screen }) {
            ASSERT_TRUE(onStep(step));
            ASSERT_TRUE(ProgramFixture::turnUntil([] {
                auto* main = control(QStringLiteral("wizard.main"));
                return main && main->isEnabled();
            }));
            clickAt(centreOf(control(QStringLiteral("wizard.main"))));
        }
        ASSERT_TRUE(onStep(OnboardStep::agents));
    }

    EnvGuard loud { "TARNLIGHT_QUIET", std::nullopt };
    std::optional<ProgramFixture> program;
};

}

// Regression: the agents step made the window taller, so Next moved down under the pointer and a click
// aimed at it toggled the Codex switch. Every step now keeps the frame, and a click at the place of Next
// on the first page moves on at every step.
TEST_F(ProgramWizardLinux, NextStaysUnderThePointerFromStepToStep)
{
    fs::create_directories(ProgramFixture::home() + "/home/.codex");
    launch();
    const QRect frame = wizard().window()->geometry();
    const QPoint next = centreOf(control(QStringLiteral("wizard.main")));
    const std::vector<OnboardStep> walk = { OnboardStep::welcome, OnboardStep::screen, OnboardStep::agents,
        OnboardStep::automation, OnboardStep::location, OnboardStep::finish };
    for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(walk[i]));
        ASSERT_TRUE(onStep(walk[i]));
        ASSERT_TRUE(ProgramFixture::turnUntil([] { return control(QStringLiteral("wizard.main"))->isEnabled(); }));
        EXPECT_EQ(wizard().window()->geometry(), frame);
        EXPECT_EQ(wizard().window()->childAt(next)->objectName(), QStringLiteral("wizard.main"))
            << "under the pointer: " << wizard().window()->childAt(next)->objectName().toStdString();
        clickAt(next);
        ASSERT_TRUE(onStep(walk[i + 1]));
    }
    EXPECT_TRUE(AgentSwitch::isOn(AgentID::codex, program->defaults())) << "the click reached the Codex switch";
    EXPECT_FALSE(ProgramFixture::logHas("wizard agent codex"));
}

// Regression: the screen flag, which the wizard stores when its screen step is passed, was read at
// launch as a finished wizard, so a wizard closed after that step never came back. Closing it there
// leaves just that flag ...
TEST_F(ProgramWizardLinux, AWizardClosedAfterTheScreenStepIsNotDone)
{
    launch();
    walkToAgents();
    wizard().window()->close();
    EXPECT_EQ(program->defaults().boolean("tarnlight.wizard.screen"), true);
    EXPECT_FALSE(program->defaults().boolean("tarnlight.wizard.done").value_or(false));
}

// ... and a launch that finds it brings the wizard back, at welcome.
TEST_F(ProgramWizardLinux, ALaunchWithTheScreenFlagAloneShowsTheWizardAtWelcome)
{
    fs::create_directories(ProgramFixture::configFolder());
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json") << R"({"tarnlight.wizard.screen": true})";
    launch();
    EXPECT_FALSE(program->defaults().boolean("tarnlight.wizard.done").value_or(false));
}

// Claude Code with its folder: its row offers Connect, which runs the settings' own hook road and then,
// where no status line is set, their status-line road; the wizard shows the outcome, and Settings shows
// the same runs. Another program's status line is left as it is.
struct ClaudeCase {
    const char* name;
    std::string settingsBefore; // empty: no settings file
    bool statusLineOurs;
    const char* note;
};

void PrintTo(const ClaudeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramWizardClaude : public ProgramWizardLinux, public ::testing::WithParamInterface<ClaudeCase> { };

TEST_P(ProgramWizardClaude, ConnectWritesTheHooksAsSettingsDoes)
{
    const ClaudeCase& c = GetParam();
    fs::create_directories(claudeFolder());
    if (!c.settingsBefore.empty())
        std::ofstream(claudeFolder() + "/settings.json") << c.settingsBefore;
    launch();
    Prefs::shared().setLanguage(AppLanguage::en);
    walkToAgents();

    // Recognised, switched on, and not yet connected: one click away.
    QAbstractButton* connect = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return (connect = control<QAbstractButton>(QStringLiteral("wizard.connect.claude"))) != nullptr;
    })) << "Claude Code's row offers no Connect";
    EXPECT_TRUE(connect->isEnabled());
    // A row that has just changed is laid out at a later turn: the click waits until the button lies
    // where the pointer goes.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        QWidget* under = wizard().window()->childAt(centreOf(connect));
        return under && (under == connect || connect->isAncestorOf(under));
    })) << "Connect never came to rest under its own centre";
    clickAt(centreOf(connect));
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] { return wizard().model().agents().at(AgentID::claude) == WizardAgentState::connected
                 || !wizard().model().agentNote().text().isEmpty(); },
        120000))
        << "the roads never ended";
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return !wizard().model().installing(); }, 120000))
        << "the roads never ended";

    const std::string settings = read(claudeFolder() + "/settings.json");
    EXPECT_NE(settings.find("brightmoor-hook"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("tarnlight-statusline") != std::string::npos, c.statusLineOurs) << settings;
    if (!c.statusLineOurs)
        EXPECT_NE(settings.find("my-own-line"), std::string::npos) << settings;
    // The page shows the outcome at a later turn than the model has it.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return text(QStringLiteral("wizard.note")) == QString::fromUtf8(c.note); }))
        << text(QStringLiteral("wizard.note")).toStdString();
    // Connected: the row offers nothing more.
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] { return wizard().model().agents().at(AgentID::claude) == WizardAgentState::connected; }));
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return control(QStringLiteral("wizard.connect.claude")) == nullptr; }))
        << "the connected row still offers Connect";
    EXPECT_TRUE(ProgramFixture::logHas("wizard connect claude status=0"));

    // The runs were those of Settings › AI & Terminal: its messages and log lines tell of them.
    SettingsModel& model = settingsModel(*program);
    EXPECT_EQ(model.claudeHookMessage(), L(QStringLiteral("已接入。开着的 Claude Code 会话重启后生效。")));
    EXPECT_TRUE(ProgramFixture::logHas("claude hook install status=0"));
    EXPECT_EQ(ProgramFixture::logHas("claude bridge install status=0"), c.statusLineOurs);
    model.refresh();
    EXPECT_EQ(model.claudeHook(), HookStatus::installed());
    EXPECT_EQ(model.claudeBridge(), c.statusLineOurs);
}

INSTANTIATE_TEST_SUITE_P(StatusLines, ProgramWizardClaude,
    testing::Values(
        ClaudeCase { "noSettingsFile", "", true,
            "Claude Code's hooks and status line are connected. Open Claude Code sessions pick them up after a "
            "restart." },
        ClaudeCase { "anotherStatusLine", R"({"statusLine":{"type":"command","command":"my-own-line"}})", false,
            "Claude Code's hooks are connected; your own statusLine was left as it is. Open sessions pick them up "
            "after a restart." }),
    [](const testing::TestParamInfo<ClaudeCase>& info) { return std::string(info.param.name); });

// Every step as this desktop has it, in English and in German: no page speaks of macOS, System Settings
// or a menu-bar capsule, no button offers a settings page that is not there, no text is cut, and a
// picture of each page is kept for a person to look at.
class ProgramWizardTexts : public ProgramWizardLinux, public ::testing::WithParamInterface<AppLanguage> { };

TEST_P(ProgramWizardTexts, EveryStepSaysWhatHoldsHere)
{
    fs::create_directories(claudeFolder());
    fs::create_directories(ProgramFixture::home() + "/home/.codex");
    launch();
    Prefs::shared().setLanguage(GetParam());
    const QString language = GetParam() == AppLanguage::de ? QStringLiteral("de") : QStringLiteral("en");
    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    const QStringList foreign = { QStringLiteral("macOS"), QStringLiteral("System Settings"),
        QStringLiteral("Systemeinstellungen"), QStringLiteral("menu-bar"), QStringLiteral("Menüleiste"),
        QStringLiteral("Screen Recording"), QStringLiteral("Bildschirmaufnahme") };

    for (OnboardStep step : OnboardSteps::allCases) {
        SCOPED_TRACE(static_cast<int>(step));
        if (step == OnboardStep::agents)
            wizard().model().refreshAgents();
        wizard().model().setStep(step);
        ASSERT_TRUE(onStep(step));
        ProgramFixture::turn(50);
        EXPECT_EQ(control(QStringLiteral("wizard.screenSettings")), nullptr);
        EXPECT_EQ(control(QStringLiteral("wizard.automation")), nullptr);
        for (KitLabel* label : wizard().window()->findChildren<KitLabel*>()) {
            if (!label->isVisibleTo(wizard().window()))
                continue;
            for (const QString& word : foreign)
                EXPECT_FALSE(label->text().contains(word)) << label->text().toStdString();
            EXPECT_FALSE(label->isCut()) << label->objectName().toStdString() << ": " << label->text().toStdString();
            if (label->wordWrap() && label->objectName() != QStringLiteral("wizard.note"))
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
        const QImage image = wizard().window()->grab().toImage();
        EXPECT_TRUE(image.save(QString::fromStdString(testsupport::artefactDir())
            + QStringLiteral("/wizard-%1-%2.png").arg(language).arg(static_cast<int>(step))));
    }
    wizard().model().setStep(OnboardStep::finish);
    ASSERT_TRUE(onStep(OnboardStep::finish));
    EXPECT_EQ(text(QStringLiteral("wizard.explanation")),
        L(QStringLiteral("菜单栏胶囊可以隐藏或显示灵动岛。设置 › 通用里有关于、隐私说明和检查更新。")));
    EXPECT_TRUE(
        text(QStringLiteral("wizard.explanation")).contains(GetParam() == AppLanguage::de ? "Insel" : "island"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramWizardTexts, testing::Values(AppLanguage::en, AppLanguage::de),
    [](const testing::TestParamInfo<AppLanguage>& info) { return info.param == AppLanguage::de ? "de" : "en"; });
