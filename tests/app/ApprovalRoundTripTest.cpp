// The approval round trip as a user lives it: an agent runs the real hook on an edit, the program's own
// island shows the card, a click on Approve or Reject reaches the hook, and the agent reads the answer.

#include "agents/SessionArea.h"
#include "app/ProgramIsland.h"
#include "app/SettingsControllerLink.h"
#include "BuildPaths.h"
#include "foundation/Geometry.h"
#include "foundation/L10nScope.h"
#include "foundation/WidgetCanvas.h"
#include "hook/FakeAgent.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandFixture.h"
#include "island/IslandInput.h"
#include "island/IslandGeometry.h"
#include "island/IslandView.h"
#include "island/SessionAreaPort.h"
#include "records/SessionPaths.h"
#include "support/Samples.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using testsupport::EnvGuard;
using testsupport::TempDir;

const std::string allowAnswer
    = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})" "\n";
// The island's rejection carries its own reason, which the hook hands on.
const std::string denyAnswer
    = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Rejected in the tarnlight notch"}})"
      "\n";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <typename F> bool turnUntil(F done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// The captured Claude Code edit, its paths moved into the test's project folder, from a session with
// full access: the agent would not ask in the terminal, so with edits set to "always" the island holds
// the call. (In the default mode the terminal asks itself and the island never does, so nobody
// approves twice.)
std::string editPayload(const std::string& project)
{
    nlohmann::json payload
        = nlohmann::json::parse(readFile((testsupport::samplesDir() / "claude-hooks/PreToolUse.captured-cagf-Edit-6.json").string()));
    payload["cwd"] = project;
    payload["transcript_path"] = project + "/transcript.jsonl";
    payload["tool_input"]["file_path"] = project + "/CLAUDE.md";
    payload["permission_mode"] = "bypassPermissions";
    return payload.dump();
}

// Runs in a process of its own: the island reads its folders and preferences from the environment
// the test sets before anything is made.
TEST(FreshProcess, ApprovalRoundTrip)
{
    if (!testsupport::haveSamples("claude-hooks"))
        GTEST_SKIP() << "the agents' public samples are not beside the project";
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    TempDir dir;
    EnvGuard home("HOME", dir.file("home"));
    EnvGuard config("XDG_CONFIG_HOME", dir.file("config"));
    EnvGuard data("XDG_DATA_HOME", dir.file("share"));
    EnvGuard cache("XDG_CACHE_HOME", dir.file("cache"));
    EnvGuard root("TARNLIGHT_DATA_ROOT", dir.file("data"));
    std::filesystem::create_directories(dir.file("home"));
    std::filesystem::create_directories(dir.file("data"));
    // The hook hands requests only through a data folder nobody else can write.
    std::filesystem::permissions(dir.file("data"), std::filesystem::perms::owner_all);
    dir.write("data/approval.json", R"({"editsMode":"always"})");
    const std::string project = dir.file("project");
    dir.write("project/CLAUDE.md",
        "## Key Rules\n\n- `uv run` for all Python execution\n- Edit template not settings.json directly -- run `bash "
        "install.sh` to apply\n- Knowledge DB: `data/knowledge-db/` via knowledge-db skill\n");

    ProgramIsland::installWidgetFamilies();
    IslandController island(IslandFixture::screen(), nullptr,
        ProgramIsland::environment(nullptr, std::make_shared<SettingsControllerLink>()));
    island.start();
    ASSERT_NE(dynamic_cast<SessionArea*>(&island.sessionArea()), nullptr)
        << "the program's island runs the session area";

    const std::vector<std::string> agentEnv = { "TARNLIGHT_DATA_ROOT=" + dir.file("data"), "HOME=" + dir.file("home"),
        "PATH=/usr/bin:/bin" };
    struct Round {
        const char* name;
        bool allow;
        std::string decision;
        std::string answer;
    };
    for (const Round& round : { Round { "approve", true, R"({"allow":true})", allowAnswer },
             Round { "reject", false, R"({"allow":false,"reason":"Rejected in the tarnlight notch"})", denyAnswer } }) {
        SCOPED_TRACE(round.name);
        const std::string payload = editPayload(project);
        hooktest::FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, agentEnv);
        agent.send(payload);

        // The card is up and the island open enough to take the click.
        const SessionAreaPort& sessions = island.inspect().sessions();
        ASSERT_TRUE(turnUntil(
            [&] {
                return sessions.approvalRequest() && island.layout().result().terminals && island.layout().result().terminals->approval
                    && island.layout().result().terminals->approval->alpha > 0.99 && SessionArea::ready(island);
            },
            30000))
            << "no approval card on the island: request " << bool(sessions.approvalRequest()) << ", card built "
            << bool(sessions.approvalCard()) << ", in the input " << bool(island.layout().context().terminals.approval) << ", placed "
            << bool(island.layout().result().terminals && island.layout().result().terminals->approval) << ", progress "
            << island.inspect().open().progress() << ", pending files " << namesIn(SessionPaths::pending()).size();
        // Where a button is on the view now: the island keeps easing for a moment after the card comes up.
        auto onView = [&](double x, double y) -> std::optional<PointF> {
            const std::optional<WidgetCanvas> canvas
                = static_cast<IslandGeometry&>(island.geometry()).terminalsCanvas(island);
            if (!canvas || !island.layout().result().terminals || !island.layout().result().terminals->approval)
                return std::nullopt;
            return PointF { canvas->originX + x * canvas->scaleX, canvas->topY - y * canvas->scaleY };
        };
        auto buttonRect = [&] {
            const ApprovalPlace& card = *island.layout().result().terminals->approval;
            return round.allow ? card.approveRect : card.rejectRect;
        };

        // What the user sees: Approve's light fill above its label, on the card's dark grey.
        if (round.allow) {
            QWidget* view = island.canvas();
            QColor fill, beside;
            const bool drawn = turnUntil(
                [&] {
                    QImage shot(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
                    shot.setDevicePixelRatio(2);
                    shot.fill(Qt::transparent);
                    view->render(&shot);
                    const RectF button = buttonRect();
                    const std::optional<PointF> top = onView(button.midX(), button.y + 3);
                    const std::optional<PointF> left = onView(button.x - 30, button.y + 3);
                    if (!top || !left)
                        return false;
                    auto pixel = [&](PointF p) {
                        return shot.pixelColor(int(p.x * 2), int((view->height() - p.y) * 2));
                    };
                    fill = pixel(*top);
                    beside = pixel(*left);
                    return fill.red() > 200 && fill.green() > 200 && beside.red() < 120;
                },
                30000);
            EXPECT_TRUE(drawn) << "Approve is not drawn where it takes clicks: " << qPrintable(fill.name()) << " on "
                               << qPrintable(beside.name());
        }
        const std::optional<PointF> at = onView(buttonRect().midX(), buttonRect().midY());
        ASSERT_TRUE(at);
        const PointF centre = *at;

        // Held still while the click lands, so the decision file can be read before the hook takes it.
        agent.signalGroup(SIGSTOP);
        island.input().mouseDown(island, centre);
        island.input().mouseUp(island, centre);
        const std::string pending = SessionPaths::pending();
        const std::string decisions = SessionPaths::decisions();
        const std::vector<std::string> written = namesIn(decisions);
        const std::string decision = written.size() == 1 ? readFile(decisions + "/" + written[0]) : std::string();
        agent.signalGroup(SIGCONT);
        ASSERT_EQ(written.size(), 1u) << "one decision file";
        EXPECT_EQ(nlohmann::json::parse(decision, nullptr, false), nlohmann::json::parse(round.decision));

        EXPECT_EQ(agent.finish(), 0);
        EXPECT_EQ(agent.output(), round.answer);
        EXPECT_TRUE(namesIn(pending).empty());
        EXPECT_TRUE(namesIn(decisions).empty());
        // The card leaves with its request.
        EXPECT_TRUE(turnUntil([&] { return !sessions.approvalRequest(); }, 30000));
    }
    island.stopDrawing();
}

}
