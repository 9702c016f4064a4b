#pragma once

#include "widgets/music/MusicCatalog.h"

#include <QImage>
#include <optional>

// The player to show and its record; `info` is empty for a player shown without one (preferred or
// merely running).
struct MusicChoice {
    MusicPlayerID player = MusicPlayerID::appleMusic;
    std::optional<NowPlaying> info;

    bool operator==(const MusicChoice&) const = default;
};

// What the band, the music ear and the live-activity drop read of the music state, so they can be
// tested against a fake. The music centre is the real one.
class NowPlayingSource {
public:
    virtual ~NowPlayingSource() = default;

    virtual std::optional<MusicChoice> current() = 0;
    virtual bool isPlaying() const = 0;
    // Grows with every change of the music state.
    virtual qint64 revision() const = 0;
    virtual QImage icon(MusicPlayerID player) = 0;
    virtual void activate(MusicPlayerID player) = 0;
};
