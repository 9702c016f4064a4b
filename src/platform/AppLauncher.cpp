#include "platform/AppLauncher.h"

#include "platform/DesktopEntryFile.h"
#include "platform/WindowControl.h"
#include "platform/X11WindowServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

AppLauncher& AppLauncher::system()
{
    static ProcessAppLauncher launcher(X11WindowServer::system());
    return launcher;
}

ProcessAppLauncher::ProcessAppLauncher(const WindowControl& windows)
    : m_windows(windows)
{
}

bool ProcessAppLauncher::startDetached(
    const QString& program, const QStringList& arguments, const QString& workingDirectory, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

bool ProcessAppLauncher::activate(std::uint32_t window)
{
    return m_windows.activate(window);
}

namespace {

bool insideApplicationFolders(const QString& entryPath, const QStringList& folders)
{
    const QString file = QFileInfo(entryPath).canonicalFilePath();
    if (file.isEmpty())
        return false;
    for (const QString& folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && file.startsWith(root + u'/'))
            return true;
    }
    return false;
}

}

LaunchOutcome openDesktopEntry(const QString& entryPath, std::optional<std::uint32_t> window, AppLauncher& launcher,
    const QString& localeName, const QStringList& applicationFolders)
{
    if (window) {
        if (launcher.activate(*window))
            return { true, {} };
        return { false, QStringLiteral("the window could not be activated") };
    }
    const std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(entryPath);
    if (!entry)
        return { false, QStringLiteral("not a readable desktop entry") };
    if (!insideApplicationFolders(entryPath, applicationFolders) && !QFileInfo(entryPath).isExecutable())
        return { false, QStringLiteral("not executable outside the application folders") };
    std::optional<QStringList> command = entry->command(localeName);
    if (!command)
        return { false, QStringLiteral("Exec does not parse") };
    if (entry->boolean(QStringLiteral("Terminal")))
        *command = QStringList { QStringLiteral("x-terminal-emulator"), QStringLiteral("-e") } + *command;
    QString program = command->takeFirst();
    if (!program.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            return { false, QStringLiteral("program not found: ") + program };
        program = found;
    }
    QString error;
    if (!launcher.startDetached(program, *command, entry->value(QStringLiteral("Path")), &error))
        return { false, error };
    return { true, {} };
}
