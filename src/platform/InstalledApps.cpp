#include "platform/InstalledApps.h"

#include "platform/DesktopEntryFile.h"

#include "records/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// Linux builds of the apps the system looks up by bundle identifier: Flatpak ids and the entries the
// distributions' own packages install.
const QHash<QString, QStringList>& desktopTable()
{
    static const QHash<QString, QStringList> table = {
        { QStringLiteral("com.tencent.xinWeChat"),
            { QStringLiteral("com.tencent.WeChat.desktop"), QStringLiteral("wechat.desktop") } },
        { QStringLiteral("net.whatsapp.WhatsApp"),
            { QStringLiteral("com.github.eneshecan.WhatsAppForLinux.desktop"),
                QStringLiteral("whatsapp-for-linux.desktop") } },
        { QStringLiteral("ru.keepcoder.Telegram"), { QStringLiteral("org.telegram.desktop.desktop") } },
        { QStringLiteral("org.telegram.desktop"),
            { QStringLiteral("org.telegram.desktop.desktop"), QStringLiteral("telegramdesktop.desktop") } },
        { QStringLiteral("net.kovidgoyal.kitty"), { QStringLiteral("kitty.desktop") } },
        { QStringLiteral("com.github.wez.wezterm"), { QStringLiteral("org.wezfurlong.wezterm.desktop") } },
        { QStringLiteral("org.alacritty"), { QStringLiteral("Alacritty.desktop") } },
        { QStringLiteral("io.alacritty"), { QStringLiteral("Alacritty.desktop") } },
        { QStringLiteral("com.mitchellh.ghostty"), { QStringLiteral("com.mitchellh.ghostty.desktop") } },
        { QStringLiteral("dev.warp.Warp-Stable"), { QStringLiteral("dev.warp.Warp.desktop") } },
        { QStringLiteral("dev.warp.Warp"), { QStringLiteral("dev.warp.Warp.desktop") } },
        { QStringLiteral("co.zeit.hyper"), { QStringLiteral("hyper.desktop") } },
        { QStringLiteral("org.tabby"), { QStringLiteral("tabby.desktop") } },
        { QStringLiteral("com.microsoft.VSCode"),
            { QStringLiteral("code.desktop"), QStringLiteral("com.visualstudio.code.desktop") } },
        { QStringLiteral("com.microsoft.VSCodeInsiders"), { QStringLiteral("code-insiders.desktop") } },
        { QStringLiteral("com.todesktop.230313mzl4w4u92"), { QStringLiteral("cursor.desktop") } },
        { QStringLiteral("com.exafunction.windsurf"), { QStringLiteral("windsurf.desktop") } },
        { QStringLiteral("dev.zed.Zed"), { QStringLiteral("dev.zed.Zed.desktop"), QStringLiteral("zed.desktop") } },
        { QStringLiteral("com.spotify.client"),
            { QStringLiteral("com.spotify.Client.desktop"), QStringLiteral("spotify.desktop") } },
        { QStringLiteral("com.netease.163music"), { QStringLiteral("netease-cloud-music.desktop") } },
        { QStringLiteral("com.tencent.QQMusicMac"), { QStringLiteral("qqmusic.desktop") } },
        { QStringLiteral("com.github.th-ch.youtube-music"),
            { QStringLiteral("com.github.th_ch.youtube_music.desktop"), QStringLiteral("youtube-music.desktop") } },
        { QStringLiteral("com.tidal.desktop"),
            { QStringLiteral("com.mastermindzh.tidal-hifi.desktop"), QStringLiteral("tidal-hifi.desktop") } },
        { QStringLiteral("com.google.Chrome"),
            { QStringLiteral("google-chrome.desktop"), QStringLiteral("chromium.desktop"),
                QStringLiteral("org.chromium.Chromium.desktop") } },
        { QStringLiteral("com.microsoft.edgemac"), { QStringLiteral("microsoft-edge.desktop") } },
        { QStringLiteral("com.brave.Browser"),
            { QStringLiteral("brave-browser.desktop"), QStringLiteral("com.brave.Browser.desktop") } },
        { QStringLiteral("org.mozilla.firefox"),
            { QStringLiteral("firefox.desktop"), QStringLiteral("firefox-esr.desktop"),
                QStringLiteral("org.mozilla.firefox.desktop") } },
    };
    return table;
}

QString environmentPath(const char* name)
{
    QString value = qEnvironmentVariable(name);
    return value.startsWith(u'/') ? value : QString();
}

bool isHidden(const QString& file)
{
    // An entry that cannot be read is as good as absent.
    const std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(file);
    return !entry || entry->boolean(QStringLiteral("Hidden"));
}

}

QStringList InstalledApps::desktopIDs(const QString& bundleID)
{
    return desktopTable().value(bundleID);
}

const InstalledApps& InstalledApps::system()
{
    static const DesktopEntryApps apps;
    return apps;
}

QStringList DesktopEntryApps::applicationFolders()
{
    QStringList dataDirs;
    QString dataHome = environmentPath("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    dataDirs << dataHome;

    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (dir.startsWith(u'/'))
            dataDirs << dir;
    }
    // Flatpak adds these to XDG_DATA_DIRS only in sessions started after it was installed.
    dataDirs << dataHome + QStringLiteral("/flatpak/exports/share") << QStringLiteral("/var/lib/flatpak/exports/share");

    QStringList folders;
    for (const QString& dir : dataDirs) {
        QString folder = QDir::cleanPath(dir + QStringLiteral("/applications"));
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString DesktopEntryApps::findDesktopEntry(const QString& desktopID)
{
    if (!isPlainFileName(desktopID.toStdString()) || desktopID.startsWith(u'.'))
        return {};
    for (const QString& folder : applicationFolders()) {
        QString file = folder + u'/' + desktopID;
        // The first folder that has the entry decides, even when it hides it.
        if (QFileInfo(file).isFile())
            return isHidden(file) ? QString() : file;
    }
    return {};
}

bool DesktopEntryApps::hasApplication(const QString& bundleID) const
{
    return !desktopEntryFile(bundleID).isEmpty();
}

QString DesktopEntryApps::desktopEntryFile(const QString& bundleID) const
{
    for (const QString& id : desktopIDs(bundleID)) {
        QString file = findDesktopEntry(id);
        if (!file.isEmpty())
            return file;
    }
    return {};
}
