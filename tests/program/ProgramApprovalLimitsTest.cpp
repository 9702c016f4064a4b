// Approval requests at the edges of what a card holds, as an agent makes them: the real hook runs on a
// Write and the running program shows the card and takes the answer. A Write of megabytes of combining
// accents once made a request the program never read (no card, the Write ran unasked after the wait);
// a Write over a file too large to compare once said the file would be created.

#include "BuildPaths.h"
#include "hook/FakeAgent.h"
#include "island/IslandController.h"
#include "island/IslandState.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "records/ApprovalRequest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

const std::string allowAnswer = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})"
                                "\n";
const std::string denyAnswer
    = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Rejected in the tarnlight notch"}})"
      "\n";

std::string repeated(const std::string& unit, std::size_t count)
{
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

std::string project()
{
    return ProgramFixture::home() + "/home/project";
}

// Claude Code about to write `content` to `path`, in a session with full access: with edits set to
// "always" the island decides.
std::string writePayload(const std::string& path, const std::string& content)
{
    nlohmann::json payload = {
        { "hook_event_name", "PreToolUse" },
        { "session_id", "5c1e-approval-limits" },
        { "cwd", project() },
        { "permission_mode", "bypassPermissions" },
        { "tool_name", "Write" },
        { "tool_input", { { "file_path", path }, { "content", content } } },
    };
    return payload.dump();
}

// The agent runs the hook with the program's own folders, as an agent of this user would.
std::unique_ptr<hooktest::FakeAgent> startAgent(const std::string& payload)
{
    std::vector<std::string> environment = { "TARNLIGHT_DATA_ROOT=" + ProgramFixture::dataFolder(),
        "HOME=" + ProgramFixture::home() + "/home", "PATH=/usr/bin:/bin" };
    auto agent = std::make_unique<hooktest::FakeAgent>(TARNLIGHT_HOOK_PROGRAM, environment);
    agent->send(payload);
    return agent;
}

class ProgramApprovalLimits : public testing::Test {
protected:
    ProgramApprovalLimits()
    {
        UserDefaults::standard().setString("language", "en");
        std::filesystem::create_directories(project());
        std::ofstream(ProgramFixture::dataFolder() + "/approval.json") << R"({"editsMode":"always"})";
    }

    // The card is up for a request and takes clicks.
    bool cardShows()
    {
        IslandState& s = program.island().state();
        return ProgramFixture::turnUntil(
            [&] {
                return s.approvalShown && s.approvalRequest
                    && s.approvalShown->id.toStdString() == s.approvalRequest->id && s.layout.terminals
                    && s.layout.terminals->approval && s.layout.terminals->approval->alpha > 0.99 && s.progress > 0.99;
            },
            30000);
    }

    void click(bool approve)
    {
        const ApprovalPlace& card = *program.island().state().layout.terminals->approval;
        const std::optional<PointF> at = program.terminalsPoint(approve ? card.approveRect : card.rejectRect);
        ASSERT_TRUE(at);
        program.click(*at);
    }

    ProgramFixture program;
};

TEST_F(ProgramApprovalLimits, WriteOfCombiningAccentsShowsAsACardAndTakesTheAnswer)
{
    // 40,000 characters of 401 bytes: 16 MB, twice what the program reads of a request.
    const std::string accented = "a" + repeated("\xCC\x81", 200);
    auto agent = startAgent(writePayload(project() + "/accents.txt", repeated(accented, 40000)));

    ASSERT_TRUE(cardShows()) << "no card for the request";
    IslandState& s = program.island().state();
    EXPECT_EQ(s.approvalRequest->newText, repeated(accented, ApprovalRequest::maxTextBytes / accented.size()));
    EXPECT_EQ(s.approvalShown->title, "Claude wants to create accents.txt");
    ASSERT_FALSE(s.approvalShown->lines.empty());
    EXPECT_TRUE(s.approvalShown->lines[0].text.startsWith(QString::fromUtf8(accented)));

    click(true);
    EXPECT_EQ(agent->finish(), 0);
    EXPECT_EQ(agent->output(), allowAnswer);
}

TEST_F(ProgramApprovalLimits, WriteOverALargeFileSaysRewriteAndItsSize)
{
    // 120,000 log lines of 38 bytes, replaced by one line: too large to compare on the card.
    {
        std::ofstream log(project() + "/build.log");
        for (int i = 0; i < 120000; ++i)
            log << "2026-12-17 09:00:00 worker ok 0000000\n";
    }
    auto agent = startAgent(writePayload(project() + "/build.log", "cleared\n"));

    ASSERT_TRUE(cardShows()) << "no card for the request";
    IslandState& s = program.island().state();
    EXPECT_EQ(s.approvalShown->title, "Claude wants to rewrite build.log");
    ASSERT_EQ(s.approvalShown->lines.size(), 3u);
    EXPECT_EQ(s.approvalShown->lines[0].kind, DiffLine::Kind::note);
    EXPECT_EQ(s.approvalShown->lines[0].text, "(current file: 4.56 MB, not shown)");
    EXPECT_EQ(s.approvalShown->lines[1], (DiffLine { DiffLine::Kind::add, "cleared", 1 }));

    click(false);
    EXPECT_EQ(agent->finish(), 0);
    EXPECT_EQ(agent->output(), denyAnswer);
    EXPECT_EQ(std::filesystem::file_size(project() + "/build.log"), 4'560'000u) << "nothing wrote the file";
}

}
