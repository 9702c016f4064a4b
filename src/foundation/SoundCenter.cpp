/*
 * Decides whether a sound may be heard, then loads and plays it. An event has to pass the
 * switches, the screen state, quiet hours and the gaps between sounds; its chosen sound is then
 * started at once or, for a theme file not yet loaded, decoded on a serial queue and started back
 * on the main thread. Loaded players are cached by name and shared between events and previews,
 * while interface sounds take a shorter path with a gap of their own. The cache, the decode
 * bookkeeping and the play times have no lock and belong to the main thread.
 */
#include "foundation/SoundCenter.h"

#include "foundation/L10n.h"
#include "foundation/Synth.h"
#include "platform/AudioPlayer.h"
#include "platform/MainThread.h"
#include "platform/ScreenState.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "records/FileNames.h"
#include "records/MonotonicClock.h"
#include "records/PromoMode.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <map>

namespace {

const QString systemPrefix = QStringLiteral("system.");
// The freedesktop sound theme keeps its sounds as Ogg Vorbis files.
const QString systemSuffix = QStringLiteral(".oga");

const char* enabledKey = "sound.enabled";
const char* volumeKey = "sound.volume";
const char* quietHoursKey = "sound.quietHours";
const char* uiEnabledKey = "sound.ui.enabled";

// The event's id sits inside both stored keys, here and in nameKey, so changing an id would cut
// the event off from its saved switch and sound.
std::string onKey(SoundEvent e)
{
    return ("sound." + e.id() + ".on").toStdString();
}
std::string nameKey(SoundEvent e)
{
    return ("sound." + e.id() + ".name").toStdString();
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString withNote(const QString& id, const QString& note)
{
    return note.isEmpty() ? id : id + " [" + note + "]";
}

// A theme sound's name for people: the DisplayName of its ".sound" file beside it (the sound theme's own
// way to name a sound, localised as desktop files are), else its id made readable
// ("audio-channel-side-left" reads "Audio channel side left").
QString soundTitle(const QString& folder, const QString& name)
{
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".sound"));
    // A file of 65536 bytes or more is not read and the title comes from the id. A missing file
    // has size 0 and passes this test, but then fails to open.
    if (file.size() < 65536 && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString locale = L10n::localeName();
        // Ordered from most to least specific: the locale "de_DE" asks for DisplayName[de_DE],
        // then DisplayName[de], then the plain DisplayName.
        const QStringList wanted { QStringLiteral("DisplayName[%1]").arg(locale),
            QStringLiteral("DisplayName[%1]").arg(locale.section(QLatin1Char('_'), 0, 0)), QStringLiteral("DisplayName") };
        std::map<QString, QString> values;
        bool inData = false;
        for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Each section header sets the flag anew, so a DisplayName in another section is
                // not taken.
                inData = line == QLatin1String("[Sound Data]");
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Splitting at the first "=" lets a title contain further ones, and eq > 0 drops lines
            // without a key. A repeated key keeps its last value.
            if (inData && eq > 0)
                values[line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
        }
        for (const QString& key : wanted) {
            // An empty translation is passed over in favour of the next, less specific name.
            if (auto it = values.find(key); it != values.end() && !it->second.isEmpty())
                return it->second;
        }
    }
    QString readable = name;
    readable.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!readable.isEmpty())
        readable[0] = readable[0].toUpper();
    return readable;
}

} // namespace

SoundCenter::Environment SoundCenter::Environment::standard()
{
    Environment env;
    env.defaults = &UserDefaults::standard();
    env.screen = &ScreenState::shared();
    env.players = &AudioPlayerFactory::system();
    // Gaps between sounds are measured on the monotonic clock, so setting the system time cannot
    // stretch or shorten them; quiet hours need the local hour instead.
    env.uptime = monotonicNow;
    env.localHour = [] { return QTime::currentTime().hour(); };
    env.promoOn = Promo::on;
    env.after = [](int ms, QObject* context, std::function<void()> work) {
        QTimer::singleShot(ms, context, std::move(work));
    };
    env.systemSoundsFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo");
    return env;
}

SoundCenter::SoundCenter(Environment environment)
    : m_env(std::move(environment))
    , m_notifier(std::make_unique<SoundCenterNotifier>())
{
    // Read once; a value of another type reads as the default.
    UserDefaults& d = *m_env.defaults;
    m_enabled = d.boolean(enabledKey).value_or(true);
    const double volume = d.number(volumeKey).value_or(0.5);
    // NaN is tested first because its comparisons are false and std::clamp would let it through.
    m_volume = std::isnan(volume) ? 0.5 : std::clamp(volume, 0.0, 1.0);
    m_quietHours = d.boolean(quietHoursKey).value_or(false);
    m_uiEnabled = d.boolean(uiEnabledKey).value_or(true);
}

SoundCenter::~SoundCenter()
{
    // A decode in progress finishes; its result, queued for the main thread, is dropped with the notifier.
    if (m_decodeQueue)
        m_decodeQueue->stop();
}

SoundCenter& SoundCenter::shared()
{
    // Built on first use and not deleted, so no destructor runs for it at exit. The prefetch
    // belongs to the initialiser: the chosen theme sounds are on their way before any caller gets
    // the reference.
    static SoundCenter* center = [] {
        auto* made = new SoundCenter(Environment::standard());
        made->prefetchChosenSounds();
        return made;
    }();
    return *center;
}

// Fetches just the theme files ahead, since those need a slow decode; a synthesised sound is made
// on the spot when first played. Nothing is waiting on these decodes, so they fill the cache
// silently.
void SoundCenter::prefetchChosenSounds()
{
    for (SoundEvent event : SoundEvent::allCases()) {
        const QString name = sound(event);
        if (name.startsWith(systemPrefix))
            load(name);
    }
}

const QStringList& SoundCenter::synthIDs()
{
    static const QStringList ids { "synth.bubble", "synth.chime", "synth.rise", "synth.low", "synth.sparkle",
        "synth.dip", "synth.blip" };
    return ids;
}

// The interface sounds: "ui.tick.0" to "ui.tick.11" and five named ones. They are not among the
// choices for events, but checkAll loads them as well.
const QStringList& SoundCenter::uiIDs()
{
    static const QStringList ids = [] {
        QStringList list;
        for (int i = 0; i < 12; ++i)
            list << QStringLiteral("ui.tick.%1").arg(i);
        list << "ui.tab"
             << "ui.select"
             << "ui.on"
             << "ui.off"
             << "ui.limit";
        return list;
    }();
    return ids;
}

// The static table holds the untranslated texts and L runs at each call, so the table does not fix
// one language. An id outside it is returned unchanged.
QString SoundCenter::synthTitle(const QString& name)
{
    static const std::map<QString, QString> keys {
        { "synth.bubble", "气泡" },
        { "synth.chime", "叮咚" },
        { "synth.rise", "上行三音" },
        { "synth.low", "低音两下" },
        { "synth.sparkle", "闪光" },
        { "synth.dip", "下行两音" },
        { "synth.blip", "轻点" },
    };
    const auto it = keys.find(name);
    return it == keys.end() ? name : L(it->second);
}

// Lists the theme folder once and keeps the sorted names, so a file added later is not offered by
// this object. An empty result is kept too. "bell.oga" gives "bell", and a file called just ".oga"
// is left out by the size test.
const QStringList& SoundCenter::systemNames()
{
    if (!m_systemNames) {
        QStringList names;
        const QDir folder(m_env.systemSoundsFolder);
        for (const QString& entry : folder.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
            if (entry.endsWith(systemSuffix) && entry.size() > systemSuffix.size())
                names << entry.chopped(systemSuffix.size());
        }
        std::sort(names.begin(), names.end());
        m_systemNames = names;
    }
    return *m_systemNames;
}

// Synthesised sounds come first, then the theme's under the "system." prefix, which is how load
// later tells the two apart. The list is rebuilt at each call, which may open one title file per
// theme sound.
QList<SoundChoice> SoundCenter::choices()
{
    QList<SoundChoice> list;
    for (const QString& id : synthIDs())
        list.append({ id, synthTitle(id) });
    for (const QString& name : systemNames())
        list.append({ systemPrefix + name, L("系统") + " · " + soundTitle(m_env.systemSoundsFolder, name) });
    return list;
}

std::optional<double> SoundCenter::lastPlayed(SoundEvent event) const
{
    const auto it = m_lastPlayed.find(event);
    if (it == m_lastPlayed.end())
        return std::nullopt;
    return it->second;
}

bool SoundCenter::isOn(SoundEvent event) const
{
    return m_env.defaults->boolean(onKey(event)).value_or(event.defaultOn());
}

// A stored name counts only while it is among the choices; otherwise the event's built-in sound is
// used. The stored name is left in place, so the fallback does not overwrite the user's choice.
QString SoundCenter::sound(SoundEvent event)
{
    const auto stored = m_env.defaults->string(nameKey(event));
    const QString chosen = stored ? QString::fromStdString(*stored) : event.builtInSound();
    for (const SoundChoice& choice : choices()) {
        if (choice.id == chosen)
            return chosen;
    }
    return event.builtInSound();
}

bool SoundCenter::inQuietHours() const
{
    if (!m_quietHours)
        return false;
    const int hour = m_env.localHour();
    // The quiet span crosses midnight, hence "or" and not "and": hours 23 and 7 are quiet, 8 and
    // 22 are not.
    return hour < 8 || hour >= 23;
}

// The first check that fails supplies the reason in m_lastResult. A skipped event leaves the play
// times untouched, so it does not hold back later ones. True means playback started; a sound still
// being decoded gives false although it may play shortly after.
bool SoundCenter::event(SoundEvent event, const QString& note)
{
    const double now = m_env.uptime();
    auto skip = [&](const QString& reason) {
        m_lastResult = "skip " + event.id() + ": " + reason;
        if (m_log)
            m_log("sound " + withNote(event.id(), note) + " skipped: " + reason);
        return false;
    };

    if (!m_enabled)
        return skip("master off");
    if (!isOn(event))
        return skip("event off");
    if (m_env.screen->unavailable())
        return skip("screen locked/asleep");
    if (inQuietHours())
        return skip("quiet hours");
    if (const auto last = lastPlayed(event)) {
        const double elapsed = now - *last;
        // With a minimum gap of 5 and 3.2 seconds gone by, the reason reads "throttled (3.2s <
        // 5s)".
        if (elapsed < event.minimumGap())
            return skip(
                "throttled (" + QString::number(elapsed, 'f', 1) + "s < " + QString::number(event.minimumGap()) + "s)");
    }
    // The cat's tick is only decoration: it keeps further away from other sounds.
    const double sinceAny = event == SoundEvent::cat ? 3 : 1;
    // m_lastAny is shared by all events: 2 seconds after another event's sound the cat is still
    // held back, while other events pass. Previews and interface sounds do not set it.
    if (now - m_lastAny < sinceAny)
        return skip("another sound just played");

    // Counts as played even if the sound then fails to load, so a broken sound cannot retry at once.
    m_lastPlayed[event] = now;
    m_lastAny = now;
    return play(sound(event), event.gain(), withNote(event.id(), note));
}

// Skips the switches, quiet hours and gaps, so a choice can be heard while events are silenced. It
// records no play time either, so a preview does not throttle the next event.
bool SoundCenter::preview(SoundEvent event)
{
    return play(sound(event), event.gain(), "preview " + event.id());
}

// Interface sounds have their own switch and last-play time, so they neither wait for event sounds
// nor delay them. A refusal is not logged and leaves m_lastResult alone.
bool SoundCenter::ui(const QString& name, float gain, double minGap)
{
    if (!m_uiEnabled || m_env.promoOn() || !(m_volume > 0) || m_env.screen->unavailable() || inQuietHours())
        return false;
    const double now = m_env.uptime();
    if (now - m_lastUI < minGap)
        return false;
    const auto p = player(name);
    if (!p)
        return false;
    // Set once a player is at hand, so a name that yields none does not use up the gap. The stop
    // and rewind below make a tick that is still sounding start over.
    m_lastUI = now;
    p->stop();
    p->rewind();
    p->setVolume(float(m_volume) * gain);
    return p->play();
}

bool SoundCenter::play(const QString& name, float gain, const QString& label)
{
    const Loaded loaded = load(name);
    if (loaded.decoding) {
        // There is one entry per name, so a later request replaces an earlier one: a sound asked
        // for twice during its decode plays once, with the last gain and label. This also fills
        // the empty entry left by a prefetch.
        m_decoding[name] = Waiting { gain, label };
        m_lastResult = label + " " + name + " decoding";
        if (m_log)
            m_log("sound " + label + " id=" + name + " still decoding: plays when ready");
        return false;
    }
    if (!loaded.player) {
        if (m_log)
            m_log("sound " + label + " id=" + name + " FAILED to load");
        return false;
    }
    return start(loaded.player, name, gain, label);
}

bool SoundCenter::start(const std::shared_ptr<AudioPlayer>& p, const QString& name, float gain, const QString& label)
{
    if (p->isPlaying())
        p->stop();
    p->rewind();
    p->setVolume(float(m_volume) * gain);
    const bool ok = p->play();

    m_lastResult = label + " " + name + " vol=" + QString::number(p->volume(), 'f', 2) + " ok=" + flag(ok);
    if (m_log) {
        m_log("sound " + label + " id=" + name + " vol=" + QString::number(p->volume(), 'f', 2) + " dur="
            + QString::number(p->duration(), 'f', 2) + "s play()=" + flag(ok) + " isPlaying=" + flag(p->isPlaying()));
    }
    if (m_verifyPlayback && ok) {
        // The notifier lives as long as the centre: the check is dropped once the centre is gone.
        QPointer<SoundCenterNotifier> alive(m_notifier.get());
        m_env.after(150, m_notifier.get(), [this, alive, p, label] {
            if (alive && m_log) {
                m_log("sound " + label + " after 150ms: currentTime=" + QString::number(p->currentTime(), 'f', 3)
                    + "s isPlaying=" + flag(p->isPlaying()));
            }
        });
    }
    return ok;
}

// Gives one of three answers: a player, "decoding" for a theme file that will arrive later, or
// neither when the sound cannot be loaded. Callers must test `decoding` before they take a null
// player for a failure.
SoundCenter::Loaded SoundCenter::load(const QString& name)
{
    if (const auto cached = m_players.find(name); cached != m_players.end())
        return { cached->second };

    if (name.startsWith(systemPrefix)) {
        // A file already being decoded is not queued a second time; the caller joins the running
        // decode.
        if (m_decoding.count(name))
            return { nullptr, true };
        const QString file = name.mid(systemPrefix.size());
        // The name comes from settings and the self-test: it must stay a file of the theme folder.
        if (!isPlainFileName(file.toStdString()))
            return {};
        // Decoding a theme file can take up to the decoder's time-out: never on the main thread.
        m_decoding.emplace(name, std::nullopt);
        // Copied here so that the worker reads no member of this object. `this` is used again only
        // in the step posted to the main thread, which is dropped with the notifier.
        AudioPlayerFactory* players = m_env.players;
        QObject* context = m_notifier.get();
        const QString path = m_env.systemSoundsFolder + "/" + file + systemSuffix;
        decodeQueue().async([this, players, context, name, path] {
            std::shared_ptr<DecodedAudio> audio = players->decodeFile(path);
            runOnMain(context, [this, name, audio] { decoded(name, audio); });
        });
        return { nullptr, true };
    }

    std::unique_ptr<AudioPlayer> made;
    // Synthesised on the calling thread. An id that yields no data, or data that yields no player,
    // is not cached and is tried again next time.
    if (const auto wav = Synth::wav(name))
        made = m_env.players->fromData(*wav);
    if (!made)
        return {};
    made->prepareToPlay();
    std::shared_ptr<AudioPlayer> shared = std::move(made);
    m_players[name] = shared;
    return { shared };
}

// Completes on the main thread the decode that load began. The name leaves m_decoding whatever the
// outcome; were it to stay after a failure, load would report "decoding" for it from then on.
void SoundCenter::decoded(const QString& name, const std::shared_ptr<DecodedAudio>& audio)
{
    std::optional<Waiting> waiting;
    if (auto it = m_decoding.find(name); it != m_decoding.end()) {
        // May be empty: a prefetch or a check just wants the player cached. A play request made
        // during the decode has left its gain and label here.
        waiting = it->second;
        m_decoding.erase(it);
    }
    std::shared_ptr<AudioPlayer> player;
    if (audio) {
        if (std::unique_ptr<AudioPlayer> made = m_env.players->fromDecoded(audio)) {
            made->prepareToPlay();
            player = std::move(made);
            m_players[name] = player;
        }
    }
    // A failure is not kept: the file is tried again on its next use.
    if (!waiting)
        return;
    if (!player) {
        if (m_log)
            m_log("sound " + waiting->label + " id=" + name + " FAILED to load");
        return;
    }
    start(player, name, waiting->gain, waiting->label);
}

// Created on first request. It has to stay serial, because checkAll counts on its own job running
// after the decodes queued before it.
SerialQueue& SoundCenter::decodeQueue()
{
    if (!m_decodeQueue)
        m_decodeQueue = std::make_unique<SerialQueue>("tarnlight.sound.decode", SerialQueue::Priority::Utility);
    return *m_decodeQueue;
}

void SoundCenter::changed()
{
    emit m_notifier->changed();
}

// NaN changes nothing and announces nothing. Otherwise 0.53 becomes 10.6, rounds to 11 and is
// stored as 0.55, while 2 is clamped to 1. A sound already playing keeps its volume until it is
// next started.
void SoundCenter::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    // Steps of 0.05, halves away from zero, so the slider's positions store exact values.
    m_volume = std::round(std::clamp(volume, 0.0, 1.0) * 20) / 20;
    m_env.defaults->setNumber(volumeKey, m_volume);
    changed();
}

void SoundCenter::setEnabled(bool on)
{
    m_enabled = on;
    m_env.defaults->setBool(enabledKey, on);
    changed();
}

// Changes the master switch in memory and leaves the stored setting as it is, so the next centre
// created reads the user's own choice. Setting the current value again announces nothing.
void SoundCenter::setEnabledForRun(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    changed();
}

void SoundCenter::setQuietHours(bool on)
{
    m_quietHours = on;
    m_env.defaults->setBool(quietHoursKey, on);
    changed();
}

void SoundCenter::setUiEnabled(bool on)
{
    m_uiEnabled = on;
    m_env.defaults->setBool(uiEnabledKey, on);
    changed();
}

void SoundCenter::setOn(SoundEvent event, bool on)
{
    m_env.defaults->setBool(onKey(event), on);
    // Per-event settings are read from the defaults at each use and have no member here;
    // m_revision counts their changes.
    ++m_revision;
    changed();
}

// The name is stored without a check, since sound() falls back to the built-in one if the name is
// not among the choices.
void SoundCenter::setSound(SoundEvent event, const QString& name)
{
    m_env.defaults->setString(nameKey(event), name.toStdString());
    ++m_revision;
    changed();
    // The user is likely to hear it soon, in a preview if not sooner.
    if (name.startsWith(systemPrefix))
        load(name);
}

// Loads the choices and the interface sounds, then hands `done` one line per id in that order. The
// answer comes later on the main thread, even when everything was cached already, and is dropped
// if this object goes first.
void SoundCenter::checkAll(std::function<void(const QStringList&)> done)
{
    QStringList ids;
    for (const SoundChoice& choice : choices())
        ids << choice.id;
    ids << uiIDs();
    for (const QString& id : ids)
        load(id);
    // The queue is serial: this runs after every decode just started, and its answer reaches the main
    // thread after theirs.
    QObject* context = m_notifier.get();
    decodeQueue().async([this, context, ids, done = std::move(done)] {
        runOnMain(context, [this, ids, done] {
            QStringList lines;
            for (const QString& id : ids) {
                // Failed loads do not enter the cache, so a missing entry here means failure. A
                // duration of 0.8 is written as "0.80s".
                const auto cached = m_players.find(id);
                lines << (cached != m_players.end()
                        ? id + "=" + QString::number(cached->second->duration(), 'f', 2) + "s"
                        : id + "=FAIL");
            }
            if (done)
                done(lines);
        });
    });
}

// Writes the synthesised event sounds as WAV files, replacing files of the same name; theme and
// interface sounds are left out. An id that yields no data is missing from the returned names.
QStringList SoundCenter::dump(const QString& folder)
{
    // Errors are ignored: the self-test gets the names of the sounds generated either way.
    QDir().mkpath(folder);
    QStringList names;
    for (const QString& id : synthIDs()) {
        const auto wav = Synth::wav(id);
        if (!wav)
            continue;
        const QString name = id + ".wav";
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(*wav);
        names << name;
    }
    return names;
}
