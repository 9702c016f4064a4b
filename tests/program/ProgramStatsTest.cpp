// The usage statistics model in the running program: the settings model is built before any island,
// and the primary island joins it later; the statistics model then reads the island's quota client.

#include "island/IslandController.h"
#include "island/IslandServices.h"
#include "program/ProgramFixture.h"
#include "quota/QuotaClient.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/StatsModel.h"

#include <gtest/gtest.h>

namespace {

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

}
