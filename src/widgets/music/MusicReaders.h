#pragma once

#include "widgets/music/MusicCatalog.h"

#include <QUrl>
#include <functional>
#include <optional>

class MusicCenter;

// The readers and controls the music centre drives: permission checks, current-track, position and
// artwork reads, the NetEase and QQ Music readers, the browser-title reader and the now-playing helper.
// Each works on the centre it is handed and ends every change with the centre's change step. Every
// operation here does nothing until a reader overrides it.
class MusicReaders {
public:
    virtual ~MusicReaders() = default;

    // Learns whether the player may be driven, stores it in the centre's automation table, then calls
    // `done` (when given) with the status.
    virtual void checkAutomation(
        MusicCenter& center, MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done)
    {
    }
    // The previous, play/pause and next controls of the music widget.
    virtual void command(MusicCenter& center, MusicCommand command, MusicPlayerID player) { }
    // Reads the player's current track into its record.
    virtual void fetchCurrent(MusicCenter& center, MusicPlayerID player) { }
    // Fills position, its moment and, when known, the duration of the player's record.
    virtual void fetchPosition(MusicCenter& center, MusicPlayerID player) { }
    // Fetches the artwork of the track with this key in the background.
    virtual void fetchArtwork(MusicCenter& center, MusicPlayerID player, const QString& key) { }

    // Downloads a track's cover from `url` and stores it as the player's artwork under `key`.
    virtual void fetchRemoteArtwork(MusicCenter& center, MusicPlayerID player, const QString& key, const QUrl& url) { }
    // NetEase's own synchronised lyrics of the song with this id.
    virtual void fetchLyrics(MusicCenter& center, const QString& songID) { }
    // Lyrics matched by title, artist and length, for players that publish no lyrics of their own.
    virtual void fetchMatchedLyrics(MusicCenter& center, MusicPlayerID player, const QString& key, const QString& title,
        const QString& artist, double duration)
    {
    }

    virtual void readNetease(MusicCenter& center) { }
    virtual void readQQ(MusicCenter& center) { }
    // Forgets what the NetEase reader knew.
    virtual void clearNetease(MusicCenter& center) { }
    virtual void readBrowserTitle(MusicCenter& center) { }

    // The now-playing helper: `start` once with the log sink and the hook called after every snapshot
    // taken in, `poll` every tick.
    virtual void startHelper(std::function<void(const QString&)> log, std::function<void()> onUpdate) { }
    virtual void pollHelper() { }
    virtual bool helperRunning() const { return false; }
    // The title of the latest helper snapshot, nothing when there is none.
    virtual std::optional<QString> helperTitle() const { return std::nullopt; }

    // Ends background work before the centre goes: no answer may reach a centre being destroyed.
    virtual void stop() { }
};
