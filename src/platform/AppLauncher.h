#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class WindowControl;

// What the launcher needs of the desktop: start a program detached from us, and bring a window forward.
class AppLauncher {
public:
    virtual ~AppLauncher() = default;

    // Starts `program` with `arguments` (never through a shell) in `workingDirectory` ("" for ours).
    // On failure `error` says why.
    virtual bool startDetached(
        const QString& program, const QStringList& arguments, const QString& workingDirectory, QString* error)
        = 0;
    // Raises and focuses a managed window.
    virtual bool activate(std::uint32_t window) = 0;

    // The desktop's: QProcess and the window manager's _NET_ACTIVE_WINDOW (as a pager asks).
    static AppLauncher& system();
};

// QProcess::startDetached and a WindowControl.
class ProcessAppLauncher final : public AppLauncher {
public:
    explicit ProcessAppLauncher(const WindowControl& windows);
    bool startDetached(
        const QString& program, const QStringList& arguments, const QString& workingDirectory, QString* error) override;
    bool activate(std::uint32_t window) override;

private:
    const WindowControl& m_windows;
};

// Opening one application given by its .desktop file: its window activated when it has one, otherwise its
// Exec started as an argument vector (Terminal=true through "x-terminal-emulator -e", in its Path). An
// entry outside the XDG application folders starts only when the .desktop file itself is executable, as
// file managers require of launchers from elsewhere: a pinned file from Downloads could hold any command.
struct LaunchOutcome {
    bool ok = false;
    QString reason;
};
LaunchOutcome openDesktopEntry(const QString& entryPath, std::optional<std::uint32_t> window, AppLauncher& launcher,
    const QString& localeName, const QStringList& applicationFolders);
