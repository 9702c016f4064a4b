#include "agents/DetailLayout.h"

#include "foundation/L10nScope.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "sessions/GrokActivity.h"
#include "widgets/WidgetContext.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace DetailKinds;

double w(const QString& t, const QFont& f)
{
    return std::ceil(measureText(t, f).width);
}

Piece piece(AgentKind agent, SessionState state = SessionState::running)
{
    Piece p;
    p.id = 3;
    p.agent = agent;
    p.state = state;
    p.pill = state;
    p.project = "proj";
    p.step = "Running npm test";
    p.stepSymbol = "terminal";
    return p;
}

TerminalsInput open(std::optional<GrokActivity> activity = std::nullopt)
{
    TerminalsInput in;
    in.detailT = 1;
    in.detailNow = 2000000000;
    if (activity)
        in.activity = std::make_shared<const GrokActivity>(std::move(*activity));
    return in;
}

GrokActivity runningCommand(int words)
{
    GrokStep s;
    s.name = "Bash";
    s.status = GrokStep::Status::running;
    std::string command;
    for (int i = 0; i < words; ++i)
        command += "word" + std::to_string(i) + " ";
    s.command = command;
    GrokActivity a;
    a.steps = { s };
    return a;
}

class DetailLayoutTest : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
};

TEST_F(DetailLayoutTest, AnEndedPage)
{
    TerminalsInput in = open();
    in.detailEnded = true;
    in.detailError = true;
    const DetailPlace d = placeTerminalDetail(piece(AgentKind::claude), in, 400, 600, 0, 100);
    EXPECT_TRUE(d.ended);
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Ended>(d.rows[0].kind));
    EXPECT_EQ(d.pill, "");
    EXPECT_FALSE(d.bottomRect);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.errorY, 0);
    EXPECT_FALSE(d.summaryContext);
    // Chrome 32 + 8 + 16 (an ended page has no summary) and the ended row's 48.
    EXPECT_EQ(d.viewport.y, 32 + 8);
    EXPECT_EQ(d.totalHeight, 32 + 8 + 16 + 48);
}

TEST_F(DetailLayoutTest, TheHeader)
{
    Piece p = piece(AgentKind::claude);
    p.elapsed = 75;
    const DetailPlace d = placeTerminalDetail(p, open(), 400, 600, 10, 100);
    const double back = w("Back", systemFont(12, FontWeight::medium)) + 36;
    EXPECT_EQ(d.backRect, RectF(0, 13, back, 26));
    EXPECT_EQ(d.projectX, back + 8);
    EXPECT_EQ(d.projectY, 26);
    EXPECT_EQ(d.projectW, w("proj", systemFont(15, FontWeight::semibold)));
    EXPECT_EQ(d.elapsed, "1:15");
    EXPECT_EQ(d.elapsedX, 400 - w("1:15", systemFont(12)));
    EXPECT_EQ(d.pill, "Running");
    EXPECT_EQ(d.pillFrame,
        RectF(d.projectX + d.projectW + 8, 17, w("Running", systemFont(11, FontWeight::semibold)) + 14, 18));
    EXPECT_FALSE(d.pillIdle);

    p.project = QString(200, u'W');
    const DetailPlace narrow = placeTerminalDetail(p, open(), 160, 600, 0, 100);
    EXPECT_EQ(narrow.projectW, 40) << "a long project keeps 40 points";
    p.project = "a";
    EXPECT_EQ(placeTerminalDetail(p, open(), 160, 600, 0, 100).projectW, w("a", systemFont(15, FontWeight::semibold)));
}

TEST_F(DetailLayoutTest, CompactDecision)
{
    // A tall Grok card in a short page turns compact.
    DetailPlace d = placeTerminalDetail(piece(AgentKind::grok), open(runningCommand(60)), 300, 170, 0, 100);
    const Step* card = std::get_if<Step>(&d.rows[0].kind);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->compact);
    EXPECT_EQ(d.rows[0].height, 24);
    EXPECT_EQ(d.copyCommandRect->y, d.viewport.y + 0) << "the compact card's copy button";

    // A card that fits stays full while later rows overflow and scroll.
    GrokActivity a = runningCommand(1);
    for (int i = 0; i < 20; ++i)
        a.steps.push_back(a.steps.front());
    d = placeTerminalDetail(piece(AgentKind::grok), open(a), 300, 260, 0, 100);
    card = std::get_if<Step>(&d.rows[0].kind);
    EXPECT_FALSE(card->compact);
    EXPECT_GT(d.maxScroll, 0);
    EXPECT_EQ(d.copyCommandRect->y, d.viewport.y + 4);
    EXPECT_EQ(d.copyCommand, QString::fromStdString(*a.steps[0].command));

    // A note that does not fit turns a non-Grok page compact, which drops the card.
    d = placeTerminalDetail(piece(AgentKind::claude), open(), 300, 150, 0, 100);
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Note>(d.rows[0].kind));
    d = placeTerminalDetail(piece(AgentKind::claude), open(), 300, 600, 0, 100);
    EXPECT_EQ(d.rows.size(), 2u);
}

TEST_F(DetailLayoutTest, ThePageGrowsWithItsMotion)
{
    TerminalsInput in = open();
    in.detailT = 0.5;
    const Piece p = piece(AgentKind::claude);
    const DetailPlace full = placeTerminalDetail(p, open(), 400, 1000, 0, 100);
    const double natural = full.totalHeight;
    const DetailPlace half = placeTerminalDetail(p, in, 400, 1000, 0, 100);
    EXPECT_DOUBLE_EQ(half.totalHeight, 100 + (natural - 100) * 0.5);
    in.detailFill = true;
    EXPECT_EQ(placeTerminalDetail(p, in, 400, 1000, 0, 100).totalHeight, 1000) << "a page that owns the island";
}

TEST_F(DetailLayoutTest, TheApprovalCardInThePage)
{
    ApprovalView view;
    view.id = "r1";
    view.title = "Claude wants to edit";
    view.meta = "a.cpp";
    for (int i = 0; i < 20; ++i)
        view.lines.push_back({ DiffLine::Kind::add, "x", i + 1 });
    TerminalsInput in = open();
    in.approval = view;
    in.approvalInDetail = true;
    in.approvalScroll = 1000;
    const FontExtents title = fontExtents(systemFont(13, FontWeight::medium));
    const double titleLine = std::ceil(title.ascent + title.descent);
    // The room the card leaves for its lines, for a page at top 0 with a summary.
    auto limitFor = [&](double lines) {
        const double cardTop = 32 + 28 + 12;
        const double boxTop = 10 + titleLine + 8;
        return cardTop + boxTop + 8 + 10 + 26 + 10 + lines * 15 + (16 + 48);
    };
    struct Case {
        double room;
        int shown;
    };
    for (Case c : { Case { 30, 12 }, Case { 3, 3 }, Case { 0, 1 } }) {
        const DetailPlace d = placeTerminalDetail(piece(AgentKind::claude), in, 400, limitFor(c.room), 0, 100);
        ASSERT_TRUE(d.approval) << c.room;
        EXPECT_EQ(d.approval->diffBox.height, c.shown * 15 + 8) << c.room;
        EXPECT_EQ(d.approval->maxDiffScroll, (20 - c.shown) * 15) << c.room;
        EXPECT_EQ(d.approval->diffScroll, d.approval->maxDiffScroll) << c.room;
        EXPECT_EQ(d.approval->numberWidth, w("20", monospacedSystemFont(10)) + 8);
        EXPECT_EQ(d.approval->approveRect, RectF(326, d.approval->diffBox.y + d.approval->diffBox.height + 10, 64, 26));
    }
    in.approvalInDetail = false;
    EXPECT_FALSE(placeTerminalDetail(piece(AgentKind::claude), in, 400, 800, 0, 100).approval);
}

TEST_F(DetailLayoutTest, ScrollFilesAndButtons)
{
    GrokActivity a;
    for (int i = 0; i < 5; ++i)
        a.files.push_back({ "/r/f" + std::to_string(i), 1, 1 });
    a.output = { "one", "two" };
    TerminalsInput in = open(a);
    in.detailScroll = 1e9;
    in.detailError = true;
    const DetailPlace d = placeTerminalDetail(piece(AgentKind::grok, SessionState::done), in, 400, 260, 0, 100);
    EXPECT_EQ(d.scroll, d.maxScroll) << "a scroll past the end is laid out at the end";
    EXPECT_EQ(d.maxScroll, std::max(0.0, d.contentHeight - d.viewport.height));
    ASSERT_EQ(d.fileRects.size(), 5u);
    EXPECT_EQ(d.filePaths[2], "/r/f2");
    for (std::size_t i = 0; i < d.fileRects.size(); ++i)
        EXPECT_EQ(d.fileRects[i].height, 22) << "never clipped";
    EXPECT_EQ(d.copyOutput, "one\ntwo");
    EXPECT_EQ(d.error, "Can't jump: no Automation permission");
    EXPECT_EQ(d.errorY, d.viewport.y + d.viewport.height + 4);
    const double text = w("Go to terminal", systemFont(13, FontWeight::medium));
    const double buttonWidth = std::min(std::max(text + 78, 224.0), 336.0);
    EXPECT_EQ(
        d.bottomRect, RectF((400 - buttonWidth) / 2, d.viewport.y + d.viewport.height + 16 + 20, buttonWidth, 48));
    EXPECT_EQ(placeTerminalDetail(piece(AgentKind::grok), in, 60, 260, 0, 100).bottomRect->width, 48);
}

}
