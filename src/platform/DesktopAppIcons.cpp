/*
 * Finds the icon image of a desktop application, starting either from a desktop id or from the
 * path of its entry file. icon() looks for the entry in the data folders, reads its Icon value and
 * loads that as a file path or a theme name; entryIcon() already has the path and skips the
 * search. Both look in m_icons first and store what they got through remember(), null images
 * included, so a failed lookup stays failed until the cache is emptied.
 */
#include "platform/DesktopAppIcons.h"

#include "platform/DesktopEntryFile.h"
#include "platform/Picture.h"
#include "records/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTextStream>

namespace {

// Desktop ids come from process names and window classes: never let one reach outside the folder.
bool isSafeId(const QString& id)
{
    return isPlainFileName(id.toStdString()) && !id.startsWith(u'.');
}

bool isSafeIconName(const QString& name)
{
    // The id test looks at the first character only for dots, so "a..b" passes there and is turned
    // down here.
    return isSafeId(name) && !name.contains(QStringLiteral(".."));
}

}

DesktopAppIcons::DesktopAppIcons(QStringList dataDirs, int iconPixels)
    : m_dataDirs(std::move(dataDirs))
    , m_iconPixels(iconPixels)
{
}

QStringList DesktopAppIcons::xdgDataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // The user's folder goes first because findEntry() and loadIcon() stop at the first hit, which
    // lets a user's file override a system one. A variable set to nothing counts as unset.
    dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : system.split(u':', Qt::SkipEmptyParts))
        dirs << d;
    return dirs;
}

QString DesktopAppIcons::iconKey(const QString& desktopFile)
{
    const std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(desktopFile);
    return entry ? entry->value(QStringLiteral("Icon")).trimmed() : QString();
}

QString DesktopAppIcons::findEntry(const QString& desktopId) const
{
    // Cuts the eight characters of ".desktop", so "foo" and "foo.desktop" lead to the same file.
    QString id = desktopId.endsWith(QStringLiteral(".desktop")) ? desktopId.chopped(8) : desktopId;
    if (!isSafeId(id))
        return {};
    for (const QString& dir : m_dataDirs) {
        QString path = dir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
        if (QFileInfo::exists(path))
            return path;
        // An entry in a subfolder has the folder as a dash-separated prefix of its id.
        int dash = id.indexOf(u'-');
        // Only the first dash is split: "kde-org-app" is tried as "kde/org-app.desktop". A leading
        // dash would leave the folder name empty.
        if (dash > 0) {
            QString nested = dir + QStringLiteral("/applications/") + id.left(dash) + u'/' + id.mid(dash + 1)
                + QStringLiteral(".desktop");
            if (QFileInfo::exists(nested))
                return nested;
        }
    }
    return {};
}

QImage DesktopAppIcons::loadFile(const QString& path) const
{
    // Icon= may name any file: read under the icon cap without blocking, decode from the bytes.
    std::optional<QByteArray> bytes = Picture::readFile(path, Picture::Limits::icon());
    if (!bytes)
        return {};
    const QByteArray format = path.endsWith(QStringLiteral(".svg")) ? QByteArray("svg")
        : path.endsWith(QStringLiteral(".svgz"))                    ? QByteArray("svgz")
                                                                    : QByteArray();
    Picture::Reader reader(std::move(*bytes), Picture::Limits::icon(), format);
    // The size must be set before read(). Only SVG is scaled to m_iconPixels; other formats keep
    // their own size, so callers can't rely on the result's dimensions.
    if (reader.qt().format() == "svg" || reader.qt().format() == "svgz")
        reader.qt().setScaledSize(QSize(m_iconPixels, m_iconPixels));
    if (!reader.fits())
        return {};
    QImage image = reader.qt().read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage DesktopAppIcons::loadIcon(const QString& iconValue) const
{
    if (iconValue.startsWith(u'/'))
        return loadFile(iconValue);
    QString name = iconValue;
    // Theme lookup and the paths below need the bare name; chop(4) fits because each suffix has
    // four characters.
    for (const char* suffix : { ".png", ".svg", ".xpm" })
        if (name.endsWith(QLatin1String(suffix)))
            name.chop(4);
    if (!isSafeIconName(name))
        return {};

    QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull()) {
        QImage image = themed.pixmap(QSize(m_iconPixels, m_iconPixels)).toImage();
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    static const int sizes[] = { 512, 256, 128, 96, 64, 48, 32, 24, 16 };
    // Folder order outranks size: a 16-pixel icon in the first folder beats a 512-pixel one in the
    // second. The first existing file settles the result, even if it fails to decode.
    for (const QString& dir : m_dataDirs) {
        QString scalable = dir + QStringLiteral("/icons/hicolor/scalable/apps/") + name + QStringLiteral(".svg");
        if (QFileInfo::exists(scalable))
            return loadFile(scalable);
        for (int size : sizes) {
            QString png = dir + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + name + QStringLiteral(".png");
            if (QFileInfo::exists(png))
                return loadFile(png);
        }
        for (const char* ext : { ".png", ".svg", ".xpm" }) {
            QString pixmap = dir + QStringLiteral("/pixmaps/") + name + QLatin1String(ext);
            if (QFileInfo::exists(pixmap))
                return loadFile(pixmap);
        }
    }
    return {};
}

QImage DesktopAppIcons::icon(const QString& desktopId)
{
    if (auto it = m_icons.constFind(desktopId); it != m_icons.constEnd())
        return *it;
    QImage image;
    QString entry = findEntry(desktopId);
    if (!entry.isEmpty()) {
        QString value = iconKey(entry);
        if (!value.isEmpty())
            image = loadIcon(value);
    }
    remember(desktopId, image); // a missing icon is remembered too, not searched every frame
    return image;
}

QImage DesktopAppIcons::entryIcon(const QString& entryPath)
{
    // The prefix keeps paths apart from the desktop ids that icon() stores in the same map.
    const QString key = QStringLiteral("path:") + entryPath;
    if (auto it = m_icons.constFind(key); it != m_icons.constEnd())
        return *it;
    QString value = QFileInfo(entryPath).isFile() ? iconKey(entryPath) : QString();
    // The generic icon stands in only for a missing Icon value; a named icon that can't be loaded
    // stays null.
    QImage image = loadIcon(value.isEmpty() ? QStringLiteral("application-x-executable") : value);
    remember(key, image);
    return image;
}

void DesktopAppIcons::remember(const QString& key, const QImage& image)
{
    // Emptying before the insert keeps the map within keptIcons. Images already handed out stay
    // valid, since QImage shares its data by reference count.
    if (m_icons.size() >= keptIcons)
        m_icons.clear();
    m_icons.insert(key, image);
}
