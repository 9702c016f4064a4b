#include "agents/AppActivator.h"

#include "agents/TerminalHost.h"
#include "platform/InstalledApps.h"
#include "platform/RunningApps.h"
#include "platform/WindowControl.h"

#include <QFile>

AppActivator::AppActivator(std::shared_ptr<const RunningApps> apps, std::shared_ptr<const InstalledApps> installed,
    std::shared_ptr<const WindowControl> windows, TerminalTools tools)
    : m_apps(std::move(apps))
    , m_installed(std::move(installed))
    , m_windows(std::move(windows))
    , m_tools(std::move(tools))
{
}

AppActivator::Outcome AppActivator::activate(const std::string& bundle) const
{
    const QString id = QString::fromStdString(bundle);
    const std::vector<qint64> pids = m_apps->processIDs(id);
    if (!pids.empty()) {
        std::vector<std::int64_t> owners(pids.begin(), pids.end());
        if (auto window = m_windows->topmostOwnedBy(owners); window && m_windows->activate(*window))
            return Outcome::activated;
        return Outcome::nothing;
    }
    // A bundle read from a session file names whatever the hook saw; only the applications the
    // program knows are worth starting on the user's click.
    if (!TerminalHost::mayLaunch(bundle))
        return Outcome::nothing;
    const QString entry = m_installed->desktopEntryFile(id);
    if (entry.isEmpty() || !entry.startsWith(u'/'))
        return Outcome::nothing;
    const auto gio = m_tools.which(TerminalTools::gioCandidates());
    if (!gio)
        return Outcome::nothing;
    return m_tools.run(*gio, { "launch", QFile::encodeName(entry).toStdString() }) == 0 ? Outcome::launched
                                                                                        : Outcome::nothing;
}
