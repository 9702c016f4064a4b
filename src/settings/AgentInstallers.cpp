#include "settings/AgentInstallers.h"

#include "foundation/L10n.h"
#include "hook/AgentConfig.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "records/AgentFolders.h"
#include "records/SessionPaths.h"
#include "records/TextLines.h"
#include "settings/GeneralPane.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>

CaptureResult runCapture(const QString& executable, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return { -1, QString(), process.errorString() };

    // waitForFinished keeps reading both pipes while it waits, so a chatty script never blocks on a
    // full pipe.
    bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(-1);
    }
    CaptureResult result;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    if (!finished)
        result.errors = QStringLiteral("timed out after %1 s").arg(timeoutMs / 1000);
    // A script killed by a signal did not succeed, whatever its status reads.
    result.status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

AgentInstallers::AgentInstallers(AgentInstallerHost& host, ScriptPath scriptPath, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_scriptPath(std::move(scriptPath))
{
}

const char* AgentInstallers::scriptName(AgentIntegration integration, bool install)
{
    switch (integration) {
    case AgentIntegration::grokHook:
        return install ? "install-grok.sh" : "uninstall-grok.sh";
    case AgentIntegration::claudeHooks:
        return install ? "install-claude-hooks.sh" : "uninstall-claude-hooks.sh";
    case AgentIntegration::statusLine:
        return install ? "install-claude-statusline.sh" : "uninstall-claude-statusline.sh";
    }
    return "";
}

void AgentInstallers::run(AgentIntegration integration, bool install)
{
    QString script = QString::fromStdString(m_scriptPath(scriptName(integration, install)));
    Road& road = m_roads[index(integration)];

    // The hook roads look for their script first; the status-line road lets the shell report it.
    if (integration != AgentIntegration::statusLine && !QFileInfo::exists(script)) {
        road.message = L10n::format(QStringLiteral("找不到 %@"), { script });
        emit changed(integration);
        return;
    }
    road.busy = true;
    road.message.clear();
    emit changed(integration);

    QPointer<AgentInstallers> self(this);
    QString shell = m_shell;
    int timeout = m_timeoutMs;
    queue(integration).async([self, shell, script, timeout, integration, install] {
        CaptureResult result = runCapture(shell, { script }, timeout);
        runOnMain(self.data(), [self, integration, install, result] {
            if (self)
                self->finish(integration, install, result);
        });
    });
}

SerialQueue& AgentInstallers::queue(AgentIntegration integration)
{
    // One queue per integration, off the main thread: a script that hangs until its time-out holds only
    // its own road, never another agent's install.
    static SerialQueue& grok = SerialQueue::lasting("tarnlight.agent-installers.grok");
    static SerialQueue& claudeHooks = SerialQueue::lasting("tarnlight.agent-installers.claude-hooks");
    static SerialQueue& statusLine = SerialQueue::lasting("tarnlight.agent-installers.statusline");
    switch (integration) {
    case AgentIntegration::grokHook:
        return grok;
    case AgentIntegration::claudeHooks:
        return claudeHooks;
    case AgentIntegration::statusLine:
        return statusLine;
    }
    return grok;
}

namespace {

// The agent's folder, or its file the integration edits, as the user would type it.
QString agentPlace(AgentIntegration integration, bool file)
{
    const QString home = QString::fromStdString(SessionPaths::home());
    QString folder = integration == AgentIntegration::grokHook
        ? home + QStringLiteral("/.grok")
        : QString::fromStdString(AgentFolders::claudeConfigDir());
    if (file)
        folder += integration == AgentIntegration::grokHook ? QStringLiteral("/hooks/brightmoor.json")
                                                            : QStringLiteral("/settings.json");
    return GeneralPane::abbreviateHome(folder, home);
}

}

QString AgentInstallers::outcome(AgentIntegration integration, bool install, const CaptureResult& result)
{
    if (result.status == 0) {
        switch (integration) {
        case AgentIntegration::grokHook:
            return L(install ? QStringLiteral("已安装。开着的 Grok 会话要重启，或在里面输入 /hooks 再按 r。")
                             : QStringLiteral("已卸载。开着的 Grok 会话重启后就不再调用。"));
        case AgentIntegration::claudeHooks:
            return L(install ? QStringLiteral("已接入。开着的 Claude Code 会话重启后生效。")
                             : QStringLiteral("已卸载。开着的 Claude Code 会话重启后就不再调用。"));
        case AgentIntegration::statusLine:
            return L(install ? QStringLiteral("已接入。Claude Code 下一次回复后，这里就会出现额度。")
                             : QStringLiteral("已取消接入，~/.claude/settings.json 里的 statusLine 已删掉。"));
        }
    }
    // The agent's folder or file was there but out of reach: nothing changed, and for an uninstall our
    // hooks may still be in it, so it is told apart from a plain failure.
    if (result.status == AgentConfig::exitUnreachableFolder)
        return L10n::format(
            QStringLiteral("%@ 打不开：没有权限，或者它不是文件夹。什么都没改。"), { agentPlace(integration, false) });
    if (result.status == AgentConfig::exitUnreadableFile)
        return L10n::format(QStringLiteral("%@ 读不了：没有读取权限。什么都没改。"), { agentPlace(integration, true) });
    if (integration == AgentIntegration::claudeHooks && result.status == 4)
        return L(QStringLiteral("~/.claude/settings.json 的格式看不懂，为了不弄坏它，没有改动。"));
    if (integration == AgentIntegration::statusLine && result.status == 3)
        return L(QStringLiteral("~/.claude/settings.json 里已经有别的 statusLine，为了不覆盖它，没有接入。"));
    const QString& detail = result.errors.isEmpty() ? result.output : result.errors;
    QString line = QString::fromStdString(firstLine(detail.toStdString(), 160));
    return L10n::format(QStringLiteral("失败：%@"), { line });
}

void AgentInstallers::finish(AgentIntegration integration, bool install, const CaptureResult& result)
{
    Road& road = m_roads[index(integration)];
    road.busy = false;
    road.message = outcome(integration, install, result);
    emit changed(integration);
    emit finished(integration, install, result);

    static const char* words[] = { "hook", "claude hook", "claude bridge" };
    m_host.installerLog(QString::fromLatin1(words[index(integration)]) + (install ? " install" : " uninstall")
        + " status=" + QString::number(result.status));
    if (integration == AgentIntegration::statusLine)
        m_host.refreshQuota();
    else
        m_host.refresh();
}
