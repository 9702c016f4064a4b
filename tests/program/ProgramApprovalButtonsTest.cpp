// Approve and Reject in the running program answer the request whose card they sit on. Right after an
// answer the next waiting request takes its place at once, while its card is still being built and the
// answered one's is still on screen: a second click in that moment must not answer a request unseen.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"
#include "records/ApprovalRequest.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <QDateTime>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A shell command of this process waiting for the island, written where and as the hook writes it.
void writeRequest(const std::string& id, double created, const std::string& command)
{
    ApprovalRequest request;
    request.id = id;
    request.session = "5c1e-approval-buttons";
    request.agent = "claude";
    request.tool = "Bash";
    request.kind = "shell";
    request.cwd = ProgramFixture::home() + "/project";
    request.pid = ::getpid();
    request.command = command;
    request.created = created;
    writeJSON(request, SessionPaths::file(SessionPaths::pending(), id));
}

bool decided(const std::string& id)
{
    return std::filesystem::exists(SessionPaths::file(SessionPaths::decisions(), id));
}

} // namespace

TEST(ProgramApprovalButtons, ASecondClickBeforeTheNextCardShowsAnswersNothing)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    writeRequest("req-first", now - 2, "git push origin main");
    writeRequest("req-second", now - 1, "rm -rf build");
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& sessions = c.inspect().sessions();

    // The island opens by itself for the oldest request; the card shows it and takes clicks.
    auto cardShows = [&](const std::string& id) {
        return sessions.approvalCard() && sessions.approvalCard()->id.toStdString() == id && sessions.approvalRequest()
            && sessions.approvalRequest()->id == id && c.layout().result().terminals && c.layout().result().terminals->approval
            && c.layout().result().terminals->approval->alpha > 0.99 && c.inspect().open().progress() > 0.99;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return cardShows("req-first"); }, 30000)) << "no card for the request";
    const std::optional<PointF> approve = program.terminalsPoint(c.layout().result().terminals->approval->approveRect);
    ASSERT_TRUE(approve);

    program.click(*approve);
    EXPECT_TRUE(decided("req-first"));
    ASSERT_TRUE(sessions.approvalRequest() && sessions.approvalRequest()->id == "req-second") << "the next request waits at once";
    ASSERT_TRUE(sessions.approvalCard() && sessions.approvalCard()->id == QStringLiteral("req-first")) << "its card is not built yet";
    // The same spot again, before the event loop has turned: the card there is still the answered one.
    program.click(*approve);
    EXPECT_FALSE(decided("req-second")) << "answered a request whose card was never shown";
    EXPECT_TRUE(ProgramFixture::logHas("  button approve request changed"));

    // Once its own card is up, the second request is answered by a click like the first.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return cardShows("req-second"); }, 30000));
    program.click(*program.terminalsPoint(c.layout().result().terminals->approval->approveRect));
    EXPECT_TRUE(decided("req-second"));
}
