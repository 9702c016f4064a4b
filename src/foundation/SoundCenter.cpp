#include "foundation/SoundCenter.h"

#include "foundation/L10n.h"
#include "foundation/Synth.h"
#include "platform/AudioPlayer.h"
#include "platform/ScreenState.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace {

const QString systemPrefix = QStringLiteral("system.");
// The freedesktop sound theme keeps its sounds as Ogg Vorbis files.
const QString systemSuffix = QStringLiteral(".oga");

const char* enabledKey = "sound.enabled";
const char* volumeKey = "sound.volume";
const char* quietHoursKey = "sound.quietHours";
const char* uiEnabledKey = "sound.ui.enabled";

std::string onKey(SoundEvent e)
{
    return ("sound." + e.id() + ".on").toStdString();
}
std::string nameKey(SoundEvent e)
{
    return ("sound." + e.id() + ".name").toStdString();
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString withNote(const QString& id, const QString& note)
{
    return note.isEmpty() ? id : id + " [" + note + "]";
}

// A theme sound's name comes from settings and the self-test: it must stay a file of the theme folder.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains(QChar(0)) && name != "." && name != "..";
}

} // namespace

SoundCenter::Environment SoundCenter::Environment::standard()
{
    Environment env;
    env.defaults = &UserDefaults::standard();
    env.screen = &ScreenState::shared();
    env.players = &AudioPlayerFactory::system();
    env.uptime = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    env.localHour = [] { return QTime::currentTime().hour(); };
    env.promoOn = [] { return qgetenv("TARNLIGHT_PROMO") == "1"; };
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
    m_volume = std::isnan(volume) ? 0.5 : std::clamp(volume, 0.0, 1.0);
    m_quietHours = d.boolean(quietHoursKey).value_or(false);
    m_uiEnabled = d.boolean(uiEnabledKey).value_or(true);
}

SoundCenter::~SoundCenter() = default;

SoundCenter& SoundCenter::shared()
{
    static SoundCenter* center = new SoundCenter(Environment::standard());
    return *center;
}

const QStringList& SoundCenter::synthIDs()
{
    static const QStringList ids { "synth.bubble", "synth.chime", "synth.rise", "synth.low", "synth.sparkle",
        "synth.dip", "synth.blip" };
    return ids;
}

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

QList<SoundChoice> SoundCenter::choices()
{
    QList<SoundChoice> list;
    for (const QString& id : synthIDs())
        list.append({ id, synthTitle(id) });
    for (const QString& name : systemNames())
        list.append({ systemPrefix + name, L("系统") + " · " + name });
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
    return hour < 8 || hour >= 23;
}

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
        if (elapsed < event.minimumGap())
            return skip("throttled (" + fixed(elapsed, 1) + "s < " + QString::number(event.minimumGap()) + "s)");
    }
    // The cat's tick is only decoration: it keeps further away from other sounds.
    const double sinceAny = event == SoundEvent::cat ? 3 : 1;
    if (now - m_lastAny < sinceAny)
        return skip("another sound just played");

    // Counts as played even if the sound then fails to load, so a broken sound cannot retry at once.
    m_lastPlayed[event] = now;
    m_lastAny = now;
    return play(sound(event), event.gain(), withNote(event.id(), note));
}

bool SoundCenter::preview(SoundEvent event)
{
    return play(sound(event), event.gain(), "preview " + event.id());
}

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
    m_lastUI = now;
    p->stop();
    p->rewind();
    p->setVolume(float(m_volume) * gain);
    return p->play();
}

bool SoundCenter::play(const QString& name, float gain, const QString& label)
{
    const auto p = player(name);
    if (!p) {
        if (m_log)
            m_log("sound " + label + " id=" + name + " FAILED to load");
        return false;
    }
    if (p->isPlaying())
        p->stop();
    p->rewind();
    p->setVolume(float(m_volume) * gain);
    const bool ok = p->play();

    m_lastResult = label + " " + name + " vol=" + fixed(p->volume(), 2) + " ok=" + flag(ok);
    if (m_log) {
        m_log("sound " + label + " id=" + name + " vol=" + fixed(p->volume(), 2) + " dur=" + fixed(p->duration(), 2)
            + "s play()=" + flag(ok) + " isPlaying=" + flag(p->isPlaying()));
    }
    if (m_verifyPlayback && ok) {
        // The notifier lives as long as the centre: the check is dropped once the centre is gone.
        QPointer<SoundCenterNotifier> alive(m_notifier.get());
        m_env.after(150, m_notifier.get(), [this, alive, p, label] {
            if (alive && m_log) {
                m_log("sound " + label + " after 150ms: currentTime=" + fixed(p->currentTime(), 3)
                    + "s isPlaying=" + flag(p->isPlaying()));
            }
        });
    }
    return ok;
}

std::shared_ptr<AudioPlayer> SoundCenter::player(const QString& name)
{
    if (const auto cached = m_players.find(name); cached != m_players.end())
        return cached->second;

    std::unique_ptr<AudioPlayer> made;
    if (name.startsWith(systemPrefix)) {
        const QString file = name.mid(systemPrefix.size());
        if (isPlainFileName(file))
            made = m_env.players->fromFile(m_env.systemSoundsFolder + "/" + file + systemSuffix);
    } else if (const auto wav = Synth::wav(name)) {
        made = m_env.players->fromData(*wav);
    }
    if (!made) {
        // Tried again on its next use.
        m_players.erase(name);
        return nullptr;
    }
    made->prepareToPlay();
    std::shared_ptr<AudioPlayer> shared = std::move(made);
    m_players[name] = shared;
    return shared;
}

void SoundCenter::changed()
{
    emit m_notifier->changed();
}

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
    ++m_revision;
    changed();
}

void SoundCenter::setSound(SoundEvent event, const QString& name)
{
    m_env.defaults->setString(nameKey(event), name.toStdString());
    ++m_revision;
    changed();
}

QStringList SoundCenter::checkAll()
{
    QStringList ids;
    for (const SoundChoice& choice : choices())
        ids << choice.id;
    ids << uiIDs();
    QStringList lines;
    for (const QString& id : ids) {
        const auto p = player(id);
        lines << (p ? id + "=" + fixed(p->duration(), 2) + "s" : id + "=FAIL");
    }
    return lines;
}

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
