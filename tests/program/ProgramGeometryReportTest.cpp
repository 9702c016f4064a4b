// The program in developer mode keeps its geometry report: written at start, rewritten as the island
// changes, and its points lead back to what they name.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "program/ProgramFixture.h"
#include "records/ApprovalRequest.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

std::string reportPath()
{
    return ProgramFixture::home() + "/home/bright-moor/selftest/geometry.txt";
}

std::map<std::string, std::string> report()
{
    std::map<std::string, std::string> out;
    std::istringstream in(testsupport::readFile(reportPath()).value_or(""));
    for (std::string line; std::getline(in, line);)
        out[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return out;
}

PointF parsePoint(const std::string& text)
{
    const std::size_t comma = text.find(',');
    return { std::stod(text.substr(0, comma)), std::stod(text.substr(comma + 1)) };
}

}

TEST(ProgramGeometryReport, TheProgramInDeveloperModeRewritesItsReport)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return std::filesystem::exists(reportPath()); }));
    EXPECT_EQ(testsupport::readFile(reportPath())->rfind("coords=top-left\n", 0), 0u);
    EXPECT_EQ(report()["motion"].rfind("open:0.0,want:0", 0), 0u) << report()["motion"];
    // The input log of the run was not lost to the report making its folder.
    EXPECT_TRUE(std::filesystem::exists(ProgramFixture::home() + "/home/bright-moor/selftest/input.log"));

    ASSERT_TRUE(program.openIsland());
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return report()["motion"].rfind("open:1.0,want:1", 0) == 0; }, 30000))
        << report()["motion"];

    // "center" leads back, through the pointer commands' conversion, to the middle of the open island.
    IslandController& island = program.island();
    const PointF centre = parsePoint(report()["center"]);
    const PointF view = IslandInput::fromTopLeft(island, centre.x, centre.y);
    const RectF expanded = island.geometry().targetExpandedRect(island);
    EXPECT_NEAR(view.x, expanded.midX(), 0.06);
    EXPECT_NEAR(view.y, expanded.midY(), 0.06);
    // The window was never shown: no window number yet.
    EXPECT_EQ(report()["settings"].rfind("closed,policy=accessory,window=0,pane=", 0), 0u) << report()["settings"];
}

TEST(ProgramGeometryReport, TheApproveButtonItNamesAnswersTheRequest)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ApprovalRequest request;
    request.id = "req-geometry";
    request.session = "5c1e-geometry-report";
    request.agent = "claude";
    request.tool = "Bash";
    request.kind = "shell";
    request.cwd = ProgramFixture::home() + "/project";
    request.pid = ::getpid();
    request.command = "git push origin main";
    request.created = double(QDateTime::currentMSecsSinceEpoch()) / 1000 - 1;
    writeJSON(request, SessionPaths::file(SessionPaths::pending(), request.id));
    ProgramFixture program;
    // The card is up and still: its place in the report is where it is drawn.
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            return program.island().layout().result().terminals && program.island().layout().result().terminals->approval && program.island().layout().result().terminals->approval->alpha > 0.99
                && program.island().inspect().open().progress() > 0.99
                && report()["approval"].rfind("req-geometry|", 0) == 0;
        },
        30000))
        << report()["approval"];
    // A report written while the card still eased names where it was then; on a busy machine the next
    // one comes late. Waited for until the report names where the button is drawn now.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        const std::string named = report()["approval.approve"];
        if (named.find(',') == std::string::npos || !program.island().layout().result().terminals || !program.island().layout().result().terminals->approval)
            return false;
        const PointF at = parsePoint(named);
        const PointF view = IslandInput::fromTopLeft(program.island(), at.x, at.y);
        const std::optional<PointF> drawn = program.terminalsPoint(program.island().layout().result().terminals->approval->approveRect);
        return drawn && std::abs(drawn->x - view.x) < 1.5 && std::abs(drawn->y - view.y) < 1.5;
    })) << "the report names Approve at "
        << report()["approval.approve"];
    const PointF approve = parsePoint(report()["approval.approve"]);
    program.click(IslandInput::fromTopLeft(program.island(), approve.x, approve.y));
    EXPECT_TRUE(std::filesystem::exists(SessionPaths::file(SessionPaths::decisions(), "req-geometry")));
}
