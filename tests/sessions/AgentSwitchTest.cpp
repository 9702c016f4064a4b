/*
 * Checks the on/off switch of each agent, which is stored as a list of the agents that are off.
 * The fixture gives every test its own defaults file and notification center; set rewrites the
 * list and posts didChange, and isOn reads the list back, so an absent or unusable list leaves
 * every agent on. The tests read the raw list through stored() to pin its order and contents as
 * well.
 */
#include "sessions/AgentSwitch.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

using testsupport::TempDir;

namespace {

class AgentSwitchTest : public testing::Test {
protected:
    AgentSwitchTest()
    {
        center.addObserver(AgentSwitch::didChange, &owner, [this](const Notification& n) {
            EXPECT_EQ(n.sender, nullptr);
            ++posts;
        });
    }

    std::optional<std::vector<std::string>> stored() const { return defaults.strings("tarnlight.agents.off"); }

    // dir is declared first because members are built in this order and defaults takes its file
    // path from it.
    TempDir dir;
    UserDefaults defaults { dir.file("d.json") };
    NotificationCenter center;
    QObject owner;
    int posts = 0;
};

TEST_F(AgentSwitchTest, EveryAgentIsOnWithNothingStored)
{
    for (AgentID agent : AgentIDs::allCases)
        EXPECT_TRUE(AgentSwitch::isOn(agent, defaults)) << AgentIDs::rawValue(agent).toStdString();
}

TEST_F(AgentSwitchTest, OffListStaysSortedAndUnique)
{
    AgentSwitch::set(AgentID::codex, false, defaults, center);
    AgentSwitch::set(AgentID::claude, false, defaults, center);
    // codex was stored first, so this order shows that the list is sorted on writing.
    EXPECT_EQ(stored(), (std::vector<std::string> { "claude", "codex" }));
    EXPECT_FALSE(AgentSwitch::isOn(AgentID::claude, defaults));
    EXPECT_TRUE(AgentSwitch::isOn(AgentID::grok, defaults));
    AgentSwitch::set(AgentID::claude, true, defaults, center);
    EXPECT_EQ(stored(), (std::vector<std::string> { "codex" }));
    EXPECT_EQ(posts, 3);
}

TEST_F(AgentSwitchTest, SwitchingOffTwiceStoresOnceAndPostsTwice)
{
    AgentSwitch::set(AgentID::hermes, false, defaults, center);
    AgentSwitch::set(AgentID::hermes, false, defaults, center);
    // The second call finds hermes already listed and adds no copy, yet it still posts.
    EXPECT_EQ(stored(), (std::vector<std::string> { "hermes" }));
    EXPECT_EQ(posts, 2);
}

TEST_F(AgentSwitchTest, ValueThatIsNotAListMeansAllOn)
{
    defaults.setString("tarnlight.agents.off", "claude");
    EXPECT_TRUE(AgentSwitch::isOn(AgentID::claude, defaults));
    AgentSwitch::set(AgentID::grok, false, defaults, center);
    EXPECT_EQ(stored(), (std::vector<std::string> { "grok" }));
}

TEST_F(AgentSwitchTest, UnknownTextsAreKept)
{
    defaults.setValue("tarnlight.agents.off", nlohmann::json { "zeta-agent", "deepseek", "deepseek" });
    EXPECT_FALSE(AgentSwitch::isOn(AgentID::deepseek, defaults));
    AgentSwitch::set(AgentID::workbuddy, false, defaults, center);
    // The unknown zeta-agent survives the rewrite, and the two deepseek entries collapse into one.
    EXPECT_EQ(stored(), (std::vector<std::string> { "deepseek", "workbuddy", "zeta-agent" }));
}

// An array with anything but texts is not an array of texts: every agent is on. The texts in it were
// obeyed before.
TEST_F(AgentSwitchTest, ArrayWithJunkMeansAllOn)
{
    defaults.setValue("tarnlight.agents.off", nlohmann::json { "claude", 7 });
    for (AgentID agent : AgentIDs::allCases)
        EXPECT_TRUE(AgentSwitch::isOn(agent, defaults)) << AgentIDs::rawValue(agent).toStdString();
    AgentSwitch::set(AgentID::workbuddy, false, defaults, center);
    EXPECT_EQ(stored(), (std::vector<std::string> { "workbuddy" }));
}

TEST_F(AgentSwitchTest, WorkerReadsWhileMainThreadSwitches)
{
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::thread worker([&] {
        while (!stop) {
            AgentSwitch::isOn(AgentID::codex, defaults);
            ++reads;
        }
    });
    // Even i switches codex off and odd i on, so the last call, with i = 99, leaves it on. Each
    // call posts, and only this thread calls set while the worker just reads.
    for (int i = 0; i < 100; ++i)
        AgentSwitch::set(AgentID::codex, i % 2, defaults, center);
    stop = true;
    worker.join();
    EXPECT_TRUE(AgentSwitch::isOn(AgentID::codex, defaults));
    EXPECT_EQ(posts, 100);
}

}
