#include "widgets/music/SystemMusicReaders.h"

#include "platform/X11WindowServer.h"

#include <QNetworkAccessManager>
#include "widgets/music/BrowserTitleReader.h"
#include "widgets/music/MusicDownloads.h"
#include "widgets/music/NeteaseMusicReader.h"
#include "widgets/music/SystemNowPlaying.h"
#include "widgets/music/ScriptControl.h"
#include "widgets/music/ScriptTransport.h"

SystemMusicReaders::SystemMusicReaders(Services services)
{
    if (!services.transport)
        services.transport = std::make_shared<MprisScriptTransport>();
    if (!services.windows) {
        services.windows = std::make_shared<X11WindowServer>(
            std::string(), std::nullopt, X11WindowServer::Order::frontFirst, X11WindowServer::Detail::names);
    }
    m_scripts = std::make_unique<ScriptControl>(std::move(services.transport), *this);
    m_browserTitles = std::make_unique<BrowserTitleReader>(std::move(services.windows));
    m_nowPlaying = services.nowPlaying ? std::move(services.nowPlaying) : std::make_shared<SystemNowPlaying>();
    NeteaseMusicReader::Services netease;
    netease.nowPlaying = m_nowPlaying;
    netease.audio = std::move(services.audio);
    m_netease = std::make_unique<NeteaseMusicReader>(std::move(netease), *this);
    MusicDownloads::Endpoints endpoints;
    if (services.netease)
        endpoints.netease = *services.netease;
    if (services.lyricMatch)
        endpoints.lyricMatch = *services.lyricMatch;
    if (!services.network)
        services.network = std::make_shared<QNetworkAccessManager>();
    m_downloads = std::make_unique<MusicDownloads>(std::move(services.network), endpoints, *m_scripts, *this);
}

SystemMusicReaders::~SystemMusicReaders() = default;

void SystemMusicReaders::checkAutomation(
    MusicCenter& center, MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done)
{
    m_scripts->checkAutomation(center, player, ask, std::move(done));
}

void SystemMusicReaders::command(MusicCenter& center, MusicCommand command, MusicPlayerID player)
{
    m_scripts->command(center, command, player);
}

void SystemMusicReaders::fetchCurrent(MusicCenter& center, MusicPlayerID player)
{
    m_scripts->fetchCurrent(center, player);
}

void SystemMusicReaders::fetchPosition(MusicCenter& center, MusicPlayerID player)
{
    m_scripts->fetchPosition(center, player);
}

void SystemMusicReaders::readBrowserTitle(MusicCenter& center)
{
    m_browserTitles->read(center);
}

void SystemMusicReaders::stop()
{
    m_browserTitles->stop();
    m_downloads->stop();
}

void SystemMusicReaders::fetchArtwork(MusicCenter& center, MusicPlayerID player, const QString& key)
{
    m_downloads->fetchArtwork(center, player, key);
}

void SystemMusicReaders::fetchRemoteArtwork(
    MusicCenter& center, MusicPlayerID player, const QString& key, const QUrl& url)
{
    m_downloads->fetchRemoteArtwork(center, player, key, url);
}

void SystemMusicReaders::fetchLyrics(MusicCenter& center, const QString& songID)
{
    m_downloads->fetchLyrics(center, songID);
}

void SystemMusicReaders::fetchMatchedLyrics(MusicCenter& center, MusicPlayerID player, const QString& key,
    const QString& title, const QString& artist, double duration)
{
    m_downloads->fetchMatchedLyrics(center, player, key, title, artist, duration);
}

void SystemMusicReaders::readNetease(MusicCenter& center)
{
    m_netease->readNetease(center);
}

void SystemMusicReaders::readQQ(MusicCenter& center)
{
    m_netease->readQQ(center);
}

void SystemMusicReaders::clearNetease(MusicCenter& center)
{
    m_netease->clearNetease(center);
}

void SystemMusicReaders::startHelper(std::function<void(const QString&)> log, std::function<void()> onUpdate)
{
    m_nowPlaying->setLog(std::move(log));
    m_nowPlaying->setOnUpdate(std::move(onUpdate));
    m_nowPlaying->start();
}

void SystemMusicReaders::pollHelper()
{
    m_nowPlaying->poll();
}

bool SystemMusicReaders::helperRunning() const
{
    return m_nowPlaying->helperRunning();
}

std::optional<QString> SystemMusicReaders::helperTitle() const
{
    if (std::optional<SystemPlayhead> latest = m_nowPlaying->latest())
        return latest->title;
    return std::nullopt;
}
