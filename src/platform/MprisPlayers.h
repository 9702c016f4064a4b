#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

// What a media player publishes under org.mpris.MediaPlayer2.Player, read with the types the MPRIS
// interface allows. A value of any other type counts as absent; players disagree on the integer type
// of the length and on whether the artist is a list.
struct MprisStatus {
    std::optional<QString> playbackStatus; // "Playing", "Paused" or "Stopped" as sent
    std::optional<QString> title;
    std::optional<QStringList> artists;
    std::optional<QString> album;
    std::optional<QString> trackID; // object path or text
    std::optional<qint64> lengthMicroseconds;

    // From the merged Player properties (with "Metadata" as a map, as MprisPlayers hands them out).
    static MprisStatus fromProperties(const QVariantMap& properties);
};

// The media players on the session bus: every name under "org.mpris.MediaPlayer2.", with the Player
// interface's properties of each, kept current from the players' own change signals. Main thread only.
class MprisPlayers {
public:
    enum class Event {
        appeared, // the first full read of a player's properties arrived
        changed, // the player announced changed properties, or a jump of its position
        vanished, // the name left the bus
    };
    using Listener = std::function<void(const QString& busName, Event event)>;
    using PositionHandler = std::function<void(std::optional<qint64> microseconds)>;

    static inline const QString namePrefix = QStringLiteral("org.mpris.MediaPlayer2.");

    virtual ~MprisPlayers() = default;

    // Lists the players present and follows names coming and going from then on.
    virtual void start() = 0;

    // The well-known names of the players whose properties have been read.
    virtual QStringList names() const = 0;
    // The last full read of the player's properties with every change since merged in; nothing for a
    // name that is not present.
    virtual std::optional<QVariantMap> properties(const QString& busName) const = 0;

    // Asks the player for its position, which players do not announce; `done` runs later on the main
    // thread, with nothing when the player did not answer with a number.
    virtual void requestPosition(const QString& busName, PositionHandler done) = 0;
    // Asks the player to show its window.
    virtual void raise(const QString& busName) = 0;

    void setListener(Listener listener) { m_listener = std::move(listener); }
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }

    // The name a player of this base name has on the bus: the name itself, or one of its instances
    // ("org.mpris.MediaPlayer2.vlc.instance7389"). Empty when none is present.
    QString presentName(const QString& baseName) const;

protected:
    void notify(const QString& busName, Event event) const
    {
        if (m_listener)
            m_listener(busName, event);
    }
    void log(const QString& line) const
    {
        if (m_log)
            m_log(line);
    }

private:
    Listener m_listener;
    std::function<void(const QString&)> m_log;
};
