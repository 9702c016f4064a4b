/*
 * Checks the JSON dump written for one row's session and the contact sheet that lays images out in
 * a grid. The dump tests put sessions into a map behind the session area, ask for a row's dump and
 * compare the file that results. The sheet tests need no island: they fill images with a known
 * colour, call contactSheet and read single pixels back. Sheets have two pixels to a point, so
 * positions are given in points and doubled on reading.
 */
#include "devtools/SelfTestShots.h"

#include "devtools/CommandFile.h"
#include "devtools/DevTools.h"
#include "island/IslandFixture.h"
#include "records/AgentSession.h"
#include "sessions/GrokSessionLog.h"
#include "sessions/GrokTestLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

// Rows 1 and up stand for the sessions given; row 0 has none.
class SessionsByRow final : public testsupport::NoSessionArea {
public:
    std::map<std::uint32_t, AgentSession> rows;
    std::optional<AgentSession> topSession(IslandController&, std::uint32_t row) override
    {
        // Uses find because the map's operator[] would add an empty session for an unknown row,
        // and the row would then seem to have one.
        auto it = rows.find(row);
        return it == rows.end() ? std::nullopt : std::optional(it->second);
    }
};

class DumpIsland : public ::testing::Test, public IslandFixture {
public:
    std::string devHome = dir.file("dev-home");
    std::string folder = devHome + "/bright-moor/selftest";
    // Shared with the controller, so sessions a test adds after the island is built are still
    // seen.
    std::shared_ptr<SessionsByRow> sessions = std::make_shared<SessionsByRow>();
    std::shared_ptr<DevTools> tools;
    std::unique_ptr<IslandController> c;
    // Must stay declared before grok, whose initialiser copies this path into its lambda.
    std::string grokRoot = dir.file("grok-sessions");
    GrokSessionLog grok { GrokSessionLog::Services { {}, {}, {}, [root = grokRoot] { return root; } } };

    DumpIsland()
    {
        DevTools::Environment env;
        env.home = devHome;
        env.developerMode = true;
        tools = std::make_shared<DevTools>(env);
        // Written with this-> because the local env above hides the fixture's function of that
        // name.
        IslandController::Environment e = this->env();
        e.sessions = sessions;
        e.devtools = tools;
        c = island(e);
    }

    std::string dumpPath() const { return folder + "/termdetail/dump.json"; }
    // Runs the dump and waits for the file it writes.
    nlohmann::json dump(std::uint32_t row)
    {
        // Without this the wait below would end at once on the previous dump.
        fs::remove(dumpPath());
        tools->commands().shots().dumpTerminal(*c, row, grok);
        QElapsedTimer timer;
        timer.start();
        // Handles events while waiting, so work that reports back through the event loop can
        // finish. After 30 seconds it gives up, and a missing file reads as JSON null, so the
        // caller's comparison fails instead of hanging. The file is parsed as soon as it exists,
        // so it has to appear complete.
        while (!fs::exists(dumpPath()) && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return nlohmann::json::parse(testsupport::readFile(dumpPath()).value_or("null"));
    }
};

AgentSession session(const std::string& id, const std::string& agent)
{
    AgentSession s;
    s.id = id;
    s.agent = agent;
    // The Grok test encodes this same path to place its log, so the two must match.
    s.cwd = "/work/proj";
    s.state = SessionState::running;
    return s;
}

TEST_F(DumpIsland, ARowWithoutSessionsIsItsIdAlone)
{
    // Row 7 is not in the map, so neither "session" nor "activity" is written. A row with a
    // session does get "activity", as null when there is nothing to show.
    EXPECT_EQ(dump(7), (nlohmann::json { { "row", 7 } }));
    EXPECT_TRUE(std::ranges::any_of(logLines(), [](const std::string& l) { return l.ends_with("term-dump 7"); }));
}

TEST_F(DumpIsland, SessionFieldsAppearOnlyWhenTheSessionHasThem)
{
    sessions->rows[1] = session("s-min", "codex");
    AgentSession full = session("s-full", "claude");
    full.state = SessionState::waiting;
    full.turnStarted = 1700000000.5;
    full.turnEnded = 1700000010;
    full.toolName = "Edit";
    full.toolTarget = "src/main.cpp";
    sessions->rows[2] = full;

    // The whole object is compared, so an extra key would fail too: the working folder that
    // session() sets is not part of the dump.
    EXPECT_EQ(dump(1),
        (nlohmann::json { { "row", 1 }, { "activity", nullptr },
            { "session", { { "id", "s-min" }, { "agent", "codex" }, { "state", "running" } } } }));
    EXPECT_EQ(dump(2),
        (nlohmann::json { { "row", 2 }, { "activity", nullptr },
            { "session",
                { { "id", "s-full" }, { "agent", "claude" }, { "state", "waiting" }, { "turnStarted", 1700000000.5 },
                    { "turnEnded", 1700000010.0 }, { "toolName", "Edit" }, { "toolTarget", "src/main.cpp" } } } }));
    // Sorted keys, indented: a script can diff two dumps.
    const std::string text = testsupport::readFile(dumpPath()).value_or("");
    // Compared in the raw text, because a parsed object no longer shows how the file was laid out.
    EXPECT_LT(text.find("\"activity\""), text.find("\"row\""));
    EXPECT_LT(text.find("\"row\""), text.find("\"session\""));
    EXPECT_NE(text.find("\n  \"row\": 2"), std::string::npos) << text;
}

TEST_F(DumpIsland, AGrokSessionCarriesItsActivityFreshlyRead)
{
    sessions->rows[3] = session("g1", "grok");
    sessions->rows[4] = session("g-none", "grok");
    // The log lies under the root by encoded working folder, then session ID, then updates.jsonl.
    // Only g1 gets one, so g-none has no activity to read.
    const std::string folder = GrokSessionLog::encodeFolderName("/work/proj").value();
    const std::string logFolder = grokRoot + "/" + folder + "/g1";
    fs::create_directories(logFolder);
    std::ofstream(logFolder + "/updates.jsonl")
        << groktest::updateLine(groktest::toolCall("a", { { "title", "read_file" } }), groktest::promptMeta("p1"));

    const nlohmann::json withLog = dump(3);
    ASSERT_TRUE(withLog.contains("activity"));
    ASSERT_TRUE(withLog["activity"].is_object()) << withLog.dump(2);
    // Asks the same log object the dump used. The assertions above have shown that the dump found
    // an activity, so one is expected here as well.
    EXPECT_EQ(withLog["activity"], grok.activity("g1")->dumpObject());
    EXPECT_NE(withLog["activity"].dump().find("read_file"), std::string::npos);
    EXPECT_EQ(dump(4)["activity"], nullptr) << "a Grok session whose log holds nothing";
}

TEST_F(DumpIsland, ASessionThatCannotBeWrittenLeavesTheOldDump)
{
    // Bytes that are not UTF-8 make no JSON text.
    sessions->rows[5] = session("s\xff", "claude");
    ASSERT_EQ(dump(2), (nlohmann::json { { "row", 2 } }));
    // Called directly, because dump() would first delete the file that has to survive and then
    // wait its full 30 seconds.
    tools->commands().shots().dumpTerminal(*c, 5, grok);
    EXPECT_EQ(
        nlohmann::json::parse(testsupport::readFile(dumpPath()).value_or("null")), (nlohmann::json { { "row", 2 } }));
}

TEST_F(DumpIsland, TheCommandReadsItsRowIDAsARowID)
{
    // "+5" is row 5. "-1" is no row ID and falls back to 0, just as a missing word does.
    for (auto [line, row] : { std::pair { "term-dump +5", 5u }, std::pair { "term-dump -1", 0u },
             std::pair { "term-dump", 0u }, std::pair { "term-dump 12", 12u } }) {
        fs::remove(dumpPath());
        tools->commands().run(*c, CommandFile::parse(QString::fromLatin1(line)).front());
        // Read without waiting: for a row that has no session, the file must be there when run
        // returns.
        EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(dumpPath()).value_or("null")),
            (nlohmann::json { { "row", row } }))
            << line;
    }
}

TEST(CatContactSheet, FourCellsARowFromTheTop)
{
    QImage cat(420, 300, QImage::Format_ARGB32_Premultiplied);
    // Transparent shots let the plate behind them show, so the pixels read below are those of the
    // sheet itself.
    cat.fill(Qt::transparent);
    std::vector<SelfTestShots::Shot> shots(14, { QStringLiteral("x"), cat });
    const QImage sheet = SelfTestShots::contactSheet(shots);
    // A cell is 320 × 250 points. Four across make 4 × 320 × 2 = 2560 pixels, and 14 shots need
    // four rows, which makes 4 × 250 × 2 = 2000.
    ASSERT_EQ(sheet.size(), QSize(2560, 2000));
    auto at = [&](double x, double y) { return QColor(sheet.pixel(int(x * 2), int(y * 2))); };
    const QColor background(16, 16, 18), plate(0, 0, 0);
    EXPECT_EQ(at(4, 4), background);
    // The first cell's plate: 304 × 234 points from (8, 8), corners rounded.
    EXPECT_EQ(at(160, 12), plate);
    // The plate spans x 8 to 312 and y 8 to 242, so 310 is still on it while 245 lies below it.
    EXPECT_EQ(at(310, 120), plate);
    EXPECT_EQ(at(9, 9), background) << "a rounded corner";
    EXPECT_EQ(at(160, 245), background) << "the gap below the first row";
    // The last row holds two cells: the 14th plate is there, a 15th is not.
    EXPECT_EQ(at(320 + 160, 750 + 12), plate);
    // The fourth row starts at 3 × 250 = 750, and its third cell at 2 × 320 = 640.
    EXPECT_EQ(at(640 + 160, 750 + 12), background);
}

TEST(CatContactSheet, TheShotsStandInTheirCells)
{
    QImage red(420, 300, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const QImage sheet = SelfTestShots::contactSheet({ { QString(), red } });
    // A single shot still gives the full width of four cells, with one row of 250 × 2 = 500
    // pixels.
    ASSERT_EQ(sheet.size(), QSize(2560, 500));
    // Drawn at half its pixels (210 × 150 points), 14 points right of the cell's middle, its foot 40
    // points above the cell's foot: x 69 … 279, y 52 … 202.
    auto at = [&](double x, double y) { return QColor(sheet.pixel(int(x * 2), int(y * 2))); };
    // The first two points lie one point inside opposite corners of the shot. The next two lie
    // just left of it and just below it, where the black plate shows.
    EXPECT_EQ(at(70, 53), QColor(Qt::red));
    EXPECT_EQ(at(278, 201), QColor(Qt::red));
    EXPECT_EQ(at(66, 100), QColor(Qt::black));
    EXPECT_EQ(at(150, 205), QColor(Qt::black));
}

}
