#pragma once

#include "widgets/music/MusicCatalog.h"
#include "widgets/music/ScriptTransport.h"

#include <functional>
#include <memory>

class MusicCenter;
class MusicReaders;

// Reading and driving the players that take scripts (Apple Music, Spotify, and the players whose Linux
// clients publish MPRIS): current track, playhead,
// the three transport commands and the permission probe. Every script runs on the centre's queue
// "tarnlight.music.script", one at a time; every answer is handled on the main thread and dropped when
// the centre is gone. Players without scripting only log a press, with a notice at most every 8 s.
//
// A failed script is never taken for success: every failure carries a non-zero number, so a failed
// command is never logged "ok", never marks the player allowed and schedules no refresh.
class ScriptControl {
public:
    using Done = std::function<void(const std::optional<QVariantList>& items, int error)>;

    // `readers` receives the artwork read that follows a current-track read.
    ScriptControl(std::shared_ptr<ScriptTransport> transport, MusicReaders& readers);

    // The refresh that follows a successful command waits this long.
    static constexpr int refreshMilliseconds = 600;
    // Notices for players without scripting come at most this often.
    static constexpr double noticeInterval = 8;

    void script(MusicCenter& center, MusicPlayerID player, ScriptOperation operation, Done done);
    void fetchCurrent(MusicCenter& center, MusicPlayerID player);
    void fetchPosition(MusicCenter& center, MusicPlayerID player);
    void command(MusicCenter& center, MusicCommand command, MusicPlayerID player);
    void checkAutomation(
        MusicCenter& center, MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done);

    // The status a probe's error number stands for.
    static AutomationStatus statusFor(int error);

private:
    void currentResult(MusicCenter& center, MusicPlayerID player, const std::optional<QVariantList>& items, int error);
    void positionResult(MusicCenter& center, MusicPlayerID player, const std::optional<QVariantList>& items, int error);
    void commandResult(MusicCenter& center, MusicCommand command, MusicPlayerID player, int error);

    std::shared_ptr<ScriptTransport> m_transport;
    MusicReaders& m_readers;
};
