// The terminal and approvals page over a model with a fake island and hook states the test sets.

#include "SettingsFixture.h"
#include "settings/NotifyCard.h"
#include "settings/TerminalPane.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Spinner.h"

#include "platform/UserDefaults.h"
#include "sessions/AgentSwitch.h"

#include <QAbstractButton>
#include <fstream>
#include <QTest>

using settingstest::SettingsFixture;

namespace {

class TerminalPaneTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        make();
        setSettingsContext(&host, SettingsContext { ColorScheme::light, true, model.get() });
    }
    TerminalPane& pane(AgentSwitchCard::Probe probe = [](AgentID) { return WizardAgentState::automatic; })
    {
        if (!m_pane)
            m_pane = new TerminalPane(*model, &host, std::move(probe));
        return *m_pane;
    }

    QWidget host;
    TerminalPane* m_pane = nullptr;
};

struct HookCase {
    const char* name;
    HookStatus status;
    bool busy;
    QColor dot;
    QString text;
    bool uninstall;
    bool install;
    QString installTitle;
};

TEST_F(TerminalPaneTest, HookCardsFollowTheStatusAndTheBusyFlag)
{
    const QColor gray = QColor::fromRgbF(0.56f, 0.56f, 0.58f), green = QColor::fromRgbF(0.20f, 0.78f, 0.35f),
                 orange = QColor::fromRgbF(1.0f, 0.58f, 0.0f);
    const std::vector<HookCase> cases = {
        { "no agent", HookStatus::noAgent(), false, gray, QStringLiteral("Grok CLI not found (~/.grok)"), false, false,
            "Install" },
        { "not installed", HookStatus::notInstalled(), false, gray, "Not installed", false, true, "Install" },
        { "installed", HookStatus::installed(), false, green, "Installed", true, true, "Reinstall" },
        { "broken", HookStatus::broken("<b>gone</b>"), false, orange, "Problem: <b>gone</b>", true, true, "Install" },
        { "installed, busy", HookStatus::installed(), true, green, "Installed", false, false, "Reinstall" },
        { "broken, busy", HookStatus::broken("x"), true, orange, "Problem: x", false, false, "Install" },
    };
    HookCard* card = pane().grokCard();
    host.resize(700, 2000);
    host.show();
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        model->setHook(c.status);
        model->setHookBusy(c.busy);
        EXPECT_EQ(card->dotColor(), c.dot);
        QImage image = card->dot()->grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), c.dot.rgb()) << "pixel probe";
        EXPECT_EQ(card->statusLabel()->text(), c.text);
        EXPECT_EQ(card->statusLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card->uninstallButton()->isEnabled(), c.uninstall);
        EXPECT_EQ(card->installButton()->isEnabled(), c.install);
        EXPECT_EQ(card->installButton()->text(), c.installTitle);
        EXPECT_EQ(card->spinner()->isVisible(), c.busy);
    }
    // The other card's buttons stay usable while Grok's script runs.
    model->setClaudeHook(HookStatus::installed());
    EXPECT_TRUE(pane().claudeCard()->installButton()->isEnabled());
    EXPECT_TRUE(pane().claudeCard()->uninstallButton()->isEnabled());
}

TEST_F(TerminalPaneTest, PressingInstallSpinsThenShowsTheOutcomeAndTheStatusReadAgain)
{
    testsupport::TempDir scripts;
    std::ofstream(scripts.file("install-grok.sh")) << "exit 0\n";
    hook = HookStatus::notInstalled();
    claudeHook = HookStatus::installed();
    SettingsModel::Services s = services();
    s.scriptPath = [&scripts](const std::string& name) { return scripts.file(name); };
    model = std::make_unique<SettingsModel>(s);
    setSettingsContext(&host, SettingsContext { ColorScheme::light, true, model.get() });
    HookCard* card = pane().grokCard();
    host.show();
    ASSERT_EQ(card->installButton()->text(), QStringLiteral("Install"));

    // What the script leaves behind, read by the refresh that follows it.
    hook = HookStatus::installed();
    QTest::mouseClick(card->installButton(), Qt::LeftButton);
    EXPECT_TRUE(card->spinner()->isVisible());
    EXPECT_FALSE(card->installButton()->isEnabled());
    EXPECT_FALSE(card->uninstallButton()->isEnabled());
    // The other card's buttons stay usable.
    EXPECT_TRUE(pane().claudeCard()->installButton()->isEnabled());
    EXPECT_TRUE(pane().claudeCard()->uninstallButton()->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->hookBusy(); }, 30000));
    EXPECT_FALSE(card->spinner()->isVisible());
    EXPECT_FALSE(card->messageLabel()->text().isEmpty());
    EXPECT_TRUE(card->messageLabel()->isVisible());
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("Installed"));
    EXPECT_EQ(card->installButton()->text(), QStringLiteral("Reinstall"));
    EXPECT_TRUE(card->uninstallButton()->isEnabled());
}

TEST_F(TerminalPaneTest, AHookMessageShowsAsPlainTextUnderTheButtons)
{
    HookCard* card = pane().claudeCard();
    EXPECT_FALSE(card->messageLabel()->isVisibleTo(&host));
    model->setClaudeHookMessage(QStringLiteral("<a href='x'>done</a>"));
    EXPECT_TRUE(card->messageLabel()->isVisibleTo(&host));
    EXPECT_EQ(card->messageLabel()->text(), QStringLiteral("<a href='x'>done</a>"));
    EXPECT_EQ(card->messageLabel()->textFormat(), Qt::PlainText);
}

TEST_F(TerminalPaneTest, TheAgentsCardReadsItsMapsOnlyWhenItAppears)
{
    // The switches live in the standard defaults, as the island's readers ask them.
    UserDefaults::standard().setStrings("tarnlight.agents.off", { "codex" });
    AgentSwitchCard* card = pane([](AgentID agent) {
        return agent == AgentID::hermes ? WizardAgentState::missing : WizardAgentState::automatic;
    }).agents();
    for (AgentID agent : AgentIDs::allCases) {
        EXPECT_TRUE(card->toggle(agent)->isOn());
        EXPECT_FALSE(card->missingLabel(agent)->isVisibleTo(card));
    }
    host.show();
    EXPECT_FALSE(card->toggle(AgentID::codex)->isOn());
    EXPECT_TRUE(card->missingLabel(AgentID::hermes)->isVisibleTo(card));
    EXPECT_FALSE(card->missingLabel(AgentID::grok)->isVisibleTo(card));

    QTest::mouseClick(card->toggle(AgentID::grok), Qt::LeftButton);
    EXPECT_FALSE(card->toggle(AgentID::grok)->isOn());
    EXPECT_FALSE(AgentSwitch::isOn(AgentID::grok));
    EXPECT_FALSE(AgentSwitch::isOn(AgentID::codex));
    UserDefaults::standard().setStrings("tarnlight.agents.off", {});
}

TEST_F(TerminalPaneTest, ApprovalRowsShowOffAsFollowAndWriteTheChosenMode)
{
    island->approvalConfig = { ApprovalMode::off, ApprovalMode::always };
    model->refresh();
    EXPECT_EQ(pane().editsPicker()->selection().toInt(), int(ApprovalMode::follow));
    EXPECT_EQ(pane().shellPicker()->selection().toInt(), int(ApprovalMode::always));

    pane().editsPicker()->segment(1)->click();
    EXPECT_EQ(island->approvalConfig.editsMode, ApprovalMode::always);
    EXPECT_EQ(island->approvalConfig.shellMode, ApprovalMode::always);
}

TEST_F(TerminalPaneTest, TheJumpCardReadsNotCheckedUntilARefreshAndFollowsTheHookCards)
{
    // The field is empty until a refresh sets it (the model made here has refreshed once already).
    model->setTerminalAutomation(QString());
    EXPECT_EQ(pane().automationValue()->text(), QStringLiteral("Not checked"));
    island->mapEntries = 1;
    model->refresh();
    EXPECT_EQ(pane().automationValue()->text(), QStringLiteral("Allowed"));

    host.resize(700, 3000);
    host.show();
    QList<QWidget*> cards = pane().cards();
    ASSERT_EQ(cards.size(), 6);
    EXPECT_EQ(cards[3], pane().claudeCard());
    EXPECT_EQ(cards[4], pane().notifyCard());
    EXPECT_EQ(cards[5], pane().jumpCard());
    EXPECT_LT(cards[3]->y(), cards[4]->y());
    EXPECT_LT(cards[4]->y(), cards[5]->y());
}

}
