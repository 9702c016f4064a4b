/*
 * Covers the quota display from a single line up to the whole board. The QuotaLine tests check the
 * colour and width rules as plain functions, then the texts and the painted bar against a fixed
 * clock. The Board tests choose tools in the model, build a board and feed it readings through the
 * fixture. They then look at which tools are shown, in what order, and which labels and lines
 * their blocks contain.
 */
#include "settings/QuotaBoard.h"

#include "StatsPageFixture.h"
#include "settings/QuotaLine.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"

#include <QTimeZone>
#include <cmath>

namespace {

TEST(QuotaLine, LevelColoursAfterRounding)
{
    // The limits are 60 and 85, applied to the rounded percentage: 59.4 rounds to 59 and stays
    // green, 59.5 becomes 60 and turns yellow, and 84.5 becomes 85 and turns red. Values outside 0
    // to 100 take the nearest level's colour, but NaN and infinity have none.
    const QColor green(50, 215, 75), yellow(255, 204, 0), red(255, 69, 58);
    const std::vector<std::pair<double, std::optional<QColor>>> cases = {
        { 0, green },
        { 59.4, green },
        { 59.5, yellow },
        { 84.4, yellow },
        { 84.5, red },
        { 100, red },
        { 130, red },
        { -3, green },
        { std::nan(""), std::nullopt },
        { INFINITY, std::nullopt },
    };
    for (const auto& [percent, color] : cases)
        EXPECT_EQ(QuotaLine::levelColor(percent), color) << percent;
}

TEST(QuotaLine, FillWidths)
{
    // On a track of 200 points 0.2 % would be 0.4 points wide and is raised to 4 so that it can be
    // seen. Zero, negative and NaN values draw nothing, and anything over 100 % stops at the full
    // 200.
    const std::vector<std::pair<double, double>> cases = {
        { 0, 0 },
        { -5, 0 },
        { std::nan(""), 0 },
        { 0.2, 4 },
        { 50, 100 },
        { 100, 200 },
        { 130, 200 },
    };
    for (const auto& [percent, width] : cases)
        EXPECT_DOUBLE_EQ(QuotaLine::fillWidth(200, percent), width) << percent;
    EXPECT_DOUBLE_EQ(QuotaLine::fillWidth(3, 0.2), 3); // never wider than the track
}

// Adds nothing to the fixture but a suite name of its own. GoogleTest does not let plain TEST
// cases and fixture tests share one suite, and QuotaLine is already used above.
class QuotaLineView : public StatsPageFixture { };

TEST_F(QuotaLineView, TextsAndDrawnFill)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone("Europe/Berlin"));
    // The clock is shared by all lines, not held by one, so it is fixed before the first line is
    // made and put back at the end of the test.
    QuotaLine::setClock([now] { return now; });
    // The reset time is a minute in the past, so the line says so instead of counting down.
    QuotaLine passed(QStringLiteral("Weekly"), 42, now.addSecs(-60));
    EXPECT_EQ(passed.resetText(), QStringLiteral("Reset"));
    EXPECT_EQ(passed.percentText(), QStringLiteral("42%"));
    QuotaLine none(QStringLiteral("Weekly"), std::nan(""), std::nullopt);
    EXPECT_EQ(none.resetText(), QStringLiteral("—"));
    EXPECT_EQ(none.percentText(), QStringLiteral("—"));
    EXPECT_EQ(none.color(), Foreground::secondary(ColorScheme::light));

    // 0.2 % fills 4 points of the track; 130 % the whole track.
    for (double percent : { 0.2, 130.0, 0.0 }) {
        SCOPED_TRACE(percent);
        QuotaLine line(QStringLiteral("5 hours"), percent, now.addSecs(3600));
        // The line is in no layout, so it needs a size of its own before trackRect() and the
        // rendering mean anything.
        line.resize(600, line.sizeHint().height());
        QImage image = render(line);
        const QRectF track = line.trackRect();
        // The rendered image has two pixels per point, hence the doubled coordinates here and
        // below.
        const int y = int(std::lround(track.center().y() * 2));
        // The green fill has 215 in its green channel and the red one 69, so 150 separates them.
        auto green = [&](double x) { return qGreen(image.pixel(int(std::lround(x * 2)), y)) > 150; };
        if (percent == 0) {
            EXPECT_FALSE(green(track.left() + 2));
        } else if (percent < 1) {
            // A fill of 4 points covers the spot at 2 and leaves the one at 6 empty.
            EXPECT_TRUE(green(track.left() + 2));
            EXPECT_FALSE(green(track.left() + 6));
        } else {
            EXPECT_FALSE(green(track.left() + 2)); // red
            // Samples 3 points before the end of the track to show that 130 % fills it to the far
            // side.
            EXPECT_GT(qRed(image.pixel(int(std::lround((track.right() - 3) * 2)), y)), 200);
        }
    }
    QuotaLine::setClock({});
}

class Board : public StatsPageFixture {
protected:
    // A negative exact value stands for "not known" and makes the board use the whole percent. The
    // window of 10080 minutes is 7 × 24 × 60, one week.
    QuotaSnapshot snapshot(double exact, int percent = 0, QString plan = {})
    {
        QuotaSnapshot s;
        s.percentExact = exact;
        s.percent = percent;
        s.planName = std::move(plan);
        s.windowMinutes = 10080;
        return s;
    }
    // The board gets a function and not a list, so it can ask the model for the chosen tools again
    // later. The function captures the fixture, which must outlive the board.
    std::unique_ptr<QuotaBoard> board()
    {
        return std::make_unique<QuotaBoard>(stats(), [this] { return model->quotaProviders(); });
    }
    // The kit's views carry no meta-object of their own, so they are told apart by their C++ type.
    template <typename T> static std::vector<T*> childrenOf(QWidget* parent)
    {
        std::vector<T*> out;
        for (QWidget* child : parent->findChildren<QWidget*>())
            if (auto* typed = dynamic_cast<T*>(child))
                out.push_back(typed);
        return out;
    }
    static std::vector<QuotaLine*> lines(QWidget* block) { return childrenOf<QuotaLine>(block); }
};

TEST_F(Board, FixedOrderOnlyChosenToolsWithAReading)
{
    model->setQuotaProviders({ ProviderID::claude, ProviderID::codex, ProviderID::grok, ProviderID::gemini });
    auto b = board();
    EXPECT_TRUE(b->shown().empty());
    reading(ProviderID::claude, snapshot(10));
    reading(ProviderID::codex, snapshot(20));
    reading(ProviderID::grok, snapshot(30));
    // The expected order matches neither the order of choosing nor that in which the readings came
    // in, so it has to be the board's own.
    EXPECT_EQ(b->shown(), (std::vector<ProviderID> { ProviderID::grok, ProviderID::codex, ProviderID::claude }));
    // Gemini is never read by the page, even chosen.
    EXPECT_EQ(stats().clients().count(ProviderID::gemini), 0u);
}

TEST_F(Board, ChosenToolWithoutAReadingAppearsWhenItArrives)
{
    model->setQuotaProviders({ ProviderID::codex, ProviderID::claude });
    auto b = board();
    reading(ProviderID::claude, snapshot(10));
    // Codex is chosen but has no reading yet, so it takes no place. The same board must add it,
    // ahead of Claude, once its reading arrives.
    EXPECT_EQ(b->shown(), std::vector<ProviderID> { ProviderID::claude });
    reading(ProviderID::codex, snapshot(20));
    EXPECT_EQ(b->shown(), (std::vector<ProviderID> { ProviderID::codex, ProviderID::claude }));
}

TEST_F(Board, ToolOutsideTheListNeverShown)
{
    model->setQuotaProviders({ ProviderID::claude });
    auto b = board();
    reading(ProviderID::grok, snapshot(10));
    reading(ProviderID::claude, snapshot(10));
    EXPECT_EQ(b->shown(), std::vector<ProviderID> { ProviderID::claude });
}

TEST_F(Board, PlanNamesAndStaleNote)
{
    EXPECT_FALSE(QuotaBoard::showsPlan(QStringLiteral("GrokBuild")));
    EXPECT_FALSE(QuotaBoard::showsPlan(QStringLiteral("—")));
    EXPECT_FALSE(QuotaBoard::showsPlan(QString()));
    EXPECT_TRUE(QuotaBoard::showsPlan(QStringLiteral("Pro")));

    model->setQuotaProviders({ ProviderID::grok, ProviderID::claude });
    auto b = board();
    reading(ProviderID::grok, snapshot(10, 0, QStringLiteral("GrokBuild")));
    QuotaSnapshot old = snapshot(10, 0, QStringLiteral("Max"));
    // Seven hours, or 25,200 s, before the base time is old enough for the note. The Grok reading
    // sets no such time and must show none.
    old.asOf = QDateTime::fromSecsSinceEpoch(1'780'000'000 - 7 * 3600);
    reading(ProviderID::claude, old);
    // The labels are found by their object names, so "plan" and "staleNote" have to stay the same
    // in the board and here.
    EXPECT_EQ(b->block(ProviderID::grok)->findChild<KitLabel*>(QStringLiteral("plan")), nullptr);
    auto* plan = b->block(ProviderID::claude)->findChild<KitLabel*>(QStringLiteral("plan"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->text(), QStringLiteral("Max"));
    auto* note = b->block(ProviderID::claude)->findChild<KitLabel*>(QStringLiteral("staleNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Data is a bit old"));
    EXPECT_EQ(b->block(ProviderID::grok)->findChild<KitLabel*>(QStringLiteral("staleNote")), nullptr);
}

TEST_F(Board, MainWindowFallsBackToWholePercentAndFurtherWindowsFollow)
{
    model->setQuotaProviders({ ProviderID::codex });
    auto b = board();
    // The exact value -1 makes the main line fall back to 42, which is green. The further window
    // has its own 71.5, which rounds to 72 and is yellow.
    QuotaSnapshot s = snapshot(-1, 42);
    s.others.push_back(QuotaWindow { 71.5, 300, std::nullopt });
    reading(ProviderID::codex, s);
    auto found = lines(b->block(ProviderID::codex));
    // Must hold before found is indexed. The main window is expected first, so the check relies on
    // the lines being returned in the order of the block.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->percent(), 42);
    EXPECT_EQ(found[0]->percentText(), QStringLiteral("42%"));
    EXPECT_EQ(found[0]->color(), QColor(50, 215, 75));
    EXPECT_EQ(found[1]->percent(), 71.5);
    EXPECT_EQ(found[1]->color(), QColor(255, 204, 0));
}

TEST_F(Board, ToolWithoutAnIconShowsTheSparkle)
{
    model->setQuotaProviders({ ProviderID::grok });
    auto b = board();
    reading(ProviderID::grok, snapshot(10));
    // Searched by C++ type through childrenOf(). The count of one also makes front() valid.
    auto badges = childrenOf<ProviderBadgeIcon>(b->block(ProviderID::grok));
    ASSERT_EQ(badges.size(), 1u);
    ProviderBadgeIcon* badge = badges.front();
    EXPECT_FALSE(badge->showsIcon());
    EXPECT_EQ(badge->badgeSize(), 16);
}

}
