#include "agents/DetailRows.h"

#include "foundation/L10nScope.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "sessions/GrokActivity.h"
#include "widgets/WidgetContext.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace DetailKinds;

Piece piece(AgentKind agent, SessionState state = SessionState::running)
{
    Piece p;
    p.id = 1;
    p.agent = agent;
    p.state = state;
    p.pill = state;
    p.project = "proj";
    p.step = "Running npm test";
    p.stepSymbol = "terminal";
    p.elapsed = 65;
    return p;
}

GrokStep step(const char* name, GrokStep::Status status = GrokStep::Status::completed)
{
    GrokStep s;
    s.name = name;
    s.target = "src/a.cpp";
    s.status = status;
    s.add = 4;
    s.del = 2;
    return s;
}

std::vector<DiffRow> diffRows(int n)
{
    std::vector<DiffRow> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({ i + 1, '+', "line " + std::to_string(i) });
    return rows;
}

TerminalsInput withActivity(GrokActivity activity)
{
    TerminalsInput in;
    in.activity = std::make_shared<const GrokActivity>(std::move(activity));
    in.detailNow = 2000000000;
    return in;
}

template <typename Kind> const Kind* as(const DetailDrawRow& row)
{
    return std::get_if<Kind>(&row.kind);
}

std::vector<int> reveals(const BuiltDetail& built)
{
    std::vector<int> out;
    for (const DetailDrawRow& row : built.rows)
        out.push_back(row.reveal);
    return out;
}

class DetailRowsTest : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
};

TEST_F(DetailRowsTest, AnEndedPageHasOnlyTheEndedRow)
{
    GrokActivity a;
    a.steps = { step("Bash") };
    TerminalsInput in = withActivity(a);
    in.detailEnded = true;
    const BuiltDetail built = buildDetailRows(piece(AgentKind::grok), in, 400, false);
    ASSERT_EQ(built.rows.size(), 1u);
    EXPECT_TRUE(as<Ended>(built.rows[0]));
    EXPECT_EQ(built.rows[0].height, 48);
    EXPECT_EQ(built.height, 48);
    EXPECT_TRUE(built.ended);
    EXPECT_EQ(built.steps, 0);
    EXPECT_FALSE(built.summary);
}

TEST_F(DetailRowsTest, AClaudeSessionGetsTheCardAndTheNote)
{
    const BuiltDetail built = buildDetailRows(piece(AgentKind::claude), TerminalsInput(), 400, false);
    ASSERT_EQ(built.rows.size(), 2u);
    const Step* card = as<Step>(built.rows[0]);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->label, "Running npm test");
    EXPECT_EQ(card->elapsed, "1:05 so far");
    EXPECT_EQ(built.rows[0].height, 38);
    const Note* note = as<Note>(built.rows[1]);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->symbol, "info.circle");
    EXPECT_EQ(built.rows[1].y, 38 + 16);
    EXPECT_EQ(built.rows[1].reveal, 1);
    EXPECT_EQ(built.summary->before, "Claude");

    const BuiltDetail compact = buildDetailRows(piece(AgentKind::claude), TerminalsInput(), 400, true);
    ASSERT_EQ(compact.rows.size(), 1u);
    EXPECT_TRUE(as<Note>(compact.rows[0]));
    EXPECT_EQ(compact.rows[0].y, 0);
    EXPECT_EQ(compact.rows[0].reveal, 0);
}

TEST_F(DetailRowsTest, AGrokSessionWithoutActivity)
{
    const BuiltDetail built = buildDetailRows(piece(AgentKind::grok, SessionState::idle), TerminalsInput(), 400, false);
    ASSERT_EQ(built.rows.size(), 3u) << "card, heading, note";
    EXPECT_EQ(as<Heading>(built.rows[1])->text, "Activity");
    EXPECT_EQ(as<Note>(built.rows[2])->text, "Nothing yet");
    EXPECT_EQ(built.rows[2].y, built.rows[1].y + 16 + 6);
    EXPECT_EQ(built.steps + built.files + built.outputs, 0);
}

TEST_F(DetailRowsTest, EightStepsRevealInTurn)
{
    GrokActivity a;
    for (int i = 0; i < 8; ++i)
        a.steps.push_back(step("Read"));
    const BuiltDetail built = buildDetailRows(piece(AgentKind::grok), withActivity(a), 400, false);
    EXPECT_EQ(reveals(built), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 7, 7 }));
    EXPECT_EQ(built.steps, 8);
    // Dots chain each timeline row to the next; the last has none.
    for (std::size_t i = 2; i < built.rows.size(); ++i) {
        const Timeline* t = as<Timeline>(built.rows[i]);
        ASSERT_TRUE(t);
        if (i + 1 < built.rows.size())
            EXPECT_EQ(t->nextDot, built.rows[i + 1].y + 12);
        else
            EXPECT_FALSE(t->nextDot);
    }
    EXPECT_EQ(built.rows[2].y, built.rows[1].y + 16 + 6);
    EXPECT_EQ(built.rows[3].y, built.rows[2].y + 24);
}

TEST_F(DetailRowsTest, TheDiffFollowsItsStep)
{
    GrokActivity a;
    for (int i = 0; i < 5; ++i)
        a.steps.push_back(step("Edit"));
    a.steps[1].diff = diffRows(2);
    a.steps[2].diff = diffRows(3);
    a.steps[2].path = "/x/y/main.cpp";
    const BuiltDetail built = buildDetailRows(piece(AgentKind::grok), withActivity(a), 400, false);
    // card, heading, steps 1 and 2, step 3, diff, steps 4 and 5
    ASSERT_EQ(built.rows.size(), 8u);
    const Timeline* owner = as<Timeline>(built.rows[4]);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->add, 0);
    EXPECT_EQ(owner->del, 0);
    EXPECT_EQ(as<Timeline>(built.rows[3])->add, 4) << "an earlier diff does not count";
    const Diff* diff = as<Diff>(built.rows[5]);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->name, "main.cpp");
    EXPECT_EQ(diff->add, 4);
    EXPECT_EQ(built.rows[5].y, built.rows[4].y + 24 + 2);
    EXPECT_EQ(built.rows[5].height, 3 * 15 + 28);
    EXPECT_TRUE(as<Timeline>(built.rows[6]));
    EXPECT_EQ(built.rows[6].y, built.rows[5].y + built.rows[5].height);
    EXPECT_EQ(owner->nextDot, built.rows[6].y + 12) << "the dot line jumps over the diff";
}

TEST_F(DetailRowsTest, DiffLengths)
{
    for (auto [n, shown, more] : { std::tuple { 6, 6u, false }, std::tuple { 7, 5u, true } }) {
        GrokActivity a;
        a.steps = { step("Edit") };
        a.steps[0].diff = diffRows(n);
        const BuiltDetail built = buildDetailRows(piece(AgentKind::grok), withActivity(a), 400, false);
        const Diff* diff = as<Diff>(built.rows.back());
        ASSERT_TRUE(diff) << n;
        EXPECT_EQ(diff->lines.size(), shown) << n;
        EXPECT_EQ(diff->more, more) << n;
        EXPECT_EQ(built.rows.back().height, 118) << n;
        EXPECT_EQ(diff->name, "a.cpp") << "from the target without a path";
    }
}

TEST_F(DetailRowsTest, FilesAndOutput)
{
    GrokActivity a;
    for (int i = 0; i < 7; ++i)
        a.files.push_back({ "/repo/src/f" + std::to_string(i) + ".c", i, 1 });
    a.files[0].path = "top.c";
    a.output = { "1", "2", "3", "4", "5", "6", "7" };
    a.exitCode = 2;
    const BuiltDetail built = buildDetailRows(piece(AgentKind::grok, SessionState::done), withActivity(a), 400, false);
    EXPECT_EQ(built.files, 7);
    EXPECT_EQ(built.outputs, 7);
    std::vector<const File*> files;
    for (const DetailDrawRow& row : built.rows) {
        if (const File* f = as<File>(row))
            files.push_back(f);
    }
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0]->name, "top.c");
    EXPECT_EQ(files[0]->dir, "");
    EXPECT_EQ(files[1]->name, "f1.c");
    EXPECT_EQ(files[1]->dir, "src");
    EXPECT_EQ(files[4]->index, 4);
    const DetailDrawRow& output = built.rows.back();
    ASSERT_TRUE(as<Output>(output));
    EXPECT_EQ(as<Output>(output)->lines.size(), 6u);
    EXPECT_EQ(output.height, 6 * 15 + 16);
    const DetailDrawRow& outputHeading = built.rows[built.rows.size() - 2];
    EXPECT_EQ(as<Heading>(outputHeading)->trail, "Exit 2");
    const DetailDrawRow& moreNote = built.rows[built.rows.size() - 3];
    EXPECT_EQ(as<Note>(moreNote)->text, "2 more files");
    EXPECT_EQ(built.height, output.y + output.height);

    a.exitCode.reset();
    const BuiltDetail noExit = buildDetailRows(piece(AgentKind::grok), withActivity(a), 400, false);
    EXPECT_EQ(as<Heading>(noExit.rows[noExit.rows.size() - 2])->trail, "");
}

TEST_F(DetailRowsTest, StepTimesAndTokens)
{
    struct Case {
        std::optional<double> duration;
        GrokStep::Status status;
        QString expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 9.96, GrokStep::Status::completed, "10.0s" },
        { 10, GrokStep::Status::completed, "0:10" },
        { 90000, GrokStep::Status::completed, "" },
        { -1, GrokStep::Status::completed, "" },
        { nan, GrokStep::Status::completed, "" },
        { std::nullopt, GrokStep::Status::completed, "" },
        { 5, GrokStep::Status::running, "Working" },
        { 5, GrokStep::Status::failed, "Failed" },
    };
    for (const Case& c : cases) {
        GrokActivity a;
        a.steps = { step("Read", c.status) };
        a.steps[0].duration = c.duration;
        const BuiltDetail built = buildDetailRows(piece(AgentKind::grok), withActivity(a), 400, false);
        EXPECT_EQ(as<Timeline>(built.rows.back())->time, c.expected) << c.duration.value_or(-99);
    }

    for (auto [tokens, text] : { std::pair<std::int64_t, QString> { 999, "This turn 999 tokens" },
             { 999999, "This turn 1000.0k tokens" }, { 1000000, "This turn 1.0M tokens" }, { 0, "" },
             { std::numeric_limits<std::int64_t>::max(), "This turn 9223372036854.8M tokens" } }) {
        GrokActivity a;
        a.turnTokens = tokens;
        EXPECT_EQ(summaryParts(piece(AgentKind::grok), withActivity(a)).after, text) << tokens;
    }
}

TEST_F(DetailRowsTest, SummaryParts)
{
    GrokActivity a;
    a.model = "grok-4";
    a.contextPercent = 30;
    TerminalsInput in = withActivity(a);
    in.permissionLabel = "Auto";
    Piece p = piece(AgentKind::grok);
    p.contextPercent = 80;
    SummaryParts parts = summaryParts(p, in);
    EXPECT_EQ(parts.before, QStringLiteral("Grok \u00B7 grok-4 \u00B7 Auto"));
    EXPECT_EQ(parts.context, 30);

    p.agent = AgentKind::terminal;
    parts = summaryParts(p, TerminalsInput());
    EXPECT_EQ(parts.before, "");
    EXPECT_EQ(parts.context, 80);
    p.contextPercent.reset();
    EXPECT_FALSE(buildDetailRows(p, TerminalsInput(), 400, false).summary) << "all parts empty";
}

TEST_F(DetailRowsTest, StepCards)
{
    GrokActivity a;
    a.steps = { step("Bash", GrokStep::Status::running), step("ws_lookup", GrokStep::Status::running),
        step("Read", GrokStep::Status::completed) };
    a.steps[1].command = "curl https://example.org";
    a.steps[1].started = 2000000000 - 30;
    std::optional<StepCardBuilt> card = stepCard(piece(AgentKind::grok), withActivity(a), 400);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->symbol, "globe");
    EXPECT_EQ(card->label, "Web");
    EXPECT_TRUE(card->mono);
    EXPECT_EQ(card->command, "curl https://example.org");
    EXPECT_EQ(card->lines, (std::vector<QString> { "curl https://example.org" }));
    EXPECT_EQ(card->elapsed, "0:30 so far");
    EXPECT_EQ(card->height, 15 + 42);

    a.steps.pop_back();
    a.steps.pop_back();
    a.steps[0].target.clear();
    a.steps[0].duration = 12;
    card = stepCard(piece(AgentKind::grok), withActivity(a), 400);
    EXPECT_TRUE(card->lines.empty());
    EXPECT_EQ(card->height, 38);
    EXPECT_EQ(card->elapsed, "0:12 so far");
    EXPECT_FALSE(card->mono);

    Piece p = piece(AgentKind::claude, SessionState::error);
    p.step = "boom";
    card = stepCard(p, TerminalsInput(), 400);
    EXPECT_TRUE(card->error);
    EXPECT_EQ(card->label, "Last reply");
    EXPECT_EQ(card->lines, (std::vector<QString> { "boom" }));

    p = piece(AgentKind::claude, SessionState::done);
    p.stepSymbol.clear();
    card = stepCard(p, TerminalsInput(), 400);
    EXPECT_EQ(card->symbol, "checkmark");
    EXPECT_EQ(card->elapsed, "");

    p.step.clear();
    EXPECT_FALSE(stepCard(p, TerminalsInput(), 400));
    p.state = SessionState::running;
    EXPECT_FALSE(stepCard(p, TerminalsInput(), 400));
}

TEST_F(DetailRowsTest, TimelineLabels)
{
    const std::pair<const char*, const char*> cases[] = { { "read_file", "Read" }, { "MultiEdit", "Edit" },
        { "write", "Write" }, { "Bash", "Command" }, { "list_dir", "Search" }, { "WebSearch", "Web" },
        { "todo_write", "Plan" }, { "Task", "Subagent" }, { "get_command_or_subagent_output", "Background task" },
        { "ws_anything", "Web" }, { "ws_", "Web" }, { "bash", "bash" }, { "wsx", "wsx" } };
    for (auto [name, label] : cases)
        EXPECT_EQ(timelineLabel(name), label) << name;
    EXPECT_EQ(toolSymbol("get_command_or_subagent_output"), "hourglass");
    EXPECT_EQ(toolSymbol("other"), "wrench.and.screwdriver");
}

double w(const QString& t, const QFont& f)
{
    return std::ceil(measureText(t, f).width);
}

TEST_F(DetailRowsTest, DetailClip)
{
    const QFont font = systemFont(12);
    EXPECT_EQ(detailClip("alpha beta", font, w("alpha beta", font), 3), (std::vector<QString> { "alpha beta" }));
    EXPECT_EQ(detailClip("alpha beta", font, w("alpha bet", font), 3), (std::vector<QString> { "alpha", "beta" }));
    EXPECT_EQ(detailClip("  \n alpha\nbeta \n", font, 1000, 3), (std::vector<QString> { "alpha beta" }));
    EXPECT_TRUE(detailClip(" \n\t ", font, 100, 3).empty());

    const QString word = QString(30, u'x');
    const double half = w(QString(15, u'x'), font);
    std::vector<QString> lines = detailClip(word, font, half, 3);
    EXPECT_EQ(lines, (std::vector<QString> { QString(15, u'x'), QString(15, u'x') })) << "broken inside the word";

    lines = detailClip("one two three four five six seven", font, w("one two", font), 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "one two");
    EXPECT_TRUE(lines[1].endsWith(u'…'));

    // A space too early in the line does not make the break.
    lines = detailClip("a bcdefghij", font, w("a bcdefg", font), 2);
    EXPECT_EQ(lines[0], "a bcdefg");

    EXPECT_EQ(detailClip("anything", font, 5, 3), (std::vector<QString> { truncateEllipsis("anything", 8, font) }));

    const QString chinese = QStringLiteral("这是一段没有空格的中文文字需要换行显示出来");
    lines = detailClip(chinese, font, w(chinese.left(8), font), 5);
    EXPECT_EQ(lines.front(), chinese.left(8));

    // A family of four joined by zero-width joiners is one user-perceived character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString emoji = family + family + family + family;
    lines = detailClip(emoji, font, w(family + family, font), 4);
    for (const QString& line : lines)
        EXPECT_EQ(line.size() % family.size(), 0) << "never split inside the sequence";
}

TEST_F(DetailRowsTest, BadActivitiesStayBounded)
{
    GrokActivity a;
    GrokStep s = step("Bash", GrokStep::Status::running);
    s.target = std::string(1 << 20, 'a');
    s.duration = std::numeric_limits<double>::quiet_NaN();
    s.diff = diffRows(10000);
    a.steps = { s };
    for (int i = 0; i < 10000; ++i)
        a.output.push_back("line");
    a.turnTokens = std::numeric_limits<std::int64_t>::max();
    a.contextPercent = std::numeric_limits<std::int64_t>::min();
    const BuiltDetail built = buildDetailRows(piece(AgentKind::grok), withActivity(a), 300, false);
    const Step* card = as<Step>(built.rows[0]);
    ASSERT_TRUE(card);
    EXPECT_LE(card->lines.size(), 4u);
    EXPECT_EQ(as<Output>(built.rows.back())->lines.size(), 6u);
    EXPECT_EQ(built.summary->context, std::numeric_limits<int>::min());
}

}
