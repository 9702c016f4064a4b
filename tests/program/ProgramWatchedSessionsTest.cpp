// Sessions the running program knows from the agents' own logs, and error rows of sessions from other
// machines: a finished Codex turn shows done before its row goes, old Claude Code transcripts copied in
// are not working sessions, and an error row is titled with its folder as the record writes it.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandServices.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "sessions/SessionStore.h"
#include "support/Samples.h"

#include <QDateTime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

double wallNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

std::string stampAt(double when)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(when * 1000), Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

void append(const std::string& path, const std::vector<nlohmann::json>& lines)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (const nlohmann::json& line : lines)
        out << line.dump() << "\n";
}

// The file's change time set `age` seconds back, as if it had not been written since.
void age(const std::string& path, double seconds)
{
    const double when = wallNow() - seconds;
    timespec times[2];
    times[0].tv_sec = time_t(when);
    times[0].tv_nsec = long((when - double(times[0].tv_sec)) * 1e9);
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The state of the row holding the session `id`; nothing while no row holds it.
std::optional<SessionState> rowState(const SessionAreaPort& area, const std::string& id)
{
    for (const auto& [row, sessions] : area.rowSessions())
        for (const AgentSession& session : sessions)
            if (session.id == id)
                return session.state;
    return std::nullopt;
}

nlohmann::json codexLine(const char* type, nlohmann::json payload)
{
    return { { "timestamp", stampAt(wallNow()) }, { "type", type }, { "payload", std::move(payload) } };
}

// One Codex turn as a rollout logs it: the lines while it works and the lines that end it, and how long
// the log stays unchanged after its end before the row shows done, and before it goes.
struct CodexTurn {
    const char* name;
    std::vector<nlohmann::json> working;
    std::vector<nlohmann::json> ending;
    double doneAfter;
    double goneAfter;
};

void PrintTo(const CodexTurn& turn, std::ostream* out)
{
    *out << turn.name;
}

std::vector<CodexTurn> codexTurns()
{
    const nlohmann::json meta = codexLine("session_meta",
        { { "id", "0199c0de-0000-7000-8000-0000000000d1" }, { "cwd", "/tmp/lantern" }, { "originator", "codex-tui" },
            { "source", "cli" } });
    const nlohmann::json user = codexLine("event_msg", { { "type", "user_message" }, { "message", "Tidy the build" } });
    const nlohmann::json reply = codexLine("event_msg", { { "type", "agent_message" }, { "message", "Done." } });
    const nlohmann::json tokens = codexLine("event_msg", { { "type", "token_count" }, { "info", nullptr } });
    return {
        { "TaskEvents", { meta, codexLine("event_msg", { { "type", "task_started" } }), user },
            { reply, tokens, codexLine("event_msg", { { "type", "task_complete" }, { "last_agent_message", "Done." } }) },
            0, 12 },
        // Regression: rollouts of Codex versions that log no turn events ran for 20 s after their last
        // change and then vanished, with no done state.
        { "NoTurnEvents", { meta, user }, { reply, tokens }, 21, 33 },
    };
}

class ProgramCodexTurn : public testing::TestWithParam<CodexTurn> { };

TEST_P(ProgramCodexTurn, AFinishedTurnShowsDoneBeforeItsRowGoes)
{
    ProgramFixture program;
    const SessionAreaPort& area = program.island().inspect().sessions();
    const std::string rollout
        = std::string(std::getenv("HOME")) + "/.codex/sessions/2026/12/20/rollout-2026-12-20T09-00-00-0199c0de.jsonl";
    const std::string id = "codex-work-lantern";
    append(rollout, GetParam().working);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowState(area, id) == SessionState::running; }))
        << "the working turn has no row";

    append(rollout, GetParam().ending);
    age(rollout, GetParam().doneAfter);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return rowState(area, id) == SessionState::done; }))
        << "the finished turn never showed done";
    age(rollout, GetParam().goneAfter);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !rowState(area, id); })) << "the done row stayed";
}

INSTANTIATE_TEST_SUITE_P(Rollouts, ProgramCodexTurn, testing::ValuesIn(codexTurns()),
    [](const testing::TestParamInfo<CodexTurn>& info) { return std::string(info.param.name); });

// Real transcripts of June 2025, copied into the projects folder now (the copies are new files): one
// whose last turn finished, one left in a tool call. Beside them a session working now. Only that one
// is a working session.
TEST(ProgramCopiedTranscripts, OldTranscriptsCopiedInAreNotWorkingSessions)
{
    const fs::path samples = testsupport::samplesDir() / "claude-transcripts" / "sniffly-ai-music";
    const std::vector<std::string> copied = { "ba79134d-b6e9-4867-af0c-6941038c9e4b",
        "d3ad4cdc-5657-435d-98fa-0035d53e383d" };
    if (!fs::exists(samples / (copied[0] + ".jsonl")))
        GTEST_SKIP() << "no samples";

    ProgramFixture program;
    const SessionAreaPort& area = program.island().inspect().sessions();
    const fs::path projects = fs::path(std::getenv("HOME")) / ".claude" / "projects" / "-Users-someone-ai-music";
    fs::create_directories(projects);
    for (const std::string& name : copied) {
        fs::copy_file(samples / (name + ".jsonl"), projects / (name + ".jsonl"), fs::copy_options::overwrite_existing);
        fs::permissions(projects / (name + ".jsonl"), fs::perms::owner_read | fs::perms::owner_write);
    }
    append((projects / "5b1e0000-0000-4000-8000-00000000c0de.jsonl").string(),
        { { { "type", "user" }, { "cwd", "/tmp/ai-music" }, { "timestamp", stampAt(wallNow()) },
            { "message", { { "role", "user" }, { "content", "Add a tempo control" } } } } });

    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return rowState(area, "5b1e0000-0000-4000-8000-00000000c0de") == SessionState::running;
    })) << "the session working now has no row";
    for (const std::string& name : copied)
        EXPECT_FALSE(rowState(area, name)) << name << " shows as " << text(*rowState(area, name));
}

// An error record whose working folder is not on this machine: the public StopFailure example's (a
// macOS home written as "/Users/...") and a project below another machine's home.
struct ErrorFolder {
    const char* name;
    std::string cwd;
    std::string title;
};

void PrintTo(const ErrorFolder& folder, std::ostream* out)
{
    *out << folder.name;
}

std::vector<ErrorFolder> errorFolders()
{
    std::string sampleCwd = "/Users/...";
    std::ifstream sample(testsupport::samplesDir() / "claude-hooks" / "StopFailure.docs-2026-03-19.json");
    if (nlohmann::json read = nlohmann::json::parse(sample, nullptr, false); read.is_object() && read.contains("cwd"))
        sampleCwd = read["cwd"].get<std::string>();
    return {
        { "TheStopFailureExample", sampleCwd, fs::path(sampleCwd).filename().string() },
        { "AnotherMachinesProject", "/Users/macmini/Code/homelab-migration", "homelab-migration" },
    };
}

class ProgramErrorRowTitle : public testing::TestWithParam<ErrorFolder> { };

TEST_P(ProgramErrorRowTitle, IsTheFoldersLastPartAsWritten)
{
    ASSERT_FALSE(fs::exists(GetParam().cwd));
    ProgramFixture program;
    const SessionAreaPort& area = program.island().inspect().sessions();
    AgentSession session;
    session.id = "f00d-stop-failure";
    session.agent = "claude";
    session.pid = ::getpid();
    session.cwd = GetParam().cwd;
    session.state = SessionState::error;
    session.detail = "API Error: Rate limit reached";
    session.updated = wallNow();
    writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));

    ASSERT_TRUE(program.openIsland());
    auto drawn = [&]() -> const Piece* {
        for (const Piece& piece : program.island().layout().context().terminals.pieces)
            if (piece.state == SessionState::error)
                return &piece;
        return nullptr;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return drawn() != nullptr; })) << "no error row was drawn";
    EXPECT_EQ(drawn()->project.toStdString(), GetParam().title);
    EXPECT_EQ(area.terminals().back().title.toStdString(), "Claude Code · " + GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramErrorRowTitle, testing::ValuesIn(errorFolders()),
    [](const testing::TestParamInfo<ErrorFolder>& info) { return std::string(info.param.name); });

} // namespace
