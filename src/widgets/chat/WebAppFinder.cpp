#include "widgets/chat/WebAppFinder.h"

#include "platform/DesktopEntryFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

std::optional<WebHit> WebAppFinder::match(const QString& entryPath, const QStringList& hosts)
{
    if (hosts.isEmpty())
        return std::nullopt;
    const std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(entryPath);
    if (!entry)
        return std::nullopt;
    const std::optional<QStringList> command = entry->command();
    if (!command)
        return std::nullopt;
    QString address;
    for (const QString& argument : *command) {
        if (argument.startsWith(QLatin1String("--app="))) {
            address = argument.mid(6);
            break;
        }
    }
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    for (const QString& h : hosts) {
        if (host == h || host.endsWith(u'.' + h)) {
            QString id = entry->value(QStringLiteral("StartupWMClass")).trimmed();
            if (id.isEmpty()) {
                id = QFileInfo(entryPath).fileName();
                if (id.endsWith(QLatin1String(".desktop")))
                    id.chop(8);
            }
            if (id.isEmpty())
                return std::nullopt;
            return WebHit { entryPath, id, QString() };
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
        for (const QString& name : dir.entryList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name))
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
