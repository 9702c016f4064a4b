#include "quota/ProviderDetector.h"

#include "foundation/Prefs.h"
#include "platform/DesktopAppIcons.h"
#include "platform/InstalledApps.h"
#include "records/AgentFolders.h"
#include "records/MonotonicClock.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a full scan answers `all()`: long enough that a burst of reads touches the disk once, short
// enough that a freshly installed tool shows up without a restart.
constexpr double cacheSeconds = 5;

// The version folders of nvm, in the order the search takes them: sorted as plain text, then from last to
// first. An unlistable folder gives none.
std::vector<std::string> nvmEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

} // namespace

ProviderDetector::Environment ProviderDetector::Environment::standard()
{
    Environment env;
    env.home = []() -> std::optional<std::string> {
        const char* home = std::getenv("HOME");
        if (!home)
            return std::nullopt;
        return std::string(home);
    };
    env.uptime = monotonicNow;
    env.isExecutable = isExecutableFile;
    env.claudeConfigDir = []() -> std::optional<std::string> { return AgentFolders::claudeConfigDir(); };
    env.apps = std::shared_ptr<const InstalledApps>(&InstalledApps::system(), [](const InstalledApps*) {});
    env.icons = std::make_shared<DesktopAppIcons>();
    return env;
}

ProviderDetector::ProviderDetector(Environment environment)
    : m_env(std::move(environment))
{
    Environment standard;
    if (!m_env.home || !m_env.uptime || !m_env.isExecutable || !m_env.apps || !m_env.icons)
        standard = Environment::standard();
    if (!m_env.home)
        m_env.home = standard.home;
    if (!m_env.uptime)
        m_env.uptime = standard.uptime;
    if (!m_env.isExecutable)
        m_env.isExecutable = standard.isExecutable;
    if (!m_env.apps)
        m_env.apps = standard.apps;
    if (!m_env.icons)
        m_env.icons = standard.icons;
    if (!m_env.claudeConfigDir) {
        m_env.claudeConfigDir = [home = m_env.home]() -> std::optional<std::string> {
            std::optional<std::string> folder = home();
            if (!folder || folder->empty() || folder->front() != '/')
                return std::nullopt;
            return *folder + "/.claude";
        };
    }
}

ProviderDetector::~ProviderDetector() = default;

ProviderDetector& ProviderDetector::shared()
{
    // Never destroyed: the preferences may still ask it while other statics go away at exit.
    static ProviderDetector* detector = new ProviderDetector();
    return *detector;
}

void ProviderDetector::installInto(Prefs& prefs, ProviderDetector& detector)
{
    prefs.setProviderDetector([&detector] { return detector.all(); });
}

std::vector<std::string> ProviderDetector::executableNames(ProviderID provider)
{
    switch (provider) {
    case ProviderID::grok:
        return { "grok" };
    case ProviderID::codex:
        return { "codex" };
    case ProviderID::claude:
        return { "claude" };
    case ProviderID::gemini:
        return { "gemini" };
    case ProviderID::copilot:
        return { "copilot" };
    case ProviderID::cursor:
        return { "cursor-agent" };
    case ProviderID::qwen:
        return { "qwen" };
    case ProviderID::kimi:
        return { "kimi" };
    }
    return {};
}

QStringList ProviderDetector::bundleIDs(ProviderID provider)
{
    switch (provider) {
    case ProviderID::codex:
        return { QStringLiteral("com.openai.codex") };
    case ProviderID::claude:
        return { QStringLiteral("com.anthropic.claudefordesktop") };
    default:
        return {};
    }
}

bool ProviderDetector::isExecutableFile(const std::string& path)
{
    // stat follows symbolic links: ~/.local/bin/claude is usually one. A loop or a dangling link fails here.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> ProviderDetector::folders() const
{
    // Without a usable home folder the home-relative entries would name folders of the root ("/bin"),
    // which are not the user's tools: they are left out.
    std::optional<std::string> home = m_env.home();
    bool hasHome = home && !home->empty() && home->front() == '/';

    std::vector<std::string> dirs;
    dirs.reserve(16);
    if (hasHome) {
        for (const char* relative : { "/.local/bin", "/.npm-global/bin", "/.grok/bin", "/.bun/bin", "/.cargo/bin",
                 "/.volta/bin", "/bin", "/.codex/packages/standalone/current/bin" })
            dirs.push_back(*home + relative);
    }
    // Homebrew's prefix on Linux.
    dirs.emplace_back("/home/linuxbrew/.linuxbrew/bin");
    dirs.emplace_back("/usr/local/bin");
    if (hasHome) {
        // Every entry counts, folder or not: a stray file only adds a folder that never matches.
        std::string nvm = *home + "/.nvm/versions/node";
        for (const std::string& name : nvmEntries(nvm))
            dirs.push_back(nvm + "/" + name + "/bin");
    }
    return dirs;
}

QStringList ProviderDetector::searchDirs() const
{
    QStringList out;
    for (const std::string& dir : folders())
        out << QString::fromStdString(dir);
    return out;
}

std::optional<std::string> ProviderDetector::findExecutable(
    ProviderID provider, const std::vector<std::string>& folders) const
{
    const std::vector<std::string> names = executableNames(provider);
    for (const std::string& folder : folders) {
        for (const std::string& name : names) {
            std::string path = folder + "/" + name;
            if (m_env.isExecutable(path))
                return path;
        }
    }
    return std::nullopt;
}

ProviderDetector::Detection ProviderDetector::all()
{
    double now = m_env.uptime();
    if (m_cache && now - m_cache->uptime < cacheSeconds)
        return m_cache->result;

    const std::vector<std::string> dirs = folders();
    Detection result;
    for (ProviderID provider : ProviderIDs::allCases) {
        ProviderInstall install;
        if (std::optional<std::string> path = findExecutable(provider, dirs)) {
            install = { true, QString::fromStdString(*path) };
        } else if (std::optional<std::string> folder = provider == ProviderID::claude ? claudeFolder() : std::nullopt) {
            install = { true, QString::fromStdString(*folder) };
        } else {
            for (const QString& bundleID : bundleIDs(provider)) {
                if (!m_env.apps->hasApplication(bundleID))
                    continue;
                QString entry = m_env.apps->desktopEntryFile(bundleID);
                install = { true, entry.isEmpty() ? std::nullopt : std::optional<QString>(entry) };
                break;
            }
        }
        result[provider] = install;
    }
    m_cache = Scan { now, result };
    return result;
}

std::optional<std::string> ProviderDetector::claudeFolder() const
{
    std::optional<std::string> folder = m_env.claudeConfigDir();
    struct stat info;
    if (!folder || folder->empty() || ::stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return folder;
}

std::optional<QString> ProviderDetector::binary(ProviderID provider) const
{
    if (std::optional<std::string> path = findExecutable(provider, folders()))
        return QString::fromStdString(*path);
    return std::nullopt;
}

std::optional<QImage> ProviderDetector::icon(ProviderID provider) const
{
    // Grok's icon ships only inside its macOS application bundle; nothing on Linux stands for it.
    for (const QString& bundleID : bundleIDs(provider)) {
        if (!m_env.apps->hasApplication(bundleID))
            continue;
        QString entry = m_env.apps->desktopEntryFile(bundleID);
        if (entry.isEmpty())
            return std::nullopt;
        QString desktopID = QFileInfo(entry).fileName();
        if (desktopID.endsWith(QStringLiteral(".desktop")))
            desktopID.chop(8);
        QImage image = m_env.icons->icon(desktopID);
        if (image.isNull())
            return std::nullopt;
        return image;
    }
    return std::nullopt;
}
