#include "settings/AgentInstallers.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "support/TempDir.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

class RecordingHost : public AgentInstallerHost {
public:
    void installerLog(const QString& line) override { log << line; }
    void refresh() override { ++refreshes; }
    void refreshQuota() override { ++quotaRefreshes; }

    QStringList log;
    int refreshes = 0;
    int quotaRefreshes = 0;
};

class AgentInstallersRoads : public ::testing::Test {
protected:
    AgentInstallersRoads() { L10n::set(AppLanguage::en); }
    ~AgentInstallersRoads() override { L10n::set(before); }

    void script(const char* name, const std::string& body) { std::ofstream(dir.file(name)) << body; }

    // Runs a road to its end.
    void run(AgentIntegration integration, bool install)
    {
        roads.run(integration, install);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !roads.busy(integration); }, 30000)) << "never finished";
    }

    AppLanguage before = L10n::choice();
    TempDir dir;
    RecordingHost host;
    AgentInstallers roads { host, [this](const std::string& name) { return dir.file(name); } };
};

const QString failed = QStringLiteral("Failed: ");

}

TEST_F(AgentInstallersRoads, OutcomeByIntegrationAndStatus)
{
    struct Case {
        const char* name;
        AgentIntegration integration;
        bool install;
        std::string body;
        QString message;
        QString logLine;
    };
    const QString unreadable
        = QStringLiteral("~/.claude/settings.json isn't in a format tarnlight understands, so it was left unchanged.");
    const std::vector<Case> cases = {
        { "grok installed", AgentIntegration::grokHook, true, "exit 0",
            QStringLiteral("Installed. Restart open Grok sessions, or type /hooks in them and press r."),
            QStringLiteral("hook install status=0") },
        { "claude uninstalled", AgentIntegration::claudeHooks, false, "exit 0",
            QStringLiteral("Uninstalled. Open Claude Code sessions stop calling it after a restart."),
            QStringLiteral("claude hook uninstall status=0") },
        { "claude 4 on install", AgentIntegration::claudeHooks, true, "exit 4", unreadable,
            QStringLiteral("claude hook install status=4") },
        { "claude 4 on uninstall", AgentIntegration::claudeHooks, false, "exit 4", unreadable,
            QStringLiteral("claude hook uninstall status=4") },
        { "4 means nothing to grok", AgentIntegration::grokHook, true, "echo 'bad file' >&2; exit 4",
            failed + QStringLiteral("bad file"), QStringLiteral("hook install status=4") },
        { "status line taken", AgentIntegration::statusLine, true, "exit 3",
            QStringLiteral(
                "~/.claude/settings.json already has another statusLine. Not connected, so it isn't overwritten."),
            QStringLiteral("claude bridge install status=3") },
        { "error line wins", AgentIntegration::statusLine, true, "echo out; echo '  no home  ' >&2; exit 2",
            failed + QStringLiteral("no home"), QStringLiteral("claude bridge install status=2") },
        { "output only", AgentIntegration::grokHook, false, "printf '\\n first\\nsecond\\n'; exit 1",
            failed + QStringLiteral("first"), QStringLiteral("hook uninstall status=1") },
        // Regression: an uninstall that could not reach the agent's folder read as done.
        { "claude folder out of reach", AgentIntegration::claudeHooks, false,
            "echo 'x cannot be reached: permission denied' >&2; exit 5",
            QStringLiteral("~/.claude can't be opened: no permission, or it isn't a folder. Nothing was changed."),
            QStringLiteral("claude hook uninstall status=5") },
        { "grok hook file unreadable", AgentIntegration::grokHook, false, "exit 6",
            QStringLiteral("~/.grok/hooks/brightmoor.json can't be read: no read permission. Nothing was changed."),
            QStringLiteral("hook uninstall status=6") },
        { "status line's settings unreadable", AgentIntegration::statusLine, false, "exit 6",
            QStringLiteral("~/.claude/settings.json can't be read: no read permission. Nothing was changed."),
            QStringLiteral("claude bridge uninstall status=6") },
        { "silence", AgentIntegration::grokHook, true, "exit 7", failed, QStringLiteral("hook install status=7") },
        { "killed by a signal", AgentIntegration::grokHook, true, "kill -9 $$", failed,
            QStringLiteral("hook install status=-1") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(AgentInstallers::scriptName(c.integration, c.install), c.body + "\n");
        host.log.clear();
        run(c.integration, c.install);
        EXPECT_EQ(roads.message(c.integration), c.message);
        EXPECT_EQ(host.log, QStringList { c.logLine });
    }
    EXPECT_EQ(host.quotaRefreshes, 3) << "the status-line road refreshes the quota";
    EXPECT_EQ(host.refreshes, int(cases.size()) - 3);
}

TEST_F(AgentInstallersRoads, OutOfReachIsSaidInEveryLanguage)
{
    const CaptureResult folder { 5, {}, {} };
    const CaptureResult file { 6, {}, {} };
    L10n::set(AppLanguage::zhHans);
    const QString folderKey = AgentInstallers::outcome(AgentIntegration::claudeHooks, false, folder);
    const QString fileKey = AgentInstallers::outcome(AgentIntegration::claudeHooks, false, file);
    for (AppLanguage language : { AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja,
             AppLanguage::ko, AppLanguage::de }) {
        SCOPED_TRACE(AppLanguages::rawValue(language).toStdString());
        L10n::set(language);
        const QString saysFolder = AgentInstallers::outcome(AgentIntegration::claudeHooks, false, folder);
        const QString saysFile = AgentInstallers::outcome(AgentIntegration::claudeHooks, false, file);
        EXPECT_TRUE(saysFolder.startsWith(QStringLiteral("~/.claude "))) << saysFolder.toStdString();
        EXPECT_TRUE(saysFile.startsWith(QStringLiteral("~/.claude/settings.json "))) << saysFile.toStdString();
        EXPECT_NE(saysFolder, saysFile);
        EXPECT_FALSE(saysFolder.startsWith(failed));
        if (language != AppLanguage::zhHans) {
            EXPECT_NE(saysFolder, folderKey);
            EXPECT_NE(saysFile, fileKey);
        }
    }
}

TEST_F(AgentInstallersRoads, LongFailureLineIsCut)
{
    script("install-grok.sh", "printf '%0200d\\n' 0 >&2; exit 1\n");
    run(AgentIntegration::grokHook, true);
    EXPECT_EQ(roads.message(AgentIntegration::grokHook), failed + QString(160, QLatin1Char('0')) + QStringLiteral("…"));
}

TEST_F(AgentInstallersRoads, BusyWhileRunningAndMessageClearedAtStart)
{
    script("install-claude-hooks.sh", "exit 0\n");
    run(AgentIntegration::claudeHooks, true);
    ASSERT_FALSE(roads.message(AgentIntegration::claudeHooks).isEmpty());
    roads.run(AgentIntegration::claudeHooks, true);
    EXPECT_TRUE(roads.busy(AgentIntegration::claudeHooks));
    EXPECT_TRUE(roads.message(AgentIntegration::claudeHooks).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roads.busy(AgentIntegration::claudeHooks); }, 30000));
}

TEST_F(AgentInstallersRoads, ScriptsDoNotWaitForQtsGlobalPool)
{
    // The raster engine's fills wait on the global pool's one thread; a script must never queue behind
    // (or in front of) them. With that thread held, an install still runs to its end.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore held;
    QSemaphore release;
    pool->start([&] {
        held.release();
        release.acquire();
    });
    held.acquire();
    script("install-grok.sh", "exit 0\n");
    roads.run(AgentIntegration::grokHook, true);
    const bool finished = QTest::qWaitFor([&] { return !roads.busy(AgentIntegration::grokHook); }, 30000);
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(finished) << "the script waited for the global pool";
}

TEST_F(AgentInstallersRoads, MissingHookScriptIsNamedAndNotRun)
{
    roads.run(AgentIntegration::grokHook, true);
    EXPECT_FALSE(roads.busy(AgentIntegration::grokHook));
    EXPECT_EQ(roads.message(AgentIntegration::grokHook),
        QString::fromStdString(dir.file("install-grok.sh")) + QStringLiteral(" not found"));
    QTest::qWait(50);
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_EQ(host.refreshes, 0);

    // The status-line road lets the shell report it.
    run(AgentIntegration::statusLine, false);
    EXPECT_TRUE(roads.message(AgentIntegration::statusLine).startsWith(failed));
    EXPECT_EQ(host.log, QStringList { QStringLiteral("claude bridge uninstall status=127") });
}

TEST_F(AgentInstallersRoads, ShellThatCannotStartFailsAsMinusOne)
{
    script("install-grok.sh", "exit 0\n");
    roads.setShell(QString::fromStdString(dir.file("no-shell")));
    run(AgentIntegration::grokHook, true);
    EXPECT_TRUE(roads.message(AgentIntegration::grokHook).startsWith(failed));
    EXPECT_GT(roads.message(AgentIntegration::grokHook).size(), failed.size()) << "the launch error is the detail";
    EXPECT_EQ(host.log, QStringList { QStringLiteral("hook install status=-1") });
}

TEST(RunCapture, DrainsBothPipesReadsNoInputAndKillsAHungRun)
{
    // A megabyte on each pipe would block a reader that drains only one.
    CaptureResult big = runCapture(QStringLiteral("/bin/bash"),
        { QStringLiteral("-c"),
            QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' a; head -c 1048576 /dev/zero | tr '\\0' b >&2") });
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.output.size(), 1048576);
    EXPECT_EQ(big.errors.size(), 1048576);

    CaptureResult input
        = runCapture(QStringLiteral("/bin/bash"), { QStringLiteral("-c"), QStringLiteral("cat; echo done") });
    EXPECT_EQ(input.output, QStringLiteral("done\n")) << "standard input is the null device";

    CaptureResult hung
        = runCapture(QStringLiteral("/bin/bash"), { QStringLiteral("-c"), QStringLiteral("sleep 60") }, 300);
    EXPECT_EQ(hung.status, -1);
}

using SettingsModelInstallers = SettingsModelFixture;

TEST_F(SettingsModelInstallers, ModelPublishesTheRoadsAndLogsOnlyWithAnIsland)
{
    TempDir scripts;
    std::ofstream(scripts.file("install-grok.sh")) << "exit 0\n";
    SettingsModel::Services s = services();
    s.scriptPath = [&scripts](const std::string& name) { return scripts.file(name); };
    model = std::make_unique<SettingsModel>(s);
    QSignalSpy busy(model.get(), &SettingsModel::hookBusyChanged);
    model->runHookScript(true);
    EXPECT_TRUE(model->hookBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->hookBusy(); }, 30000));
    EXPECT_EQ(busy.count(), 2);
    EXPECT_FALSE(model->hookMessage().isEmpty());
    EXPECT_EQ(island->log, QStringList { QStringLiteral("hook install status=0") });

    island->alive = false;
    model->runHookScript(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->hookBusy(); }, 30000));
    EXPECT_EQ(island->log.size(), 1) << "no island, no log line";

    model->runClaudeHookScript(false);
    EXPECT_FALSE(model->claudeHookBusy());
    EXPECT_TRUE(model->claudeHookMessage().contains(QString::fromStdString(scripts.file("uninstall-claude-hooks.sh"))));
}

TEST_F(AgentInstallersRoads, AHungScriptHoldsOnlyItsOwnRoad)
{
    // The Grok script waits until the row lets it go; meanwhile the other agents' roads run to their end.
    std::string gate = dir.file("gate");
    script("install-grok.sh", "while [ ! -e '" + gate + "' ]; do sleep 0.05; done\nexit 0\n");
    script("install-claude-hooks.sh", "exit 0\n");
    script("install-claude-statusline.sh", "exit 0\n");
    roads.run(AgentIntegration::grokHook, true);
    roads.run(AgentIntegration::claudeHooks, true);
    roads.run(AgentIntegration::statusLine, true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !roads.busy(AgentIntegration::claudeHooks) && !roads.busy(AgentIntegration::statusLine); }, 10000))
        << "a hung Grok script held the Claude Code roads";
    EXPECT_TRUE(roads.busy(AgentIntegration::grokHook));
    std::ofstream(gate) << "";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !roads.busy(AgentIntegration::grokHook); }, 10000));
}
