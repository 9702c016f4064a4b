/*
 * Drives one settings model against fake services and a fake island, and pins down what a refresh
 * may change. Most tests set preferences and island values, build the model with make(), whose
 * construction ends in a refresh, then alter the fakes and call refresh() again. A fake changed
 * after make() reaches the model at the next refresh, unless the island is busy. The page tests
 * call the model's setters instead and check the tab, selected widget and preview state that
 * follow.
 */
#include "SettingsModelFixture.h"
#include "foundation/L10n.h"

#include <cmath>

using SettingsModelRefresh = SettingsModelFixture;
using SettingsModelPages = SettingsModelFixture;

namespace {

QuotaReading reading(ProviderID provider, QuotaState state, bool stale)
{
    QuotaReading line;
    line.provider = provider;
    QuotaSnapshot snapshot;
    line.snapshot = snapshot;
    line.state = state;
    line.stale = stale;
    return line;
}

}

// The preferences must be written before make(), because construction reads them. Neither stored
// name is accepted: Glass falls back to classic, and nobody falls back to grok.
TEST_F(SettingsModelRefresh, StartsFromThePreferencesAndTheIsland)
{
    defaults.setString("islandStyle", "Glass");
    defaults.setString("quotaProvider", "nobody");
    island->layoutModel = LayoutModel::standard();
    SettingsModel& m = make();
    EXPECT_EQ(m.pane(), SettingsPane::home);
    EXPECT_TRUE(m.introPending());
    EXPECT_EQ(m.selectedWidget(), WidgetKind::clock);
    EXPECT_EQ(m.style(), IslandStyle::classic) << "raw values are case-sensitive";
    EXPECT_EQ(m.provider(), ProviderID::grok);
    EXPECT_EQ(m.layout(), LayoutModel::standard());
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    EXPECT_EQ(m.catFace(), CatState::working) << "the first refresh took the island's cat";
    EXPECT_EQ(m.hook(), HookStatus::installed()) << "construction ends in a refresh";
    EXPECT_TRUE(m.screenRecording());
}

// The island has to go before make(), so the model never sees one. The layout then comes from
// savedLayout, and the cat has no island to copy its face from.
TEST_F(SettingsModelRefresh, WithoutAnIslandLayoutComesFromTheStoreAndTheCatFishes)
{
    island = nullptr;
    savedLayout.body = { WidgetKind::clock };
    SettingsModel& m = make();
    EXPECT_EQ(m.layout().body, std::vector<WidgetKind> { WidgetKind::clock });
    EXPECT_EQ(m.catFace(), CatState::fishing);
}

TEST_F(SettingsModelRefresh, AnUnchangedRefreshEmitsNothing)
{
    island->lines = { reading(ProviderID::codex, QuotaState(QuotaState::Kind::ok), false) };
    island->running = 2;
    chat[ChatApp::wechat] = { QStringLiteral("3.8"), QStringLiteral("2 unread") };
    prefs.setChatApps({ ChatApp::wechat });
    SettingsModel& m = make();
    auto spies = spyAll();
    m.refresh();
    EXPECT_EQ(fired(spies), QStringList());

    // One count moves from 2 to 3, so exactly one signal may fire; a second name in the list would
    // mean another field is reported without having changed.
    island->running = 3;
    m.refresh();
    EXPECT_EQ(fired(spies), QStringList { QStringLiteral("sessionsRunningChanged()") });
}

// A refresh during a busy moment is skipped whole. The hook status does not come from the island,
// yet it waits too, unlike the missing-island case, where that step still runs.
TEST_F(SettingsModelRefresh, BusyIslandMomentsChangeNothingUntilTheNextRefresh)
{
    SettingsModel& m = make();
    struct Busy {
        const char* name;
        bool FakeSettingsIsland::*flag;
    };
    for (Busy busy :
        { Busy { "moving", &FakeSettingsIsland::isMoving }, Busy { "editing", &FakeSettingsIsland::isEditing },
            Busy { "dragging", &FakeSettingsIsland::isDragging } }) {
        SCOPED_TRACE(busy.name);
        (*island).*busy.flag = true;
        island->layoutModel.body.push_back(WidgetKind::music);
        // The count grows every round, so the refresh has a change to hold back even when the
        // layout matches the one from the round before.
        island->waiting += 1;
        hook = HookStatus::broken(QString::fromLatin1(busy.name));
        auto spies = spyAll();
        m.refresh();
        EXPECT_EQ(fired(spies), QStringList());

        (*island).*busy.flag = false;
        m.refresh();
        EXPECT_EQ(m.layout(), island->layoutModel);
        EXPECT_EQ(m.sessionsWaiting(), island->waiting);
        EXPECT_EQ(m.hook(), hook);
        island->layoutModel.body.clear();
    }
}

// The model is built with a live island and loses it later, so old values can be told from new
// ones: running stays at 4, not 9, and the shell mode stays at always. The backdrop error is the
// exception and is emptied.
TEST_F(SettingsModelRefresh, WithoutAnIslandItsStepsAreLeftOutAndTheBackdropErrorEmpties)
{
    island->loadError = QStringLiteral("cannot decode");
    island->running = 4;
    island->approvalConfig.shellMode = ApprovalMode::always;
    SettingsModel& m = make();
    EXPECT_EQ(m.backgroundError(), QStringLiteral("cannot decode"));
    EXPECT_EQ(m.shellMode(), ApprovalMode::always);

    island->alive = false;
    island->running = 9;
    island->approvalConfig.shellMode = ApprovalMode::follow;
    island->lines = { reading(ProviderID::codex, QuotaState(QuotaState::Kind::ok), true) };
    hook = HookStatus::notInstalled();
    m.refresh();
    EXPECT_EQ(m.backgroundError(), QString());
    EXPECT_EQ(m.sessionsRunning(), 4);
    EXPECT_EQ(m.shellMode(), ApprovalMode::always);
    EXPECT_TRUE(m.quotaLines().empty());
    EXPECT_EQ(m.hook(), HookStatus::notInstalled()) << "the island-free steps still run";
}

TEST_F(SettingsModelRefresh, BackdropStillErrorShowsWhenTheLoadErrorIsEmpty)
{
    island->stillError = QStringLiteral("no frame");
    EXPECT_EQ(make().backgroundError(), QStringLiteral("no frame"));
}

// The lines and the last reading are kept apart. Clearing the board empties the list, while
// snapshot, state and stale flag stay, so the last known reading is not lost.
TEST_F(SettingsModelRefresh, AnEmptyQuotaBoardKeepsTheLastReading)
{
    island->lines = { reading(ProviderID::claude, QuotaState::failed(QStringLiteral("x")), true) };
    SettingsModel& m = make();
    ASSERT_TRUE(m.quotaSnapshot().has_value());
    island->lines.clear();
    m.refresh();
    EXPECT_TRUE(m.quotaLines().empty());
    EXPECT_TRUE(m.quotaSnapshot().has_value());
    EXPECT_EQ(m.quotaState(), QuotaState::failed(QStringLiteral("x")));
    EXPECT_TRUE(m.quotaStale());
}

// With no map entries and no denial the answer is that it is not used yet. The last step sets the
// denial with one map entry still present, so a denial outranks the entry.
TEST_F(SettingsModelRefresh, TerminalAutomationInWords)
{
    AppLanguage before = L10n::choice();
    L10n::set(AppLanguage::en);
    SettingsModel& m = make();
    EXPECT_EQ(m.terminalAutomation(), QStringLiteral("Not used yet"));
    island->mapEntries = 1;
    m.refresh();
    EXPECT_EQ(m.terminalAutomation(), QStringLiteral("Allowed"));
    island->denied = true;
    m.refresh();
    EXPECT_EQ(m.terminalAutomation(), QStringLiteral("Not allowed (jumping can only bring Terminal to the front)"));
    L10n::set(before);
}

// Apps are joined by a bar, and inside each the status follows a middle dot. An empty version
// drops out with its space, so WhatsApp goes straight from the name to the dot.
TEST_F(SettingsModelRefresh, WechatLineNamesEachAppWithItsNativeVersionAndStatus)
{
    AppLanguage before = L10n::choice();
    L10n::set(AppLanguage::en);
    prefs.setChatApps({ ChatApp::wechat, ChatApp::whatsapp });
    chat[ChatApp::wechat] = { QStringLiteral("3.8"), QStringLiteral("3 unread") };
    chat[ChatApp::whatsapp] = { QString(), QStringLiteral("Not installed") };
    SettingsModel& m = make();
    EXPECT_EQ(m.wechatLine(), QStringLiteral("WeChat 3.8 · 3 unread|WhatsApp · Not installed"));

    prefs.setChatApps({});
    m.refresh();
    L10n::set(before);
}

TEST_F(SettingsModelRefresh, ThumbnailIsAskedForOnlyWhenTheFileChanges)
{
    BackgroundConfig image;
    image.kind = BackgroundKind::image;
    image.imageFile = QStringLiteral("a.png");
    prefs.setBackground(image);
    SettingsModel& m = make();
    ASSERT_EQ(thumbnails.size(), 1u);
    m.refresh();
    EXPECT_EQ(thumbnails.size(), 1u) << "same file";

    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::red);
    pendingThumbs.front()(frame, QString());
    EXPECT_TRUE(m.backgroundThumb().has_value());

    // The file name a.png stays in this config; the kind alone decides that there is no file.
    BackgroundConfig none = image;
    none.kind = BackgroundKind::none;
    prefs.setBackground(none);
    m.refresh();
    EXPECT_EQ(thumbnails.size(), 1u) << "no file, no thumbnail to make";
    EXPECT_FALSE(m.backgroundThumb().has_value()) << "choosing none clears the thumbnail";
    EXPECT_FALSE(m.thumbFile().has_value());

    // A thumbnail arriving for a file no longer chosen is dropped.
    prefs.setBackground(image);
    // Choosing none also emptied the remembered file, so picking a.png again counts as a change
    // and asks a second time.
    m.refresh();
    ASSERT_EQ(thumbnails.size(), 2u);
    image.imageFile = QStringLiteral("b.png");
    prefs.setBackground(image);
    m.refresh();
    pendingThumbs[1](frame, QString());
    EXPECT_FALSE(m.backgroundThumb().has_value());
}

// Some pages carry a preview state and some do not. Sound and no page come after compact, when the
// state is collapsed, so a page that forced the expanded state would be noticed.
TEST_F(SettingsModelPages, PageChangeFollowsThePage)
{
    SettingsModel& m = make();
    QSignalSpy selected(&m, &SettingsModel::selectedWidgetChanged);
    QSignalSpy state(&m, &SettingsModel::previewStateChanged);
    m.setPane(SettingsPane::home);
    EXPECT_EQ(selected.count() + state.count(), 0) << "the page already shown touches nothing";

    m.setPane(SettingsPane::compact);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
    m.setPane(SettingsPane::sound);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed) << "sound leaves the preview alone";
    m.setPane(std::nullopt);
    EXPECT_EQ(m.tab(), SettingsTab::island);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);

    m.setPane(SettingsPane::catWidget);
    EXPECT_EQ(m.selectedWidget(), WidgetKind::cat);
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    EXPECT_EQ(m.tab(), SettingsTab::widgets);

    m.setPane(SettingsPane::terminal);
    EXPECT_EQ(m.tab(), SettingsTab::ai);
    // Battery has no page of its own, so it opens the general widgets page with battery selected.
    m.openWidget(WidgetKind::battery);
    EXPECT_EQ(m.pane(), SettingsPane::widgets);
    EXPECT_EQ(m.selectedWidget(), WidgetKind::battery);
}

TEST_F(SettingsModelPages, LoginEnabledCountsApprovalPending)
{
    SettingsModel& m = make();
    using S = DesktopEntries::LoginStatus;
    for (auto [status, enabled] : std::vector<std::pair<S, bool>> { { S::notRegistered, false }, { S::enabled, true },
             { S::requiresApproval, true }, { S::notFound, false } }) {
        m.setLoginStatus(status);
        EXPECT_EQ(m.loginEnabled(), enabled) << int(status);
    }
}

#include "settings/ControlledSettingsModel.h"

TEST_F(SettingsModelPages, TheControllerDrivesTheOneModel)
{
    ControlledSettingsModel control(std::make_unique<SettingsModel>(services()));
    control.selectPane(SettingsPane::compact, SettingsPane::home);
    EXPECT_EQ(control.pane(), SettingsPane::compact);
    EXPECT_EQ(control.model().previewState(), IslandPreviewState::collapsed);
    control.setWindowVisible(true);
    EXPECT_TRUE(control.model().windowVisible());
    control.setIntroPending(false);
    EXPECT_FALSE(control.model().introPending());
    control.model().addPreviewViewers(1);
    // By now the window is visible, the state is collapsed and one viewer is counted; with these
    // in place the call reports a visible consumer to the island.
    control.updateCompactPreviewVisibility();
    EXPECT_TRUE(island->consumerVisible);
    control.setIsland(nullptr);
    EXPECT_EQ(control.model().island(), nullptr);
}
