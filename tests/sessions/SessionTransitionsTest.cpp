#include "sessions/SessionTransitions.h"

#include <gtest/gtest.h>

namespace {

using State = SessionState;
using Round = std::vector<std::pair<std::string, State>>;

struct TransitionCase {
    const char* name;
    std::vector<Round> rounds;
    // What the last round reports, as (id, new state).
    Round expected;
};

void PrintTo(const TransitionCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<AgentSession> sessionsOf(const Round& round)
{
    std::vector<AgentSession> out;
    for (const auto& [id, state] : round) {
        AgentSession s;
        s.id = id;
        s.agent = "claude";
        s.state = state;
        out.push_back(s);
    }
    return out;
}

class SessionTransitionsTest : public testing::TestWithParam<TransitionCase> { };

TEST_P(SessionTransitionsTest, ReportsOnlyChangesToWaitingErrorAndDone)
{
    SessionTransitions transitions;
    std::vector<SessionTransitions::Change> last;
    for (const Round& round : GetParam().rounds)
        last = transitions.note(sessionsOf(round));
    Round reported;
    for (const auto& change : last) {
        EXPECT_EQ(change.session.state, change.to);
        reported.emplace_back(change.session.id, change.to);
    }
    EXPECT_EQ(reported, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rounds, SessionTransitionsTest,
    testing::Values(
        TransitionCase { "LaunchRaisesNothing", { { { "a", State::running }, { "b", State::error } } }, {} },
        TransitionCase {
            "RunningToDone", { { { "a", State::running } }, { { "a", State::done } } }, { { "a", State::done } } },
        TransitionCase {
            "RunningToError", { { { "a", State::running } }, { { "a", State::error } } }, { { "a", State::error } } },
        TransitionCase { "RunningToWaiting", { { { "a", State::running } }, { { "a", State::waiting } } },
            { { "a", State::waiting } } },
        TransitionCase { "WaitingBackToRunningIsQuiet",
            { { { "a", State::running } }, { { "a", State::waiting } }, { { "a", State::running } } }, {} },
        TransitionCase { "DoneToIdleIsQuiet", { { { "a", State::done } }, { { "a", State::idle } } }, {} },
        TransitionCase { "UnchangedIsQuiet", { { { "a", State::waiting } }, { { "a", State::waiting } } }, {} },
        TransitionCase { "NewSessionBesideKnownOnes",
            { { { "a", State::running } }, { { "a", State::running }, { "b", State::done } } }, {} },
        TransitionCase {
            "ReturningSessionCountsAsNew", { { { "a", State::running } }, {}, { { "a", State::done } } }, {} },
        TransitionCase { "SeveralInListOrder",
            { { { "a", State::running }, { "b", State::running }, { "c", State::idle } },
                { { "a", State::error }, { "b", State::done }, { "c", State::waiting } } },
            { { "a", State::error }, { "b", State::done }, { "c", State::waiting } } },
        TransitionCase {
            "ErrorToDone", { { { "a", State::error } }, { { "a", State::done } } }, { { "a", State::done } } }));

TEST(SessionTransitionsMemory, ForgetsSessionsNoLongerListed)
{
    SessionTransitions transitions;
    transitions.note(sessionsOf({ { "a", State::running }, { "b", State::idle } }));
    transitions.note(sessionsOf({ { "b", State::running } }));
    EXPECT_EQ(transitions.states(), (std::map<std::string, State> { { "b", State::running } }));
}

}
