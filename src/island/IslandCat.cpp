#include "island/IslandCat.h"

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "cat/CatWidgetCenter.h"
#include "cat/DesktopPetWindow.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SoundCenter.h"
#include "island/DevToolsPort.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/SessionAreaPort.h"
#include "platform/IdleTime.h"
#include "platform/ScreenState.h"
#include "records/AgentSession.h"
#include "sessions/AgentName.h"
#include "sessions/SessionStore.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <ctime>

QString CatLabelCache::last;

namespace {

// The longest turn the stopwatch shows: over 115 days, far beyond any real one.
constexpr double stopwatchLimit = 1e7;
// Seconds a held-back change must keep being computed before it shows.
constexpr double holdBack = 4;
// The shortest idle time after which the mood puts the cat to sleep: two minutes, at night.
constexpr double shortestSleepIdle = 120;
// Seconds the cat keeps looking after the pointer left its range.
constexpr double lookLinger = 0.6;

std::span<const AgentSession> storeSessions(IslandController& c)
{
    if (!c.services().store)
        return {};
    const std::vector<AgentSession>& sessions = c.services().store->sessions();
    return { sessions.data(), sessions.size() };
}

const AgentSession* firstRunning(std::span<const AgentSession> sessions, int* count = nullptr)
{
    const AgentSession* first = nullptr;
    int running = 0;
    for (const AgentSession& s : sessions) {
        if (s.state != SessionState::running)
            continue;
        if (!first)
            first = &s;
        ++running;
    }
    if (count)
        *count = running;
    return first;
}

// Seconds until a countdown shown in whole seconds rounded up (the pomodoro's clock) shows the next one.
std::optional<double> countdownTurnIn(double remaining)
{
    if (!std::isfinite(remaining) || remaining <= 0 || remaining > stopwatchLimit)
        return std::nullopt;
    return remaining - (std::ceil(remaining) - 1);
}

class ProgramCatSources final : public IslandCatSources {
public:
    explicit ProgramCatSources(std::function<QString(const HostInfo&)> hostName)
        : m_hostName(std::move(hostName))
    {
    }

    bool focusing() override { return Pomodoro::shared().focusing(); }
    double pomodoroRemaining() override { return Pomodoro::shared().remaining(); }
    bool musicPlaying() override { return MusicCenter::shared().isPlaying(); }
    std::pair<QString, QString> nowPlaying() override
    {
        std::optional<MusicChoice> choice = MusicCenter::shared().current();
        if (!choice || !choice->info)
            return {};
        return { choice->info->title, choice->info->artist };
    }
    std::vector<CatChatUnread> chats() override
    {
        WeChatWatcher& watcher = WeChatWatcher::shared();
        std::vector<CatChatUnread> out;
        for (ChatApp app : Prefs::shared().chatApps()) {
            WeChatStatus status = watcher.statusOf(app);
            out.push_back({ app, status.state == WeChatStatus::State::running, status.count });
        }
        return out;
    }
    double idleSeconds() override { return m_idle->idleSeconds(); }
    QString hostName(const HostInfo& host) override { return m_hostName ? m_hostName(host) : QString(); }
    bool screenUnavailable() override { return ScreenState::shared().unavailable(); }
    void sound(const QString& note) override { SoundCenter::shared().event(SoundEvent::cat, note); }

    void centreUpdate(CatState state, const QStringList& reason, bool preview) override
    {
        CatWidgetCenter::shared().update(state, reason, preview);
    }
    void centreRefresh(const QStringList& reason) override { CatWidgetCenter::shared().refresh(reason); }
    std::optional<double> centreSince() override { return CatWidgetCenter::shared().since(); }
    std::optional<QStringList> lastDone() override { return CatWidgetCenter::shared().lastDone(); }
    std::optional<QStringList> lastError() override { return CatWidgetCenter::shared().lastError(); }
    std::optional<QString> quotaChange() override { return CatWidgetCenter::shared().quotaChange(); }

    void petState(CatState state) override { desktopPetShared().setState(state); }
    bool petShown() override { return desktopPetShared().shown(); }
    std::optional<double> petStep(PointF screenPoint, double now) override
    {
        DesktopPet& pet = desktopPetShared();
        pet.step(screenPoint, now);
        return pet.nextStep();
    }

private:
    std::function<QString(const HostInfo&)> m_hostName;
    std::shared_ptr<IdleSource> m_idle = IdleSource::system();
};

} // namespace

double IslandCatSources::wallNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

int IslandCatSources::localHour(double wallNow)
{
    if (!std::isfinite(wallNow) || std::fabs(wallNow) > 1e15)
        return 12;
    std::time_t t = std::time_t(wallNow);
    std::tm local {};
    if (!localtime_r(&t, &local))
        return 12;
    return local.tm_hour;
}

bool IslandCatSources::reduceMotion()
{
    return ReduceMotion::on();
}

std::shared_ptr<IslandCatSources> IslandCatSources::program(std::function<QString(const HostInfo&)> hostName)
{
    return std::make_shared<ProgramCatSources>(std::move(hostName));
}

IslandCat::IslandCat(std::shared_ptr<IslandCatSources> sources)
    : m_sources(sources ? std::move(sources) : std::make_shared<IslandCatSources>())
{
}

CatSignals IslandCat::catSignals(IslandController& c, double now)
{
    const CatMoodState& cat = m_state;
    IslandCatSources& src = *m_sources;
    CatSignals mood;
    mood.forcedCatState = cat.forcedCatState;
    mood.forcedUntil = cat.forcedUntil;
    mood.sessions = storeSessions(c);
    const std::optional<ApprovalRequest>& request = c.sessionArea().approvalRequest();
    mood.approval = request ? &*request : nullptr;
    mood.externalWaitingUntil = c.notices().externalWaitingUntil();
    mood.errorUntil = cat.errorUntil;
    mood.happyUntil = cat.happyUntil;
    mood.messageUntil = c.notices().messageUntil();
    mood.eatUntil = cat.eatUntil;
    mood.externalParts = c.notices().externalParts();
    mood.focusing = src.focusing();
    mood.pomodoroRemaining = src.pomodoroRemaining();
    mood.musicPlaying = src.musicPlaying();
    std::tie(mood.musicTitle, mood.musicArtist) = src.nowPlaying();
    mood.chats = src.chats();
    mood.idleSeconds = idleSeconds(now);
    mood.localHour = src.localHour(src.wallNow());
    mood.lastDone = src.lastDone();
    mood.lastError = src.lastError();
    mood.quotaChange = src.quotaChange();
    std::shared_ptr<IslandCatSources> keep = m_sources;
    mood.hostName = [keep](const HostInfo& host) { return keep->hostName(host); };
    return mood;
}

double IslandCat::idleSeconds(double now)
{
    // Input only makes the idle time smaller, and it grows no faster than the clock: a reading that, grown
    // by the time since, is still short of the night's two minutes (the mood's shortest sleep) gives the
    // mood it would give read afresh. Reading it is a round trip to the X server.
    if (m_idleRead && std::isfinite(now) && now >= m_idleRead->at) {
        const double grown = m_idleRead->seconds + (now - m_idleRead->at);
        if (grown < shortestSleepIdle)
            return grown;
    }
    const double seconds = m_sources->idleSeconds();
    m_idleRead = IdleRead { seconds, now };
    return seconds;
}

CatState IslandCat::computeCatState(IslandController& c, double now)
{
    return ::computeCatState(catSignals(c, now), now);
}

QStringList IslandCat::catReason(IslandController& c, CatState state, double now)
{
    return ::catReason(catSignals(c, now), state, now);
}

void IslandCat::force(IslandController& c, std::optional<CatState> state, double until)
{
    m_state.forcedCatState = state;
    m_state.forcedUntil = until;
    m_state.stepSoon = true;
    FrameRequests& requests = c.requests();
    requests.request(Need::cat);
    if (state)
        requests.requestAt(Need::cat, until);
}

void IslandCat::holdHappy(IslandController& c, double until)
{
    m_state.happyUntil = until;
    m_state.stepSoon = true;
    c.requests().request(Need::cat);
    c.requests().requestAt(Need::cat, until);
}

void IslandCat::holdError(IslandController& c, double until)
{
    m_state.errorUntil = until;
    m_state.stepSoon = true;
    c.requests().request(Need::cat);
    c.requests().requestAt(Need::cat, until);
}

void IslandCat::holdEating(IslandController& c, double until)
{
    m_state.eatUntil = until;
    m_state.stepSoon = true;
    c.requests().request(Need::cat);
    c.requests().requestAt(Need::cat, until);
}

void IslandCat::setCatOn(IslandController& c, bool on)
{
    if (m_state.catOn == on)
        return;
    m_state.catOn = on;
    m_state.stepSoon = true;
    // The cat's room beside the notch and the chrome's layers follow the switch.
    c.requests().request(Need::cat);
    c.requests().request(Need::layout);
    c.requests().request(Need::look);
}

void IslandCat::showState(IslandController& c, CatState state)
{
    if (m_state.catState == state)
        return;
    m_state.catState = state;
    c.requests().request(Need::cat);
}

void IslandCat::stepFullyNextFrame(IslandController& c)
{
    m_state.stepSoon = true;
    c.requests().request(Need::cat);
}

void IslandCat::stepPet(IslandController& c, double now)
{
    CatMoodState& s = m_state;
    // 1. Running clocks and counts in the label: compared on every step.
    if (s.catState == CatState::working || s.catState == CatState::busy || s.catState == CatState::focusing) {
        if (catLabelText(c).first != CatLabelCache::last)
            refreshCatLabel(c);
    }
    // 2. The full step, when a verb asked for it, a timed look or a held-back change came due (each asked
    // for its frame), or while the cat or its rig has no state yet. Between these the mood timer takes it.
    const CatRig* rig = c.chrome().catRig();
    const bool rigUnprimed = rig && !rig->state();
    if (s.stepSoon || rigUnprimed || !s.catPrimed || timeCameDue(now))
        stepMood(c, now);
    // A clock in the label, of the state the step leaves shown, asks for the frame of its next second.
    if (const std::optional<double> turn = labelClockTurnIn(c))
        c.requests().requestAt(Need::cat, now + *turn);
    // The stage keeps one deadline, the soonest: a timed look's end that a sooner second took with it is
    // asked for again.
    if (const std::optional<double> at = nextTimeDue(now))
        c.requests().requestAt(Need::cat, *at);
}

std::vector<double> IslandCat::timesDue() const
{
    const CatMoodState& s = m_state;
    std::vector<double> times { s.happyUntil, s.errorUntil, s.eatUntil };
    if (s.forcedCatState)
        times.push_back(s.forcedUntil);
    if (s.catPending)
        times.push_back(s.catPending->since + holdBack);
    return times;
}

bool IslandCat::timeCameDue(double now) const
{
    const std::vector<double> times = timesDue();
    return std::any_of(times.begin(), times.end(), [&](double at) { return at > m_state.lastFullStep && at <= now; });
}

std::optional<double> IslandCat::nextTimeDue(double now) const
{
    std::optional<double> next;
    for (const double at : timesDue()) {
        if (at > now && std::isfinite(at) && (!next || at < *next))
            next = at;
    }
    return next;
}

void IslandCat::stepMood(IslandController& c, double now)
{
    CatMoodState& s = m_state;
    const CatRig* rig = c.chrome().catRig();
    const bool rigUnprimed = rig && !rig->state();
    s.stepSoon = false;
    s.lastFullStep = now;

    // 3–5.
    if (s.forcedCatState && now >= s.forcedUntil)
        s.forcedCatState.reset();
    c.band().syncMusicEar(c);
    const CatSignals mood = catSignals(c, now);
    CatState next = ::computeCatState(mood, now);

    // 6. Hold-back: a change among the held-back states that starts from working or busy shows only once
    // the same target has been computed for 4 s; every other change shows at once.
    bool holding = false;
    if (s.catPrimed && !s.forcedCatState && next != s.catState && CatStates::heldBack(next)
        && CatStates::heldBack(s.catState) && s.catState != CatState::fishing && s.catState != CatState::sleeping) {
        if (!s.catPending || s.catPending->state != next) {
            s.catPending = CatPending { next, now };
            // The change shows on the frame its hold ends, if nothing moves it before.
            c.requests().requestAt(Need::cat, now + holdBack);
        }
        if (now - s.catPending->since < holdBack) {
            next = s.catState;
            holding = true;
        }
    }
    if (!holding)
        s.catPending.reset();

    // 7.
    const bool placed = c.layout().result().placements.count(WidgetKind::cat) > 0;

    // 8. Apply.
    if (next != s.catState || rigUnprimed || !s.catPrimed) {
        if (next != s.catState) {
            c.logInput(QStringLiteral("cat ") + CatStates::rawValue(s.catState) + QStringLiteral(" -> ")
                + CatStates::rawValue(next));
            if (rig && rig->state())
                m_sources->sound(CatStates::rawValue(next));
        }
        s.catState = next;
        s.catPrimed = true;
        c.requests().request(Need::cat);
        const bool promo = c.devtools().promoOn();
        const bool reduceMotion = !promo && m_sources->reduceMotion();
        c.chrome().setCatState(c, next, reduceMotion);
        AuraKind aura = AuraKind::none;
        if (!promo && next == CatState::waiting)
            aura = AuraKind::waiting;
        else if (!promo && next == CatState::music)
            aura = AuraKind::music;
        c.chrome().setAura(c, aura);
        if (CatRig* big = m_sources->bigCat())
            big->set(next, reduceMotion);
        m_sources->centreUpdate(next, ::catReason(mood, next, now), s.forcedCatState.has_value());
        m_sources->petState(next);
        refreshCatLabel(c);
        c.band().syncMusicEar(c);
    } else if (placed) {
        // 9. The placed widget's lines stay current.
        m_sources->centreRefresh(::catReason(mood, next, now));
    }
    // 10. In a frame, the notice step that closes the cat's step is the frame loop's, right after this one.
}

double IslandCat::stopwatchSeconds(std::optional<double> start, std::optional<double> since, double wallNow)
{
    std::optional<double> from = start && std::isfinite(*start) ? start : std::nullopt;
    if (!from && since && std::isfinite(*since))
        from = since;
    if (!from || !std::isfinite(wallNow))
        return 0;
    // In floating point throughout: a start far in the future or absurdly old never reaches an integer.
    return std::floor(std::clamp(wallNow - *from, 0.0, stopwatchLimit));
}

QString IslandCat::stopwatchText(double seconds)
{
    const auto whole = static_cast<long long>(std::clamp(seconds, 0.0, stopwatchLimit));
    // Asked on every frame while the cat works: put together by hand, not through a format string.
    const int second = int(whole % 60);
    QString text = QString::number(whole / 60);
    text += QLatin1Char(':');
    text += QLatin1Char(char('0' + second / 10));
    text += QLatin1Char(char('0' + second % 10));
    return text;
}

std::optional<double> IslandCat::stopwatchTurnIn(
    std::optional<double> start, std::optional<double> since, double wallNow)
{
    std::optional<double> from = start && std::isfinite(*start) ? start : std::nullopt;
    if (!from && since && std::isfinite(*since))
        from = since;
    if (!from || !std::isfinite(wallNow))
        return std::nullopt;
    const double seconds = stopwatchSeconds(from, std::nullopt, wallNow);
    if (seconds >= stopwatchLimit)
        return std::nullopt;
    // A start in the future shows 0:00 until a second past it.
    return *from + seconds + 1 - wallNow;
}

std::optional<double> IslandCat::labelClockTurnIn(IslandController& c)
{
    switch (m_state.catState) {
    case CatState::focusing:
        return countdownTurnIn(m_sources->pomodoroRemaining());
    case CatState::working:
        if (const AgentSession* session = firstRunning(storeSessions(c)))
            return stopwatchTurnIn(session->turnStarted, m_sources->centreSince(), m_sources->wallNow());
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString IslandCat::widestClock(double seconds)
{
    return QString(clockDigits(seconds), QLatin1Char('0')) + QStringLiteral(":00");
}

int IslandCat::clockDigits(double seconds)
{
    auto minutes = static_cast<long long>(std::clamp(seconds, 0.0, stopwatchLimit)) / 60;
    int digits = 1;
    while (minutes >= 10) {
        minutes /= 10;
        ++digits;
    }
    return std::max(digits, 2);
}

std::pair<QString, bool> IslandCat::catLabelText(IslandController& c)
{
    const CatState state = m_state.catState;
    switch (state) {
    case CatState::focusing:
        return { CatStates::title(state) + QLatin1Char(' ') + Pomodoro::clock(m_sources->pomodoroRemaining()), false };
    case CatState::working:
        if (const AgentSession* session = firstRunning(storeSessions(c))) {
            const double seconds
                = stopwatchSeconds(session->turnStarted, m_sources->centreSince(), m_sources->wallNow());
            return { agentName(session->agent) + QLatin1Char(' ') + stopwatchText(seconds), false };
        }
        break;
    case CatState::busy: {
        int running = 0;
        firstRunning(storeSessions(c), &running);
        if (running >= 2)
            return { L10n::format(QStringLiteral("%d 个在跑"), { running }), true };
        break;
    }
    default:
        break;
    }
    return { CatStates::title(state), state != CatState::happy && state != CatState::error };
}

QColor IslandCat::labelColor(CatState state)
{
    switch (state) {
    case CatState::waiting:
        return QColor::fromRgbF(1.0f, 0.84f, 0.04f);
    case CatState::happy:
        return QColor::fromRgbF(0.45f, 0.92f, 0.55f);
    case CatState::error:
        return QColor::fromRgbF(1.0f, 0.42f, 0.38f);
    case CatState::focusing:
        return QColor::fromRgbF(1.0f, 0.55f, 0.45f);
    default:
        return QColor::fromRgbF(1, 1, 1, 0.82f);
    }
}

void IslandCat::refreshCatLabel(IslandController& c)
{
    const QColor color = labelColor(m_state.catState);
    const auto [text, dots] = catLabelText(c);
    CatLabelCache::last = text;
    double scale = c.window() ? c.window()->devicePixelRatioF() : 2;
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 2;
    c.chrome().showCatLabel(c, text, color, dots, scale);
    // The closed island makes room for the label: a new width is the layout's to follow.
    if (const double width = catLabelWidth(c); width != m_labelWidthShown) {
        m_labelWidthShown = width;
        c.requests().request(Need::layout);
    }
}

double IslandCat::catLabelWidth(IslandController& c)
{
    WidthInputs inputs;
    inputs.state = m_state.catState;
    inputs.language = L10n::revision();
    if (inputs.state == CatState::working) {
        if (const AgentSession* running = firstRunning(storeSessions(c))) {
            inputs.clock = true;
            inputs.agent = running->agent;
            inputs.number
                = clockDigits(stopwatchSeconds(running->turnStarted, m_sources->centreSince(), m_sources->wallNow()));
        }
    } else if (inputs.state == CatState::busy) {
        firstRunning(storeSessions(c), &inputs.number);
    }
    if (m_widthInputs == inputs)
        return m_width + m_widthExtra;

    QString measured;
    bool dots = false;
    double extra = 0;
    if (inputs.state == CatState::focusing) {
        measured = CatStates::title(inputs.state) + QLatin1Char(' ') + widestClock(0);
        extra = clockRoom;
    } else if (inputs.clock) {
        measured = agentName(inputs.agent) + QLatin1Char(' ') + QString(inputs.number, QLatin1Char('0'))
            + QStringLiteral(":00");
        extra = clockRoom;
    } else {
        std::tie(measured, dots) = catLabelText(c);
    }
    m_widthInputs = std::move(inputs);
    m_width = CatLabel::widthOf(measured, dots);
    m_widthExtra = extra;
    return m_width + m_widthExtra;
}

void IslandCat::stepDesktopPet(IslandController& c, PointF screenPoint, double now)
{
    if (const std::optional<double> next = m_sources->petStep(screenPoint, now))
        c.requests().requestAt(Need::cat, *next);
}

void IslandCat::stepCatFollow(IslandController& c, PointF mouse, double now)
{
    CatMoodState& s = m_state;
    // 1–2. At most 15 times a second, and only for a notch cat that shows a state.
    if (!s.follow.due(now))
        return;
    s.follow.ran(now);
    const CatRig* rig = c.chrome().catRig();
    if (!rig || !rig->state())
        return;

    // 3. Following is allowed while the closed island shows an idle or waiting cat to somebody who can see
    // it move.
    const CatState shown = *rig->state();
    bool drawnClosed = false;
    if (const std::optional<int> preview = c.motion().previewDrawState())
        drawnClosed = *preview != 2;
    else
        drawnClosed = !c.widgetSnapshot().rendering() && c.open().progress() < 0.05;
    const bool allowed = s.catOn && (shown == CatState::fishing || shown == CatState::waiting) && drawnClosed
        && !m_sources->screenUnavailable() && !m_sources->reduceMotion();

    // 4. The cat's eye, in window coordinates.
    const double holeLeft = IslandGeometry::hole(c).minX();
    const double eyeX = holeLeft - 4 - 33.6 + 12;
    const double eyeY = IslandGeometry::closedIslandMidY(c) + 12 - 12.072;

    CatRig* big = m_sources->bigCat();
    // 5. In range: look at the pointer.
    const double below = eyeY - mouse.y;
    if (allowed && std::fabs(mouse.x - eyeX) < 380 && -40 < below && below < 260) {
        s.catFarSince.reset();
        const double lookX = std::clamp((mouse.x - eyeX) / 150, -1.0, 1.0);
        const double lookY = std::clamp(below / 110, -0.6, 1.0);
        const QString look = QString::asprintf("%.2f,%.2f", lookX, lookY);
        // While a near pointer moves, the look follows it at its own pace; a resting or far pointer asks
        // nothing (its next move brings a frame).
        if (look != s.catLookDebug)
            c.requests().requestAt(Need::cat, s.follow.dueFrom());
        s.catLookDebug = look;
        c.chrome().followWithCat(c, PointF { lookX, lookY });
        if (big)
            big->follow(PointF { lookX, lookY });
        return;
    }

    // 6. Out of range: keep looking a moment, unless following stopped being allowed.
    if (!rig->following())
        return;
    if (!s.catFarSince)
        s.catFarSince = now;
    if (allowed && now - *s.catFarSince <= lookLinger) {
        // The look lingers: the first step past the linger lets it go.
        c.requests().requestAt(
            Need::cat, std::max(s.follow.dueFrom(), std::nextafter(*s.catFarSince + lookLinger, INFINITY)));
        return;
    }
    c.chrome().followWithCat(c, std::nullopt);
    if (big)
        big->follow(std::nullopt);
    s.catFarSince.reset();
    s.catLookDebug = QStringLiteral("-");
}
