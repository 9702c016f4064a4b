#pragma once

#include "platform/AppIconSource.h"

#include <QHash>
#include <QStringList>

// Application icons from .desktop entries and the icon theme: the entry's Icon key is either a file
// path or a theme icon name, looked up in the current theme, then in hicolor and pixmaps under each
// data folder. Loaded once per id and kept.
class DesktopAppIcons final : public AppIconSource {
public:
    // dataDirs are searched in order for "applications/<id>.desktop" and icons.
    explicit DesktopAppIcons(QStringList dataDirs = xdgDataDirs(), int iconPixels = 128);

    QImage icon(const QString& desktopId) override;
    // The icon of an entry given by its file, wherever it lies; the generic program icon for a file
    // that is gone or names none.
    QImage entryIcon(const QString& entryPath);

    // Drops what was loaded, after applications were installed or removed.
    void forget() { m_icons.clear(); }

    // Icons (and ids without one) kept at most; a full table starts over. Each is up to 256 pixels
    // square, and ids come from whatever applications run over the program's life.
    static constexpr qsizetype keptIcons = 64;
    qsizetype keptCount() const { return m_icons.size(); }

    // $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
    static QStringList xdgDataDirs();

    // The Icon value of the [Desktop Entry] group of a .desktop file, or "" when it has none.
    static QString iconKey(const QString& desktopFile);

private:
    QString findEntry(const QString& desktopId) const;
    QImage loadIcon(const QString& iconValue) const;
    QImage loadFile(const QString& path) const;
    void remember(const QString& key, const QImage& image);

    QStringList m_dataDirs;
    int m_iconPixels;
    QHash<QString, QImage> m_icons;
};
