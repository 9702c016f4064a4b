/*
 * Tests the first-run wizard's model, its presenter rule and its step names without a window, a
 * real script or a real permission. The fixture supplies these as fakes that tests change as they
 * go: a permission flag, probe answers, a script result and a queue of jobs. connect() only queues
 * a job; finishRuns() runs it and waits for the completion, so a test can look at the model while
 * an installation is under way. Claude Code takes another road: a fake setup holds the callback
 * until the test calls answer().
 */
#include "settings/OnboardWizardModel.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sessions/AgentSwitch.h"
#include "settings/OnboardWizard.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// Records log lines in order and counts test notices, so a test can tell both what was reported
// and that nothing was.
class FakeWizardIsland : public WizardIsland {
public:
    void logInput(const QString& line) override { log << line; }
    void showTestNotice() override { ++notices; }

    QStringList log;
    int notices = 0;
};

// Hands out a model it doesn't own, which has to outlive it, and records each request to show the
// wizard without opening anything.
class FakePresenter : public WizardPresenter {
public:
    explicit FakePresenter(OnboardWizardModel& model)
        : m_model(model)
    {
    }
    OnboardWizardModel& model() override { return m_model; }
    void show(std::optional<OnboardStep> step) override { shown.push_back(step); }

    std::vector<std::optional<OnboardStep>> shown;

private:
    OnboardWizardModel& m_model;
};

// The model over fakes: the permission, the probe's answers, a runner that records its calls and gives
// a chosen result, and a worker the test drains by hand, so a run is "going" until the test says so.
class WizardModel : public ::testing::Test {
protected:
    WizardModel()
    {
        // The tests compare whole English sentences, so the language is fixed first.
        L10n::set(AppLanguage::en);
        // The flag is read at each lookup, so a test can take the island away or bring it back
        // without building a new model.
        model.island = [this]() -> WizardIsland* { return islandUp ? &island : nullptr; };
    }
    ~WizardModel() override { L10n::set(languageBefore); }

    // The lambdas read the fixture when they are called, not now. Changing permission, probed or
    // result in the middle of a test therefore affects the next call.
    OnboardWizardModel::Services services()
    {
        OnboardWizardModel::Services s;
        s.defaults = &defaults;
        s.center = &center;
        s.screenAllowed = [this] { return permission; };
        s.requestScreen = [this] { ++requests; };
        s.openUrl = [this](const QString& url) { opened << url; };
        s.probe = [this](AgentID agent) {
            // An agent without an entry counts as missing, so tests list just the agents they care
            // about.
            auto it = probed.find(agent);
            return it == probed.end() ? WizardAgentState::missing : it->second;
        };
        // Gives a path whether or not the file exists; shipScript() is what creates Grok's.
        s.scriptPath = [this](const std::string& name) { return bundle.file(name); };
        s.run = [this](const QString& program, const QStringList& arguments) {
            // Program and arguments go into one list, so a test can compare the whole command at
            // once.
            runs.push_back(QStringList { program } + arguments);
            return result;
        };
        // Nothing runs here; the job waits in the queue until finishRuns().
        s.runOffMain = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        return s;
    }

    // Lets the pending script runs end and their completions reach the main thread.
    void finishRuns()
    {
        std::vector<std::function<void()>> pending;
        // Emptied before the jobs run, so a job that queues another can't disturb the loop; the
        // new one waits for the next call.
        pending.swap(jobs);
        for (auto& job : pending)
            job();
        // The jobs have run by now, but the model clears installing() only when the completion
        // arrives, which needs the event loop. With nothing under way this passes at once. A
        // failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.installing(); }, 30000)) << "never finished";
    }
    // The content doesn't matter, since the fake runner never executes it; the file only has to
    // exist.
    void shipScript() { bundle.write("install-grok.sh", "exit 0\n"); }

    // Initialised before the constructor's body switches to English.
    AppLanguage languageBefore = L10n::choice();
    TempDir bundle;
    TempDir config;
    // Points the agents' home at the temporary folder, so it has to come after config.
    EnvGuard agentHome { "TARNLIGHT_AGENT_HOME", config.file("agents") };
    UserDefaults defaults { config.file("defaults.json") };
    NotificationCenter center;
    bool permission = false;
    int requests = 0;
    QStringList opened;
    std::map<AgentID, WizardAgentState> probed;
    CaptureResult result { 0, QString(), QString() };
    std::vector<QStringList> runs;
    std::vector<std::function<void()>> jobs;
    FakeWizardIsland island;
    bool islandUp = true;
    // Declared last: services() takes the addresses of defaults and center, which must already
    // exist, and the model is destroyed before them.
    OnboardWizardModel model { services() };
};

}

TEST_F(WizardModel, StartsAtRestAndProbesNothing)
{
    // The probe has an answer ready, so the empty list below shows that it wasn't asked.
    probed[AgentID::codex] = WizardAgentState::automatic;
    EXPECT_EQ(model.step(), OnboardStep::welcome);
    EXPECT_FALSE(model.screenAllowed());
    EXPECT_TRUE(model.agents().empty());
    EXPECT_TRUE(model.agentOn().empty());
    EXPECT_EQ(model.agentNote(), WizardNote());
}

TEST_F(WizardModel, ScreenStepIsAGate)
{
    model.setStep(OnboardStep::screen);
    // Set to true although the permission is absent, so next() has something to correct.
    model.setScreenAllowed(true);
    model.setAgentNote(WizardNote::of(WizardNote::Kind::testSent));
    // Created after the setter, so it counts what next() publishes and nothing earlier.
    QSignalSpy allowed(&model, &OnboardWizardModel::screenAllowedChanged);

    // Without the permission: stays, and publishes that it is not there.
    model.next();
    EXPECT_EQ(model.step(), OnboardStep::screen);
    EXPECT_FALSE(model.screenAllowed());
    EXPECT_EQ(allowed.count(), 1);
    // No value at all, rather than a stored false.
    EXPECT_FALSE(defaults.boolean(OnboardWizardModel::screenKey).has_value());
    EXPECT_TRUE(model.agents().empty());

    // With it: moves on, clears the note, probes and stores the screen flag.
    permission = true;
    probed[AgentID::hermes] = WizardAgentState::automatic;
    model.next();
    EXPECT_EQ(model.step(), OnboardStep::agents);
    EXPECT_TRUE(model.screenAllowed());
    EXPECT_EQ(model.agentNote(), WizardNote());
    // All six agents are listed, though the probe knows only one; the other five come out as
    // missing.
    EXPECT_EQ(model.agents().size(), 6u);
    EXPECT_EQ(model.agents().at(AgentID::hermes), WizardAgentState::automatic);
    EXPECT_EQ(model.agents().at(AgentID::grok), WizardAgentState::missing);
    EXPECT_EQ(defaults.boolean(OnboardWizardModel::screenKey), true);
    // Leaving the screen step stores its own flag and not the one for the whole wizard.
    EXPECT_FALSE(defaults.boolean(OnboardWizardModel::doneKey).has_value());
}

TEST_F(WizardModel, StepsRunForwardAndFinishStays)
{
    // Without it the run would stop at the screen step.
    permission = true;
    int finished = 0;
    model.onFinish = [&] { ++finished; };
    // The model starts at welcome, so five calls lead through these five steps.
    const std::vector<OnboardStep> expected = { OnboardStep::screen, OnboardStep::agents, OnboardStep::automation,
        OnboardStep::location, OnboardStep::finish };
    for (OnboardStep step : expected) {
        model.next();
        EXPECT_EQ(model.step(), step) << OnboardSteps::name(step).toStdString();
    }
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(defaults.boolean(OnboardWizardModel::doneKey).has_value());

    // The sixth call has no further step to go to: it stores the flags and calls onFinish, and the
    // step stays.
    model.next();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(model.step(), OnboardStep::finish);
    EXPECT_EQ(defaults.boolean(OnboardWizardModel::doneKey), true);
    EXPECT_EQ(defaults.boolean(OnboardWizardModel::screenKey), true);
}

TEST_F(WizardModel, FinishWithoutPermissionStoresOnlyDone)
{
    // Jumps past the screen gate, so the end is reached while the permission is still false.
    model.setStep(OnboardStep::finish);
    model.next();
    EXPECT_EQ(defaults.boolean(OnboardWizardModel::doneKey), true);
    EXPECT_FALSE(defaults.boolean(OnboardWizardModel::screenKey).has_value());
}

TEST_F(WizardModel, RefreshPublishesOnlyChanges)
{
    QSignalSpy agents(&model, &OnboardWizardModel::agentsChanged);
    QSignalSpy switches(&model, &OnboardWizardModel::agentOnChanged);
    AgentSwitch::set(AgentID::codex, false, defaults, center);
    model.refreshAgents();
    // Finds the same answers as the call before, so neither signal is sent again and both counts
    // stay at 1.
    model.refreshAgents();
    EXPECT_EQ(agents.count(), 1);
    EXPECT_EQ(switches.count(), 1);
    EXPECT_FALSE(model.agentOn().at(AgentID::codex));
    // Nothing was stored for Grok, and an agent without a stored switch counts as on.
    EXPECT_TRUE(model.agentOn().at(AgentID::grok));

    probed[AgentID::grok] = WizardAgentState::oneClick;
    model.refreshAgents();
    EXPECT_EQ(agents.count(), 2);
    // A new probe answer changes the states but not the switches, so only the first signal goes
    // out.
    EXPECT_EQ(switches.count(), 1);
}

TEST_F(WizardModel, SwitchingGrokOnConnectsOnlyWhenOneClick)
{
    shipScript();
    struct Case {
        const char* name;
        WizardAgentState state;
        bool on;
        bool runs;
    };
    const std::vector<Case> cases = {
        { "one click, on", WizardAgentState::oneClick, true, true },
        { "one click, off", WizardAgentState::oneClick, false, false },
        { "soon, on", WizardAgentState::soon, true, false },
        { "connected, on", WizardAgentState::connected, true, false },
        { "missing, on", WizardAgentState::missing, true, false },
    };
    // One model serves all cases and the stored switch carries over: the second case leaves Grok
    // off and the third turns it on again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        island.log.clear();
        probed[AgentID::grok] = c.state;
        // Publishes the state of this case before the switch is set.
        model.refreshAgents();
        model.setAgent(AgentID::grok, c.on);
        finishRuns();
        EXPECT_EQ(runs.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(AgentSwitch::isOn(AgentID::grok, defaults), c.on);
        EXPECT_EQ(model.agentOn().at(AgentID::grok), c.on);
        ASSERT_FALSE(island.log.isEmpty());
        // Only the first line is checked, as a connection adds a line of its own after it.
        EXPECT_EQ(island.log.first(), QStringLiteral("wizard agent grok on=%1").arg(c.on ? 1 : 0));
    }
    // An agent without a script never runs one, whatever its state says.
    runs.clear();
    probed[AgentID::codex] = WizardAgentState::oneClick;
    model.refreshAgents();
    model.setAgent(AgentID::codex, true);
    EXPECT_TRUE(runs.empty());
    // finishRuns() isn't called here, so a job queued by mistake would show in this list and not
    // in runs.
    EXPECT_TRUE(jobs.empty());
}

TEST_F(WizardModel, ConnectRunsTheScriptWithTheAgentHome)
{
    shipScript();
    QSignalSpy installing(&model, &OnboardWizardModel::installingChanged);
    // An old note, to show that starting a connection clears it.
    model.setAgentNote(WizardNote::of(WizardNote::Kind::testSent));
    model.connect(AgentID::grok);
    EXPECT_EQ(model.installing(), AgentID::grok);
    EXPECT_EQ(model.agentNote(), WizardNote());

    // A second one while the first runs is ignored.
    result = CaptureResult { 2, QString(), QStringLiteral("second") };
    model.connect(AgentID::grok);
    // The first job is still waiting, so a second accepted call would make two.
    EXPECT_EQ(jobs.size(), 1u);

    // The runner reads the result when the job runs, so the success has to be set before
    // finishRuns().
    result = CaptureResult { 0, QString(), QString() };
    // The test never calls refreshAgents(), so the connected state below shows that the model
    // probes again by itself once the script ends.
    probed[AgentID::grok] = WizardAgentState::connected;
    finishRuns();
    ASSERT_EQ(runs.size(), 1u);
    // env sets HOME for this one process, so the script works in the agents' home and the test's
    // own environment stays as it is.
    EXPECT_EQ(runs[0],
        (QStringList { "/usr/bin/env", QString::fromStdString("HOME=" + config.file("agents")), "/bin/bash",
            QString::fromStdString(bundle.file("install-grok.sh")) }));
    // Once when the installation starts and once when it ends.
    EXPECT_EQ(installing.count(), 2);
    EXPECT_EQ(model.agentNote().text(),
        QStringLiteral("Installed. Restart open Grok sessions, or type /hooks in them and press r."));
    EXPECT_EQ(model.agents().at(AgentID::grok), WizardAgentState::connected);
    EXPECT_EQ(island.log, QStringList { "wizard connect grok status=0" });
}

TEST_F(WizardModel, ConnectOutcomeByStatus)
{
    shipScript();
    struct Case {
        const char* name;
        CaptureResult result;
        QString note;
    };
    // Longer than the note allows: 160 of the 200 characters stay, followed by an ellipsis.
    const QString longLine(200, QLatin1Char('x'));
    // Status 0 and status 4 have fixed sentences, whatever the script printed. Otherwise the first
    // line with text is quoted, trimmed, from the errors or, if those are empty, from the output.
    // So "\n  jq: not found  \nmore" gives "jq: not found". Status -1 stands for a program that
    // never started and takes the same path.
    const std::vector<Case> cases = {
        { "success", { 0, "done", "warning" },
            QStringLiteral("Installed. Restart open Grok sessions, or type /hooks in them and press r.") },
        { "settings left alone", { 4, "", "bad" },
            QStringLiteral(
                "~/.claude/settings.json isn't in a format tarnlight understands, so it was left unchanged.") },
        { "error line first", { 2, "out line", "\n  jq: not found  \nmore" }, QStringLiteral("Failed: jq: not found") },
        { "output when no errors", { 1, "only output\nsecond", "" }, QStringLiteral("Failed: only output") },
        { "not launched", { -1, "", "execve failed: No such file" },
            QStringLiteral("Failed: execve failed: No such file") },
        { "long line cut", { 3, "", longLine }, QStringLiteral("Failed: ") + QString(160, QLatin1Char('x')) + "…" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        island.log.clear();
        result = c.result;
        // finishRuns() has ended the run before, so this call isn't turned away as a second one.
        model.connect(AgentID::grok);
        finishRuns();
        EXPECT_EQ(model.agentNote().text(), c.note);
        EXPECT_EQ(island.log, QStringList { QStringLiteral("wizard connect grok status=%1").arg(c.result.status) });
    }
}

TEST_F(WizardModel, ConnectWithoutScriptOrWithoutOne)
{
    // Claude Code has no script: nothing at all, not even a note.
    model.connect(AgentID::claude);
    EXPECT_EQ(model.agentNote(), WizardNote());
    EXPECT_FALSE(model.installing());

    // Grok's script missing from the bundle: the note names its full path, nothing runs.
    model.connect(AgentID::grok);
    // shipScript() isn't called in this test, so the path names a file that doesn't exist.
    const std::string path = bundle.file("install-grok.sh");
    EXPECT_EQ(model.agentNote(), WizardNote::missingScript(QString::fromStdString(path)));
    EXPECT_EQ(model.agentNote().text(), QString::fromStdString(path) + " not found");
    EXPECT_FALSE(model.installing());
    EXPECT_TRUE(jobs.empty());
}

TEST_F(WizardModel, IslandOnlyWhenThereIsOne)
{
    shipScript();
    // The model still has its lookup function, but it now returns null.
    islandUp = false;
    model.sendTestNotice();
    EXPECT_EQ(model.agentNote().text(), QStringLiteral("The notch is not ready yet. Try again in a moment."));
    model.setAgent(AgentID::codex, false);
    model.connect(AgentID::grok);
    // The script runs to its end without an island; only the log lines are dropped.
    finishRuns();
    EXPECT_TRUE(island.log.isEmpty());
    EXPECT_EQ(island.notices, 0);

    islandUp = true;
    model.sendTestNotice();
    EXPECT_EQ(island.notices, 1);
    // Just the new line: what happened while the island was away isn't kept and delivered later.
    EXPECT_EQ(island.log, QStringList { "wizard test notice" });
    EXPECT_EQ(model.agentNote().text(), QStringLiteral("Look at the notch — it should have lit up."));
}

TEST_F(WizardModel, ScreenSettingsAskOnlyWithoutPermission)
{
    model.openScreenSettings();
    permission = true;
    model.openScreenSettings();
    // The first call asks for the permission and opens the settings; the second, with the
    // permission granted, just opens them. That makes one request and two openings.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.first(), QString::fromLatin1(OnboardWizardModel::screenSettingsUrl));
}

TEST_F(WizardModel, PresentIfNeeded)
{
    // An empty optional leaves the key or variable unset, which differs from a stored false or an
    // empty string. quiet is the value of TARNLIGHT_QUIET, and only "1" keeps the wizard away.
    struct Case {
        const char* name;
        std::optional<bool> done;
        std::optional<bool> screen;
        std::optional<std::string> quiet;
        bool shown;
        bool doneAfter;
    };
    const std::vector<Case> cases = {
        { "first launch", std::nullopt, std::nullopt, std::nullopt, true, false },
        { "completed", true, std::nullopt, std::nullopt, false, true },
        // Regression: the screen flag, which this wizard stores on its second step, was taken as done, so
        // a wizard closed after that step never came back.
        { "closed after the screen step", false, true, std::nullopt, true, false },
        { "closed after the screen step, quiet", std::nullopt, true, "1", false, false },
        { "quiet", std::nullopt, std::nullopt, "1", false, false },
        { "quiet true is not quiet", std::nullopt, std::nullopt, "true", true, false },
        { "screen flag and quiet true", std::nullopt, true, "true", true, false },
        { "quiet empty", std::nullopt, false, "", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so what the case before wrote has to go first.
        defaults.remove(OnboardWizardModel::doneKey);
        defaults.remove(OnboardWizardModel::screenKey);
        if (c.done)
            defaults.setBool(OnboardWizardModel::doneKey, *c.done);
        if (c.screen)
            defaults.setBool(OnboardWizardModel::screenKey, *c.screen);
        FakePresenter presenter(model);
        // Cleared so that the check at the end proves the call below set it.
        model.island = nullptr;
        OnboardWizard::Environment env;
        env.defaults = &defaults;
        // Answers for the one variable; a lookup under another name would find nothing and the
        // quiet cases would fail.
        env.environment
            = [&](const char* name) { return std::string(name) == "TARNLIGHT_QUIET" ? c.quiet : std::nullopt; };
        env.presenter = &presenter;
        env.island = [this]() -> WizardIsland* { return &island; };
        EXPECT_EQ(OnboardWizard::presentIfNeeded(env), c.shown);
        EXPECT_EQ(presenter.shown.size(), c.shown ? 1u : 0u);
        // Showing the wizard must not mark it as done. An absent flag and a stored false count the
        // same here.
        EXPECT_EQ(defaults.boolean(OnboardWizardModel::doneKey).value_or(false), c.doneAfter);
        // The island reaches the model whether or not the wizard shows.
        ASSERT_TRUE(model.island);
        EXPECT_EQ(model.island(), &island);
    }
}

TEST(OnboardStepNames, ExactAndCaseSensitive)
{
    // Turning a step into its name and back must give the same step, so no two steps may share a
    // name.
    for (OnboardStep step : OnboardSteps::allCases)
        EXPECT_EQ(OnboardSteps::named(OnboardSteps::name(step)), step);
    EXPECT_EQ(OnboardSteps::named("agents"), OnboardStep::agents);
    EXPECT_EQ(OnboardSteps::named("Agents"), std::nullopt);
    EXPECT_EQ(OnboardSteps::named(" agents"), std::nullopt);
    // Steps are found by name and never by number.
    EXPECT_EQ(OnboardSteps::named("6"), std::nullopt);
    EXPECT_EQ(OnboardSteps::named(""), std::nullopt);
    // Counting starts at zero, so the last of the six steps is 5.
    EXPECT_EQ(int(OnboardStep::finish), 5);
}

namespace {

// The settings' Claude Code roads as the wizard drives them: the hook state and status line it reads,
// the roads it starts in order, and each road's answer, given when the test says so.
class FakeClaudeSetup : public WizardClaudeSetup {
public:
    bool hooksInstalled() override { return hooks; }
    StatusLine statusLine() override { return line; }
    // Only notes the road and keeps the callback, so the installation stays open until answer().
    void install(AgentIntegration integration, std::function<void(const CaptureResult&)> done) override
    {
        started.push_back(integration);
        pending = std::move(done);
    }
    // Ends the road last started with `result`.
    void answer(const CaptureResult& result)
    {
        // Taken out and cleared before the call, because the callback may start the next road,
        // which stores a new callback here. Clearing afterwards would lose it. With nothing
        // pending the call does nothing.
        auto done = std::move(pending);
        pending = nullptr;
        if (done)
            done(result);
    }

    bool hooks = false;
    // None by default, which makes the model go on to the status-line road once the hooks are in.
    StatusLine line = StatusLine::none;
    std::vector<AgentIntegration> started;
    std::function<void(const CaptureResult&)> pending;
};

}

// Claude Code connects through the settings' hook road and then, where no status line is set, their
// status-line road; its note tells how both went.
TEST_F(WizardModel, ClaudeCodeConnectsThroughTheSettingsRoads)
{
    using Line = WizardClaudeSetup::StatusLine;
    struct Case {
        const char* name;
        Line line;
        CaptureResult hooks;
        std::optional<CaptureResult> statusLine; // none: that road is not started
        const char* note;
    };
    // The status line found beforehand decides whether the second road starts. Status 3 from that
    // road means that another status line turned up in the meantime, and gives the same note as
    // finding one at the start. A failed hook road ends the matter, and its status picks the
    // sentence just as for Grok.
    const std::vector<Case> cases = {
        { "both", Line::none, { 0, {}, {} }, CaptureResult { 0, {}, {} },
            "Claude Code's hooks and status line are connected. Open Claude Code sessions pick them up after a "
            "restart." },
        { "our status line already there", Line::ours, { 0, {}, {} }, std::nullopt,
            "Claude Code's hooks and status line are connected. Open Claude Code sessions pick them up after a "
            "restart." },
        { "another status line", Line::other, { 0, {}, {} }, std::nullopt,
            "Claude Code's hooks are connected; your own statusLine was left as it is. Open sessions pick them up "
            "after a restart." },
        { "another status line set meanwhile", Line::none, { 0, {}, {} }, CaptureResult { 3, {}, {} },
            "Claude Code's hooks are connected; your own statusLine was left as it is. Open sessions pick them up "
            "after a restart." },
        { "status line fails", Line::none, { 0, {}, {} }, CaptureResult { 2, {}, QStringLiteral("disk full\n") },
            "The hooks are connected, but the status line failed: disk full" },
        { "unreadable settings", Line::none, { 4, {}, {} }, std::nullopt,
            "~/.claude/settings.json isn't in a format tarnlight understands, so it was left unchanged." },
        { "hooks fail", Line::none, { 1, {}, QStringLiteral("no room\nmore") }, std::nullopt, "Failed: no room" },
    };
    // Written once for all cases; without it connect() would stop at the missing-script note.
    bundle.write("install-claude-hooks.sh", "exit 0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClaudeSetup setup;
        setup.line = c.line;
        // The setup lives for one round of the loop, so the lookup is replaced in each round and
        // cleared after the last.
        model.claudeSetup = [&setup]() -> WizardClaudeSetup* { return &setup; };
        island.log.clear();

        model.connect(AgentID::claude);
        EXPECT_EQ(model.installing(), AgentID::claude);
        // The status-line road has to wait for the answer of the hook road.
        ASSERT_EQ(setup.started, std::vector<AgentIntegration> { AgentIntegration::claudeHooks });
        // One installation at a time, Grok's included.
        model.connect(AgentID::grok);
        EXPECT_TRUE(runs.empty());

        setup.answer(c.hooks);
        if (c.statusLine) {
            // The second road was started from inside answer(), by the callback of the first.
            ASSERT_EQ(setup.started.size(), 2u);
            EXPECT_EQ(setup.started[1], AgentIntegration::statusLine);
            // Between the two roads the model must not look idle, or another installation could
            // slip in.
            EXPECT_EQ(model.installing(), AgentID::claude);
            setup.answer(*c.statusLine);
        }
        EXPECT_EQ(setup.started.size(), c.statusLine ? 2u : 1u);
        EXPECT_FALSE(model.installing());
        EXPECT_EQ(model.agentNote().text(), QString::fromUtf8(c.note));
        int status = c.statusLine ? c.statusLine->status : c.hooks.status;
        EXPECT_TRUE(island.log.contains(
            QStringLiteral("wizard connect claude status=%1").arg(status == 3 ? 0 : status)))
            << island.log.join(QStringLiteral(" | ")).toStdString();
    }
    model.claudeSetup = nullptr;
}

// Without the settings' roads, or without the hook script, nothing runs; the probe decides the row.
TEST_F(WizardModel, ClaudeCodeRowFollowsTheSettingsHookState)
{
    FakeClaudeSetup setup;
    probed[AgentID::claude] = WizardAgentState::automatic;
    model.refreshAgents();
    // With no settings roads set, the probe's answer is shown as it is.
    EXPECT_EQ(model.agents().at(AgentID::claude), WizardAgentState::automatic);
    model.connect(AgentID::claude);
    EXPECT_FALSE(model.installing());

    model.claudeSetup = [&setup]() -> WizardClaudeSetup* { return &setup; };
    model.refreshAgents();
    // The roads exist now but the hook script doesn't, so the row can't offer to connect yet.
    EXPECT_EQ(model.agents().at(AgentID::claude), WizardAgentState::soon);
    model.connect(AgentID::claude);
    EXPECT_TRUE(setup.started.empty());
    EXPECT_EQ(model.agentNote().kind(), WizardNote::Kind::missingScript);

    bundle.write("install-claude-hooks.sh", "exit 0\n");
    model.refreshAgents();
    // Script present and hooks absent: this is the state in which one click connects.
    EXPECT_EQ(model.agents().at(AgentID::claude), WizardAgentState::oneClick);
    setup.hooks = true;
    model.refreshAgents();
    EXPECT_EQ(model.agents().at(AgentID::claude), WizardAgentState::connected);

    // A missing agent stays missing, even though the hooks are still reported as installed.
    probed[AgentID::claude] = WizardAgentState::missing;
    model.refreshAgents();
    EXPECT_EQ(model.agents().at(AgentID::claude), WizardAgentState::missing);

    // Switching Claude Code on while it can be connected connects it, as for Grok.
    probed[AgentID::claude] = WizardAgentState::automatic;
    // Takes the row back to one click, the state in which switching on also connects.
    setup.hooks = false;
    model.refreshAgents();
    model.setAgent(AgentID::claude, true);
    EXPECT_EQ(setup.started, std::vector<AgentIntegration> { AgentIntegration::claudeHooks });
    // Two answers are needed: the first ends the hook road and starts the status-line road, as no
    // status line is set; the second ends that one.
    setup.answer({ 0, {}, {} });
    setup.answer({ 0, {}, {} });
    EXPECT_FALSE(model.installing());
    // The lookup refers to the local setup, which goes away before the model does.
    model.claudeSetup = nullptr;
}
