// The first-run wizard window as the running program shows it: a fresh account launches the program and
// the wizard comes up, the user walks it by keyboard alone, and a finished wizard stays away.
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "program/WizardFinders.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"
#include "settings/kit/PillButton.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::EnvGuard;

using namespace wizardtest;

namespace {

void writeDefaults(const std::string& json)
{
    std::filesystem::create_directories(ProgramFixture::configFolder());
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json") << json;
}

QWidget* focused()
{
    return wizard().window() ? wizard().window()->focusWidget() : nullptr;
}

// A key on whatever control of the wizard has the keyboard, as the keyboard would send it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = focused();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

}

// A first start with no completion flag brings the wizard up, centred, at its welcome page.
TEST(ProgramWizardWindow, AFreshAccountShowsTheWizard)
{
    EnvGuard loud("TARNLIGHT_QUIET", std::nullopt);
    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return wizard().window() && wizard().window()->isVisible(); }));
    QWidget* window = wizard().window();
    EXPECT_EQ(window->size(), QSize(460, wizard().height()));
    EXPECT_GE(window->height(), OnboardWizardController::minimumHeight);
    EXPECT_EQ(window->windowTitle(), L(QStringLiteral("欢迎使用 tarnlight")));
    EXPECT_TRUE(onStep(OnboardStep::welcome));
    EXPECT_TRUE(wizard().timerRunning());
    // Only the main button on the welcome page.
    EXPECT_NE(control("wizard.main"), nullptr);
    EXPECT_EQ(control("wizard.skip"), nullptr);
    EXPECT_FALSE(program.defaults().boolean("tarnlight.wizard.done").value_or(false));
}

// The whole walk without a mouse: Space on the focused button moves on, Tab and Shift+Tab walk the
// controls in the order they are drawn, and "Get started" stores both flags and hides the window.
TEST(ProgramWizardWindow, TheWholeWalkByKeyboard)
{
    EnvGuard loud("TARNLIGHT_QUIET", std::nullopt);
    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return wizard().window() && wizard().window()->isVisible(); }));
    ASSERT_TRUE(onStep(OnboardStep::welcome));
    ASSERT_EQ(focused(), control("wizard.main"));

    press(Qt::Key_Space);
    ASSERT_TRUE(onStep(OnboardStep::screen));
    // This desktop lets every client read window titles: the gate is open within one tick.
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return text("wizard.screenStatus") == L(QStringLiteral("已允许")); }));
    ASSERT_TRUE(
        ProgramFixture::turnUntil([] { return control("wizard.main") && control("wizard.main")->isEnabled(); }));
    EXPECT_EQ(control("wizard.skip"), nullptr);
    // No settings page to open here: the main button is the page's only control.
    EXPECT_EQ(control("wizard.screenSettings"), nullptr);
    EXPECT_EQ(focused(), control("wizard.main"));

    press(Qt::Key_Space);
    ASSERT_TRUE(onStep(OnboardStep::agents));
    const int height = wizard().window()->height();
    for (AgentID agent : AgentIDs::allCases)
        EXPECT_NE(control(("wizard.switch." + AgentIDs::rawValue(agent)).toLatin1().constData()), nullptr)
            << AgentIDs::rawValue(agent).toStdString();
    // Backwards from the main button: the test reminder, skip, then the last agent's switch.
    ASSERT_EQ(focused(), control("wizard.main"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), control("wizard.test"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), control("wizard.skip"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), control("wizard.switch.workbuddy"));
    // Space on a switch turns the agent off, and the program's defaults hold it.
    press(Qt::Key_Space);
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return ProgramFixture::logHas("wizard agent workbuddy on=0"); }));
    // The keyboard stays on the switch while the page is rebuilt.
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return focused() == control("wizard.switch.workbuddy"); }));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), control("wizard.skip"));
    // Skip moves on like Next.
    press(Qt::Key_Space);
    ASSERT_TRUE(onStep(OnboardStep::automation));
    EXPECT_EQ(wizard().window()->height(), height);

    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] { return focused() == control("wizard.main") || focused() == control("wizard.skip"); }));
    control("wizard.main")->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(onStep(OnboardStep::location));
    press(Qt::Key_Space);
    ASSERT_TRUE(onStep(OnboardStep::finish));
    auto* main = control<QAbstractButton>("wizard.main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->text(), L(QStringLiteral("开始用")));
    EXPECT_EQ(main->accessibleName(), L(QStringLiteral("开始用")));
    ASSERT_EQ(focused(), main);
    press(Qt::Key_Space);
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return !wizard().window()->isVisible(); }));
    EXPECT_FALSE(wizard().timerRunning());
    EXPECT_EQ(program.defaults().boolean("tarnlight.wizard.done"), true);
    EXPECT_EQ(program.defaults().boolean("tarnlight.wizard.screen"), true);
}

// A finished wizard, or a quiet start, keeps the window away.
TEST(ProgramWizardWindow, AFinishedWizardStaysAway)
{
    EnvGuard loud("TARNLIGHT_QUIET", std::nullopt);
    writeDefaults(R"({"tarnlight.wizard.done": true})");
    ProgramFixture program;
    ProgramFixture::turn(200);
    EXPECT_EQ(wizard().window(), nullptr);
}

TEST(ProgramWizardWindow, AQuietStartShowsNone)
{
    EnvGuard quiet("TARNLIGHT_QUIET", "1");
    ProgramFixture program;
    ProgramFixture::turn(200);
    EXPECT_EQ(wizard().window(), nullptr);
}

// Closing the window early leaves the wizard not done; a later show returns to the page last shown.
TEST(ProgramWizardWindow, ClosingEarlyLeavesItNotDone)
{
    EnvGuard loud("TARNLIGHT_QUIET", std::nullopt);
    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return wizard().window() && wizard().window()->isVisible(); }));
    press(Qt::Key_Space);
    ASSERT_TRUE(onStep(OnboardStep::screen));
    wizard().window()->close();
    EXPECT_FALSE(wizard().window()->isVisible());
    EXPECT_FALSE(wizard().timerRunning());
    EXPECT_FALSE(program.defaults().boolean("tarnlight.wizard.done").value_or(false));
    wizard().show(std::nullopt);
    EXPECT_TRUE(onStep(OnboardStep::screen));
    EXPECT_TRUE(wizard().timerRunning());
}
