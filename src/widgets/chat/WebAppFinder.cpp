#include "widgets/chat/WebAppFinder.h"

#include "platform/DesktopEntryFile.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace {

// What a desktop entry says of itself as a web app: the host of its "--app=" address, lower case, empty
// when it has none; and the identifier its windows carry.
struct WebFacts {
    QString host;
    QString id;
};

WebFacts readFacts(const QString& entryPath)
{
    const std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(entryPath);
    if (!entry)
        return {};
    const std::optional<QStringList> command = entry->command();
    if (!command)
        return {};
    QString address;
    for (const QString& argument : *command) {
        if (argument.startsWith(QLatin1String("--app="))) {
            address = argument.mid(6);
            break;
        }
    }
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty())
        return {};
    WebFacts facts { url.host().toLower(), entry->value(QStringLiteral("StartupWMClass")).trimmed() };
    if (facts.id.isEmpty()) {
        facts.id = QFileInfo(entryPath).fileName();
        if (facts.id.endsWith(QLatin1String(".desktop")))
            facts.id.chop(8);
    }
    return facts;
}

// The facts of an entry as the file was stat'ed before it was read. Kept only once the file has gone
// unchanged this long by its change time: only a file that settled before it was read cannot have
// changed under an equal identity.
struct KeptFacts {
    FileIdentity identity;
    WebFacts facts;
};
constexpr double settleTime = 2;
// More entries than any desktop holds: past it the kept facts start over.
constexpr std::size_t keptLimit = 4096;

// The scan comes round every half minute over every entry of the application folders: an entry that
// did not change since it was last read is not read again.
WebFacts factsOf(const QString& entryPath)
{
    static std::mutex mutex;
    static std::unordered_map<QString, KeptFacts> kept;
    const std::optional<FileIdentity> identity = FileIdentity::of(QFile::encodeName(entryPath).toStdString());
    if (identity) {
        std::lock_guard lock(mutex);
        auto known = kept.find(entryPath);
        if (known != kept.end()) {
            if (known->second.identity == *identity)
                return known->second.facts;
            kept.erase(known);
        }
    }
    WebFacts facts = readFacts(entryPath);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double wall = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    if (identity && identity->settledBy(wall, settleTime)) {
        std::lock_guard lock(mutex);
        if (kept.size() >= keptLimit)
            kept.clear();
        kept[entryPath] = KeptFacts { *identity, facts };
    }
    return facts;
}

// The names of the entries in a folder, by name. Compared by hand, as a "*.desktop" name filter would
// (in any case), without building a pattern for every folder of every scan.
QStringList entryNames(const QDir& dir)
{
    QStringList names = dir.entryList(QDir::Files, QDir::Name);
    names.removeIf([](const QString& name) { return !name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive); });
    return names;
}

}

std::optional<WebHit> WebAppFinder::match(const QString& entryPath, const QStringList& hosts)
{
    if (hosts.isEmpty())
        return std::nullopt;
    const WebFacts facts = factsOf(entryPath);
    if (facts.host.isEmpty())
        return std::nullopt;
    for (const QString& h : hosts) {
        if (facts.host == h || facts.host.endsWith(u'.' + h)) {
            if (facts.id.isEmpty())
                return std::nullopt;
            return WebHit { entryPath, facts.id, QString() };
        }
    }
    return std::nullopt;
}

std::optional<WebHit> WebAppFinder::find(
    const QStringList& hosts, const QStringList& folders, const std::function<bool(const QString& bundleID)>& running)
{
    if (hosts.isEmpty())
        return std::nullopt;
    std::vector<WebHit> hits;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : entryNames(dir))
            if (std::optional<WebHit> hit = match(dir.filePath(name), hosts))
                hits.push_back(*hit);
    }
    for (const WebHit& hit : hits)
        if (running && running(hit.bundleID))
            return hit;
    if (hits.empty())
        return std::nullopt;
    return hits.front();
}

bool WebAppFinder::namesWindow(const QString& bundleID, const AppWindow& window)
{
    return !bundleID.isEmpty() && (window.wmClass == bundleID || window.instance == bundleID);
}

bool WebAppFinder::runsIn(const QString& bundleID, const AppWindows& windows)
{
    for (const AppWindow& w : windows.clients)
        if (namesWindow(bundleID, w))
            return true;
    return false;
}
