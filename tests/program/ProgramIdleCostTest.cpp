// The running program finds an approval request as the hook files it: the pending folder is watched.

#include "agents/ApprovalPresenter.h"
#include "agents/SessionArea.h"
#include "island/IslandController.h"
#include "island/SessionAreaPort.h"
#include "platform/FolderWatch.h"
#include "program/ProgramFixture.h"
#include "records/ApprovalRequest.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Casting the address rather than the reference makes an area of another type come back as null
// instead of throwing, so callers must check the result before using it.
ApprovalPresenter* presenterOf(IslandController& c)
{
    auto* area = dynamic_cast<SessionArea*>(&c.sessionArea());
    return area ? area->presenter() : nullptr;
}

} // namespace

TEST(ProgramIdleCost, ThePendingFolderIsWatchedOnceTheHookMakesIt)
{
    ProgramFixture program;
    IslandController& c = program.island();
    ApprovalPresenter* presenter = presenterOf(c);
    ASSERT_TRUE(presenter) << "the primary island has no approval presenter";
    ASSERT_TRUE(presenter->watch());
    // Something is already watched before the request is written; the last check compares the same
    // value with the pending folder, so the two together show the watch moving there.
    EXPECT_FALSE(presenter->watch()->watched().empty()) << "no watch while the hook has made no folder yet";

    ApprovalRequest request;
    request.id = "req-watched";
    request.session = "5c1e-idle-cost";
    request.agent = "claude";
    request.tool = "Bash";
    request.kind = "shell";
    request.cwd = ProgramFixture::home() + "/project";
    // The test's own process id belongs to a process that stays alive for the whole test.
    request.pid = ::getpid();
    request.command = "make clean";
    // Milliseconds become seconds with the fraction kept: 1500 ms gives 1.5, where integer
    // division would give 1.
    request.created = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    writeJSON(request, SessionPaths::file(SessionPaths::pending(), request.id));

    EXPECT_TRUE(ProgramFixture::turnUntil([&] {
        // The request is tested first because it is empty until found.
        return c.inspect().sessions().approvalRequest() && c.inspect().sessions().approvalRequest()->id == "req-watched";
    })) << "the request was never found";
    EXPECT_EQ(presenter->watch()->watched(), SessionPaths::pending());
}
