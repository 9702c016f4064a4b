#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <string>

class SerialQueue;
// What one program run gave: its exit status (−1 when it could not be launched, was killed by a signal
// or ran out of time), its standard output and its error output, decoded as UTF-8.
struct CaptureResult {
    int status = -1;
    QString output;
    QString errors;
};

// Runs one program and waits for it, draining both pipes; standard input is the null device, so a
// script never waits for a terminal. Blocking: call it off the main thread. A run still going after
// `timeoutMs` is killed and fails as −1, so a hung script cannot keep a busy flag set for ever.
CaptureResult runCapture(const QString& executable, const QStringList& arguments, int timeoutMs = 5 * 60 * 1000);

// The three integrations the settings install and remove through the scripts that ship with the
// application.
enum class AgentIntegration {
    grokHook,
    claudeHooks,
    statusLine,
};

// What the roads reach outside themselves: the primary island's input log (dropped when there is no
// island), and the settings model's refreshes.
class AgentInstallerHost {
public:
    virtual ~AgentInstallerHost() = default;
    virtual void installerLog(const QString& line) = 0;
    virtual void refresh() = 0;
    virtual void refreshQuota() = 0;
};

// The three install roads: each finds its script, runs it under /bin/bash on a worker, and on the main
// thread clears its busy flag, sets its message, logs the run and refreshes. Main thread only.
class AgentInstallers : public QObject {
    Q_OBJECT
public:
    // The path of a script that ships with the application, by name.
    using ScriptPath = std::function<std::string(const std::string& name)>;

    AgentInstallers(AgentInstallerHost& host, ScriptPath scriptPath, QObject* parent = nullptr);

    void run(AgentIntegration integration, bool install);

    bool busy(AgentIntegration integration) const { return m_roads[index(integration)].busy; }
    const QString& message(AgentIntegration integration) const { return m_roads[index(integration)].message; }

    // The script a road runs.
    static const char* scriptName(AgentIntegration integration, bool install);
    // The message for a finished run.
    static QString outcome(AgentIntegration integration, bool install, const CaptureResult& result);

    // The shell the scripts run under; tests point it elsewhere.
    void setShell(QString shell) { m_shell = std::move(shell); }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

signals:
    // A road's busy flag or message changed.
    void changed(AgentIntegration integration);
    // A road's script ended (after `changed`); never for a hook script that was not there to run.
    void finished(AgentIntegration integration, bool install, const CaptureResult& result);

private:
    struct Road {
        bool busy = false;
        QString message;
    };
    static std::size_t index(AgentIntegration integration) { return static_cast<std::size_t>(integration); }
    // The worker a road's script runs on.
    static SerialQueue& queue(AgentIntegration integration);
    void finish(AgentIntegration integration, bool install, const CaptureResult& result);

    AgentInstallerHost& m_host;
    ScriptPath m_scriptPath;
    QString m_shell = QStringLiteral("/bin/bash");
    int m_timeoutMs = 5 * 60 * 1000;
    std::array<Road, 3> m_roads;
};
