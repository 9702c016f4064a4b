#include "widgets/launcher/LauncherStore.h"

#include "widgets/launcher/LauncherActivity.h"

#include "foundation/L10n.h"
#include "platform/AppLauncher.h"
#include "platform/DesktopAppIcons.h"
#include "platform/DesktopEntryFile.h"
#include "platform/InstalledApps.h"
#include "platform/NotificationCenter.h"
#include "records/JsonCodec.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

std::optional<LauncherFile> LauncherFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto apps = json.find("apps");
    if (apps == json.end() || !apps->is_array())
        return std::nullopt;
    LauncherFile file;
    for (const records::Json& entry : *apps) {
        if (!entry.is_string())
            return std::nullopt;
        file.apps.push_back(QString::fromStdString(entry.get<std::string>()));
    }
    return file;
}

nlohmann::json LauncherFile::toJson() const
{
    records::Json list = records::Json::array();
    for (const QString& app : apps)
        list.push_back(app.toStdString());
    records::Json json = records::Json::object();
    json["apps"] = std::move(list);
    return json;
}

LauncherStore::Environment LauncherStore::Environment::standard()
{
    Environment env;
    env.save = [](const LauncherFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    env.shown = [] { NotificationCenter::defaultCenter().post(shownDidChange); };
    env.uptime = [] {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed() / 1000.0;
    };
    env.exists = [](const QString& path) { return QFileInfo::exists(path); };
    env.icon = [](const QString& path) {
        static DesktopAppIcons icons;
        return icons.entryIcon(path);
    };
    env.localeName = [] { return L10n::locale().name(); };
    env.launcher = []() -> AppLauncher& { return AppLauncher::system(); };
    env.applicationFolders = [] { return DesktopEntryApps::applicationFolders(); };
    env.log = [](const QString& line) { WidgetHost::log(line); };
    return env;
}

LauncherStore& LauncherStore::shared()
{
    static LauncherStore* instance = [] {
        auto* store = new LauncherStore(Environment::standard());
        // Activations are followed from the store's creation for the rest of the run.
        LauncherActivity* activity = LauncherActivity::standard(*store).release();
        activity->start();
        return store;
    }();
    return *instance;
}

LauncherStore::LauncherStore(Environment environment)
    : m_env(std::move(environment))
{
    if (std::optional<LauncherFile> stored = WidgetStore::load<LauncherFile>(fileName))
        m_file = std::move(*stored);
}

void LauncherStore::commit()
{
    ++m_revision;
    m_env.save(m_file);
    m_env.post();
}

void LauncherStore::add(const QStringList& paths)
{
    bool added = false;
    for (const QString& path : paths) {
        if (QFileInfo(path).suffix() != QLatin1String("desktop"))
            continue;
        if (std::find(m_file.apps.begin(), m_file.apps.end(), path) != m_file.apps.end())
            continue;
        m_file.apps.push_back(path);
        added = true;
    }
    if (added)
        commit();
}

void LauncherStore::move(const QString& path, int offset)
{
    auto found = std::find(m_file.apps.begin(), m_file.apps.end(), path);
    if (found == m_file.apps.end())
        return;
    const long long i = found - m_file.apps.begin();
    const long long last = static_cast<long long>(m_file.apps.size()) - 1;
    const long long t = std::clamp(i + static_cast<long long>(offset), 0LL, last);
    if (t == i)
        return;
    std::swap(m_file.apps[static_cast<std::size_t>(i)], m_file.apps[static_cast<std::size_t>(t)]);
    commit();
}

void LauncherStore::removeApp(const QString& path)
{
    if (std::erase(m_file.apps, path) > 0)
        commit();
}

QImage LauncherStore::icon(const QString& path)
{
    if (auto it = m_icons.constFind(path); it != m_icons.constEnd())
        return *it;
    QImage image = m_env.icon(path);
    m_icons.insert(path, image);
    return image;
}

QString LauncherStore::name(const QString& path)
{
    if (auto it = m_names.constFind(path); it != m_names.constEnd())
        return *it;
    QString name;
    if (std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(path))
        name = entry->localized(QStringLiteral("Name"), m_env.localeName()).trimmed();
    if (name.isEmpty()) {
        name = QFileInfo(path).fileName();
        if (name.endsWith(QLatin1String(".desktop")))
            name.chop(8);
    }
    m_names.insert(path, name);
    return name;
}

bool LauncherStore::exists(const QString& path)
{
    const double now = m_env.uptime();
    auto it = m_existence.find(path);
    if (it != m_existence.end() && now - it->at < existenceLifetime && now >= it->at)
        return it->exists;
    const bool there = m_env.exists(path);
    m_existence.insert(path, { there, now });
    return there;
}

void LauncherStore::launch(const QString& path)
{
    std::optional<std::uint32_t> window;
    if (auto it = m_windows.constFind(path); it != m_windows.constEnd())
        window = *it;
    const LaunchOutcome outcome
        = openDesktopEntry(path, window, m_env.launcher(), m_env.localeName(), m_env.applicationFolders());
    m_env.log(QStringLiteral("launcher open ") + QFileInfo(path).fileName()
        + (outcome.ok ? QStringLiteral(" ok") : QStringLiteral(" failed: ") + outcome.reason));
}

void LauncherStore::noteActivated(const QString& path)
{
    if (path.isEmpty())
        return;
    std::erase(m_recent, path);
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > recentLimit)
        m_recent.pop_back();
    shownChanged();
}

void LauncherStore::noteTerminated(const QString& path)
{
    if (std::erase(m_recent, path) > 0)
        shownChanged();
}

void LauncherStore::shownChanged()
{
    ++m_revision;
    if (m_env.shown)
        m_env.shown();
}

void LauncherStore::setRunning(const std::vector<std::pair<QString, std::uint32_t>>& windows)
{
    QHash<QString, std::uint32_t> next;
    std::vector<QString> order;
    for (const auto& [path, window] : windows) {
        if (!next.contains(path))
            order.push_back(path);
        next.insert(path, window);
    }
    const bool first = m_windows.isEmpty() && m_recent.empty();
    const bool changed = next != m_windows;
    // An entry whose last window left the list has ended.
    for (auto it = m_windows.constBegin(); it != m_windows.constEnd(); ++it)
        if (!next.contains(it.key()))
            std::erase(m_recent, it.key());
    m_windows = std::move(next);
    // At the start every running application is listed, in the window manager's order.
    if (first && !order.empty())
        m_recent = order;
    if (changed)
        shownChanged();
}
