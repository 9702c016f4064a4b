#include "agents/TerminalRowLayout.h"

#include "foundation/L10nScope.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "widgets/WidgetContext.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString minus = QString(QChar(0x2212));

// Widths in the pinned faces the row is specified with, rounded up as the layout rounds them.
double nameW(const QString& t)
{
    return std::ceil(measureText(t, systemFont(13, FontWeight::semibold)).width);
}
double pillW(const QString& t)
{
    return std::ceil(measureText(t, systemFont(11, FontWeight::semibold)).width) + 14;
}
double digitW(const QString& t)
{
    return std::ceil(measureText(t, systemFont(11, FontWeight::regular)).width);
}
double diffW(const QString& t)
{
    return std::ceil(measureText(t, systemFont(11, FontWeight::medium)).width);
}
double hostW(const QString& t)
{
    return std::ceil(measureText(t, monospacedSystemFont(10, FontWeight::regular)).width) + 10;
}

Piece fullPiece()
{
    Piece p;
    p.id = 1;
    p.title = "title";
    p.project = "proj";
    p.agent = AgentKind::grok;
    p.pill = SessionState::running;
    p.step = "Running npm test";
    p.stepSymbol = "terminal";
    p.elapsed = 75;
    p.add = 12;
    p.del = 3;
    p.contextPercent = 40;
    p.hostName = "kitty";
    return p;
}

class TerminalRowLayoutTest : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
};

TEST_F(TerminalRowLayoutTest, FontsArePinned)
{
    EXPECT_EQ(RowFont::name().family(), "Noto Sans");
    EXPECT_EQ(RowFont::name().weight(), QFont::DemiBold);
    EXPECT_EQ(RowFont::pill().pointSizeF(), 11);
    EXPECT_EQ(RowFont::digit().weight(), QFont::Normal);
    EXPECT_EQ(RowFont::diff().weight(), QFont::Medium);
    EXPECT_EQ(RowFont::host().family(), "Noto Sans Mono");
    EXPECT_EQ(RowFont::host().pointSizeF(), 10);
    EXPECT_EQ(RowFont::step().pointSizeF(), 12);
    // The digits of the system font share one advance, which is why it serves as the digit face.
    EXPECT_EQ(measureText("1111", RowFont::digit()).width, measureText("8888", RowFont::digit()).width);
}

TEST_F(TerminalRowLayoutTest, OneOrTwoLines)
{
    struct Case {
        const char* name;
        QString step;
        bool compact;
        double height;
        std::optional<double> line2;
        double buttonMid;
        QString shownStep;
    };
    const Case cases[] = {
        { "StepTwoLines", "step", false, 48, 110, 100, "step" },
        { "CompactOneLine", "step", true, 32, std::nullopt, 92, "" },
        { "NoStepOneLine", "", false, 32, std::nullopt, 92, "" },
    };
    for (const Case& c : cases) {
        Piece p = fullPiece();
        p.step = c.step;
        p.stepIsError = true;
        const RowLayout r = layoutTerminalRow(p, 76, 400, c.compact);
        EXPECT_EQ(r.height, c.height) << c.name;
        EXPECT_EQ(r.line1, 92) << c.name;
        EXPECT_EQ(r.line2, c.line2) << c.name;
        EXPECT_EQ(r.buttonMid, c.buttonMid) << c.name;
        EXPECT_EQ(r.step, c.shownStep) << c.name;
        EXPECT_EQ(r.stepSymbol, c.shownStep.isEmpty() ? QString() : QStringLiteral("terminal")) << c.name;
        EXPECT_TRUE(r.stepError) << c.name << ": mirrors the piece on one line too";
        EXPECT_EQ(r.plate, RectF(-8, 76, 416, c.height)) << c.name;
        EXPECT_EQ(r.symbol, "sparkle") << c.name;
    }
}

TEST_F(TerminalRowLayoutTest, AWideRowKeepsEveryItemRightAligned)
{
    const RowLayout r = layoutTerminalRow(fullPiece(), 10, 600, false);
    EXPECT_EQ(r.project, "proj");
    EXPECT_EQ(r.projectW, nameW("proj"));
    EXPECT_EQ(r.pill, "Running");
    EXPECT_EQ(r.pillFrame, RectF(42 + nameW("proj") + 8, 17, pillW("Running"), 18));
    EXPECT_FALSE(r.pillIdle);
    EXPECT_TRUE(r.elapsedLive);
    EXPECT_EQ(r.elapsed, "1:15");
    EXPECT_EQ(r.addLabel, "+12");
    EXPECT_EQ(r.delLabel, minus + "3");
    EXPECT_EQ(r.context, 40);
    EXPECT_EQ(r.host, "kitty");

    const double host = hostW("kitty");
    const double context = digitW("40%") + 14;
    const double counts = diffW("+12") + diffW(minus + "3") + 4;
    const double elapsed = digitW("1:15");
    EXPECT_EQ(r.hostFrame, RectF(600 - host, 18, host, 16));
    EXPECT_EQ(r.contextX, 600 - host - 8 - context);
    EXPECT_EQ(r.diffX, r.contextX - 8 - counts);
    EXPECT_EQ(r.elapsedX, r.diffX - 8 - elapsed);
}

TEST_F(TerminalRowLayoutTest, ItemsAreDroppedHostFirstAndElapsedLast)
{
    const Piece p = fullPiece();
    const double name = std::min(nameW("proj"), 80.0);
    const double pillSlot = pillW("Running") + 8;
    const double host = hostW("kitty");
    const double context = digitW("40%") + 14;
    const double counts = diffW("+12") + diffW(minus + "3") + 4;
    const double elapsed = digitW("1:15");
    // The width at which the items' total exactly fills the room.
    auto widthFor = [&](double total) { return total + 42 + name + pillSlot + 8; };
    struct Case {
        const char* name;
        double width;
        bool elapsed, counts, context, host;
    };
    const double all = elapsed + counts + context + host + 24;
    const double threeItems = elapsed + counts + context + 16;
    const double twoItems = elapsed + counts + 8;
    const Case cases[] = {
        { "AllFit", widthFor(all), true, true, true, true },
        { "HostGoesFirst", widthFor(all) - 1, true, true, true, false },
        { "ThenContext", widthFor(threeItems) - 1, true, true, false, false },
        { "ThenCounts", widthFor(twoItems) - 1, true, false, false, false },
        { "ElapsedLast", widthFor(elapsed) - 1, false, false, false, false },
    };
    for (const Case& c : cases) {
        const RowLayout r = layoutTerminalRow(p, 0, c.width, false);
        EXPECT_EQ(!r.elapsed.isEmpty(), c.elapsed) << c.name;
        EXPECT_EQ(!r.addLabel.isEmpty() && !r.delLabel.isEmpty(), c.counts) << c.name;
        EXPECT_EQ(r.context.has_value(), c.context) << c.name;
        EXPECT_EQ(!r.host.isEmpty(), c.host) << c.name;
        EXPECT_EQ(r.hostFrame == RectF(), !c.host) << c.name;
        if (!c.context)
            EXPECT_EQ(r.contextX, 0) << c.name;
        if (!c.counts)
            EXPECT_EQ(r.diffX, 0) << c.name;
        if (!c.elapsed)
            EXPECT_EQ(r.elapsedX, 0) << c.name;
        // The project takes the room the items leave, up to its full width, never below 0.
        double kept = 0;
        int n = 0;
        for (auto [shown, w] : { std::pair { c.elapsed, elapsed }, std::pair { c.counts, counts },
                 std::pair { c.context, context }, std::pair { c.host, host } }) {
            if (shown) {
                kept += w;
                ++n;
            }
        }
        const double total = n ? kept + 8 * (n - 1) : 0;
        const double available = c.width - 42 - pillSlot - (total > 0 ? total + 8 : 0);
        EXPECT_EQ(r.projectW, std::clamp(available, 0.0, nameW("proj"))) << c.name;
    }
}

TEST_F(TerminalRowLayoutTest, ALongNameIsCountedAtEightyPointsAndCutForTheItems)
{
    Piece p = fullPiece();
    p.project = "a-very-long-project-name-that-is-far-wider-than-eighty-points";
    p.add.reset();
    p.del.reset();
    p.contextPercent.reset();
    p.elapsed.reset();
    const double pillSlot = pillW("Running") + 8;
    const double host = hostW("kitty");
    ASSERT_GT(nameW(p.project), 200);
    const double width = host + 42 + 80 + pillSlot + 8;
    RowLayout r = layoutTerminalRow(p, 0, width, false);
    EXPECT_EQ(r.host, "kitty") << "the host fits beside the name counted at 80";
    EXPECT_EQ(r.projectW, 80);
    EXPECT_EQ(r.pillFrame.x, 42 + 80 + 8);

    r = layoutTerminalRow(p, 0, width - 1, false);
    EXPECT_EQ(r.host, "");
    EXPECT_EQ(r.projectW, width - 1 - 42 - pillSlot);

    r = layoutTerminalRow(p, 0, 20, false);
    EXPECT_EQ(r.projectW, 0) << "never negative";
}

TEST_F(TerminalRowLayoutTest, PillsAndTheirLook)
{
    struct Case {
        const char* name;
        std::optional<SessionState> pill;
        bool interrupted;
        QString text;
        bool idle;
        bool live;
    };
    const Case cases[] = {
        { "Running", SessionState::running, false, "Running", false, true },
        { "Done", SessionState::done, false, "Done", false, false },
        { "Idle", SessionState::idle, false, "Idle", true, false },
        { "InterruptedWhateverItsState", SessionState::done, true, "Interrupted", true, false },
        { "NoPill", std::nullopt, false, "", false, false },
    };
    for (const Case& c : cases) {
        Piece p = fullPiece();
        p.pill = c.pill;
        p.interrupted = c.interrupted;
        const RowLayout r = layoutTerminalRow(p, 0, 600, false);
        EXPECT_EQ(r.pill, c.text) << c.name;
        EXPECT_EQ(r.pillIdle, c.idle) << c.name;
        EXPECT_EQ(r.elapsedLive, c.live) << c.name;
        if (c.text.isEmpty())
            EXPECT_EQ(r.pillFrame, RectF()) << c.name;
        else
            EXPECT_EQ(r.pillFrame, RectF(42 + r.projectW + 8, 7, pillW(c.text), 18)) << c.name;
    }
}

TEST_F(TerminalRowLayoutTest, SmallCases)
{
    Piece p = fullPiece();
    p.project.clear();
    p.add.reset();
    p.contextPercent = 0;
    p.hostName.clear();
    p.elapsed.reset();
    const RowLayout r = layoutTerminalRow(p, 0, 600, false);
    EXPECT_EQ(r.project, "title") << "an empty project shows the title";
    EXPECT_EQ(r.projectW, nameW("title"));
    EXPECT_EQ(r.addLabel, "");
    EXPECT_EQ(r.delLabel, minus + "3");
    EXPECT_EQ(r.context, 0) << "0% still shows";
    const double context = digitW("0%") + 14;
    EXPECT_EQ(r.contextX, 600 - context);
    EXPECT_EQ(r.diffX, 600 - context - 8 - diffW(minus + "3")) << "one count alone has no joint";
    EXPECT_EQ(r.host, "");
    EXPECT_EQ(r.hostFrame, RectF());
    EXPECT_EQ(r.elapsed, "");
    EXPECT_EQ(r.elapsedX, 0);
}

}
