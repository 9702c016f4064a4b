#pragma once

#include "foundation/SoundEvent.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AudioPlayer;
class AudioPlayerFactory;
class DecodedAudio;
class SerialQueue;
class ScreenState;
class UserDefaults;

// One entry of the sound picker.
struct SoundChoice {
    QString id;
    QString title;

    friend bool operator==(const SoundChoice&, const SoundChoice&) = default;
};

// Tells observers (the settings window) that a setting of the sound centre changed.
class SoundCenterNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// Plays the island's short alert sounds and the settings window's interface sounds. An event sounds
// only when the user lets it (master switch, per-event switch), somebody can see the screen, the night
// is not to be kept quiet, and it did not sound too recently; every decision leaves one line in
// `lastResult` and, when set, the log. Main thread only.
//
// Sound names: "synth.…" and "ui.…" are synthesised; "system.<name>" is a file of the desktop's sound
// theme. Theme files are decoded on the sound queue, never on the main thread: the chosen ones are
// fetched ahead (prefetchChosenSounds()), and a sound asked for while its decode runs plays once it is
// ready, or logs that it failed to load.
class SoundCenter {
public:
    // Everything the centre reads from outside, so tests can stand in for it.
    struct Environment {
        UserDefaults* defaults = nullptr;
        ScreenState* screen = nullptr;
        AudioPlayerFactory* players = nullptr;
        // Seconds on a monotonic clock: clock changes never affect the gaps.
        std::function<double()> uptime;
        // The hour of the local time, 0 ... 23.
        std::function<int()> localHour;
        // Whether the promotional film is being recorded; it keeps interface sounds quiet.
        std::function<bool()> promoOn;
        // Runs `work` on the main thread after `ms` milliseconds unless `context` is gone by then.
        std::function<void(int ms, QObject* context, std::function<void()> work)> after;
        // Where "system." sounds are; missing means only the synthesised ones are offered.
        QString systemSoundsFolder;

        static Environment standard();
    };

    explicit SoundCenter(Environment environment);
    ~SoundCenter();
    SoundCenter(const SoundCenter&) = delete;
    SoundCenter& operator=(const SoundCenter&) = delete;

    static SoundCenter& shared();

    static const QStringList& synthIDs();
    static const QStringList& uiIDs();
    static QString synthTitle(const QString& name);
    // The sound theme's sounds, by name, sorted; read once.
    const QStringList& systemNames();
    // The picker's list: the synthesised sounds, then the theme's.
    QList<SoundChoice> choices();

    SoundCenterNotifier* notifier() const { return m_notifier.get(); }

    bool enabled() const { return m_enabled; }
    double volume() const { return m_volume; }
    bool quietHours() const { return m_quietHours; }
    int revision() const { return m_revision; }
    bool uiEnabled() const { return m_uiEnabled; }
    const QString& lastResult() const { return m_lastResult; }
    // Whether a theme sound is being decoded.
    bool isDecoding() const { return !m_decoding.empty(); }
    double lastAny() const { return m_lastAny; }
    double lastUI() const { return m_lastUI; }
    std::optional<double> lastPlayed(SoundEvent event) const;

    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }
    // Re-checks a started sound 150 ms later in the log.
    void setVerifyPlayback(bool on) { m_verifyPlayback = on; }
    bool verifyPlayback() const { return m_verifyPlayback; }

    // Applies every gate, then plays the event's sound. Whether a sound started.
    bool event(SoundEvent event, const QString& note = {});
    // The event's sound at once, past every gate.
    bool preview(SoundEvent event);
    // An interface sound, with gates of its own and no log.
    bool ui(const QString& name, float gain, double minGap);
    // Plays without gates. False also when the sound is still being decoded: it then plays when ready.
    bool play(const QString& name, float gain, const QString& label);
    // Starts decoding the theme sounds the events are set to, so their first play is immediate.
    void prefetchChosenSounds();

    bool isOn(SoundEvent event) const;
    // The chosen sound, or the built-in one when the choice is no longer offered.
    QString sound(SoundEvent event);
    bool inQuietHours() const;

    void setVolume(double volume);
    void setEnabled(bool on);
    // The master switch for this run only: nothing is stored, so the next launch reads the user's choice
    // again (the promo film silences a run this way).
    void setEnabledForRun(bool on);
    void setQuietHours(bool on);
    void setUiEnabled(bool on);
    void setOn(SoundEvent event, bool on);
    void setSound(SoundEvent event, const QString& name);

    // For the self-test: every offered and interface sound as "id=0.75s", or "id=FAIL", handed to `done`
    // on the main thread once the theme files are decoded (dropped when the centre goes first).
    void checkAll(std::function<void(const QStringList&)> done);
    // For the self-test: writes each synthesised alert sound as "<id>.wav" into the folder.
    QStringList dump(const QString& folder);

private:
    struct Loaded {
        std::shared_ptr<AudioPlayer> player;
        bool decoding = false;
    };
    struct Waiting {
        float gain;
        QString label;
    };
    // The player of a sound when it is ready; starts the decode of a theme sound that is not.
    Loaded load(const QString& name);
    std::shared_ptr<AudioPlayer> player(const QString& name) { return load(name).player; }
    void decoded(const QString& name, const std::shared_ptr<DecodedAudio>& audio);
    bool start(const std::shared_ptr<AudioPlayer>& player, const QString& name, float gain, const QString& label);
    SerialQueue& decodeQueue();
    void changed();

    Environment m_env;
    std::unique_ptr<SoundCenterNotifier> m_notifier;
    bool m_enabled = true;
    double m_volume = 0.5;
    bool m_quietHours = false;
    int m_revision = 0;
    bool m_uiEnabled = true;
    std::function<void(const QString&)> m_log;
    bool m_verifyPlayback = false;
    std::map<QString, std::shared_ptr<AudioPlayer>> m_players;
    // Theme sounds being decoded, with the play asked for meanwhile (the latest one).
    std::map<QString, std::optional<Waiting>> m_decoding;
    std::unique_ptr<SerialQueue> m_decodeQueue;
    std::map<SoundEvent, double> m_lastPlayed;
    double m_lastAny = 0;
    QString m_lastResult;
    double m_lastUI = 0;
    std::optional<QStringList> m_systemNames;
};
