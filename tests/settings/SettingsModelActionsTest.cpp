/*
 * Exercises the settings model's actions for the login item, language, quota providers, approval
 * modes, the cat's cheer, the side preview and the quota refresh. Each test builds a model over
 * the fixture's fakes, performs an action and compares the model's getters with the stored
 * preference or with what the fake island recorded. Delays run on the fixture's fake clock and
 * pass only through advance(); the login status is the exception, as its reads are awaited in real
 * time.
 */
#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "platform/LoginItemStatus.h"

#include <QTest>
#include <atomic>

namespace {

class SettingsModelActions : public SettingsModelFixture {
protected:
    // English is fixed because the tests compare whole messages.
    SettingsModelActions() { L10n::set(AppLanguage::en); }
    ~SettingsModelActions() override { L10n::set(before); }
    // Members are initialised before the constructor body runs, so this holds the choice made
    // before English was set, and the destructor can put it back.
    AppLanguage before = L10n::choice();
};

}

TEST_F(SettingsModelActions, FailedLoginChangeIsShownStatusForcedThenRefreshAndCheer)
{
    // Atomic so that the reader may run on another thread while the test polls the count.
    std::atomic<int> reads = 0;
    LoginItemStatus status(
        [&reads] {
            ++reads;
            return DesktopEntries::LoginStatus::notRegistered;
        },
        [this] { return now; });
    // Built by hand instead of with make(), because the fixture's services carry no login status.
    SettingsModel::Services s = services();
    s.login = &status;
    model = std::make_unique<SettingsModel>(s);
    // The first read has to be over before the count is taken, or its late arrival could pass for
    // the forced one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.isReading(); }, 30000));
    // Hides the fixture's saved language of the same name; here it is a number of reads.
    int before = reads;
    // Changed after the model was built, so the model can only report it if setLogin() refreshes.
    hook = HookStatus::broken(QStringLiteral("changed"));
    loginError = QStringLiteral("Not a directory");

    model->setLogin(true);
    EXPECT_EQ(loginCalls, std::vector<bool> { true });
    EXPECT_EQ(model->loginMessage(), QStringLiteral("Couldn't change it: Not a directory"));
    // The fake clock has not moved since the first read, so this one cannot have come due by age.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads > before; }, 30000)) << "a forced read within 10 s of the last";
    EXPECT_EQ(island->log, QStringList { QStringLiteral("login-item register Couldn't change it: Not a directory") });
    EXPECT_EQ(model->hook(), hook) << "refreshed";
    // The cat cheers even though the change failed.
    EXPECT_EQ(model->catFace(), CatState::happy);

    // A later success must clear the old message, which also leaves the log line ending in a
    // space.
    loginError.clear();
    model->setLogin(false);
    EXPECT_EQ(model->loginMessage(), QString());
    EXPECT_EQ(island->log.back(), QStringLiteral("login-item unregister "));
}

TEST_F(SettingsModelActions, LanguageIsStoredLoggedAndTheNewRevisionTaken)
{
    SettingsModel& m = make();
    // The model was built at revision 7, so seeing 8 proves that setLanguage() asks again.
    revision = 8;
    m.setLanguage(AppLanguage::en);
    EXPECT_EQ(prefs.language(), AppLanguage::en);
    EXPECT_EQ(m.language(), AppLanguage::en);
    EXPECT_EQ(m.languageRevision(), 8u);
    EXPECT_EQ(island->log, QStringList { QStringLiteral("language set en (settings)") });
}

TEST_F(SettingsModelActions, ProvidersFocusAndToggle)
{
    using P = ProviderID;
    struct Case {
        const char* name;
        std::vector<P> before;
        std::function<void(SettingsModel&)> act;
        std::vector<P> after;
        QStringList log;
    };
    // The last provider shown cannot be hidden. Focusing moves a provider to the front: from grok,
    // codex a focus on codex gives codex, grok and a log line, while focusing one that was not
    // shown inserts it first and logs nothing.
    const std::vector<Case> cases = {
        { "only one cannot be hidden", { P::codex }, [](SettingsModel& m) { m.toggleProvider(P::codex); }, { P::codex },
            {} },
        { "one of two hides", { P::codex, P::claude }, [](SettingsModel& m) { m.toggleProvider(P::codex); },
            { P::claude }, { QStringLiteral("quota providers claude (settings)") } },
        { "a hidden one is appended", { P::codex }, [](SettingsModel& m) { m.toggleProvider(P::kimi); },
            { P::codex, P::kimi }, { QStringLiteral("quota providers codex,kimi (settings)") } },
        { "focus on one not shown puts it first unlogged", { P::codex },
            [](SettingsModel& m) { m.focusProvider(P::grok); }, { P::grok, P::codex }, {} },
        { "focus on the first does nothing", { P::codex, P::grok }, [](SettingsModel& m) { m.focusProvider(P::codex); },
            { P::codex, P::grok }, {} },
        { "focus moves it first", { P::grok, P::codex }, [](SettingsModel& m) { m.focusProvider(P::codex); },
            { P::codex, P::grok }, { QStringLiteral("quota focus codex (settings)") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setQuotaProviders(c.before);
        SettingsModel& m = make();
        // Cleared after the model is built, so that only lines from the action itself are
        // compared.
        island->log.clear();
        c.act(m);
        EXPECT_EQ(prefs.quotaProviders(), c.after);
        EXPECT_EQ(m.quotaProviders(), c.after);
        EXPECT_EQ(island->log, c.log);
    }
}

TEST_F(SettingsModelActions, ApprovalWritesBothModesAndKeepsTheOldOnesWhenTheWriteFails)
{
    island->approvalConfig.shellMode = ApprovalMode::always;
    SettingsModel& m = make();
    // The flag picks the mode to change, false for edits and true for shell. The other mode is
    // written along with it, unchanged.
    m.setApproval(false, ApprovalMode::always);
    ASSERT_EQ(island->writes.size(), 1u);
    EXPECT_EQ(island->writes[0].editsMode, ApprovalMode::always);
    EXPECT_EQ(island->writes[0].shellMode, ApprovalMode::always) << "the shell mode stays";
    EXPECT_EQ(m.editsMode(), ApprovalMode::always);
    EXPECT_EQ(island->log.front(), QStringLiteral("approval config edits=always shell=always (settings)"));

    island->approvalWritable = false;
    m.setApproval(true, ApprovalMode::follow);
    EXPECT_EQ(m.shellMode(), ApprovalMode::always) << "the switch shows what the hook follows";
    EXPECT_TRUE(island->log.back().startsWith(QStringLiteral("approval config write failed")));

    island->alive = false;
    m.setApproval(true, ApprovalMode::follow);
    // The refused write was recorded as an attempt, which makes two; the call without an island
    // adds none.
    EXPECT_EQ(island->writes.size(), 2u) << "nothing without an island";
}

TEST_F(SettingsModelActions, OverlappingCheersLastUntilASecondAfterTheLast)
{
    SettingsModel& m = make();
    // Cheers start at 1000.0, 1000.5 and 1001.0 on the fake clock. The first one's second is up at
    // 1001.0, inside the loop, and must not end the later cheers; the last runs until 1002.0.
    for (int i = 0; i < 3; ++i) {
        m.cheer();
        EXPECT_EQ(m.catFace(), CatState::happy);
        advance(0.5);
        EXPECT_EQ(m.catFace(), CatState::happy);
    }
    advance(0.4);
    EXPECT_EQ(m.catFace(), CatState::happy) << "0.9 s after the last";
    advance(0.2);
    EXPECT_EQ(m.catFace(), CatState::working) << "the island's cat again";
}

TEST_F(SettingsModelActions, PreviewSideOpensTheCompactPageCollapsed)
{
    SettingsModel& m = make();
    m.previewSide(CompactSide::right);
    EXPECT_EQ(m.compactSide(), CompactSide::right);
    EXPECT_EQ(m.pane(), SettingsPane::compact);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
}

TEST_F(SettingsModelActions, RefreshQuotaAsksTheIslandAndRefreshesLater)
{
    SettingsModel& m = make();
    m.refreshQuota();
    EXPECT_EQ(island->quotaRefreshes, 1);
    // Set after the request: the model must still show 0 right away and pick up 5 only with the
    // delayed refresh.
    island->running = 5;
    EXPECT_EQ(m.sessionsRunning(), 0);
    advance(0.3);
    EXPECT_EQ(m.sessionsRunning(), 5);
}
