/*
 * Turns an argument list into a finished script run and its decoded outcome. run() calls the
 * virtual execute() and decodes the raw bytes; the folder version answers "list" itself and hands
 * "run" to runScript(), which starts the process, polls it until it ends or its deadline passes,
 * and maps the ending to a shell-like status. Refusals and start failures travel the same path as
 * results, as a status with a message on standard error. The fake records each call under a lock
 * and answers from its handler.
 */
#include "platform/ShortcutsTool.h"

#include "records/FileNames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The decoder only knows of bad bytes once it has converted them, so the text is made first and
// then discarded if an error was met.
QString strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

// The regular-file test is needed besides access(), which also grants X_OK on a directory that may
// be searched.
bool isExecutableFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // stat follows a link, so a link counts as the file it points to.
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::access(native.constData(), X_OK) == 0;
}

// "list" separates names by line ends, so a file called "a\nb" would read back as two shortcuts,
// neither of which exists.
bool holdsLineBreak(const QString& name)
{
    static const QString breaks = QStringLiteral("\n\r\v\f\u0085\u2028\u2029");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return breaks.contains(c); });
}

ShortcutsTool::Output refused(const QString& message)
{
    return { {}, message.toUtf8(), ScriptFolderShortcuts::refusedStatus };
}

// Keeps the head of a stream: with 6 bytes of room and 10 arriving, the first 6 are added, and
// later calls add nothing.
void appendCapped(QByteArray& into, const QByteArray& more)
{
    const qsizetype room = ScriptFolderShortcuts::streamCap - into.size();
    if (room > 0)
        into.append(more.constData(), std::min(room, more.size()));
}

// Whole seconds show no decimals: 600000 ms gives "600", 1500 ms gives "1.5".
QString secondsText(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0);
}

}

ShortcutsTool::~ShortcutsTool() = default;

ShortcutsTool::Result ShortcutsTool::run(const QStringList& arguments)
{
    return decode(execute(arguments));
}

ShortcutsTool::Result ShortcutsTool::decode(const Output& output)
{
    return { strictUtf8(output.standardOutput), strictUtf8(output.standardError).trimmed(), output.status };
}

std::shared_ptr<ShortcutsTool> ShortcutsTool::system()
{
    // A function-local static is initialised once even when several workers arrive here first
    // together.
    static const std::shared_ptr<ShortcutsTool> tool
        = std::make_shared<ScriptFolderShortcuts>(ScriptFolderShortcuts::standardFolder());
    return tool;
}

ScriptFolderShortcuts::ScriptFolderShortcuts(QString folder, std::chrono::milliseconds timeout)
    : m_folder(std::move(folder))
    , m_timeout(timeout)
{
}

QString ScriptFolderShortcuts::standardFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls back to ~/.config, so the result does not depend on
    // the working folder.
    if (!config.startsWith(QLatin1Char('/')))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/tarnlight/shortcuts");
}

QStringList ScriptFolderShortcuts::names() const
{
    QDir dir(m_folder);
    QStringList names;
    // System entries (FIFOs, sockets, devices) are asked for too, so the check below decides alone.
    const QStringList entries = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        if (name.startsWith(QLatin1Char('.')) || holdsLineBreak(name))
            continue;
        if (isExecutableFile(dir.filePath(name)))
            names.push_back(name);
    }
    return names;
}

ShortcutsTool::Output ScriptFolderShortcuts::execute(const QStringList& arguments)
{
    if (arguments.size() == 1 && arguments[0] == QLatin1String("list")) {
        QByteArray out;
        for (const QString& name : names())
            out += name.toUtf8() + '\n';
        return { out, {}, 0 };
    }
    const bool plainRun = arguments.size() == 2;
    const bool runOnFile = arguments.size() == 4 && arguments[2] == QLatin1String("--input-path");
    // value(0) yields an empty string for an empty list, so a call without arguments is refused
    // instead of reading out of range.
    if (arguments.value(0) != QLatin1String("run") || !(plainRun || runOnFile))
        return refused(QStringLiteral("usage: list | run NAME [--input-path FILE]"));
    return runScript(arguments[1], runOnFile ? QStringList { arguments[3] } : QStringList {});
}

ShortcutsTool::Output ScriptFolderShortcuts::runScript(const QString& name, const QStringList& scriptArguments) const
{
    // The name comes from settings or a click: it must stay inside the folder.
    const QString path = QDir(m_folder).absoluteFilePath(name);
    // The file is checked again at run time, since it may have gone or lost its execute bit after
    // it was listed.
    if (!isPlainFileName(name.toStdString()) || !isExecutableFile(path))
        return refused(QStringLiteral("no such shortcut: ") + name);

    QProcess process;
    process.setProgram(path);
    process.setArguments(scriptArguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child before the script is executed, making the child's pid its group id too;
    // the kill of -group below relies on that.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return { {}, process.errorString().toUtf8(), -1 };
    // Taken while the process is known to have started, because QProcess reports 0 once it has
    // ended.
    const pid_t group = static_cast<pid_t>(process.processId());

    Output output;
    // Reading everything empties QProcess's own buffers even when the cap leaves no room for the
    // bytes.
    auto drain = [&] {
        appendCapped(output.standardOutput, process.readAllStandardOutput());
        appendCapped(output.standardError, process.readAllStandardError());
    };
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + m_timeout;
    // Short waits, each of which reads both pipes, so neither fills while the other is waited on and
    // the capped copies never hold more than their cap.
    constexpr int slice = 100;
    bool timedOut = false;
    while (process.state() != QProcess::NotRunning) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // The last wait is cut to the time left: with 40 ms to go it waits at most 40, not a full
        // slice.
        process.waitForFinished(static_cast<int>(std::min<long long>(left, slice)));
        drain();
    }
    // The script leads its own group (set in the child above); a pid of 0 would name our own group.
    auto signalGroup = [group](int signal) {
        if (group <= 0)
            return;
        ::kill(-group, signal);
        ::kill(group, signal);
    };
    // Signals are sent only after a time-out; when a script ends by itself, whatever it left
    // running in its group goes on.
    if (timedOut) {
        signalGroup(SIGTERM);
        const Clock::time_point grace = Clock::now() + killGrace;
        while (process.state() != QProcess::NotRunning && Clock::now() < grace) {
            process.waitForFinished(slice);
            drain();
        }
        if (process.state() != QProcess::NotRunning) {
            signalGroup(SIGKILL);
            // No limit is needed here: SIGKILL can be neither caught nor ignored.
            process.waitForFinished(-1);
        }
    }
    // Picks up what arrived between the last read and the end of the process.
    drain();
    if (timedOut) {
        // The message replaces the script's own errors, while its standard output so far is kept.
        // For a crash exit, exitCode() is the signal number: SIGKILL gives 128 + 9 = 137, and a
        // script that catches SIGTERM and exits with 0 still gives 128 + 15 = 143.
        output.standardError = QStringLiteral("timed out after %1 s").arg(secondsText(m_timeout)).toUtf8();
        // Non-zero whatever the script did with the signal.
        output.status = 128 + (process.exitStatus() == QProcess::CrashExit ? process.exitCode() : SIGTERM);
        return output;
    }
    // A script ended by a signal reports 128 + the signal, as a shell would.
    output.status = process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
    return output;
}

void FakeShortcutsTool::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<QStringList> FakeShortcutsTool::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

ShortcutsTool::Output FakeShortcutsTool::execute(const QStringList& arguments)
{
    // The handler is copied under the lock and called outside it, so one that blocks holds up
    // neither calls() nor other workers.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(arguments);
        handler = m_handler;
    }
    if (!handler)
        return { {}, {}, 0 };
    return handler(arguments);
}
