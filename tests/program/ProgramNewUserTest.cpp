// What a new user meets first in the running program: a Codex session known only from its rollout
// file has its own row in the session list, as every session the store holds does; an island opening
// for an approval never shows the picture of an earlier opening over the card.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/SessionAreaPort.h"
#include "platform/layers/Layer.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <QDateTime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A Codex turn under way, as the Codex command line logs it: the session's meta line and the start of
// a task, with no hook installed.
void codexTurnUnderWay()
{
    const std::string home = std::getenv("HOME");
    const std::string stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    nlohmann::json meta = { { "timestamp", stamp }, { "type", "session_meta" },
        { "payload",
            { { "id", "0199a1b2-0000-7000-8000-0000000000c1" }, { "cwd", "/tmp/orchard" }, { "source", "cli" },
                { "originator", "codex_cli_rs" } } } };
    nlohmann::json started = { { "timestamp", stamp }, { "type", "event_msg" },
        { "payload", { { "type", "task_started" } } } };
    write(home + "/.codex/sessions/2026/01/02/rollout-2026-01-02T10-00-00-0199a1b2.jsonl",
        meta.dump() + "\n" + started.dump() + "\n");
}

// A shell command of this process waiting for the island, written where and as the hook writes it.
void writeRequest(const std::string& id, const std::string& command)
{
    ApprovalRequest request;
    request.id = id;
    request.session = "7e2a-new-user";
    request.agent = "claude";
    request.tool = "Bash";
    request.kind = "shell";
    request.cwd = ProgramFixture::home() + "/project";
    request.pid = ::getpid();
    request.command = command;
    request.created = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    writeJSON(request, SessionPaths::file(SessionPaths::pending(), id));
}

} // namespace

// Regression: the picture of the widgets, cached when the island last closed, was shown again over the
// approval card for most of the opening, because a cached picture of the same frame was reused unchecked.
TEST(ProgramNewUser, AnApprovalOpeningNeverShowsThePictureOfTheLastOpening)
{
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& sessions = c.inspect().sessions();
    auto* snapshots = &c.widgetSnapshot();
    ASSERT_TRUE(snapshots);
    ASSERT_TRUE(program.openIsland());
    // Off the island: it closes, through its picture of the widgets.
    program.moveTo({ 4, 4 });
    ASSERT_TRUE(
        ProgramFixture::turnUntil([&] { return c.inspect().open().progress() < 0.01 && !snapshots->snap(); }, 30000));
    ASSERT_TRUE(c.widgetSnapshot().cache()) << "closing left no picture: nothing to check against";
    const qint64 widgets = c.widgetSnapshot().cache()->image.cacheKey();

    writeRequest("req-new-user", "git push origin main");
    int framesOfTheOldPicture = 0;
    const bool open = ProgramFixture::turnUntil(
        [&] {
            if (const WidgetSnapshot* snap = snapshots->snap();
                snap && snap->layer()->contents().cacheKey() == widgets && sessions.approvalCard())
                ++framesOfTheOldPicture;
            return sessions.approvalCard() && c.inspect().open().progress() > 0.99;
        },
        30000);
    ASSERT_TRUE(open) << "the island did not open for the request";
    EXPECT_EQ(framesOfTheOldPicture, 0);
}

TEST(ProgramNewUser, ACodexSessionFromItsRolloutHasARowInTheSessionList)
{
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& area = c.inspect().sessions();
    codexTurnUnderWay();
    auto codexRow = [&]() -> bool {
        for (const auto& [id, sessions] : area.rowSessions()) {
            for (const AgentSession& session : sessions) {
                if (session.agent == "codex"
                    && std::any_of(area.terminals().begin(), area.terminals().end(),
                        [id](const TerminalWindow& w) { return w.id == id; }))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(ProgramFixture::turnUntil(codexRow, 30000)) << "no row for the Codex session";
    ASSERT_TRUE(program.openIsland());
    auto laidOut = [&] {
        if (!c.layout().result().terminals)
            return false;
        for (const BarPlace& bar : c.layout().result().terminals->bars) {
            auto sessions = area.rowSessions().find(bar.id);
            if (sessions == area.rowSessions().end())
                continue;
            for (const AgentSession& session : sessions->second) {
                if (session.agent == "codex" && bar.visible)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(ProgramFixture::turnUntil(laidOut, 30000)) << "the Codex row is not in the open session list";
}
