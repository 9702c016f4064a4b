#pragma once

#include "foundation/ProviderID.h"

#include <QImage>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppIconSource;
class InstalledApps;
class Prefs;

// Which AI coding tools are installed for the current user, where their executables are, and their
// icons. Its only state is the last full scan, kept for 5 s of uptime: `all()` is asked by every read of
// every provider, the settings panes and the default provider list. Main thread only.
class ProviderDetector {
public:
    struct Environment {
        // The user's home folder; nothing when unknown.
        std::function<std::optional<std::string>()> home;
        // Seconds since boot.
        std::function<double()> uptime;
        // Whether a path is an executable file.
        std::function<bool(const std::string&)> isExecutable;
        // Claude Code's configuration folder; unset: ".claude" in `home`.
        std::function<std::optional<std::string>()> claudeConfigDir;
        std::shared_ptr<const InstalledApps> apps;
        std::shared_ptr<AppIconSource> icons;

        // $HOME, the monotonic clock, the file system, Claude Code's configuration folder as the agent
        // readers find it, the desktop entries and the icon theme.
        static Environment standard();
    };

    using Detection = std::map<ProviderID, ProviderInstall>;

    explicit ProviderDetector(Environment environment = Environment::standard());
    ~ProviderDetector();

    // The one detector of the program.
    static ProviderDetector& shared();
    // Hands the detector's `all()` to the preferences, for their default provider list. The detector
    // must outlive the preferences' use of it.
    static void installInto(Prefs& prefs, ProviderDetector& detector = shared());

    // The folders searched for executables, in order, worked out anew.
    QStringList searchDirs() const;
    // Every provider's installation, from a scan at most 5 s old. Claude Code counts as installed with its
    // executable or with its configuration folder (its `path` then), as every screen reads it: the hooks
    // and the status line live in that folder's settings, whether or not the command is on a known path.
    Detection all();
    // The provider's executable, found without the cache and without the desktop-application fallback.
    std::optional<QString> binary(ProviderID provider) const;
    // The provider's icon, worked out anew: the icon of its desktop application; nothing otherwise.
    std::optional<QImage> icon(ProviderID provider) const;

    static std::vector<std::string> executableNames(ProviderID provider);
    static QStringList bundleIDs(ProviderID provider);

    // A regular file, symbolic links followed, that this user may execute. Never throws.
    static bool isExecutableFile(const std::string& path);

private:
    std::vector<std::string> folders() const;
    // Claude Code's configuration folder when it is there.
    std::optional<std::string> claudeFolder() const;
    std::optional<std::string> findExecutable(ProviderID provider, const std::vector<std::string>& folders) const;

    Environment m_env;
    struct Scan {
        double uptime = 0;
        Detection result;
    };
    std::optional<Scan> m_cache;
};
