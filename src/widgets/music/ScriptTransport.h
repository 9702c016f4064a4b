#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <optional>

// What a player script stands for. A script reads or drives one player and answers the same shapes
// whatever carries it: a current-track read gives five items (state, title, artist, album, track id),
// a position read two numbers (playhead and length in seconds), an artwork read one text (the picture's
// address, empty when the player names none), a command and a permission probe no items.
enum class ScriptOperation {
    currentTrack,
    position,
    previous,
    playPause,
    next,
    permission,
    artworkURL,
};

// A script's outcome: the result items, nothing when the script failed, and the error number (0 when
// the failure carried none). The numbers are the player scripting's own: -600 the player is not
// running, -1743 it may not be driven, -1712 it did not answer in time, -1 any other failure.
struct ScriptAnswer {
    std::optional<QVariantList> items;
    int error = 0;

    static constexpr int notRunning = -600;
    static constexpr int notPermitted = -1743;
    static constexpr int timedOut = -1712;
    static constexpr int failed = -1;
};

// Carries scripts to players. `run` blocks; it is called on the music centre's script queue only.
class ScriptTransport {
public:
    virtual ~ScriptTransport() = default;

    // `busName` is the player's MPRIS base name ("org.mpris.MediaPlayer2.spotify"); empty for a player
    // that has none, which then never runs. A player that is not on the bus gets no call.
    virtual ScriptAnswer run(const QString& busName, ScriptOperation operation) = 0;
};

// Scripts over MPRIS with blocking calls: the current track from GetAll of the Player interface, the
// position from its Position and mpris:length, the commands as Previous, PlayPause and Next, the
// permission probe a read of CanControl. Every call waits at most `replyMilliseconds`.
class MprisScriptTransport final : public ScriptTransport {
public:
    static constexpr int replyMilliseconds = 3000;

    explicit MprisScriptTransport(QDBusConnection connection = QDBusConnection::sessionBus());

    ScriptAnswer run(const QString& busName, ScriptOperation operation) override;

    // The error number a D-Bus error name stands for.
    static int errorNumber(const QString& errorName);

private:
    QString presentName(const QString& baseName) const;

    QDBusConnection m_connection;
};
