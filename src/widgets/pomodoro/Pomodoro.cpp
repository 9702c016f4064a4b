#include "widgets/pomodoro/Pomodoro.h"

#include "foundation/L10n.h"
#include "foundation/SoundCenter.h"
#include "platform/NotificationCenter.h"
#include "records/JsonCodec.h"
#include "records/WallClock.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Far enough for any clock text anyone reads, near enough that the whole seconds fit an integer.
constexpr double clockCap = 1e12;
// Wall times beyond roughly the year 5000 have no local date worth naming (and would overflow the
// millisecond conversion).
constexpr double dayCap = 1e11;

std::int32_t saturatedAdd(std::int32_t a, std::int64_t b)
{
    std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Whole minutes of a block length, halves away from zero.
std::int64_t blockMinutes(double blockLength)
{
    double m = std::round(blockLength / 60.0);
    if (!std::isfinite(m))
        return 0;
    return static_cast<std::int64_t>(std::clamp(m, -2147483648.0, 2147483647.0));
}

void keepRanges(PomodoroFile& file)
{
    file.customMinutes = std::clamp(file.customMinutes, 1, 180);
    file.shortBreak = std::clamp(file.shortBreak, 1, 60);
    file.longBreak = std::clamp(file.longBreak, 1, 90);
    file.longEvery = std::clamp(file.longEvery, 2, 12);
}

}

Pomodoro::Environment Pomodoro::Environment::standard()
{
    Environment env;
    env.now = [] { return wallNow(); };
    env.startTimer = [](std::function<void()> tick) -> std::shared_ptr<void> {
        // The Part's 0.15 s of slack is what a coarse timer allows (about 5 % of the interval). Qt timers
        // also fire inside menu and drag loops.
        auto* timer = new QTimer;
        timer->setTimerType(Qt::CoarseTimer);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
        timer->start();
        // The tick that ends a block drops the timer from inside its own timeout.
        return std::shared_ptr<QTimer>(timer, [](QTimer* t) {
            t->stop();
            t->deleteLater();
        });
    };
    env.notify = [](const QString& title, const QString& text, const QString& symbol) {
        WidgetHost::notify(title, text, symbol);
    };
    env.log = [](const QString& line) { WidgetHost::log(line); };
    env.sound = [](const QString& note) { SoundCenter::shared().event(SoundEvent::pomodoro, note); };
    env.save = [](const PomodoroFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    return env;
}

QColor Pomodoro::focusColor()
{
    return QColor::fromRgbF(1.0f, 99 / 255.0f, 71 / 255.0f, 1.0f);
}

QColor Pomodoro::breakColor()
{
    return QColor::fromRgbF(52 / 255.0f, 199 / 255.0f, 89 / 255.0f, 1.0f);
}

Pomodoro& Pomodoro::shared()
{
    // Never destroyed: the timer and its callers live as long as the program.
    static Pomodoro* instance = new Pomodoro(Environment::standard());
    return *instance;
}

Pomodoro::Pomodoro(Environment environment)
    : m_env(std::move(environment))
{
    if (std::optional<PomodoroFile> stored = WidgetStore::load<PomodoroFile>(fileName))
        m_file = std::move(*stored);
    rollDay();
    if (m_file.phase != PomodoroPhase::idle && m_file.endAt)
        startTimer();
    if (m_file.endAt && !(now() < *m_file.endAt))
        finish(true);
}

Pomodoro::~Pomodoro() = default;

double Pomodoro::remaining() const
{
    if (m_file.phase != PomodoroPhase::idle && m_file.endAt)
        return std::max(0.0, *m_file.endAt - now());
    if (m_file.remaining)
        return *m_file.remaining;
    return focusMinutes() * 60.0;
}

double Pomodoro::progress() const
{
    if (m_file.phase == PomodoroPhase::idle || !(m_file.blockLength > 0))
        return 0;
    double p = 1 - remaining() / m_file.blockLength;
    return std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
}

bool Pomodoro::focusing() const
{
    return m_file.phase == PomodoroPhase::focus && m_file.endAt;
}

bool Pomodoro::paused() const
{
    return m_file.phase != PomodoroPhase::idle && !m_file.endAt;
}

int Pomodoro::focusMinutes() const
{
    return PomodoroPresets::minutes(m_file.preset).value_or(m_file.customMinutes);
}

QString Pomodoro::clock(double seconds)
{
    // Not a time at all (NaN, ±infinity): nothing left.
    if (!std::isfinite(seconds))
        seconds = 0;
    auto s = static_cast<long long>(std::ceil(std::clamp(seconds, 0.0, clockCap)));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void Pomodoro::start()
{
    if (m_file.phase == PomodoroPhase::idle) {
        begin(PomodoroPhase::focus);
        return;
    }
    if (!m_file.endAt && m_file.remaining) {
        m_file.endAt = now() + *m_file.remaining;
        m_file.remaining.reset();
    }
    changed();
    startTimer();
}

void Pomodoro::pause()
{
    if (m_file.phase == PomodoroPhase::idle || !m_file.endAt)
        return;
    m_file.remaining = remaining();
    m_file.endAt.reset();
    stopTimer();
    changed();
}

void Pomodoro::toggle()
{
    if (m_file.phase != PomodoroPhase::idle && m_file.endAt)
        pause();
    else
        start();
}

void Pomodoro::reset()
{
    m_file.phase = PomodoroPhase::idle;
    m_file.endAt.reset();
    m_file.remaining.reset();
    stopTimer();
    changed();
}

void Pomodoro::next(PomodoroPhase after, Counted counted)
{
    if (after != PomodoroPhase::focus) {
        if (counted == Counted::yes && m_file.autoFocus)
            begin(PomodoroPhase::focus);
        else
            reset();
        return;
    }
    if (counted == Counted::yes) {
        countFocus(m_file.endAt.value_or(now()));
        m_file.round = saturatedAdd(m_file.round, 1);
    }
    PomodoroPhase breakPhase = PomodoroPhase::shortBreak;
    if (m_file.round >= m_file.longEvery) {
        m_file.round = 0;
        breakPhase = PomodoroPhase::longBreak;
    }
    if (counted == Counted::no || m_file.autoBreak)
        begin(breakPhase);
    else
        reset();
}

void Pomodoro::stepMinutes(int step)
{
    if (m_file.phase != PomodoroPhase::idle)
        return;
    int length = focusMinutes();
    int stepped;
    if (step >= 1)
        stepped = length > 4 ? (length / 5) * 5 + 5 : length + 1;
    else
        stepped = length > 5 ? ((length - 1) / 5) * 5 : length - 1;
    update([stepped](PomodoroFile& file) {
        file.preset = PomodoroPreset::custom;
        file.customMinutes = stepped;
    });
    m_env.log(QStringLiteral("pomodoro minutes -> %1").arg(focusMinutes()));
}

void Pomodoro::update(const std::function<void(PomodoroFile&)>& body)
{
    body(m_file);
    keepRanges(m_file);
    changed();
}

void Pomodoro::rollDay()
{
    QString day = localDay(now());
    if (day == m_file.day)
        return;
    m_file.day = day;
    m_file.today = 0;
    m_file.todayMinutes = 0;
}

void Pomodoro::debugEnd(double seconds)
{
    if (m_file.phase == PomodoroPhase::idle)
        return;
    m_file.endAt = now() + seconds;
    m_file.remaining.reset();
    changed();
    startTimer();
}

void Pomodoro::tick()
{
    if (!m_file.endAt) {
        stopTimer();
        return;
    }
    if (now() < *m_file.endAt) {
        ++m_revision;
        m_env.post();
        return;
    }
    finish(false);
}

QString Pomodoro::localDay(double wallSeconds)
{
    if (!std::isfinite(wallSeconds) || std::abs(wallSeconds) > dayCap)
        return {};
    QDate date
        = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(wallSeconds * 1000.0)), Qt::LocalTime).date();
    if (!date.isValid())
        return {};
    // By hand: the day is compared and stored, and must never take the locale's digits or calendar.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(text);
}

void Pomodoro::begin(PomodoroPhase phase)
{
    // The lengths as update() would keep them: a hand-edited file must never begin a block that has
    // already ended, or count minutes below one. The stored values stay until the next update().
    int minutes = 0;
    switch (phase) {
    case PomodoroPhase::focus:
        minutes = std::clamp(focusMinutes(), 1, 180);
        break;
    case PomodoroPhase::shortBreak:
        minutes = std::clamp(m_file.shortBreak, 1, 60);
        break;
    case PomodoroPhase::longBreak:
        minutes = std::clamp(m_file.longBreak, 1, 90);
        break;
    case PomodoroPhase::idle:
        return;
    }
    double length = minutes * 60.0;
    m_file.phase = phase;
    m_file.blockLength = length;
    m_file.remaining.reset();
    m_file.endAt = now() + length;
    m_env.log(QStringLiteral("pomodoro begin %1 %2s preset=%3")
                  .arg(PomodoroPhases::rawValue(phase))
                  .arg(minutes * 60)
                  .arg(PomodoroPresets::rawValue(m_file.preset)));
    changed();
    startTimer();
}

void Pomodoro::finish(bool quiet)
{
    PomodoroPhase finished = m_file.phase;
    if (finished == PomodoroPhase::idle)
        return;
    m_env.log(
        QStringLiteral("pomodoro finished %1 quiet=%2").arg(PomodoroPhases::rawValue(finished)).arg(quiet ? 1 : 0));
    if (quiet) {
        if (finished == PomodoroPhase::focus)
            countFocus(m_file.endAt.value_or(now()));
        reset();
        return;
    }
    next(finished, Counted::yes);
    m_env.sound(PomodoroPhases::rawValue(finished));
    const PomodoroPhase holding = m_file.phase;
    QString text;
    QString symbol;
    if (finished == PomodoroPhase::focus) {
        text = PomodoroPhases::isBreak(holding) ? QStringLiteral("专注完成，休息一下") : QStringLiteral("专注完成");
        symbol = QStringLiteral("timer");
    } else {
        text = holding == PomodoroPhase::focus ? QStringLiteral("休息结束，开始专注") : QStringLiteral("休息结束");
        symbol = QStringLiteral("cup.and.saucer.fill");
    }
    m_env.notify(L(QStringLiteral("番茄钟")), L(text), symbol);
}

void Pomodoro::startTimer()
{
    // A block without an end has nothing to count down: its first tick would only drop the timer.
    if (m_timer || !m_file.endAt)
        return;
    // The timer belongs to this object and goes with it, so its callback never outlives it.
    m_timer = m_env.startTimer([this] { tick(); });
}

void Pomodoro::stopTimer()
{
    m_timer.reset();
}

void Pomodoro::changed()
{
    ++m_revision;
    m_env.save(m_file);
    m_env.post();
}

void Pomodoro::countFocus(double endedAt)
{
    rollDay();
    const std::int64_t minutes = blockMinutes(m_file.blockLength);
    m_file.total = saturatedAdd(m_file.total, 1);
    m_file.totalMinutes = saturatedAdd(m_file.totalMinutes, minutes);
    // A block that ended before midnight (the program closed, or the machine asleep) belongs to that day,
    // not to today's count.
    if (localDay(endedAt) == m_file.day) {
        m_file.today = saturatedAdd(m_file.today, 1);
        m_file.todayMinutes = saturatedAdd(m_file.todayMinutes, minutes);
    }
}
