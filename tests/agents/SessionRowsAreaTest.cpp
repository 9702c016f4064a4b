#include "FakeTerminalHosting.h"
#include "agents/SessionArea.h"
#include "agents/SessionRefresh.h"
#include "agents/SessionRows.h"
#include "foundation/L10nScope.h"
#include "island/IslandFixture.h"
#include "island/SessionAreaPort.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A store that sees only the session files of the fixture's data folder, whose processes all live.
class QuietStoreServices final : public IslandServiceFactory {
public:
    std::shared_ptr<SessionStore> makeStore() override
    {
        SessionStore::Environment env;
        env.now = [] { return 1800000000.0; };
        env.liveRows = [](double) { return std::vector<AgentSession>(); };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        return std::make_shared<SessionStore>(env);
    }
};

// The rows' share of the session area on a real island, through the island's port: the seams reach the
// island's own state and shared store.
TEST(SessionRowsArea, BuildsTheRowsAndTheWidgetInputOfAnIsland)
{
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    IslandFixture fixture;
    IslandController::Environment env = fixture.env();
    env.services = std::make_shared<QuietStoreServices>();
    auto hosts = std::make_shared<FakeTerminalHosting>();
    auto sessions = std::make_shared<SessionArea>(hosts, SessionArea::Environment {});
    env.sessions = sessions;
    IslandController island(IslandFixture::screen(), nullptr, env);

    AgentSession s;
    s.id = "abc";
    s.agent = "claude";
    s.pid = static_cast<std::int32_t>(::getpid());
    s.cwd = "/home/u/proj";
    s.state = SessionState::waiting;
    s.updated = 1800000000.0;
    writeJSON(s, SessionPaths::file(SessionPaths::sessions(), s.id));
    ASSERT_TRUE(island.services().store->reloadSessions());
    // The window list as the round's answer brings it.
    sessions->refresh(island).windowListArrived({ { 4, QStringLiteral("shell") } });

    SessionAreaPort& area = island.sessionArea();
    area.applyRows(island);
    const std::vector<TerminalWindow> expected { { 4, "shell" },
        { 0x9A47E90Bu, QStringLiteral("Claude Code \u00B7 proj") } };
    EXPECT_EQ(island.inspect().sessions().terminals(), expected);
    ASSERT_TRUE(area.topSession(island, 0x9A47E90Bu));
    EXPECT_EQ(area.topSession(island, 0x9A47E90Bu)->id, "abc");
    EXPECT_FALSE(area.topSession(island, 4));

    const TerminalsInput input = area.terminalsInput(island);
    EXPECT_EQ(input.count, 2);
    ASSERT_EQ(input.pieces.size(), 2u);
    EXPECT_EQ(input.pieces[1].state, SessionState::waiting);
    EXPECT_EQ(input.pieces[1].stateText, "Needs approval");
    EXPECT_EQ(input.uptime, fixture.uptime);
}

}
