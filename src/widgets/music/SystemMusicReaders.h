#pragma once

#include "widgets/music/MusicReaders.h"

#include <memory>

class AudioOutput;
class BrowserTitleReader;
class MusicDownloads;
class QNetworkAccessManager;
class NeteaseMusicReader;
class ScriptControl;
class ScriptTransport;
class SystemNowPlaying;
class WindowServer;

// The readers of this machine: player scripts over MPRIS, the browser-title reader over the X11 window
// list, the now-playing helper fed by MPRIS, NetEase's history and QQ Music through the helper, covers and
// lyrics over the network. The readers here reach each other through this object, so an override of
// one call is seen by every reader.
class SystemMusicReaders : public MusicReaders {
public:
    // Each one left empty is the machine's own.
    struct Services {
        std::shared_ptr<ScriptTransport> transport;
        std::shared_ptr<const WindowServer> windows;
        std::shared_ptr<SystemNowPlaying> nowPlaying;
        std::shared_ptr<AudioOutput> audio; // made when NetEase first runs
        std::shared_ptr<QNetworkAccessManager> network; // every request of the centre
        // NetEase's site and the lyric-match service; the defaults when not given.
        std::optional<QUrl> netease;
        std::optional<QUrl> lyricMatch;
    };

    explicit SystemMusicReaders(Services services = {});
    ~SystemMusicReaders() override;

    void checkAutomation(
        MusicCenter& center, MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done) override;
    void command(MusicCenter& center, MusicCommand command, MusicPlayerID player) override;
    void fetchCurrent(MusicCenter& center, MusicPlayerID player) override;
    void fetchPosition(MusicCenter& center, MusicPlayerID player) override;
    void readBrowserTitle(MusicCenter& center) override;
    void fetchArtwork(MusicCenter& center, MusicPlayerID player, const QString& key) override;
    void fetchRemoteArtwork(MusicCenter& center, MusicPlayerID player, const QString& key, const QUrl& url) override;
    void fetchLyrics(MusicCenter& center, const QString& songID) override;
    void fetchMatchedLyrics(MusicCenter& center, MusicPlayerID player, const QString& key, const QString& title,
        const QString& artist, double duration) override;
    void readNetease(MusicCenter& center) override;
    void readQQ(MusicCenter& center) override;
    void clearNetease(MusicCenter& center) override;
    void startHelper(std::function<void(const QString&)> log, std::function<void()> onUpdate) override;
    void pollHelper() override;
    bool helperRunning() const override;
    std::optional<QString> helperTitle() const override;
    void stop() override;

    ScriptControl& scripts() { return *m_scripts; }
    NeteaseMusicReader& netease() { return *m_netease; }
    SystemNowPlaying& nowPlaying() { return *m_nowPlaying; }

private:
    std::unique_ptr<ScriptControl> m_scripts;
    std::unique_ptr<BrowserTitleReader> m_browserTitles;
    std::shared_ptr<SystemNowPlaying> m_nowPlaying;
    std::unique_ptr<NeteaseMusicReader> m_netease;
    std::unique_ptr<MusicDownloads> m_downloads;
};
