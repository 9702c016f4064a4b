/*
 * Checks how GrokLogParser turns a session's logs into a GrokActivity. parse takes two texts of
 * one JSON object per line, updates and events, plus the session folder: the updates build the
 * steps, the files changed and the tokens of the newest prompt, the events give the phase and tool
 * durations, and the folder holds the terminal log of a running command. Each ParseCase writes its
 * files, parses, and inspects the result in its own check function. Smaller tables then call
 * lineCount, outputLines, terminalTail and asInt directly, and the last tests cover applyEdits and
 * dumpObject.
 */
#include "sessions/GrokLogParser.h"

#include "GrokTestLines.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace groktest;

namespace {

struct ParseCase {
    const char* name;
    std::string updates;
    std::string events;
    std::map<std::string, std::string> files; // relative to the session folder
    std::function<void(const GrokActivity&)> check;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::string> ids(const GrokActivity& a)
{
    std::vector<std::string> out;
    for (const auto& s : a.steps)
        out.push_back(s.id);
    return out;
}

std::string numberedLines(const std::string& prefix, int count)
{
    // No feed follows the last line, since it would add an empty row to the diff: count lines give
    // exactly count rows.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? "\n" : "") + prefix + std::to_string(i);
    return out;
}

std::string fifteenCalls()
{
    std::string out = updateLine(toolCall("c0"), promptMeta("p"));
    for (int i = 1; i < 15; ++i)
        out += updateLine(toolCall("c" + std::to_string(i)));
    return out;
}

const Json exampleEdits = { { "details", Json::array({ edit("a\nb\n", "c\n", 10) }) } };

std::string bashDone(const std::string& id, const std::string& command, const std::string& output, int exitCode)
{
    // A finished command takes two lines: the call brings the command and the completion brings
    // exit code and output. Both use the same id, so they end up in one step.
    return updateLine(toolCall(id, { { "rawInput", { { "command", command } } } }))
        + updateLine(toolUpdate(id,
            { { "status", "completed" },
                { "rawOutput",
                    { { "type", "Bash" }, { "command", command }, { "exit_code", exitCode },
                        { "output_for_prompt", output } } } }));
}

class ParseTest : public testing::TestWithParam<ParseCase> { };

TEST_P(ParseTest, BuildsTheActivity)
{
    testsupport::TempDir dir;
    for (const auto& [name, content] : GetParam().files)
        dir.write(name, content);
    GetParam().check(GrokLogParser::parse(GetParam().updates, GetParam().events, dir.path()));
}

// A new prompt id drops the steps gathered so far, and a repeated one does not. Lines that cannot
// be read are passed over one at a time, so even 20000 open brackets cost only their own line. For
// tokens the last usable number wins: 1200 gives way to 1500.7, stored as 1500, and the text 9
// changes nothing.
INSTANTIATE_TEST_SUITE_P(Prompts, ParseTest,
    testing::Values(ParseCase { "switchKeepsOnlyStepsAfterIt",
                        updateLine(toolCall("a"), promptMeta("p1")) + updateLine(toolCall("b"))
                            + updateLine(toolCall("c"), promptMeta("p2")) + updateLine(toolCall("d")),
                        "", {},
                        [](const GrokActivity& a) {
                            EXPECT_EQ(a.promptID, "p2");
                            EXPECT_EQ(ids(a), (std::vector<std::string> { "c", "d" }));
                        } },
        ParseCase { "samePromptAgainKeepsSteps",
            updateLine(toolCall("a"), promptMeta("p1")) + updateLine(toolCall("b"), promptMeta("p1")), "", {},
            [](const GrokActivity& a) {
                EXPECT_EQ(ids(a), (std::vector<std::string> { "a", "b" }));
            } },
        ParseCase { "promptIdInsideTheUpdate",
            updateLine(toolCall("a"), promptMeta("p1"))
                + updateLine({ { "sessionUpdate", "user_message_chunk" }, { "prompt_id", "p2" } })
                + updateLine(toolCall("b")),
            "", {},
            [](const GrokActivity& a) {
                // The id may also sit inside the update as prompt_id. The message chunk adds no
                // step but still ends prompt p1, which drops a.
                EXPECT_EQ(a.promptID, "p2");
                EXPECT_EQ(ids(a), (std::vector<std::string> { "b" }));
            } },
        ParseCase { "fifteenCallsKeepNewestTwelve", fifteenCalls(), "", {},
            [](const GrokActivity& a) {
                // 15 calls less the 3 oldest leave c3 to c14. The size is asserted first because
                // front and back need a non-empty vector.
                ASSERT_EQ(a.steps.size(), 12u);
                EXPECT_EQ(a.steps.front().id, "c3");
                EXPECT_EQ(a.steps.back().id, "c14");
            } },
        ParseCase { "allInvalidUpdatesStillTakePhase", "not json\n{\"params\": [1,2]}\n[1]\n{broken\n",
            eventLine({ { "type", "phase_changed" }, { "phase", "thinking" }, { "ts", 12.5 } }), {},
            [](const GrokActivity& a) {
                EXPECT_FALSE(a.promptID);
                EXPECT_TRUE(a.steps.empty());
                EXPECT_EQ(a.phase, "thinking");
                EXPECT_EQ(a.phaseAt, 12.5);
            } },
        ParseCase { "deeplyNestedLineSkipped", std::string(20000, '[') + "\n" + updateLine(toolCall("a")), "", {},
            [](const GrokActivity& a) { EXPECT_EQ(ids(a), (std::vector<std::string> { "a" })); } },
        ParseCase { "crlfLineEnds",
            "{\"params\":{\"_meta\":{\"promptId\":\"p\"},\"update\":{\"sessionUpdate\":\"tool_call\",\"toolCallId\":"
            "\"a\"}}}\r\n{\"params\":{\"update\":{\"sessionUpdate\":\"tool_call\",\"toolCallId\":\"b\"}}}\r\n",
            "", {},
            [](const GrokActivity& a) {
                EXPECT_EQ(a.promptID, "p");
                EXPECT_EQ(ids(a), (std::vector<std::string> { "a", "b" }));
            } },
        ParseCase { "turnTokensLastWinsAndFractionDropped",
            updateLine({ { "sessionUpdate", "turn_completed" }, { "usage", { { "totalTokens", 1200 } } } })
                + updateLine({ { "sessionUpdate", "turn_completed" }, { "usage", { { "totalTokens", 1500.7 } } } })
                + updateLine({ { "sessionUpdate", "turn_completed" }, { "usage", { { "totalTokens", "9" } } } }),
            "", {}, [](const GrokActivity& a) { EXPECT_EQ(a.turnTokens, 1500); } }));

// The sources of a name are ranked: an id such as ws_1 beats the tool name in _meta, which beats
// the title. A title in a later update fills the name only while none is known, so grep is taken
// but Edit file does not replace edit. A call whose id is empty or not text makes no step.
INSTANTIATE_TEST_SUITE_P(Names, ParseTest,
    testing::Values(ParseCase { "webSearchIdWinsOverEverything",
                        updateLine(toolCall("ws_1",
                            { { "title", "Fetch" }, { "_meta", { { "x.ai/tool", { { "name", "read" } } } } } })),
                        "", {}, [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).name, "web_search"); } },
        ParseCase { "namespacedNameBeatsTitle",
            updateLine(
                toolCall("a", { { "title", "Read" }, { "_meta", { { "x.ai/tool", { { "name", "read_file" } } } } } })),
            "", {}, [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).name, "read_file"); } },
        ParseCase { "unknownBecomesToolThenLearnsTitle",
            updateLine(toolCall("a")) + updateLine(toolUpdate("a", { { "title", "grep" } })), "", {},
            [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).name, "grep"); } },
        ParseCase { "titleDoesNotReplaceAKnownName",
            updateLine(toolCall("a", { { "title", "edit" } }))
                + updateLine(toolUpdate("a", { { "title", "Edit file" } })),
            "", {}, [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).name, "edit"); } },
        ParseCase { "callWithoutIdIsSkipped",
            updateLine(toolCall("")) + updateLine({ { "sessionUpdate", "tool_call" }, { "toolCallId", 5 } }), "", {},
            [](const GrokActivity& a) { EXPECT_TRUE(a.steps.empty()); } }));

// A step's target is a short label, while path and command hold the full values. A target once set
// stays, so a second url does not replace the first. A pattern wins over a url and is cut to 60
// characters with no ellipsis, unlike a command.
INSTANTIATE_TEST_SUITE_P(Inputs, ParseTest,
    testing::Values(
        ParseCase { "commandTargetIsItsFirstLineCut",
            updateLine(toolCall("a",
                { { "rawInput",
                    { { "command",
                        "  npm run build -- --a-very-long-flag-list-that-goes-on-and-on-forever\nnext" } } } })),
            "", {},
            [](const GrokActivity& a) {
                // The label is the first line without its leading blanks, cut to 60 characters
                // with an ellipsis added as the 61st; command keeps the text whole.
                EXPECT_EQ(a.steps.at(0).target, "npm run build -- --a-very-long-flag-list-that-goes-on-and-on…");
                EXPECT_EQ(a.steps.at(0).command,
                    "  npm run build -- --a-very-long-flag-list-that-goes-on-and-on-forever\nnext");
            } },
        ParseCase { "pathTargetIsLastComponent",
            updateLine(
                toolCall("a", { { "rawInput", { { "target_file", "" }, { "file_path", "/src/app/main.cpp" } } } })),
            "", {},
            [](const GrokActivity& a) {
                EXPECT_EQ(a.steps.at(0).path, "/src/app/main.cpp");
                EXPECT_EQ(a.steps.at(0).target, "main.cpp");
            } },
        ParseCase { "patternCutWithoutEllipsis",
            updateLine(toolCall("a", { { "rawInput", { { "pattern", std::string(70, 'p') }, { "url", "u" } } } })), "",
            {}, [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).target, std::string(60, 'p')); } },
        ParseCase { "targetSetOnceStays",
            updateLine(toolCall("a", { { "rawInput", { { "url", "https://one" } } } }))
                + updateLine(toolUpdate("a", { { "rawInput", { { "url", "https://two" } } } })),
            "", {}, [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).target, "https://one"); } },
        ParseCase { "readFileOutputGivesPathAndTarget",
            updateLine(toolCall("a"))
                + updateLine(toolUpdate("a",
                    { { "rawOutput",
                        { { "type", "ReadFile" }, { "FileContent", { { "absolute_path", "/x/y.txt" } } } } } })),
            "", {},
            [](const GrokActivity& a) {
                EXPECT_EQ(a.steps.at(0).path, "/x/y.txt");
                EXPECT_EQ(a.steps.at(0).target, "y.txt");
            } },
        ParseCase { "bashUpdateWithoutExitCodeClearsIt",
            bashDone("b", "make", "ok", 2)
                + updateLine(toolUpdate("b", { { "rawOutput", { { "type", "Bash" }, { "output_for_prompt", 3 } } } })),
            "", {},
            [](const GrokActivity& a) {
                // The second Bash output has no exit code and a number where text belongs. It
                // replaces the first result as a whole, clearing exit code 2 and the line ok, but
                // the command stays because this update brings none.
                EXPECT_FALSE(a.steps.at(0).exitCode);
                EXPECT_TRUE(a.steps.at(0).outputLines.empty());
                EXPECT_EQ(a.steps.at(0).command, "make");
            } },
        ParseCase { "writeCountsContentOnce",
            updateLine(toolCall("w", { { "title", "write" }, { "rawInput", { { "file_path", "/p/new.txt" } } } }))
                + updateLine(toolUpdate("w", { { "rawOutput", { { "content", "a\nb\n" } } } }))
                + updateLine(toolUpdate("w", { { "rawOutput", { { "content", "x\ny\nz" } } } })),
            "", {}, [](const GrokActivity& a) {
                // The first content has 2 lines and the second 3; the second must neither be added
                // to the count nor replace it.
                EXPECT_EQ(a.steps.at(0).add, 2);
                ASSERT_EQ(a.files.size(), 1u);
                EXPECT_EQ(a.files[0], (GrokFileChange { "/p/new.txt", 2, 0 }));
            } }));

// Counts and rows are kept separately: del and add cover the whole edit, while diff is an excerpt
// of at most 40 rows, each cut to 200 characters. Rows survive only on the newest step that
// changes a file, but the counts stay on older steps and feed the totals in files.
INSTANTIATE_TEST_SUITE_P(Diffs, ParseTest,
    testing::Values(
        ParseCase { "editRowsExample",
            updateLine(toolCall("e")) + updateLine(toolUpdate("e", searchReplace("/p/a.txt", exampleEdits))), "", {},
            [](const GrokActivity& a) {
                const GrokStep& s = a.steps.at(0);
                EXPECT_EQ(s.del, 2);
                EXPECT_EQ(s.add, 1);
                EXPECT_EQ(s.path, "/p/a.txt");
                // Splitting a text that ends in a feed leaves an empty last piece, so del is 2 but
                // there are three removed rows, 10 to 12. Added rows carry on from there at 13.
                EXPECT_EQ(s.diff,
                    (std::vector<DiffRow> {
                        { 10, '-', "a" }, { 11, '-', "b" }, { 12, '-', "" }, { 13, '+', "c" }, { 14, '+', "" } }));
            } },
        ParseCase { "laterEditsOfTheSameCallAreNotCountedTwice",
            updateLine(toolUpdate("e", searchReplace("/p/a.txt", exampleEdits)))
                + updateLine(toolUpdate("e", searchReplace("/p/a.txt", Json::array({ edit("q", "r\ns") })))),
            "", {},
            [](const GrokActivity& a) {
                // Once a step has its edits, a second list is ignored; otherwise del and add would
                // both reach 3.
                EXPECT_EQ(a.steps.at(0).del, 2);
                EXPECT_EQ(a.steps.at(0).add, 1);
                EXPECT_EQ(a.steps.at(0).diff.size(), 5u);
            } },
        ParseCase { "fortyFiveRowsKeepFirstForty",
            updateLine(toolUpdate("e",
                searchReplace("/p/a.txt",
                    Json::array({ edit(numberedLines("o", 30), "", 1), edit(numberedLines("p", 10), numberedLines("n", 5), 100) })))),
            "", {},
            [](const GrokActivity& a) {
                // The two edits make 30 + 10 + 5 = 45 rows. The cap of 40 drops the five added
                // rows at the end, yet add still reports 5.
                const GrokStep& s = a.steps.at(0);
                EXPECT_EQ(s.del, 40);
                EXPECT_EQ(s.add, 5);
                ASSERT_EQ(s.diff.size(), 40u);
                EXPECT_EQ(s.diff[29], (DiffRow { 30, '-', "o29" }));
                EXPECT_EQ(s.diff[30], (DiffRow { 100, '-', "p0" }));
                EXPECT_EQ(s.diff[39], (DiffRow { 109, '-', "p9" }));
            } },
        ParseCase { "addedRowsWithoutAnyLineNumber",
            updateLine(toolUpdate("e", searchReplace("/p/a.txt", Json::array({ edit("", "x") })))), "", {},
            [](const GrokActivity& a) {
                // Nothing was removed and no line number was given, so there is no number to count
                // from.
                EXPECT_EQ(a.steps.at(0).diff, (std::vector<DiffRow> { { std::nullopt, '+', "x" } }));
            } },
        ParseCase { "newLineNumberRestartsAddedRows",
            updateLine(toolUpdate("e", searchReplace("/p/a.txt", Json::array({ edit("a", "b", 3, 7) })))), "", {},
            [](const GrokActivity& a) {
                // Without the new number 7 the added row would be 4, the line after the removed
                // one.
                EXPECT_EQ(a.steps.at(0).diff, (std::vector<DiffRow> { { 3, '-', "a" }, { 7, '+', "b" } }));
            } },
        ParseCase { "longRowCutToTwoHundredCharacters",
            updateLine(toolUpdate("e", searchReplace("/p/a.txt", Json::array({ edit("", std::string(250, 'x')) })))),
            "", {}, [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).diff.at(0).text, std::string(200, 'x')); } },
        ParseCase { "onlyNewestChangingStepKeepsRows",
            updateLine(toolUpdate("e1", searchReplace("/p/a.txt", exampleEdits)))
                + updateLine(toolUpdate("e2", searchReplace("/p/b.txt", Json::array({ edit("x", "y", 1) }))))
                + updateLine(toolCall("r", { { "rawInput", { { "target_file", "/p/c.txt" } } } })),
            "", {},
            [](const GrokActivity& a) {
                // The read r is newer but changes no file, so e2 keeps its rows. e1 loses its own
                // and still counts in files.
                ASSERT_EQ(a.steps.size(), 3u);
                EXPECT_TRUE(a.steps[0].diff.empty());
                EXPECT_EQ(a.steps[0].add, 1);
                EXPECT_EQ(a.steps[0].del, 2);
                EXPECT_EQ(a.steps[1].diff.size(), 2u);
                EXPECT_EQ(a.files,
                    (std::vector<GrokFileChange> { { "/p/a.txt", 1, 2 }, { "/p/b.txt", 1, 1 } }));
            } },
        ParseCase { "newerWriteWithoutRowsClearsOlderRows",
            updateLine(toolUpdate("e1", searchReplace("/p/a.txt", exampleEdits)))
                + updateLine(toolCall("w", { { "title", "Write" }, { "rawInput", { { "file_path", "/p/n.txt" } } } }))
                + updateLine(toolUpdate("w", { { "rawOutput", { { "content", "hi" } } } })),
            "", {},
            [](const GrokActivity& a) {
                // The write has no rows to show, but it is now the newest change, so the rows of
                // e1 go all the same.
                EXPECT_TRUE(a.steps.at(0).diff.empty());
                EXPECT_EQ(a.steps.at(1).add, 1);
            } },
        ParseCase { "threeEditsOfOnePathAreSummed",
            updateLine(toolUpdate("e1", searchReplace("/p/a.txt", exampleEdits)))
                + updateLine(toolUpdate("e2", searchReplace("/p/b.txt", Json::array({ edit("x", "") }))))
                + updateLine(toolUpdate("e3", searchReplace("/p/a.txt", Json::array({ edit("x\ny", "z") }))))
                + updateLine(toolUpdate("e4", searchReplace("/p/a.txt", Json::array({ edit("", "1\n2\n3\n") })))),
            "", {},
            [](const GrokActivity& a) {
                // For a.txt the steps e1, e3 and e4 add 1 + 1 + 3 and remove 2 + 2 + 0 lines,
                // which gives 5 and 4.
                EXPECT_EQ(a.files, (std::vector<GrokFileChange> { { "/p/a.txt", 5, 4 }, { "/p/b.txt", 0, 1 } }));
            } },
        ParseCase { "editsThatAreNotObjectsAreIgnored",
            updateLine(toolUpdate("e", searchReplace("/p/a.txt", Json::array({ edit("a", "b"), 5 })))), "", {},
            [](const GrokActivity& a) {
                // One entry that is not an object voids the whole list, including the valid edit
                // before it.
                EXPECT_EQ(a.steps.at(0).add, 0);
                EXPECT_TRUE(a.files.empty());
            } }));

// A command still running shows its own log, terminal/b2.log for b2, if that can be read.
// Otherwise the newest finished command supplies output, command and exit code together, so that
// the three belong to one command.
INSTANTIATE_TEST_SUITE_P(Output, ParseTest,
    testing::Values(ParseCase { "runningCommandShowsItsTerminalLog",
                        bashDone("b1", "make", "built\nall", 0)
                            + updateLine(toolCall("b2", { { "rawInput", { { "command", "npm test" } } } })),
                        "", { { "terminal/b2.log", "PASS one\nPASS two\n" } },
                        [](const GrokActivity& a) {
                            // The final feed leaves an empty last line. exitCode is empty because
                            // b2 has not finished, and the 0 of b1 must not show in its place.
                            EXPECT_EQ(a.output, (std::vector<std::string> { "PASS one", "PASS two", "" }));
                            EXPECT_EQ(a.outputCommand, "npm test");
                            EXPECT_FALSE(a.exitCode);
                        } },
        ParseCase { "runningCommandWithoutLogFallsBackToFinishedOutput",
            bashDone("b1", "make", "built\nall", 0)
                + updateLine(toolCall("b2", { { "rawInput", { { "command", "npm test" } } } })),
            "", {},
            [](const GrokActivity& a) {
                EXPECT_EQ(a.output, (std::vector<std::string> { "built", "all" }));
                EXPECT_EQ(a.outputCommand, "make");
                EXPECT_EQ(a.exitCode, 0);
            } },
        ParseCase { "stepIdThatLeavesTheTerminalFolderIsNotRead",
            bashDone("b1", "make", "built", 3)
                + updateLine(toolCall("../b2", { { "rawInput", { { "command", "cat secret" } } } })),
            "", { { "b2.log", "outside\n" } },
            [](const GrokActivity& a) {
                // terminal/../b2.log would lead to the b2.log that the case puts in the session
                // folder. That file exists, so reading it would show its text here instead of
                // built.
                EXPECT_EQ(a.output, (std::vector<std::string> { "built" }));
                EXPECT_EQ(a.exitCode, 3);
            } },
        ParseCase { "newestFinishedCommandWins",
            bashDone("b1", "make", "old", 1) + bashDone("b2", "make test", "new", 0)
                + updateLine(toolCall("r", { { "rawInput", { { "target_file", "/a" } } } })),
            "", {},
            [](const GrokActivity& a) {
                EXPECT_EQ(a.output, (std::vector<std::string> { "new" }));
                EXPECT_EQ(a.outputCommand, "make test");
            } },
        ParseCase { "noCommandNoOutput", updateLine(toolCall("r")), "", {}, [](const GrokActivity& a) {
                       EXPECT_TRUE(a.output.empty());
                       EXPECT_FALSE(a.outputCommand);
                       EXPECT_FALSE(a.exitCode);
                   } }));

// Phase events compete by time: as if the best time began at 0, a later or equal ts replaces it
// and a negative one cannot. A step's duration is the time from its call to the update that ends
// it, in seconds. A tool_completed event overrides that, the last one winning: 53 - 50 gives 3,
// then 900 ms and finally 1200 ms give 1.2.
INSTANTIATE_TEST_SUITE_P(PhasesAndDurations, ParseTest,
    testing::Values(ParseCase { "phaseWithoutNumericTimeIgnored", "",
                        eventLine({ { "type", "phase_changed" }, { "phase", "idle" }, { "ts", 3 } })
                            + eventLine({ { "type", "phase_changed" }, { "phase", "thinking" }, { "ts", "9" } })
                            + eventLine({ { "type", "phase_changed" }, { "phase", "acting" } }),
                        {},
                        [](const GrokActivity& a) {
                            EXPECT_EQ(a.phase, "idle");
                            EXPECT_EQ(a.phaseAt, 3);
                        } },
        ParseCase { "phaseAtZeroKeptWithoutTime", "",
            eventLine({ { "type", "phase_changed" }, { "phase", "idle" }, { "ts", 0 } }), {},
            [](const GrokActivity& a) {
                // A ts of 0 is enough to set the phase but is reported as no time.
                EXPECT_EQ(a.phase, "idle");
                EXPECT_FALSE(a.phaseAt);
            } },
        ParseCase { "largestTimeWinsLaterLineOnTies", "",
            eventLine({ { "type", "phase_changed" }, { "phase", "a" }, { "ts", 10 } })
                + eventLine({ { "type", "phase_changed" }, { "phase", "b" }, { "ts", 4 } })
                + eventLine({ { "type", "phase_changed" }, { "phase", "c" }, { "ts", 10 } }) + "garbage\n",
            {},
            [](const GrokActivity& a) {
                // b stands later in the log but is older, at 4; c ties with a at 10 and wins by
                // coming last. The garbage line is skipped.
                EXPECT_EQ(a.phase, "c");
                EXPECT_EQ(a.phaseAt, 10);
            } },
        ParseCase { "negativePhaseTimeNeverWins", "",
            eventLine({ { "type", "phase_changed" }, { "phase", "a" }, { "ts", -1 } }), {},
            [](const GrokActivity& a) { EXPECT_FALSE(a.phase); } },
        ParseCase { "durationFromAgentTimestamps",
            updateLine(toolCall("a"), { { "agentTimestampMs", 1000000 } })
                + updateLine(toolUpdate("a", { { "status", "completed" } }), { { "agentTimestampMs", 1002500 } }),
            "", {},
            [](const GrokActivity& a) {
                // agentTimestampMs is in milliseconds and is divided by 1000: the start is 1000,
                // and (1002500 - 1000000) / 1000 gives 2.5.
                EXPECT_EQ(a.steps.at(0).started, 1000);
                EXPECT_EQ(a.steps.at(0).duration, 2.5);
                EXPECT_EQ(a.steps.at(0).status, GrokStep::Status::completed);
            } },
        ParseCase { "durationFromTopLevelTimestamps",
            updateLine(toolCall("a"), {}, 50) + updateLine(toolUpdate("a", { { "status", "failed" } }), {}, 53), "", {},
            [](const GrokActivity& a) {
                EXPECT_EQ(a.steps.at(0).duration, 3);
                EXPECT_EQ(a.steps.at(0).status, GrokStep::Status::failed);
            } },
        ParseCase { "noDurationWithoutStatusOrBeforeStart",
            updateLine(toolCall("a"), {}, 50) + updateLine(toolUpdate("a"), {}, 53) + updateLine(toolCall("b"), {}, 50)
                + updateLine(toolUpdate("b", { { "status", "in_progress" } }), {}, 40),
            "", {},
            [](const GrokActivity& a) {
                // a has a later update without a status; b has a status, but its time 40 lies
                // before the start 50 and would give -10.
                EXPECT_FALSE(a.steps.at(0).duration);
                EXPECT_FALSE(a.steps.at(1).duration);
                EXPECT_EQ(a.steps.at(1).status, GrokStep::Status::running);
            } },
        ParseCase { "toolCompletedOverridesComputedDuration",
            updateLine(toolCall("a"), {}, 50) + updateLine(toolUpdate("a", { { "status", "completed" } }), {}, 53),
            eventLine({ { "type", "tool_completed" }, { "tool_call_id", "a" }, { "duration_ms", 900 } })
                + eventLine({ { "type", "tool_completed" }, { "tool_call_id", "a" }, { "duration_ms", 1200 } }),
            {}, [](const GrokActivity& a) { EXPECT_EQ(a.steps.at(0).duration, 1.2); } }));

struct LineCountCase {
    const char* name;
    std::string text;
    std::int64_t count;
};

void PrintTo(const LineCountCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineCountTest : public testing::TestWithParam<LineCountCase> { };

TEST_P(LineCountTest, CountsLines)
{
    EXPECT_EQ(GrokLogParser::lineCount(GetParam().text), GetParam().count);
}

// A feed closes a line instead of opening a new one, so a text with one final feed counts as one
// line. A carriage return and line feed together are one character to this function and not a
// feed, so the CRLF text counts as 1 although it shows two lines.
INSTANTIATE_TEST_SUITE_P(Texts, LineCountTest,
    testing::Values(LineCountCase { "empty", "", 0 }, LineCountCase { "word", "a", 1 },
        LineCountCase { "wordWithFeed", "a\n", 1 }, LineCountCase { "twoLines", "a\nb", 2 },
        LineCountCase { "onlyFeed", "\n", 1 }, LineCountCase { "blankLineAtEnd", "a\n\n", 2 },
        LineCountCase { "crlfIsOneCharacterNotAFeed", "a\r\nb\r\n", 1 }));

struct OutputCase {
    const char* name;
    std::optional<std::string> text;
    std::vector<std::string> lines;
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputLinesTest : public testing::TestWithParam<OutputCase> { };

TEST_P(OutputLinesTest, KeepsTheLastLines)
{
    EXPECT_EQ(GrokLogParser::outputLines(GetParam().text), GetParam().lines);
}

// At most the last six lines are kept, and the empty piece after a final feed is one of them: 1 to
// 7 with a final feed makes eight pieces, of which 3 to 7 and the empty one remain. A line
// beginning with exit: is dropped only as the first. The limit of 200 counts an e with its
// combining accent as one character, so 199 + 1 fit and z goes.
INSTANTIATE_TEST_SUITE_P(Texts, OutputLinesTest,
    testing::Values(OutputCase { "absent", std::nullopt, {} }, OutputCase { "empty", "", {} },
        OutputCase { "exitFirstLineDropped", "exit: 0\nok", { "ok" } },
        OutputCase { "exitLaterLineStays", "ok\nexit: 1", { "ok", "exit: 1" } },
        OutputCase { "trailingFeedCountsAmongSix", "1\n2\n3\n4\n5\n6\n7\n", { "3", "4", "5", "6", "7", "" } },
        OutputCase { "longLineCut", std::string(250, 'y'), { std::string(200, 'y') } },
        OutputCase {
            "cutKeepsWholeCharacters", std::string(199, 'y') + "e\u0301z", { std::string(199, 'y') + "e\u0301" } }));

struct TerminalCase {
    const char* name;
    std::string content;
    std::optional<std::vector<std::string>> lines;
};

void PrintTo(const TerminalCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class TerminalTailTest : public testing::TestWithParam<TerminalCase> { };

TEST_P(TerminalTailTest, ReadsTheLastLines)
{
    testsupport::TempDir dir;
    dir.write("t.log", GetParam().content);
    EXPECT_EQ(GrokLogParser::terminalTail(dir.file("t.log")), GetParam().lines);
}

// Of a large file only the last 8192 bytes count, and the first line in that window is dropped as
// it may be partial. 9000 letters with no feed therefore leave nothing. An unfinished character at
// the very end is trimmed, as a write may be under way, but a bad byte before the end rejects the
// log.
INSTANTIATE_TEST_SUITE_P(Files, TerminalTailTest,
    testing::Values(TerminalCase { "small", "a\nb", std::vector<std::string> { "a", "b" } },
        TerminalCase { "empty", "", std::nullopt }, TerminalCase { "invalidBytes", "ok\n\xff\n", std::nullopt },
        TerminalCase {
            "lastSixOfMany", "1\n2\n3\n4\n5\n6\n7\n8", std::vector<std::string> { "3", "4", "5", "6", "7", "8" } },
        // 5 + 10000 + 5 bytes: the last 8192 start in the second byte of an "é".
        TerminalCase { "windowStartingInsideACharacter", "HEAD\n" + repeat("é", 5000) + "\nlast",
            std::vector<std::string> { "last" } },
        TerminalCase { "longSingleLineIsAllPartial", std::string(9000, 'x'), std::nullopt },
        TerminalCase { "characterStillBeingWritten", "ok\nhalf\xc3", std::vector<std::string> { "ok", "half" } }));

TEST(TerminalTail, MissingFileOrFolderGivesNothing)
{
    testsupport::TempDir dir;
    EXPECT_EQ(GrokLogParser::terminalTail(dir.file("none.log")), std::nullopt);
    EXPECT_EQ(GrokLogParser::terminalTail(dir.path()), std::nullopt);
}

struct IntCase {
    const char* name;
    Json value;
    std::optional<std::int64_t> expected;
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << c.name;
}

class AsIntTest : public testing::TestWithParam<IntCase> { };

TEST_P(AsIntTest, ReadsLeniently)
{
    EXPECT_EQ(GrokLogParser::asInt(GetParam().value), GetParam().expected);
}

// A fraction is cut toward zero, so 37.8 gives 37 and -2.5 gives -2, not -3. A number in quotes is
// text and is not converted. The largest signed 64-bit value is 9223372036854775807;
// 18446744073709551615 lies above it and fits only the unsigned type.
INSTANTIATE_TEST_SUITE_P(Values, AsIntTest,
    testing::Values(IntCase { "whole", 7, 7 }, IntCase { "fractionDropped", 37.8, 37 },
        IntCase { "negativeFractionTowardZero", -2.5, -2 }, IntCase { "text", "5", std::nullopt },
        IntCase { "null", nullptr, std::nullopt },
        // Too large for the integer type: absent, never a crash or a wrapped value.
        IntCase { "hugeFloat", 1e300, std::nullopt },
        IntCase { "hugeUnsigned", Json(18446744073709551615ull), std::nullopt }));

TEST(ApplyEdits, ExampleRowsAndLineNumbers)
{
    GrokStep step;
    GrokLogParser::applyEdits(step, Json::array({ edit("a\nb\n", "c\n", 10) }));
    EXPECT_EQ(step.del, 2);
    EXPECT_EQ(step.add, 1);
    EXPECT_EQ(step.diff,
        (std::vector<DiffRow> {
            { 10, '-', "a" }, { 11, '-', "b" }, { 12, '-', "" }, { 13, '+', "c" }, { 14, '+', "" } }));
}

TEST(ApplyEdits, HugeLineNumberDoesNotOverflow)
{
    GrokStep step;
    // The start is the largest signed 64-bit value, so the second removed row has no next number;
    // it repeats the largest one, as signed overflow would be undefined.
    GrokLogParser::applyEdits(step, Json::array({ edit("a\nb", "", 9223372036854775807ll) }));
    ASSERT_EQ(step.diff.size(), 2u);
    EXPECT_EQ(step.diff[1].line, 9223372036854775807ll);
}

TEST(DumpObject, WritesPresentFieldsOnly)
{
    GrokActivity a;
    a.promptID = "p";
    GrokStep s;
    s.id = "b";
    s.name = "run_terminal_command";
    s.target = "make";
    s.command = "make";
    s.status = GrokStep::Status::failed;
    s.exitCode = 2;
    s.diff = { { 1, '+', "x" }, { 2, '+', "y" } };
    // Set so that its absence from the dump is tested; phaseAt below is left out as well.
    s.outputLines = { "hidden" };
    a.steps = { s };
    a.files = { { "/p", 1, 2 } };
    a.output = { "o" };
    a.phase = "idle";
    a.phaseAt = 4;
    a.model = "grok-code";
    Json dump = a.dumpObject();
    // Comparing parsed values makes key order and spacing irrelevant. diff is written as the
    // number of rows, 2, not the rows themselves, and add and del appear even at 0, while the path
    // that was never set is left out.
    EXPECT_EQ(dump, Json::parse(R"({"promptID":"p","phase":"idle","model":"grok-code","output":["o"],
            "files":[{"path":"/p","add":1,"del":2}],
            "steps":[{"id":"b","name":"run_terminal_command","target":"make","status":"failed","add":0,"del":0,
                      "diff":2,"command":"make","exitCode":2}]})"));
}

}
