/*
 * Builds token series by hand, hands them to a chart view, a card or the whole statistics page,
 * and reads back pixels, texts, states and sizes. The Chart fixture drives a bare view with
 * synthetic mouse events. The Card fixture gives the card callbacks that read the fixture's own
 * fields, so a test fills the fields before make(), or changes them later and emits
 * revisionChanged() to have the card ask again. The Pane tests run the page on the fixture's
 * settings model, with its fake timer and rescans. Times hang on one fixed moment in Berlin's
 * zone, so the expected texts don't depend on when the tests run.
 */
#include "settings/TokenChartCard.h"

#include "StatsPageFixture.h"
#include "quota/TokenStats.h"
#include "settings/ModelPalette.h"
#include "settings/QuotaBoard.h"
#include "settings/QuotaLine.h"
#include "settings/StatsPane.h"
#include "settings/TokenChartView.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

// Half past the start of the last slot of daySeries(), so the present hour is the chart's final
// column.
const QDateTime cardNow(QDate(2026, 3, 2), QTime(10, 30), QTimeZone("Europe/Berlin"));

// 24 hourly slots from Mar 1, 11:00 to Mar 2, 10:00, without bars, models or totals. Slot 5
// therefore starts at 16:00, which the readout test expects as 4:00 PM.
TokenSeries daySeries()
{
    TokenSeries series;
    QDateTime start(QDate(2026, 3, 1), QTime(11, 0), QTimeZone("Europe/Berlin"));
    // Steps in elapsed seconds; no clock change falls in this night, so the local hours rise by
    // one as well.
    for (int i = 0; i < 24; ++i)
        series.starts.push_back(start.addSecs(3600 * i));
    return series;
}

// Adds a bar and nothing else: series.models and series.total stay as they were, so a test that
// needs them must fill them to match.
void addBar(TokenSeries& series, int slot, const std::string& model, ProviderID provider, std::int64_t tokens)
{
    TokenBar bar;
    bar.index = slot;
    // A slot outside the series gets a null start instead of an out-of-range read.
    bar.start = slot >= 0 && slot < int(series.starts.size()) ? series.starts[slot] : QDateTime();
    bar.model = model;
    bar.provider = provider;
    bar.tokens = tokens;
    // Slot and model together make the id, as in "3|gpt-5", so it is unique only while a model has
    // one bar per slot.
    bar.id = QString::number(slot) + QStringLiteral("|") + QString::fromStdString(model);
    series.bars.push_back(bar);
}

// Owns the view it tests. The member goes before the base fixture's destructor resets the model.
class Chart : public StatsPageFixture {
protected:
    // Slot 3 holds the top, slot 5 half of it; one Codex model.
    TokenChartView& view()
    {
        // With a top of 1000, slot 3 fills the plot's height and slot 5 stops halfway, which
        // leaves clear ground above slot 5 where the hover rule can be sampled. The other 22 slots
        // are empty.
        TokenSeries series = daySeries();
        addBar(series, 3, "gpt-5", ProviderID::codex, 1000);
        addBar(series, 5, "gpt-5", ProviderID::codex, 500);
        series.models = { { "gpt-5", ProviderID::codex, 1500 } };
        // A second call replaces the chart and leaves earlier references dangling, so a test takes
        // the view once.
        chart = std::make_unique<TokenChartView>();
        chart->resize(480, int(TokenChartView::chartHeight));
        chart->setSeries(series, ModelPalette::colors(series.models), TokenRange::day);
        return *chart;
    }
    // The alpha of the pixel in the middle of slot's column at a height inside every bar.
    int barAlpha(TokenChartView& v, int slot)
    {
        // render() draws two pixels per point, so the point coordinates are doubled below.
        // Sampling 3 points above the column's bottom hits even a bar of half height.
        QImage image = render(v);
        const QRectF column = v.model().slotRect(slot);
        return qAlpha(image.pixel(int(column.center().x() * 2), int((column.bottom() - 3) * 2)));
    }
    // The alpha of the pixel on the slot's centre line, 20 points under the column's top. It reads
    // 0 where neither a rule nor a bar is drawn.
    int ruleAlpha(TokenChartView& v, int slot)
    {
        QImage image = render(v);
        const QRectF column = v.model().slotRect(slot);
        // Above slot 5's bar, below the top.
        return qAlpha(image.pixel(int(std::floor(column.center().x() * 2)), int((column.top() + 20) * 2)));
    }
    // Sends a move with no button held straight to the widget. sendEvent returns after delivery,
    // so the hover can be checked on the next line, and neither a visible window nor the real
    // pointer is needed.
    void move(TokenChartView& v, double x)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 80), v.mapToGlobal(QPointF(x, 80)), Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(&v, &event);
    }
    void leave(TokenChartView& v)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&v, &event);
    }
    std::unique_ptr<TokenChartView> chart;
};

// Takes the view through no hover, a filled slot, an empty slot and leaving, comparing alpha
// values at each stage.
TEST_F(Chart, HoverDimsOtherSlotsAndDrawsTheRule)
{
    TokenChartView& v = view();
    EXPECT_EQ(barAlpha(v, 3), 255);
    // Zero before the hover shows that the sampled pixel is clear of slot 5's own bar, so a later
    // value there can only come from the rule.
    EXPECT_EQ(ruleAlpha(v, 5), 0);

    move(v, v.model().slotRect(5).center().x());
    EXPECT_EQ(v.hoverIndex(), 5);
    // 0.45 * 255 is 114.75, so alphas from 112 to 117 pass; the margin takes up rounding in the
    // premultiplied image.
    EXPECT_NEAR(barAlpha(v, 3), 0.45 * 255, 3);
    EXPECT_EQ(barAlpha(v, 5), 255);
    // A one-point rule at 0.18, spread a little by antialiasing.
    EXPECT_NEAR(ruleAlpha(v, 5), 0.18 * 255, 10);
    // Slot 5 starts five hours after 11:00. A narrow no-break space stands before PM.
    EXPECT_EQ(v.readout(5), QStringLiteral("4:00\u202fPM · 500"));

    // An empty slot: everything dimmed, no rule.
    move(v, v.model().slotRect(10).center().x());
    // The hover index follows the pointer even where there is no bar; only the rule needs one.
    EXPECT_EQ(v.hoverIndex(), 10);
    EXPECT_NEAR(barAlpha(v, 3), 0.45 * 255, 3);
    EXPECT_NEAR(barAlpha(v, 5), 0.45 * 255, 3);
    EXPECT_EQ(ruleAlpha(v, 10), 0);

    leave(v);
    // Leaving clears the index altogether, and with it the dimming of both bars.
    EXPECT_EQ(v.hoverIndex(), std::nullopt);
    EXPECT_EQ(barAlpha(v, 3), 255);
    EXPECT_EQ(barAlpha(v, 5), 255);
}

// Counts paints, so the view must be shown: a hidden widget gets no paint events from the loop.
TEST_F(Chart, MoveWithinOneSlotRepaintsNothing)
{
    TokenChartView& v = view();
    v.show();
    const QRectF slot = v.model().slotRect(7);
    move(v, slot.left() + 1);
    // Lets the paints from showing and from the first move run out before counting. One that came
    // later would be blamed on the moves below.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // From here the pointer goes from the slot's centre to one point short of its right edge,
    // still in slot 7, so the index doesn't change and no update is due.
    const int paints = v.paints();
    move(v, slot.center().x());
    move(v, slot.right() - 1);
    // Repaints are posted, not done at once; without this turn of the loop the count would stay
    // equal even if one had been asked for.
    QCoreApplication::processEvents();
    EXPECT_EQ(v.paints(), paints);
    // Outside the plot the slot stays.
    move(v, v.width() - 1);
    EXPECT_EQ(v.hoverIndex(), 7);
}

// Holds what the card's callbacks answer with, and records how often and for which range the
// series was asked.
class Card : public StatsPageFixture {
protected:
    // The callbacks capture the fixture and read its fields at each call, so changes made after
    // make() reach the card the next time it asks. The card must not outlive the fixture.
    std::unique_ptr<TokenChartCard> make()
    {
        TokenChartCard::Sources s;
        // Answers with the same series for every range; only the count and lastRange tell a test
        // what was asked for.
        s.series = [this](TokenRange range, const QDateTime&) {
            ++seriesAsks;
            lastRange = range;
            return series;
        };
        s.scannedAt = [this] { return scannedAt; };
        s.sources = [this] { return sources; };
        s.now = [] { return cardNow; };
        auto card = std::make_unique<TokenChartCard>(stats(), std::nullopt, s);
        // The width is fixed and the height is the card's own wish at this moment, in whatever
        // state it starts.
        card->resize(700, card->sizeHint().height());
        return card;
    }
    TokenSeries series = daySeries();
    // Empty until a first scan has ended; otherwise seconds since the epoch.
    std::optional<double> scannedAt;
    std::map<ProviderID, TokenSourceStatus> sources;
    int seriesAsks = 0;
    TokenRange lastRange = TokenRange::day;
};

// With scannedAt empty the card must not claim that there are no records, only that it is still
// reading.
TEST_F(Card, ReadingUntilTheFirstScan)
{
    auto card = make();
    EXPECT_EQ(card->state(), TokenChartCard::State::reading);
    EXPECT_EQ(card->summary()->text(), QStringLiteral("Per hour · 0 tok"));
    // The card is never shown here, so isVisible() would be false for both views. isHidden() tells
    // which one was hidden on purpose.
    EXPECT_FALSE(card->readingView()->isHidden());
    EXPECT_TRUE(card->dataView()->isHidden());
}

// A finished scan and a series without bars give the empty state, with one line per provider. The
// three providers cover the three wordings.
TEST_F(Card, EmptyRangeTellsWhatEachScanFound)
{
    scannedAt = cardNow.toSecsSinceEpoch();
    TokenSourceStatus claude;
    claude.provider = ProviderID::claude;
    claude.files = 3;
    // Newest is a moment in epoch seconds; the card turns it back into a local date and time.
    claude.newest = QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone("Europe/Berlin")).toSecsSinceEpoch();
    sources[ProviderID::claude] = claude;
    // Has files but no newest time, which shows as a dash in place of the date.
    TokenSourceStatus grok;
    grok.provider = ProviderID::grok;
    grok.files = 2;
    sources[ProviderID::grok] = grok;
    auto card = make();
    EXPECT_EQ(card->state(), TokenChartCard::State::empty);
    // Codex has no entry in the map at all and still gets its line, first in the list.
    EXPECT_EQ(card->sourceLines(),
        (QStringList { QStringLiteral("Codex: no records in the last 30 days"),
            QStringLiteral("Claude: 3 files, latest Mar 1, 9:30\u202fAM"),
            QStringLiteral("Grok: 2 files, latest —") }));
}

// Twelve models with one bar each, in descending order: 1,000,000,000 tokens in slot 0 down to
// 999,999,989 in slot 11.
TEST_F(Card, DataStateWithHugeCountsAndTwelveModels)
{
    scannedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 29, 5), QTimeZone("Europe/Berlin")).toSecsSinceEpoch();
    for (int i = 0; i < 12; ++i) {
        std::string name = (i < 6 ? "codex-" : "claude-") + std::to_string(i);
        ProviderID provider = i < 6 ? ProviderID::codex : ProviderID::claude;
        addBar(series, i, name, provider, 1'000'000'000LL - i);
        series.models.push_back({ name, provider, 1'000'000'000LL - i });
    }
    // Input, cached and output, in that order. Cached tokens are part of the input, so the summary
    // expects 11 + 1 = 12.0B and not 16.0B.
    series.total = { 11'000'000'000LL, 4'000'000'000LL, 1'000'000'000LL };
    auto card = make();
    EXPECT_EQ(card->state(), TokenChartCard::State::data);
    EXPECT_EQ(card->summary()->text(), QStringLiteral("Per hour · 12.0B tok"));
    // The legend stops at ten models, while the loop below finds all twelve in the chart.
    EXPECT_EQ(card->legendModels().size(), 10u);
    EXPECT_EQ(card->legendModels().front(), "codex-0");
    const auto colors = ModelPalette::colors(series.models);
    std::set<std::string> charted;
    for (const auto& bar : card->chart()->model().bars()) {
        // The chart's colours must be those the palette gives for the full model list, including
        // the models the legend leaves out.
        EXPECT_EQ(bar.color, colors.at(bar.model));
        charted.insert(bar.model);
    }
    EXPECT_EQ(charted.size(), 12u);
    EXPECT_EQ(card->updatedLabel()->text(), QStringLiteral("Updated 10:29:05\u202fAM"));
    QStringList stats;
    // The totals are found by object name. Each holds its title label first and its value second,
    // which the indexes below rely on.
    for (QWidget* stat : card->findChildren<QWidget*>(QStringLiteral("tokenStat"))) {
        auto labels = stat->findChildren<KitLabel*>();
        stats << labels[0]->text() + QStringLiteral("=") + labels[1]->text();
    }
    EXPECT_EQ(stats,
        (QStringList {
            QStringLiteral("Input=11.0B"), QStringLiteral("Of which cached=4.0B"), QStringLiteral("Output=1.0B") }));
}

// The card is already on screen when data arrives, so the legend and totals, without content until
// then, must be laid out by the running event loop.
TEST_F(Card, FirstScanEndingWhileShownLaysOutLegendAndTotals)
{
    auto card = make();
    card->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->state(), TokenChartCard::State::reading);

    scannedAt = cardNow.toSecsSinceEpoch();
    addBar(series, 3, "gpt-5", ProviderID::codex, 10);
    series.models = { { "gpt-5", ProviderID::codex, 10 } };
    series.total = { 10, 0, 0 };
    // The new fields reach the card only through this signal; setting them alone changes nothing
    // on screen.
    emit stats().revisionChanged();
    // Layout requests are posted events, and handling one can post another for a nested layout, so
    // a single pass may not settle the sizes.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(card->state(), TokenChartCard::State::data);
    EXPECT_GT(card->legend()->height(), 0);
    EXPECT_GE(card->chart()->y(), card->legend()->geometry().bottom());
    EXPECT_FALSE(card->updatedLabel()->isHidden());
    EXPECT_GT(card->updatedLabel()->width(), 0);
    // This local hides the fixture's stats() from here on, so the signal has to be emitted before
    // it.
    const auto stats = card->findChildren<QWidget*>(QStringLiteral("tokenStat"));
    ASSERT_EQ(stats.size(), 3);
    for (QWidget* stat : stats) {
        // True only when the stat and all its parents are shown, which is stricter than
        // isHidden().
        EXPECT_TRUE(stat->isVisible());
        EXPECT_GT(stat->width(), 0);
        EXPECT_GT(stat->height(), 0);
    }
}

TEST_F(Card, LongAndBrokenModelNamesTakeOneLine)
{
    scannedAt = cardNow.toSecsSinceEpoch();
    // Holds both a lone \n and a \r\n pair. Each becomes a single space in the legend, giving
    // "model with breaks".
    const std::string broken = "model\nwith\r\nbreaks";
    // 200 characters without a space offer no place to wrap, so the label has to cut the text.
    const std::string longName(200, 'x');
    addBar(series, 1, broken, ProviderID::codex, 10);
    addBar(series, 2, longName, ProviderID::codex, 5);
    series.models = { { broken, ProviderID::codex, 10 }, { longName, ProviderID::codex, 5 } };
    series.total = { 15, 0, 0 };
    auto card = make();
    card->show();
    QCoreApplication::processEvents();
    auto names = card->legend()->findChildren<KitLabel*>(QStringLiteral("legendName"));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->text(), QStringLiteral("model with breaks"));
    EXPECT_TRUE(names[1]->isCut());
    // Less than two lines of the label's own font, so the check holds whatever font the machine
    // has.
    EXPECT_LT(names[1]->height(), 2 * QFontMetrics(names[1]->font()).height());
}

// Follows a click from the picker through the statistics model to the series callback, and checks
// that the redraw leaves the hover alone.
TEST_F(Card, RangePickerWritesTheRangeAndKeepsTheHover)
{
    scannedAt = cardNow.toSecsSinceEpoch();
    addBar(series, 3, "gpt-5", ProviderID::codex, 10);
    series.models = { { "gpt-5", ProviderID::codex, 10 } };
    series.total = { 10, 0, 0 };
    auto card = make();
    card->chart()->setHoverIndex(3);
    // The third segment is the month, whose slots are days, so the summary turns from "Per hour"
    // to "Per day".
    card->picker()->segment(2)->click();
    EXPECT_EQ(stats().range(), TokenRange::month);
    EXPECT_EQ(lastRange, TokenRange::month);
    EXPECT_EQ(card->summary()->text(), QStringLiteral("Per day · 10 tok"));
    EXPECT_EQ(card->chart()->hoverIndex(), 3);
    // A rescan the model asked for redraws the card.
    const int asks = seriesAsks;
    emit stats().revisionChanged();
    EXPECT_EQ(seriesAsks, asks + 1);
}

class Pane : public StatsPageFixture { };

// Showing and hiding the page must keep the model's visible count and its repeating timer in step.
TEST_F(Pane, ShowingDrivesTheModelAndRefreshNowForces)
{
    // Grok is left out of the installed tools, so only these two clients are checked for a read.
    installed[ProviderID::claude].installed = true;
    installed[ProviderID::codex].installed = true;
    StatsPane pane(*model);
    pane.resize(760, 900);
    EXPECT_EQ(stats().visible(), 0);
    pane.show();
    EXPECT_EQ(stats().visible(), 1);
    EXPECT_EQ(timersRunning, 1);
    EXPECT_EQ(rescans, 1);

    // Within the gaps a plain refresh reads nothing; the button reads every installed one.
    uptime += 1;
    stats().refresh(StatsModel::Force::no);
    EXPECT_NE(stats().client(ProviderID::claude).lastRefresh(), uptime);
    pane.refreshButton()->click();
    EXPECT_EQ(stats().client(ProviderID::claude).lastRefresh(), uptime);
    EXPECT_EQ(stats().client(ProviderID::codex).lastRefresh(), uptime);
    // One rescan from showing and two more from the plain refresh and the button together.
    EXPECT_EQ(rescans, 3);
    EXPECT_EQ(pane.refreshButton()->text(), QStringLiteral("Refresh Now"));

    pane.hide();
    EXPECT_EQ(stats().visible(), 0);
    // The fake timer counts itself in when made and out when cancelled or destroyed, so 0 means
    // the model let go of it. Showing again must start one timer, not add a second.
    EXPECT_EQ(timersRunning, 0);
    pane.show();
    EXPECT_EQ(timersRunning, 1);
}

// Fills the page with readings, five models and a hover, then checks that labels and the button
// have room for their texts.
TEST_F(Pane, FullPageFitsItsTexts)
{
    // Grok is chosen as well but is given no reading, and the board is expected to show only Codex
    // and Claude.
    model->setQuotaProviders({ ProviderID::grok, ProviderID::codex, ProviderID::claude });
    QuotaSnapshot codex;
    codex.percentExact = 64;
    codex.windowMinutes = 10080;
    codex.planName = QStringLiteral("Plus");
    codex.resetDate = cardNow.addSecs(4 * 86400);
    // A second window of 300 minutes, five hours, that resets in 2 hours and 5 minutes, next to
    // the main one of seven days.
    codex.others.push_back(QuotaWindow { 12, 300, cardNow.addSecs(2 * 3600 + 300) });
    reading(ProviderID::codex, codex);
    QuotaSnapshot claude;
    claude.percentExact = 91.5;
    claude.windowMinutes = 300;
    claude.resetDate = cardNow.addSecs(40 * 60);
    reading(ProviderID::claude, claude);

    TokenSeries series = daySeries();
    const std::vector<std::pair<std::string, ProviderID>> models = { { "gpt-5-codex", ProviderID::codex },
        { "claude-sonnet-4-5", ProviderID::claude }, { "gpt-5", ProviderID::codex },
        { "claude-haiku-4-5", ProviderID::claude }, { "grok-code-fast-1", ProviderID::grok } };
    // Model m is left out of the slots whose number leaves m when divided by 5, so each slot
    // stacks four of the five. Slot 0 lacks model 0 and holds 80,000, 60,000, 40,000 and 20,000.
    for (int slot = 0; slot < 24; ++slot)
        for (std::size_t m = 0; m < models.size(); ++m)
            if ((slot * 7 + int(m) * 3) % 5 != 0)
                addBar(series, slot, models[m].first, models[m].second, 20'000 * (5 - int(m)) + slot * 900);
    // The legend's figures are summed from the bars, so they match what is drawn. The models come
    // out largest first, from 2,103,400 for the first to 607,000 for the last.
    std::map<std::string, std::int64_t> sums;
    for (const TokenBar& bar : series.bars)
        sums[bar.model] += bar.tokens;
    for (const auto& [name, provider] : models)
        series.models.push_back({ name, provider, sums[name] });
    series.total = { 1'800'000, 900'000, 120'000 };
    TokenChartCard::Sources tokens;
    // Captured by reference, so the series must live longer than the pane; being declared earlier,
    // it is destroyed later.
    tokens.series = [&series](TokenRange, const QDateTime&) { return series; };
    tokens.scannedAt = [] { return std::optional<double>(cardNow.toSecsSinceEpoch()); };
    tokens.sources = [] { return std::map<ProviderID, TokenSourceStatus>(); };
    tokens.now = [] { return cardNow; };
    // The quota lines take their time from a clock shared by all of them. It is set before the
    // pane is built, so the reset times count from cardNow.
    QuotaLine::setClock([] { return cardNow; });

    StatsPane pane(*model, nullptr, tokens);
    pane.resize(760, 1000);
    pane.show();
    QCoreApplication::processEvents();
    pane.chartCard()->chart()->setHoverIndex(9);
    EXPECT_EQ(pane.board()->shown(), (std::vector<ProviderID> { ProviderID::codex, ProviderID::claude }));
    EXPECT_FALSE(pane.chartCard()->summary()->isCut());
    // A button narrower than its size hint would have to squeeze its text.
    EXPECT_GE(pane.refreshButton()->width(), pane.refreshButton()->sizeHint().width());
    for (KitLabel* label : pane.findChildren<KitLabel*>(QStringLiteral("legendName")))
        EXPECT_FALSE(label->isCut()) << label->text().toStdString();
    // Set TARNLIGHT_LOOK_DIR to look at the page as drawn.
    if (const char* dir = std::getenv("TARNLIGHT_LOOK_DIR"))
        pane.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/stats-pane.png"));
    // Puts the shared clock back, since the fixed one would otherwise stay in force for tests that
    // run later in the same process.
    QuotaLine::setClock({});
}

}
