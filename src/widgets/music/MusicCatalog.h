#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The music players the application knows. The declaration order is the catalog order, the order of
// preference when the first running player has to be picked.
enum class MusicPlayerID {
    appleMusic,
    spotify,
    netease,
    qqmusic,
    kugou,
    kuwo,
    soda,
    youtubeMusic,
    tidal,
    amazon,
    deezer,
};

namespace MusicPlayerIDs {
inline constexpr std::array<MusicPlayerID, 11> allCases = {
    MusicPlayerID::appleMusic,
    MusicPlayerID::spotify,
    MusicPlayerID::netease,
    MusicPlayerID::qqmusic,
    MusicPlayerID::kugou,
    MusicPlayerID::kuwo,
    MusicPlayerID::soda,
    MusicPlayerID::youtubeMusic,
    MusicPlayerID::tidal,
    MusicPlayerID::amazon,
    MusicPlayerID::deezer,
};
QString rawValue(MusicPlayerID id);
// Exact, case-sensitive match of the case name.
std::optional<MusicPlayerID> fromRawValue(const QString& raw);
// Brand colour, sRGB, opaque.
QColor brand(MusicPlayerID id);
// The brand colour lightened towards white; much more for TIDAL, whose brand colour is a dark grey.
QColor accent(MusicPlayerID id);
}

// One row of the catalog.
struct MusicPlayer {
    // How the player's now-playing information is obtained.
    enum class ReadKind {
        notification, // the player announces every change (on Linux: its MPRIS properties)
        browserTitle,
        localFile,
        helper,
        none,
    };
    struct Read {
        ReadKind kind = ReadKind::none;
        QString notificationName; // only for `notification`
    };
    enum class Control {
        appleScript,
        mediaKeys,
    };

    MusicPlayerID id;
    QStringList bundleIDs; // the first one addresses a player that is not running
    QStringList appNames;
    Read read;
    Control control;
    // The MPRIS names its Linux client publishes, each also with an ".instance<n>" suffix; empty for a
    // player without a Linux client that publishes one. `chromiumName` stands for an Electron client that
    // leaves its MPRIS to Chromium: Chromium's name with the instance number of one of its processes.
    QStringList mprisNames;

    inline static const QString chromiumName = QStringLiteral("org.mpris.MediaPlayer2.chromium");

    // The display name, through L() where it is Chinese.
    QString name() const;
    // Whether its track can be read and previous, play/pause and next sent to it by script: AppleScript
    // on the original platform, standing for MPRIS here, and MPRIS wherever its Linux client publishes it.
    bool scripted() const { return control == Control::appleScript || !mprisNames.isEmpty(); }
};

enum class PlayState {
    playing,
    paused,
    stopped,
    unknown,
};

namespace PlayStates {
QString rawValue(PlayState state);
std::optional<PlayState> fromRawValue(const QString& raw);
}

enum class MusicCommand {
    previous,
    playPause,
    next,
};

namespace MusicCommands {
QString rawValue(MusicCommand command);
std::optional<MusicCommand> fromRawValue(const QString& raw);
}

// Whether the application may drive the player (Apple events on the original platform).
enum class AutomationStatus {
    allowed,
    denied,
    notAsked,
    notRunning,
    unknown,
};

namespace AutomationStatuses {
QString rawValue(AutomationStatus status);
std::optional<AutomationStatus> fromRawValue(const QString& raw);
}

// The now-playing record of one player. Times are seconds of system uptime.
struct NowPlaying {
    MusicPlayerID player = MusicPlayerID::appleMusic;
    QString title;
    QString artist;
    QString album;
    PlayState state = PlayState::unknown;
    QString source; // the reader that wrote it last: "notification", "applescript", "local-file", …
    QString key; // equal keys mean the same track
    double updated = 0;
    double duration = 0; // 0 when unknown
    std::optional<double> position;
    double positionAt = 0;

    // The playhead for progress displays: nothing without a known length or a position.
    std::optional<double> elapsed(double now) const;
    // The playhead for lyric timing, which must advance even without a known length.
    std::optional<double> playhead(double now) const;

    bool operator==(const NowPlaying&) const = default;
};

// The developer self-test's override; nothing in the music code reads it.
class MusicWatcher {
public:
    static MusicWatcher& shared();
    std::optional<bool> forced;
};
