#pragma once

#include "widgets/music/MusicCatalog.h"
#include "widgets/music/NeteaseStorage.h"

#include <functional>
#include <memory>

class AudioOutput;
class MusicCenter;
class MusicReaders;
class SystemNowPlaying;

// Keeps the NetEase and QQ Music records. NetEase from its own play history (read again only when the
// storage stamp moves, or every 3 s while it sounds without a known song) and from whether a NetEase
// process is sounding; QQ Music, and NetEase when its history has nothing, from the now-playing helper's
// fresh snapshot. Runs on the main thread inside the centre's tick; artwork and lyrics go to `readers`.
class NeteaseMusicReader {
public:
    struct Services {
        std::shared_ptr<SystemNowPlaying> nowPlaying;
        // The machine's sound output, made on first use when left empty.
        std::shared_ptr<AudioOutput> audio;
        std::function<NeteaseReader::Load(const std::vector<qint64>& pids)> load;
        std::function<double()> stamp; // of the storage folder
        std::function<double()> wallClock; // seconds since 1970
    };

    static inline const QString neteaseBundle = QStringLiteral("com.netease.163music");
    static inline const QString qqBundle = QStringLiteral("com.tencent.QQMusicMac");
    // A helper snapshot this old (wall clock against its "at") no longer counts.
    static constexpr double snapshotLifetime = 20;
    // While NetEase sounds without a known song, its history is read again this often.
    static constexpr double missRetry = 3;

    NeteaseMusicReader(Services services, MusicReaders& readers);
    ~NeteaseMusicReader();

    void readNetease(MusicCenter& center);
    void readQQ(MusicCenter& center);
    void clearNetease(MusicCenter& center);
    void fetchNeteaseExtras(MusicCenter& center, const NeteaseReader::Song& song);
    // Takes a fresh helper snapshot naming `bundle` as the player's record; false when there is none.
    bool applyHelperSong(MusicCenter& center, MusicPlayerID player, const QString& bundle, double up);

    // Whether one of `pids` sends sound to an output now.
    bool outputRunning(const std::vector<qint64>& pids);

private:
    void dropNeteaseRecord(MusicCenter& center);

    Services m_services;
    MusicReaders& m_readers;
};
