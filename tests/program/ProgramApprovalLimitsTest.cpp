// Approval requests at the edges of what a card holds, as an agent makes them: the real hook runs on a
// Write and the running program shows the card and takes the answer. A Write of megabytes of combining
// accents once made a request the program never read (no card, the Write ran unasked after the wait);
// a Write over a file too large to compare once said the file would be created; a Write too large for
// the hook to read once showed as an empty new file; a command ending in U+202E "evil" read "live".

#include "BuildPaths.h"
#include "foundation/Prefs.h"
#include "hook/FakeAgent.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/SessionAreaPort.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "records/ApprovalRequest.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "support/Tools.h"
#include "widgets/WidgetContext.h"

#include <QDateTime>
#include <QDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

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

    // The card is up for a request and takes clicks: its buttons are hit where they are drawn, in a view
    // as tall as its panel (the panel grows for the card, and on a busy machine its view follows later).
    bool cardShows()
    {
        IslandController& c = program.island();
        const SessionAreaPort& sessions = c.inspect().sessions();
        const auto hitAt = [&](const RectF& rect, IslandButton::Kind kind) {
            const std::optional<PointF> at = program.terminalsPoint(rect);
            const std::optional<IslandButton> hit = at ? c.sessionArea().buttonAt(c, *at) : std::nullopt;
            return hit && hit->kind == kind;
        };
        return ProgramFixture::turnUntil(
            [&] {
                if (!(sessions.approvalCard() && sessions.approvalRequest() && sessions.approvalCard()->id.toStdString() == sessions.approvalRequest()->id
                        && c.layout().result().terminals && c.layout().result().terminals->approval
                        && c.layout().result().terminals->approval->alpha > 0.99 && c.inspect().open().progress() > 0.99))
                    return false;
                const ApprovalPlace& card = *c.layout().result().terminals->approval;
                return program.view().height() == c.window()->height()
                    && hitAt(card.approveRect, IslandButton::Kind::approve)
                    && hitAt(card.rejectRect, IslandButton::Kind::reject);
            },
            // The hook reads tens of megabytes first, slowly on a busy machine.
            120000);
    }

    void click(bool approve)
    {
        const ApprovalPlace& card = *program.island().layout().result().terminals->approval;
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
    const SessionAreaPort& sessions = program.island().inspect().sessions();
    EXPECT_EQ(sessions.approvalRequest()->newText, repeated(accented, ApprovalRequest::maxTextBytes / accented.size()));
    EXPECT_EQ(sessions.approvalCard()->title, "Claude wants to create accents.txt");
    ASSERT_FALSE(sessions.approvalCard()->lines.empty());
    EXPECT_TRUE(sessions.approvalCard()->lines[0].text.startsWith(QString::fromUtf8(accented)));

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
    const SessionAreaPort& sessions = program.island().inspect().sessions();
    EXPECT_EQ(sessions.approvalCard()->title, "Claude wants to rewrite build.log");
    ASSERT_EQ(sessions.approvalCard()->lines.size(), 3u);
    EXPECT_EQ(sessions.approvalCard()->lines[0].kind, DiffLine::Kind::note);
    EXPECT_EQ(sessions.approvalCard()->lines[0].text, "(current file: 4.56 MB, not shown)");
    EXPECT_EQ(sessions.approvalCard()->lines[1], (DiffLine { DiffLine::Kind::add, "cleared", 1 }));

    click(false);
    EXPECT_EQ(agent->finish(), 0);
    EXPECT_EQ(agent->output(), denyAnswer);
    EXPECT_EQ(std::filesystem::file_size(project() + "/build.log"), 4'560'000u) << "nothing wrote the file";
}

TEST_F(ProgramApprovalLimits, WriteTooLargeForTheHookSaysSo)
{
    // Past what the hook parses whole: it reads on through a scan that keeps no text this long.
    auto agent = startAgent(writePayload(project() + "/huge.bin", std::string(70 << 20, 'x')));

    ASSERT_TRUE(cardShows()) << "no card for the request";
    const SessionAreaPort& sessions = program.island().inspect().sessions();
    EXPECT_TRUE(sessions.approvalRequest()->textOmitted);
    EXPECT_EQ(sessions.approvalCard()->title, "Claude wants to create huge.bin");
    EXPECT_EQ(sessions.approvalCard()->lines,
        (std::vector<DiffLine> { { DiffLine::Kind::note, "(content too large to show)", std::nullopt } }));

    click(false);
    EXPECT_EQ(agent->finish(), 0);
    EXPECT_EQ(agent->output(), denyAnswer);
    EXPECT_FALSE(std::filesystem::exists(project() + "/huge.bin"));
}

struct BidiCase {
    const char* name;
    AppLanguage language;
    const char* title;
};

void PrintTo(const BidiCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramApprovalBidi : public ProgramApprovalLimits, public testing::WithParamInterface<BidiCase> { };

// The card as the user sees it, in the island's own width: the override shows as a mark and the
// command keeps its order. The picture is left in the artefact folder for review.
TEST_P(ProgramApprovalBidi, CommandShowsItsControlsAsMarks)
{
    // As the language picker of the settings sets it.
    Prefs::shared().setLanguage(GetParam().language);
    ApprovalRequest request;
    request.id = "req-bidi";
    request.session = "5c1e-approval-bidi";
    request.agent = "claude";
    request.tool = "Bash";
    request.kind = "shell";
    request.cwd = project();
    request.pid = ::getpid();
    request.note = "Tidy up";
    request.command = "echo \u202Eevil\ngrep -n 'שלום' notes.txt\ngit commit -m '👩\u200D💻 ship'";
    request.created = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    writeJSON(request, SessionPaths::file(SessionPaths::pending(), request.id));

    const SessionAreaPort& sessions = program.island().inspect().sessions();
    const QString title = QString::fromUtf8(GetParam().title);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return sessions.approvalCard() && sessions.approvalCard()->title == title; }))
        << "no card in the language";
    ASSERT_TRUE(cardShows()) << "no card for the request";
    ASSERT_EQ(sessions.approvalCard()->lines.size(), 4u);
    EXPECT_EQ(sessions.approvalCard()->lines[1].text, QString::fromUtf8("echo ⟨U+202E⟩evil"));
    EXPECT_EQ(sessions.approvalCard()->lines[3].text, QString::fromUtf8("git commit -m '👩\u200D💻 ship'"));
    // The island's box shows one row here: scrolled to the command's first line, as a wheel over the diff
    // scrolls it.
    const std::optional<PointF> diff = program.terminalsPoint(program.island().layout().result().terminals->approval->diffBox);
    ASSERT_TRUE(diff);
    program.island().sessionArea().scrollBy(program.island(), *diff, -15);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.island().layout().result().terminals->approval->diffScroll == 15; }));
    ASSERT_TRUE(cardShows());
    // Pictured once the frames drawn since show the card still.
    const int painted = program.view().paintCount();
    ASSERT_TRUE(
        ProgramFixture::turnUntil([&] { return program.view().paintCount() >= painted + 2 && !program.island().inspect().frame().pictureMoving; }));
    const QImage image = program.view().grab().toImage();
    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    EXPECT_TRUE(image.save(QString::fromStdString(testsupport::artefactDir())
        + QStringLiteral("/island-approval-bidi-%1.png").arg(QString::fromUtf8(GetParam().name))));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramApprovalBidi,
    testing::Values(BidiCase { "en", AppLanguage::en, "Claude wants to run a command" },
        BidiCase { "de", AppLanguage::de, "Claude möchte einen Befehl ausführen" }),
    testing::PrintToStringParamName());

}
