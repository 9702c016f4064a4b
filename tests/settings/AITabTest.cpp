// The AI tab, its AI tools page, the quota ring, the provider detail and the Claude Code status-line
// rows, over a settings model whose fields the test sets.

#include "settings/AITab.h"

#include "SettingsFixture.h"
#include "settings/ClaudeBridgeRows.h"
#include "settings/ProviderDetail.h"
#include "settings/ProviderRow.h"
#include "settings/ProvidersPane.h"
#include "settings/QuotaRing.h"
#include "settings/StatsModel.h"
#include "settings/StatsPane.h"
#include "settings/TerminalPane.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/Spinner.h"

#include <QAbstractButton>
#include <QTest>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sys/stat.h>

using settingstest::SettingsFixture;

namespace {

// An `exact` below zero means that no exact percent is known; the detail then shows the whole one,
// such as 12%.
QuotaSnapshot snapshot(ProviderID provider, int percent, double exact = -1)
{
    QuotaSnapshot s;
    s.provider = provider;
    s.percent = percent;
    s.percentExact = exact;
    s.planName = QStringLiteral("Pro");
    s.windowMinutes = 300;
    return s;
}

// Without a snapshot this is a reading that brought no data, for which the detail builds no block.
QuotaReading reading(ProviderID provider, std::optional<QuotaSnapshot> snap, bool stale = false)
{
    QuotaReading r;
    r.provider = provider;
    r.snapshot = std::move(snap);
    r.stale = stale;
    return r;
}

// The value, or the label, of the index-th labelled row of that name under `root`.
QString valueOf(QWidget* root, const QString& name, int index = 0, const char* part = "value")
{
    // The rows are found by object name, and several may share one: "furtherWindow" occurs once
    // for each further window, which is what `index` is for.
    QList<QWidget*> rows = root->findChildren<QWidget*>(name);
    if (index >= rows.size())
        return QStringLiteral("<missing>");
    // A missing row or label comes back as a marker text, so the comparison fails with a readable
    // message instead of a null pointer ending the run.
    auto* label = rows[index]->findChild<KitLabel*>(QString::fromLatin1(part));
    return label ? label->text() : QStringLiteral("<no label>");
}

class AITabTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        make();
        // The context holds a plain pointer to the model, so make() has to come first, and a test
        // that replaces the model must set the context again.
        setSettingsContext(&host, SettingsContext { ColorScheme::light, true, model.get() });
        host.resize(900, 1400);
    }

    // The chosen providers, stored as the user's and read back by the model.
    void choose(std::vector<ProviderID> providers)
    {
        prefs.setQuotaProviders(providers);
        model->refresh();
    }

    // Looks a tile up by its provider, so the tests do not depend on its position in the grid.
    ProviderRow* tile(ProvidersPane& pane, ProviderID provider)
    {
        for (ProviderRow* row : pane.grid()->tiles())
            if (row->provider() == provider)
                return row;
        return nullptr;
    }

    // Owns the widgets that the tests create with plain `new`. As a member of the derived class it
    // is destroyed before the fixture's own members, so the widgets go before the model they refer
    // to.
    QWidget host;
};

} // namespace

// MARK: - tab

TEST_F(AITabTest, TheTabShowsThePageOfThePaneAndEachPillSetsIt)
{
    model->setPane(std::nullopt);
    auto* tab = new AITab(*model, &host);
    // isVisible() is true only if every ancestor is shown too, so the host has to be shown before
    // any check of visibility.
    host.show();
    EXPECT_EQ(tab->current(), SettingsPane::providers) << "an empty pane is the AI tools page";
    ASSERT_EQ(tab->picker()->count(), 3);
    EXPECT_EQ(tab->picker()->selectedIndex(), std::optional<int>(0));
    EXPECT_EQ(tab->picker()->segment(0)->text(), QStringLiteral("AI Tools"));
    EXPECT_EQ(tab->picker()->segment(1)->text(), QStringLiteral("Usage"));
    EXPECT_EQ(tab->picker()->segment(2)->text(), QStringLiteral("Terminals & Approval"));
    ASSERT_TRUE(tab->page(SettingsPane::providers));
    EXPECT_TRUE(dynamic_cast<ProvidersPane*>(tab->page(SettingsPane::providers)));
    EXPECT_TRUE(tab->page(SettingsPane::providers)->isVisible());

    struct Case {
        int pill;
        SettingsPane pane;
    };
    // The terminal page is chosen twice with another page in between, which checks that a page
    // that was hidden shows again.
    for (Case c : { Case { 1, SettingsPane::stats }, Case { 2, SettingsPane::terminal },
             Case { 0, SettingsPane::providers }, Case { 2, SettingsPane::terminal } }) {
        SCOPED_TRACE(c.pill);
        // A real click has to reach the model's pane, the tab's current page and the picker's
        // selection; the next three checks compare all of them.
        QTest::mouseClick(tab->picker()->segment(c.pill), Qt::LeftButton);
        EXPECT_EQ(model->pane(), std::optional<SettingsPane>(c.pane));
        EXPECT_EQ(tab->current(), c.pane);
        EXPECT_EQ(tab->picker()->selectedIndex(), std::optional<int>(c.pill));
        QWidget* page = tab->page(c.pane);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isVisible());
        for (SettingsPane other : { SettingsPane::providers, SettingsPane::stats, SettingsPane::terminal }) {
            // page() is tested for null before use, so a page that does not exist is passed over.
            if (other != c.pane && tab->page(other))
                EXPECT_FALSE(tab->page(other)->isVisible()) << "only the chosen page shows";
        }
        // The usage page keeps the statistics timer only while it is on screen.
        EXPECT_EQ(model->stats().visible(), c.pane == SettingsPane::stats ? 1 : 0);
    }
    EXPECT_TRUE(dynamic_cast<StatsPane*>(tab->page(SettingsPane::stats)));
    EXPECT_TRUE(dynamic_cast<TerminalPane*>(tab->page(SettingsPane::terminal)));
    // A pane that is not one of the tab's three falls back to the AI tools page, just as an empty
    // pane does.
    EXPECT_EQ(AITab::shownPane(SettingsPane::general), SettingsPane::providers);
}

// MARK: - tiles

TEST_F(AITabTest, EightTilesWithTheirInstallStateTooltipAndChoice)
{
    // Set before choose(), because the refresh() in there passes these answers on to the tiles.
    // The Codex path lies under the test's home folder, so its tooltip starts with "~".
    installs = { { ProviderID::codex, { true, QString::fromStdString(home.file("home")) + "/.local/bin/codex" } },
        { ProviderID::grok, { false, std::nullopt } } };
    choose({ ProviderID::codex });
    auto* pane = new ProvidersPane(*model, &host);
    host.show();
    // An ASSERT, because the loop below indexes eight tiles. Their order is that of allCases,
    // whatever the user has chosen.
    ASSERT_EQ(pane->grid()->tiles().size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(pane->grid()->tiles()[i]->provider(), ProviderIDs::allCases[i]);

    ProviderRow* codex = tile(*pane, ProviderID::codex);
    EXPECT_EQ(codex->installBadge()->accessibleName(), QStringLiteral("Installed"));
    EXPECT_EQ(codex->toolTip(), QStringLiteral("~/.local/bin/codex"));
    EXPECT_EQ(codex->quotaBadge()->accessibleName(), QStringLiteral("Quota readable"));

    // Kimi is missing from the detector's answer: not installed, no tooltip, and still choosable.
    ProviderRow* kimi = tile(*pane, ProviderID::kimi);
    EXPECT_EQ(kimi->installBadge()->accessibleName(), QStringLiteral("Not installed"));
    EXPECT_EQ(kimi->toolTip(), QString());
    EXPECT_EQ(kimi->quotaBadge()->accessibleName(), QStringLiteral("Quota can't be read yet"));
    EXPECT_FALSE(kimi->selected());
    QTest::mouseClick(kimi->checkButton(), Qt::LeftButton);
    EXPECT_TRUE(kimi->selected());
    // A new choice is added at the end, so Codex keeps the first place.
    EXPECT_EQ(prefs.quotaProviders(), (std::vector<ProviderID> { ProviderID::codex, ProviderID::kimi }));
    EXPECT_GT(model->cheerUntil(), now) << "the cat cheers";

    // An install that appears later changes the badge on the next publication.
    installs[ProviderID::kimi] = { true, QStringLiteral("/opt/kimi/bin/kimi") };
    model->refresh();
    EXPECT_EQ(kimi->installBadge()->accessibleName(), QStringLiteral("Installed"));
    EXPECT_EQ(kimi->toolTip(), QStringLiteral("/opt/kimi/bin/kimi"));
    // Claude has a third state besides readable and not yet readable: its quota needs a setup
    // first.
    EXPECT_EQ(tile(*pane, ProviderID::claude)->quotaBadge()->accessibleName(), QStringLiteral("Readable after setup"));
}

TEST_F(AITabTest, TheOnlyChosenProviderStaysChosen)
{
    choose({ ProviderID::grok });
    auto* pane = new ProvidersPane(*model, &host);
    host.show();
    ProviderRow* grok = tile(*pane, ProviderID::grok);
    ASSERT_TRUE(grok->selected());
    // This click would empty the list. Both the tile and the stored choice have to stay as they
    // were, so at least one provider remains chosen.
    QTest::mouseClick(grok->checkButton(), Qt::LeftButton);
    EXPECT_TRUE(grok->selected());
    EXPECT_EQ(prefs.quotaProviders(), std::vector<ProviderID> { ProviderID::grok });
}

TEST_F(AITabTest, TheClosedIslandLinkShowsOnEveryChosenTileButTheFirst)
{
    choose({ ProviderID::codex, ProviderID::claude, ProviderID::qwen });
    auto* pane = new ProvidersPane(*model, &host);
    host.show();
    // Lists the tiles whose link is visible, in the order of the grid and not in the order of
    // choice.
    auto linked = [&] {
        std::vector<ProviderID> list;
        for (ProviderRow* row : pane->grid()->tiles())
            if (row->focusLink()->isVisible())
                list.push_back(row->provider());
        return list;
    };
    EXPECT_EQ(linked(), (std::vector<ProviderID> { ProviderID::claude, ProviderID::qwen }));
    // Moves Qwen to the front of the stored list. Its own link goes, and Codex, no longer first,
    // gets one.
    QTest::mouseClick(tile(*pane, ProviderID::qwen)->focusLink(), Qt::LeftButton);
    EXPECT_EQ(prefs.quotaProviders().front(), ProviderID::qwen);
    EXPECT_EQ(linked(), (std::vector<ProviderID> { ProviderID::codex, ProviderID::claude }))
        << "the link moves to the tile that was first";
}

// Only a whole leading home folder becomes "~".
TEST(ProviderRowHelp, ShortensOnlyALeadingHomeFolder)
{
    struct Case {
        const char* name;
        std::optional<QString> path;
        QString expected;
    };
    // As plain text this is also the start of /home/alice, so comparing the first characters is
    // not enough: the match has to end at a folder boundary.
    const QString home = QStringLiteral("/home/al");
    for (const Case& c : {
             Case { "under the home", QStringLiteral("/home/al/.local/bin/claude"),
                 QStringLiteral("~/.local/bin/claude") },
             // Replacing every occurrence made this "~ice/bin/claude".
             Case { "a longer folder name", QStringLiteral("/home/alice/bin/claude"),
                 QStringLiteral("/home/alice/bin/claude") },
             Case {
                 "home inside the path", QStringLiteral("/opt/home/al/claude"), QStringLiteral("/opt/home/al/claude") },
             Case { "no path", std::nullopt, QString() },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProviderRow::helpText(c.path, home), c.expected);
    }
}

TEST_F(AITabTest, TheTileLightsUpUnderThePointer)
{
    choose({ ProviderID::codex });
    auto* pane = new ProvidersPane(*model, &host);
    host.show();
    ProviderRow* grok = tile(*pane, ProviderID::grok);
    // The event is made by hand and sent straight to the tile, so the test does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(grok, &enter);
    EXPECT_TRUE(grok->hovered());
    // Advances the animation driver in steps of 10 ms; no real time has to pass.
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 10)
            driver.step(10);
    };
    // 80 ms is half of the 0.16 s, so the amount must lie strictly between its ends.
    run(80);
    EXPECT_GT(grok->hoverAmount(), 0.0);
    EXPECT_LT(grok->hoverAmount(), 1.0) << "eased over 0.16 s, not jumped";
    // Together 280 ms, well past the 160 ms, so the amount has to rest at exactly 1.
    run(200);
    EXPECT_DOUBLE_EQ(grok->hoverAmount(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grok, &leave);
    run(300);
    EXPECT_DOUBLE_EQ(grok->hoverAmount(), 0.0);
}

// MARK: - ring

namespace {

// The ring's pixel at the clock angle (degrees clockwise from twelve), on its stroke's middle.
QColor ringPixel(const QImage& image, double size, double degrees)
{
    // The stroke is 0.11 of the size and its middle lies half a stroke inside the edge. For size
    // 56 the stroke is 6.16 wide and the radius (56 - 6.16) / 2 = 24.92.
    const double line = 0.11 * size, r = (size - line) / 2, a = degrees * std::numbers::pi / 180;
    // Image rows count downwards, hence the minus before the cosine: 0 degrees is the top, and 90
    // degrees the right side at x = 28 + 24.92 = 52.92.
    return kittest::pixelAt(image, size / 2 + r * std::sin(a), size / 2 - r * std::cos(a));
}

// Allows 12 steps of difference in each channel. The alpha limit tells the arc from the track,
// whose pixels are expected to stay below 60.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
        && std::abs(a.blue() - b.blue()) <= 12 && a.alpha() > 150;
}

} // namespace

TEST(QuotaRingDraw, ColourArcAndLabelFollowThePercent)
{
    const QColor green(50, 215, 75), yellow(255, 204, 0), red(255, 69, 58);
    struct Case {
        int percent;
        QColor color;
        QString label;
        std::vector<double> arcAt; // clock angles on the arc
        std::vector<double> trackAt; // clock angles with only the track
    };
    // One percent covers 3.6 degrees: 59% ends at 212.4, so 180 is on the arc and 240 is not, and
    // 25% ends at 90. The colour changes at exactly 60 and 85. Outside 0 to 100 the arc stays full
    // or empty, but the label keeps the number as given.
    for (const Case& c : {
             Case { 59, green, "59%", { 10, 180 }, { 240, 330 } },
             Case { 60, yellow, "60%", { 10, 200 }, { 240, 330 } },
             Case { 84, yellow, "84%", { 10, 280 }, { 320 } },
             Case { 85, red, "85%", { 10, 290 }, { 320 } },
             Case { 25, green, "25%", { 10, 45, 80 }, { 100, 135, 270, 350 } },
             Case { 0, green, "0%", {}, { 10, 90, 180, 270 } },
             Case { 150, red, "150%", { 10, 90, 180, 270, 350 }, {} },
             Case { -20, green, "-20%", {}, { 10, 180 } },
         }) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(QuotaRing::color(c.percent), c.color);
        EXPECT_EQ(QuotaRing::label(c.percent), c.label);
        QuotaRing ring(c.percent, 56);
        QImage image = kittest::render(ring);
        for (double at : c.arcAt)
            EXPECT_TRUE(near(ringPixel(image, 56, at), c.color))
                << "arc at " << at << ": " << ringPixel(image, 56, at).name(QColor::HexArgb).toStdString();
        for (double at : c.trackAt)
            EXPECT_LT(ringPixel(image, 56, at).alpha(), 60) << "track only at " << at;
    }
}

TEST(QuotaRingDraw, TheArcDeepensAlongItsWay)
{
    // At 100 percent both angles lie on the arc, so a difference in alpha can only come from the
    // arc's own shading.
    QuotaRing ring(100, 56);
    QImage image = kittest::render(ring);
    // Started at twelve and growing clockwise, the colour is fainter near its start than near its end.
    EXPECT_LT(ringPixel(image, 56, 20).alpha(), ringPixel(image, 56, 330).alpha());
}

// MARK: - detail

TEST_F(AITabTest, DetailBlocksDividersAndBridgeRowsFollowTheReadings)
{
    choose({ ProviderID::codex });
    auto* detail = new ProviderDetail(*model, &host);
    host.show();
    EXPECT_TRUE(detail->blocks().empty());
    EXPECT_FALSE(detail->bridgeRows()->isVisible()) << "Claude Code not chosen";
    EXPECT_TRUE(detail->refreshButton()->isVisible());

    // Claude Code chosen, no reading yet: the rows without a block.
    choose({ ProviderID::codex, ProviderID::claude });
    // A reading without a snapshot makes no block, but the bridge rows depend only on Claude Code
    // being chosen, so they show already.
    model->setQuotaLines({ reading(ProviderID::codex, std::nullopt), reading(ProviderID::claude, std::nullopt) });
    EXPECT_TRUE(detail->blocks().empty());
    EXPECT_TRUE(detail->bridgeRows()->isVisible());

    // Grok is not among the chosen providers and still gets a block: the blocks follow the
    // readings handed in, not the choice.
    model->setQuotaLines({ reading(ProviderID::codex, snapshot(ProviderID::codex, 37, 37.25)),
        reading(ProviderID::claude, snapshot(ProviderID::claude, 40, 40.0), true),
        reading(ProviderID::grok, snapshot(ProviderID::grok, 12)) });
    ASSERT_EQ(detail->blocks().size(), 3u);
    EXPECT_EQ(detail->dividers().size(), 2u) << "between blocks only";
    QWidget* codex = detail->blocks()[0];
    // The exact percent is shown with at most one decimal: 37.25 becomes 37.3%, and 40.0 loses its
    // zero and reads 40%.
    EXPECT_EQ(valueOf(codex, "mainWindow"), QStringLiteral("37.3%"));
    EXPECT_EQ(valueOf(detail->blocks()[1], "mainWindow"), QStringLiteral("40%"));
    EXPECT_EQ(valueOf(detail->blocks()[2], "mainWindow"), QStringLiteral("12%")) << "no exact percent";
    // Only the second reading was marked stale, so the note must not appear in the first block.
    EXPECT_FALSE(codex->findChild<KitLabel*>("staleNote"));
    KitLabel* stale = detail->blocks()[1]->findChild<KitLabel*>("staleNote");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->text(), QStringLiteral("Read, but the data is a bit old"));
    // snapshot() sets no reset date, which shows as a dash, while a missing subscription end
    // leaves out its row altogether.
    EXPECT_EQ(valueOf(codex, "resetTime"), QStringLiteral("—"));
    EXPECT_EQ(valueOf(codex, "plan"), QStringLiteral("Pro"));
    EXPECT_FALSE(codex->findChild<QWidget*>("subscriptionEnds"));

    // Removing the middle reading keeps the others' blocks and drops the divider above the first.
    QWidget* grok = detail->blocks()[2];
    // Counts the blocks built so far. It is compared after the next change to prove that none was
    // built again.
    int built = detail->builtBlocks();
    model->setQuotaLines({ reading(ProviderID::codex, snapshot(ProviderID::codex, 37, 37.25)),
        reading(ProviderID::grok, snapshot(ProviderID::grok, 12)) });
    ASSERT_EQ(detail->blocks().size(), 2u);
    // Compares widget pointers: the same blocks have to be kept, not equal ones built in their
    // place.
    EXPECT_EQ(detail->blocks()[0], codex);
    EXPECT_EQ(detail->blocks()[1], grok);
    EXPECT_EQ(detail->builtBlocks(), built) << "unchanged readings are not rebuilt";
    EXPECT_EQ(detail->dividers().size(), 1u);

    QTest::mouseClick(detail->refreshButton(), Qt::LeftButton);
    // The button's request arrives at the fixture's island, which counts it.
    EXPECT_EQ(island->quotaRefreshes, 1);
}

TEST_F(AITabTest, BlockRowsForWindowsResetsAndSubscription)
{
    // This moment lies in January 2027, far enough from the turn of the year that every time zone
    // shows 2027; the last two checks rely on that.
    const QDateTime reset = QDateTime::fromSecsSinceEpoch(1800000000);
    QuotaSnapshot s = snapshot(ProviderID::codex, 50, 50);
    // Without a window length the main row falls back to the weekly label.
    s.windowMinutes.reset();
    s.resetDate = reset;
    s.subscriptionEnds = reset.addDays(30);
    // Each entry is a percent, a window length in minutes and an optional reset date. The first
    // window is 10080 minutes, or seven days, and has no reset; the second adds one, which makes
    // its text longer.
    s.others = { { 20, 10080, std::nullopt }, { 81.5, 300, reset.addSecs(3600) } };
    // lineBlock() is given no parent here, so the test has to own the widget.
    std::unique_ptr<QWidget> block(ProviderDetail::lineBlock(reading(ProviderID::codex, s)));
    ASSERT_TRUE(block);
    auto labelOf = [&](const char* name, int index = 0) { return valueOf(block.get(), name, index, "label"); };
    EXPECT_EQ(labelOf("mainWindow"), QStringLiteral("Weekly usage")) << "no window length";
    EXPECT_EQ(valueOf(block.get(), "resetTime"), ProviderDetail::longDate(reset));
    EXPECT_EQ(valueOf(block.get(), "subscriptionEnds"), ProviderDetail::longDate(reset.addDays(30)));
    EXPECT_EQ(valueOf(block.get(), "furtherWindow", 0), QStringLiteral("20%")) << "no reset: the percent alone";
    EXPECT_EQ(valueOf(block.get(), "furtherWindow", 1),
        QStringLiteral("81.5% · resets ") + ProviderDetail::shortDate(reset.addSecs(3600)));
    EXPECT_TRUE(labelOf("furtherWindow", 0).endsWith(QStringLiteral(" window")));
    // Without a snapshot there is nothing to show, and the result is a null pointer instead of an
    // empty widget.
    EXPECT_EQ(ProviderDetail::lineBlock(reading(ProviderID::codex, std::nullopt)), nullptr);
    // The long form carries the year and the short form leaves it out.
    EXPECT_TRUE(ProviderDetail::longDate(reset).contains(QStringLiteral("2027")));
    EXPECT_FALSE(ProviderDetail::shortDate(reset).contains(QStringLiteral("2027")));
}

// MARK: - bridge rows

TEST_F(AITabTest, BridgeRowsShowTheButtonOfEachState)
{
    struct Case {
        const char* name;
        bool connected;
        // Nullopt means that no other command is set. An empty text still counts as one: it blocks
        // the connect button, but there is no name to warn about.
        std::optional<QString> other;
        bool claudeInstalled;
        bool busy;
        bool disconnectShown;
        bool buttonEnabled;
        bool warning;
    };
    // The cases show which condition wins. A connected bridge offers the disconnect button;
    // otherwise connecting needs Claude Code installed and no other command. A run in progress
    // disables whichever button is shown.
    const std::vector<Case> cases = {
        { "connected", true, std::nullopt, true, false, true, true, false },
        { "connected, running", true, std::nullopt, true, true, true, false, false },
        { "blocked by another command", false, QStringLiteral("ccline"), true, false, false, false, true },
        { "blocked by an empty command", false, QString(), true, false, false, false, false },
        { "Claude Code missing", false, std::nullopt, false, false, false, false, false },
        { "ready", false, std::nullopt, true, false, false, true, false },
        { "ready, running", false, std::nullopt, true, true, false, false, false },
    };
    // One widget goes through all the cases, so each of them also has to undo what the one before
    // it showed, such as the warning.
    auto* rows = new ClaudeBridgeRows(*model, &host);
    host.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setClaudeBridge(c.connected);
        model->setClaudeOther(c.other);
        // An empty map means not installed, as for a provider that the detector did not mention.
        model->setInstalls(c.claudeInstalled ? SettingsModel::ProviderInstalls { { ProviderID::claude, { true, {} } } }
                                             : SettingsModel::ProviderInstalls {});
        model->setBridgeBusy(c.busy);
        EXPECT_EQ(rows->disconnectButton()->isVisible(), c.disconnectShown);
        // Exactly one of the two buttons is visible at a time.
        EXPECT_EQ(rows->connectButton()->isVisible(), !c.disconnectShown);
        PillButton* shown = c.disconnectShown ? rows->disconnectButton() : rows->connectButton();
        EXPECT_EQ(shown->isEnabled(), c.buttonEnabled);
        EXPECT_EQ(shown->form(), c.disconnectShown ? PillButton::Form::plain : PillButton::Form::prominent);
        EXPECT_EQ(rows->spinner()->isVisible(), c.busy);
        EXPECT_EQ(rows->warningLabel()->isVisible(), c.warning);
        // The text is compared only while the warning shows, which is the case for "ccline" alone.
        if (c.warning) {
            EXPECT_EQ(rows->warningLabel()->text(),
                QStringLiteral("You already have another statusLine (ccline); tarnlight won't overwrite it."));
            EXPECT_EQ(rows->warningLabel()->color(), QColor(255, 149, 0));
        }
    }
}

TEST_F(AITabTest, AnotherProgramsCommandShowsAsPlainTextOnOneLine)
{
    auto* rows = new ClaudeBridgeRows(*model, &host);
    host.resize(600, 400);
    // The fixed width makes the result independent of the window: 500 characters cannot fit into
    // 560 pixels.
    rows->setFixedWidth(560);
    host.show();
    // The first command brings tags and both kinds of line break; the second has neither but is
    // far too long.
    for (const QString& command :
        { QStringLiteral("<b>bold</b>\n<img src=x>\rnext"), QString(500, QLatin1Char('x')) }) {
        model->setClaudeOther(command);
        KitLabel* warning = rows->warningLabel();
        ASSERT_TRUE(warning->isVisible());
        // As plain text the tags are shown letter by letter instead of being rendered.
        EXPECT_EQ(warning->textFormat(), Qt::PlainText);
        EXPECT_FALSE(warning->text().contains(QLatin1Char('\n')));
        EXPECT_FALSE(warning->text().contains(QLatin1Char('\r')));
        // Only the first command contains tags, so the second passes by its length.
        EXPECT_TRUE(warning->text().contains(QStringLiteral("<b>bold</b>")) || command.size() == 500);
        // One line of this font, rounded up, plus 2 pixels of room; a second line would not fit in
        // that.
        EXPECT_LE(warning->height(), int(std::ceil(QFontMetricsF(warning->font()).lineSpacing())) + 2) << "one line";
    }
    // The label still holds the last command of the loop, the long one.
    EXPECT_TRUE(rows->warningLabel()->isCut()) << "500 characters are cut short";
}

TEST_F(AITabTest, TheOutcomeOfARunStaysUnderTheRows)
{
    // A script that stands in for the status-line installer: it reports success.
    const std::string script = home.file("fake-bridge.sh");
    {
        // The inner block closes the stream, so the script is complete on disk before it is made
        // executable and run.
        std::ofstream out(script);
        // The short sleep keeps the run going long enough for the busy state to be checked after
        // the click.
        out << "#!/bin/sh\nsleep 0.2\nexit 0\n";
    }
    ::chmod(script.c_str(), 0755);
    SettingsModel::Services s = services();
    s.scriptPath = [script](const std::string&) { return script; };
    // Replaces the model that the context points to, so the context is set again before any widget
    // is created.
    model = std::make_unique<SettingsModel>(s);
    setSettingsContext(&host, SettingsContext { ColorScheme::light, true, model.get() });
    // Without an installed Claude Code the connect button would be disabled and the click would do
    // nothing.
    model->setInstalls({ { ProviderID::claude, { true, {} } } });
    auto* rows = new ClaudeBridgeRows(*model, &host);
    host.show();
    ASSERT_TRUE(rows->connectButton()->isEnabled());
    QTest::mouseClick(rows->connectButton(), Qt::LeftButton);
    EXPECT_TRUE(model->bridgeBusy());
    EXPECT_TRUE(rows->spinner()->isVisible());
    EXPECT_FALSE(rows->connectButton()->isEnabled());
    // Processes events while it waits, so the end of the script can reach the model; it gives up
    // after 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->bridgeBusy(); }, 10000));
    EXPECT_FALSE(rows->spinner()->isVisible());
    // Checked first, because two empty texts would also be equal in the comparison below.
    ASSERT_FALSE(model->bridgeMessage().isEmpty());
    EXPECT_TRUE(rows->messageLabel()->isVisible());
    EXPECT_EQ(rows->messageLabel()->text(), model->bridgeMessage());
    model->refresh();
    EXPECT_TRUE(rows->messageLabel()->isVisible()) << "the outcome stays after the next refresh";
}

// MARK: - look

// The AI tools page with a few readings, saved for review; the tiles share the width in columns of at
// least 220 points.
TEST_F(AITabTest, TheAIToolsPageLaysOutItsTilesInAdaptiveColumns)
{
    installs = { { ProviderID::codex, { true, QStringLiteral("/usr/bin/codex") } },
        { ProviderID::claude, { true, QStringLiteral("/usr/bin/claude") } } };
    choose({ ProviderID::codex, ProviderID::claude });
    QuotaSnapshot codex = snapshot(ProviderID::codex, 64, 63.6);
    codex.others = { { 12, 10080, QDateTime::fromSecsSinceEpoch(1800000000) } };
    model->setQuotaLines({ reading(ProviderID::codex, codex), reading(ProviderID::claude, std::nullopt) });
    model->setClaudeOther(QStringLiteral("~/.claude/ccline --theme <dark>"));
    auto* tab = AITab::make(*model);
    // make() takes no parent, so this hands the tab to the host, which deletes it.
    tab->setParent(&host);
    tab->setGeometry(0, 0, 900, 1400);
    host.show();
    // Lets the event loop run so that the layout is done before positions are measured.
    QTest::qWait(50);
    auto* pane = dynamic_cast<ProvidersPane*>(tab->page(SettingsPane::providers));
    ASSERT_TRUE(pane);
    const auto& tiles = pane->grid()->tiles();
    const int width = pane->grid()->width();
    // n columns of 220 with gaps of 10 need 230n - 10 points, so n is (width + 10) / 230 rounded
    // down. A width of 850 gives 860 / 230, which is 3 columns; four would need 910.
    const int columns = std::max(1, int((width + 10) / 230));
    EXPECT_EQ(tiles[1]->y(), tiles[0]->y());
    // With the first row holding `columns` tiles, the tile at that index starts the second row,
    // below the first tile.
    EXPECT_EQ(tiles[size_t(columns)]->x(), tiles[0]->x()) << "a new row after " << columns << " columns";
    EXPECT_GE(tiles[0]->width(), 220);
    // QRect::right() is the last pixel inside the tile, so one more is taken off to get the width
    // of the gap.
    EXPECT_EQ(tiles[1]->x() - tiles[0]->geometry().right() - 1, 10);
    for (ProviderRow* row : tiles) {
        SCOPED_TRACE(row->objectName().toStdString());
        for (ProviderRow* other : tiles)
            if (other->y() == row->y())
                EXPECT_EQ(other->height(), row->height()) << "a row's tiles are as tall as each other";
        // Nothing on the second line is cut or overlaps: a badge that does not fit wraps.
        std::vector<QWidget*> parts { row->installBadge(), row->quotaBadge() };
        if (row->focusLink()->isVisible())
            parts.push_back(row->focusLink());
        for (size_t i = 0; i < parts.size(); ++i) {
            // The parts may sit in nested widgets, so they are mapped into the tile's coordinates
            // before they are compared.
            QRect r(parts[i]->mapTo(row, QPoint()), parts[i]->size());
            EXPECT_LE(r.right(), row->width() - ProviderRow::padding);
            EXPECT_LE(r.bottom(), row->height() - ProviderRow::padding);
            // Compares each part with the ones before it, so every pair is checked once.
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(QRect(parts[j]->mapTo(row, QPoint()), parts[j]->size())));
        }
    }
    grab(*tab, QStringLiteral("ai-tab-providers"), QColor(236, 236, 240));
    setSettingsContext(&host, SettingsContext { ColorScheme::dark, true, model.get() });
    grab(*tab, QStringLiteral("ai-tab-providers-dark"), QColor(30, 30, 34));
    // Back to light, because the terminal page is grabbed on the light background.
    setSettingsContext(&host, SettingsContext { ColorScheme::light, true, model.get() });

    QTest::mouseClick(tab->picker()->segment(2), Qt::LeftButton);
    QTest::qWait(50);
    grab(*tab, QStringLiteral("ai-tab-terminal"), QColor(236, 236, 240));
}
