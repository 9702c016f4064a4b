// The usage statistics model and page in the running program: the settings model is built before any
// island, and the primary island joins it later; the statistics model then reads the island's quota
// client. The page is built over the program's own settings model, as the AI tab holds it.

#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "island/IslandServices.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "quota/QuotaClient.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/QuotaBoard.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/StatsModel.h"
#include "settings/StatsPane.h"
#include "settings/TokenChartCard.h"
#include "settings/kit/PillButton.h"

#include <QDateTime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

std::string userHome()
{
    return std::getenv("HOME");
}

void write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An agent's command in the user's own bin folder that answers nothing, so live reads fall back to the
// agent's files.
void installTool(const std::string& name)
{
    const std::string path = userHome() + "/.local/bin/" + name;
    write(path, "#!/bin/sh\nexit 1\n");
    fs::permissions(path, fs::perms::owner_all);
}

// A Codex session of this hour: its model, and a token count that carries both the usage and the rate
// limits, as Codex writes its rollouts.
void codexSession()
{
    installTool("codex");
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const std::string stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    auto window = [](double used, int minutes, double reset) {
        return nlohmann::json { { "used_percent", used }, { "window_minutes", minutes }, { "resets_at", reset } };
    };
    nlohmann::json meta = { { "timestamp", stamp }, { "type", "session_meta" },
        { "payload", { { "id", "0199a1b2-0000-7000-8000-000000000002" }, { "cwd", "/tmp" }, { "source", "cli" } } } };
    nlohmann::json turn
        = { { "timestamp", stamp }, { "type", "turn_context" }, { "payload", { { "model", "gpt-5" } } } };
    nlohmann::json usage = { { "input_tokens", 12000 }, { "cached_input_tokens", 3000 }, { "output_tokens", 800 } };
    nlohmann::json count = { { "timestamp", stamp }, { "type", "event_msg" },
        { "payload",
            { { "type", "token_count" }, { "info", { { "total_token_usage", usage }, { "last_token_usage", usage } } },
                { "rate_limits",
                    { { "primary", window(12, 300, now + 2 * 3600) },
                        { "secondary", window(64, 10080, now + 5 * 86400) } } } } } };
    const QString day = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd"));
    write(userHome() + "/.codex/sessions/" + day.toStdString() + "/rollout-2026-01-02T10-00-00-0199a1b2.jsonl",
        meta.dump() + "\n" + turn.dump() + "\n" + count.dump() + "\n");
}

SettingsModel& settingsModel(ProgramFixture& program)
{
    return dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model();
}

TEST(ProgramStats, IslandThatJoinsLaterLendsItsQuotaClient)
{
    ProgramFixture program;
    StatsModel& stats = settingsModel(program).stats();
    QuotaClient* island = program.island().services().quota->client();
    ASSERT_NE(island, nullptr);

    // The island's own client, shared as it is: nothing made for its provider.
    EXPECT_EQ(&stats.client(island->provider()), island);
    EXPECT_TRUE(stats.clients().empty());

    // Any other provider gets a client of the page's own, made once.
    const ProviderID other = island->provider() == ProviderID::codex ? ProviderID::claude : ProviderID::codex;
    QuotaClient& own = stats.client(other);
    EXPECT_NE(&own, island);
    EXPECT_EQ(&stats.client(other), &own);
    EXPECT_EQ(stats.clients().size(), 1u);
}

TEST(ProgramStats, ShownPageRefreshesAndKeepsItsTimerOnlyWhileVisible)
{
    ProgramFixture program;
    StatsModel& stats = settingsModel(program).stats();
    const int before = stats.quotaRevision();
    stats.appear();
    EXPECT_EQ(stats.quotaRevision(), before + 1);
    EXPECT_TRUE(stats.timerRunning());
    stats.disappear();
    EXPECT_FALSE(stats.timerRunning());
}

TEST(ProgramStats, PageShowsNoUsageAfterTheFirstScanOfAnEmptyHome)
{
    ProgramFixture program;
    SettingsModel& model = settingsModel(program);
    StatsPane pane(model);
    pane.resize(760, 900);
    pane.show();
    EXPECT_EQ(model.stats().visible(), 1);
    EXPECT_TRUE(model.stats().timerRunning());

    TokenChartCard& card = *pane.chartCard();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return card.state() != TokenChartCard::State::reading; }, 30000));
    EXPECT_EQ(card.state(), TokenChartCard::State::empty);
    EXPECT_EQ(card.sourceLines(),
        (QStringList { L10n::format(QStringLiteral("%@：最近 30 天没有记录"), { QStringLiteral("Codex") }),
            L10n::format(QStringLiteral("%@：最近 30 天没有记录"), { QStringLiteral("Claude") }),
            L10n::format(QStringLiteral("%@：最近 30 天没有记录"), { QStringLiteral("Grok") }) }));
    EXPECT_TRUE(pane.board()->shown().empty());
    // Set TARNLIGHT_LOOK_DIR to look at the page as drawn.
    if (const char* dir = std::getenv("TARNLIGHT_LOOK_DIR"))
        pane.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/stats-pane-empty.png"));

    pane.hide();
    EXPECT_EQ(model.stats().visible(), 0);
    EXPECT_FALSE(model.stats().timerRunning());
}

TEST(ProgramStats, CodexSessionReachesTheBoardAndTheChart)
{
    codexSession();
    UserDefaults::standard().setStrings("quotaProviders", { "codex" });
    UserDefaults::standard().setString("quotaProvider", "codex");

    ProgramFixture program;
    SettingsModel& model = settingsModel(program);
    StatsPane pane(model);
    pane.resize(760, 900);
    pane.show();

    // The tokens of the rollout: one model, the chart in its data state.
    TokenChartCard& card = *pane.chartCard();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return card.state() == TokenChartCard::State::data; }, 30000))
        << int(card.state());
    EXPECT_EQ(card.legendModels(), std::vector<std::string> { "gpt-5" });

    // The quota reading arrives on the client the page reads; the next refresh shows its block.
    QuotaClient& codex = model.stats().client(ProviderID::codex);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return codex.snapshot().has_value(); }, 30000));
    pane.refreshButton()->click();
    EXPECT_EQ(pane.board()->shown(), std::vector<ProviderID> { ProviderID::codex });
    // Laid out as the window's next turn lays it out: the block and the legend have room.
    ProgramFixture::turn(100);
    EXPECT_GT(pane.board()->height(), 0);
    EXPECT_GT(pane.chartCard()->legend()->height(), 0);
    if (const char* dir = std::getenv("TARNLIGHT_LOOK_DIR"))
        pane.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/stats-pane-codex.png"));
}

}
