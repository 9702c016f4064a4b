// The live activities of one island: which activity the main island shows and which hang under it
// as satellites, the text beside the notch, the music ear's visibility and the level preview.

#include "island/IslandLayout.h"
#include "island/IslandBand.h"

#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "island/IslandActivityPrefs.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/FrameRequests.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/PaintKeyHasher.h"
#include "island/SessionAreaPort.h"
#include "island/X11Activations.h"
#include "platform/ScreenState.h"
#include "platform/Surface.h"
#include "records/AgentSession.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicTint.h"
#include "widgets/music/NowPlayingSource.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace {

// Island time between two routing samples: one taken at 12.0 puts the next at 12.2, and calls
// before that leave the stored routing alone.
constexpr double samplePeriod = 0.2;

bool contains(const std::vector<IslandActivityItem>& items, IslandActivityKind kind)
{
    // Compares the kind alone; the text of an activity changes while it stays the same activity.
    return std::any_of(items.begin(), items.end(), [kind](const IslandActivityItem& i) { return i.kind == kind; });
}

} // namespace

// ---- Sources ----

std::unique_ptr<MusicEar> IslandBandSources::makeMusicEar()
{
    return std::make_unique<MusicEar>();
}

IslandActivityPrefs& IslandBandSources::activityPrefs()
{
    return IslandActivityPrefs::shared();
}

bool IslandBandSources::windowVisible(IslandController& c)
{
    // An island that has no window yet counts as hidden, which suppresses its activities.
    return c.window() && c.window()->isVisible();
}

QColor IslandBandSources::musicTint(MusicPlayerID player)
{
    return MusicPlayerIDs::accent(player);
}

void IslandBandSources::setMusicTint(IslandController& c, const QColor& color)
{
    c.chrome().setMusicTint(c, color);
}

QColor ProgramBandSources::musicTint(MusicPlayerID player)
{
    return MusicTint::color(player);
}

std::unique_ptr<MusicEar> ProgramBandSources::makeMusicEar()
{
    // Without X11 nothing is observed.
    ForegroundActivity::Environment env;
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        env.source = std::make_shared<X11ActivationSource>();
    env.scheduler = std::make_shared<TimerActivityScheduler>();
    // QDeadlineTimer::current() is a deadline expiring now, so its nanosecond value serves as the
    // present time of a clock; dividing by 1e9 gives seconds.
    env.uptime = [] { return double(QDeadlineTimer::current().deadlineNSecs()) / 1e9; };
    env.ownPid = std::int32_t(::getpid());
    MusicEar::Art art;
    art.artworkKey = [](MusicPlayerID player) -> std::optional<QString> {
        const auto& artwork = MusicCenter::shared().artwork();
        auto it = artwork.find(player);
        // A player without artwork has no entry in the map and yields nullopt rather than an empty
        // key.
        return it == artwork.end() ? std::nullopt : std::optional(it->second.key);
    };
    art.image = [](MusicPlayerID player, double side, double scale) {
        return MusicTint::image(MusicCenter::shared(), player, side, scale);
    };
    return std::make_unique<MusicEar>(std::move(env), std::move(art));
}

bool ProgramBandSources::screenUnavailable()
{
    return ScreenState::shared().unavailable();
}

std::optional<QString> ProgramBandSources::pomodoroClock()
{
    Pomodoro& pomodoro = Pomodoro::shared();
    // An idle timer gives no clock, and routedActivities then builds no pomodoro activity. In the
    // other phases the remaining time is the activity's text.
    if (pomodoro.phase() == PomodoroPhase::idle)
        return std::nullopt;
    return Pomodoro::clock(pomodoro.remaining());
}

// ---- Runtime ----

MusicEar& IslandBand::musicEar()
{
    if (!m_ear)
        m_ear = m_sources->makeMusicEar();
    // The sources may return null; a default ear takes its place, so the reference returned below
    // is valid in either case.
    if (!m_ear)
        m_ear = std::make_unique<MusicEar>();
    return *m_ear;
}

IslandActivityRuntime& IslandBand::activity()
{
    // The routing state lives inside the ear, so the first call here also creates the ear.
    return musicEar().activity;
}

std::vector<IslandActivityItem> IslandBand::satellites(IslandController&)
{
    return activity().satellites;
}

std::vector<IslandActivityItem> IslandBand::previousSatellites(IslandController&)
{
    return activity().previousSatellites;
}

void IslandBand::setPreviousSatellites(IslandController&, std::vector<IslandActivityItem> items)
{
    activity().previousSatellites = std::move(items);
}

bool IslandBand::customPlacements()
{
    return m_sources->activityPrefs().customPlacements();
}

// ---- Routing ----

void IslandBand::updateActivityRouting(IslandController& c, double now)
{
    IslandActivityRuntime& rt = activity();
    // Suppression turns the foreground activity off and makes the routing come out empty.
    const bool suppressed = !m_sources->windowVisible(c) || m_sources->screenUnavailable();

    // This function runs again and again, but the callback needs installing once. It syncs the ear
    // first because a foreground text switches the ear off, and the layout refreshed afterwards
    // has to see that.
    if (!rt.observesForeground) {
        rt.observesForeground = true;
        QPointer<IslandController> island(&c);
        rt.foreground.onChange = [this, island] {
            if (!island)
                return;
            syncMusicEar(*island);
            island->repaintInFull();
            island->layout().refreshLayout(*island);
            if (island->canvas())
                island->canvas()->setNeedsDisplay();
        };
    }

    IslandActivityPrefs& prefs = m_sources->activityPrefs();
    // Configured ahead of the sampling check below, so a hidden window or a changed setting
    // reaches the foreground activity on this call instead of at the next sample.
    rt.foreground.configure(prefs.foregroundEnabled() && !suppressed, prefs.foregroundField(), prefs.foregroundSeconds());

    // A clock that is not a number would stop sampling for good; such a step samples at once instead.
    // What changed before the next sample is routed at it: a frame between samples in which the routing
    // would come out otherwise asks for the sample, and one in which it would not asks for nothing.
    if (std::isfinite(now) && now < rt.nextSample) {
        if (routedActivities(c, suppressed) != ActivityRouting { rt.main, rt.satellites })
            c.requests().requestAt(Need::band, rt.nextSample);
        return;
    }
    // Without a finite time the next sample is set to 0, so the following call with an ordinary
    // island time samples as well.
    rt.nextSample = std::isfinite(now) ? now + samplePeriod : 0;
    ActivityRouting routed = routedActivities(c, suppressed);
    rt.main = std::move(routed.main);
    rt.satellites = std::move(routed.satellites);
    // The ear follows the routing and the music on every sample, so a change of either shows within
    // one.
    syncMusicEar(c);
}

// Computes a routing from the current sources without storing it. That lets updateActivityRouting
// use it both to take a sample and to find out, between samples, whether the stored one is out of
// date.
IslandBand::ActivityRouting IslandBand::routedActivities(IslandController& c, bool suppressed)
{
    IslandActivityPrefs& prefs = m_sources->activityPrefs();
    // While no activity is placed on the main island or a satellite, the result is empty: the
    // routing takes effect once the user has chosen at least one placement.
    if (!prefs.customPlacements() || suppressed)
        return {};

    const std::vector<AgentSession> sessions = m_sources->sessions(c);
    // Points into the sessions vector above, which must neither change nor go away while this list
    // is in use.
    std::vector<const AgentSession*> running;
    bool anyWaiting = false;
    for (const AgentSession& session : sessions) {
        if (session.state == SessionState::running)
            running.push_back(&session);
        if (session.state == SessionState::waiting)
            anyWaiting = true;
    }
    // Either a request in the session area or a session in the waiting state is enough; both lead
    // to the same text and the same priority.
    const bool approval = c.sessionArea().approvalRequest().has_value() || anyWaiting;

    std::optional<IslandActivityItem> agent;
    // Waiting outranks running: with one session waiting and two running the text says waiting.
    // Without a wait, one running session is named by its agent, and three give the translated
    // count with 3 filled in. With neither, there is no agent activity.
    if (approval)
        agent = IslandActivityItem { IslandActivityKind::agent, L(QStringLiteral("等待中")) };
    else if (running.size() == 1)
        agent = IslandActivityItem { IslandActivityKind::agent,
            m_sources->agentName(QString::fromStdString(running.front()->agent)) };
    else if (running.size() > 1)
        agent = IslandActivityItem { IslandActivityKind::agent,
            L(QStringLiteral("%d 个在跑")).replace(QStringLiteral("%d"), L10n::locale().toString(qlonglong(running.size()))) };

    std::optional<IslandActivityItem> pomodoro;
    if (std::optional<QString> clock = m_sources->pomodoroClock())
        pomodoro = IslandActivityItem { IslandActivityKind::pomodoro, *clock };

    std::optional<IslandActivityItem> thinking;
    // A session counts as thinking while its turn has started, has not ended and no tool is named.
    // The first such session in list order supplies the name. The same session can stand behind
    // the agent activity too.
    for (const AgentSession* session : running) {
        if (session->turnStarted && !session->turnEnded && !session->toolName) {
            thinking = IslandActivityItem { IslandActivityKind::thinking,
                m_sources->agentName(QString::fromStdString(session->agent)) + QStringLiteral(" · ")
                    + L(QStringLiteral("AI 思考")) };
            break;
        }
    }

    std::optional<IslandActivityItem> music;
    // Paused music makes no activity, even though the source may still have a current player. A
    // playing track without a title is shown under the general word for music.
    if (NowPlayingSource* source = m_sources->music(); source && source->isPlaying()) {
        if (std::optional<MusicChoice> choice = source->current()) {
            QString title = choice->info ? choice->info->title : QString();
            music = IslandActivityItem { IslandActivityKind::music, title.isEmpty() ? L(QStringLiteral("音乐")) : title };
        }
    }

    std::vector<IslandActivityItem> ordered;
    auto push = [&ordered](const std::optional<IslandActivityItem>& item) {
        if (item)
            ordered.push_back(*item);
    };
    // The order in this list is the priority. An approval lifts the agent from third place to
    // first; music comes last in both cases. Each kind is pushed at most once.
    if (approval) {
        push(agent);
        push(pomodoro);
        push(thinking);
    } else {
        push(pomodoro);
        push(thinking);
        push(agent);
    }
    push(music);

    // Two passes over the list: an activity the user placed on the main island wins over any
    // automatic one, whatever its priority. With an automatic pomodoro running and music placed on
    // main, music is chosen although it stands last. Activities placed as satellites are not
    // considered, so there may be satellites without a main activity.
    std::optional<IslandActivityItem> main;
    for (IslandActivityPlacement wanted : { IslandActivityPlacement::main, IslandActivityPlacement::automatic }) {
        auto it = std::find_if(ordered.begin(), ordered.end(),
            [&](const IslandActivityItem& item) { return prefs.placement(item.kind) == wanted; });
        if (it != ordered.end()) {
            main = *it;
            break;
        }
    }

    std::vector<IslandActivityItem> satellites;
    for (const IslandActivityItem& item : ordered) {
        // Since a kind occurs at most once in the list, comparing kinds is enough to recognise the
        // activity already on the main island.
        if (main && item.kind == main->kind)
            continue;
        IslandActivityPlacement placement = prefs.placement(item.kind);
        // What did not become main hangs below if the user asked for a satellite, or if it is
        // music left on automatic. Other automatic activities are dropped: when an automatic
        // pomodoro takes the main island, automatic thinking is not shown and automatic music
        // becomes a satellite.
        if (placement == IslandActivityPlacement::satellite
            || (item.kind == IslandActivityKind::music && placement == IslandActivityPlacement::automatic && main))
            satellites.push_back(item);
    }
    return { std::move(main), std::move(satellites) };
}

void IslandBand::refreshActivitySettings(IslandController& c)
{
    // Clearing the time makes the next call take a sample at once, so a changed placement does not
    // wait out the rest of the period.
    activity().nextSample = 0;
    updateActivityRouting(c, c.now());
    syncMusicEar(c);
    c.repaintInFull();
    c.layout().refreshLayout(c);
    if (c.canvas())
        c.canvas()->setNeedsDisplay();
    c.input().refreshSettings(c);
}

// ---- The text beside the notch ----

QFont IslandBand::activityFont()
{
    // The system font's digits already share one advance, so a running clock does not jitter. The face
    // follows the interface language; the frame asks for it often, so it is made once per language.
    static quint64 revision = ~quint64(0);
    static QFont font;
    if (revision != L10n::revision()) {
        revision = L10n::revision();
        font = systemFont(11, FontWeight::semibold);
    }
    return font;
}

std::optional<QString> IslandBand::activityRightText(IslandController& c)
{
    // A notice silences the activity text altogether. After that the foreground text goes before
    // the routed activity.
    if (c.notices().notice())
        return std::nullopt;
    IslandActivityRuntime& rt = activity();
    if (rt.foreground.text())
        return rt.foreground.text();
    if (rt.main) {
        // With the cat on, music on the main island is represented by the ear, so its title is
        // left out; musicEarOn tests the same pair of conditions.
        if (rt.main->kind == IslandActivityKind::music && c.cat().catOn())
            return std::nullopt;
        return rt.main->text;
    }
    return std::nullopt;
}

std::optional<double> IslandBand::activityRightWidth(IslandController& c)
{
    std::optional<QString> text = activityRightText(c);
    if (!text)
        return std::nullopt;
    // Measured again only when the text or the face changes.
    const quint64 revision = L10n::revision();
    if (!m_activityWidth || m_activityWidth->text != *text || m_activityWidth->revision != revision) {
        // Rounded up so that a text 47.2 wide gets 48 and is not cut for a fraction of a point.
        // Longer texts stop at the maximum width, and drawActivityRight elides them.
        double width = std::ceil(QFontMetricsF(activityFont()).horizontalAdvance(*text));
        m_activityWidth = MeasuredText { *text, revision, std::min(width, activityMaxWidth) };
    }
    return m_activityWidth->width;
}

bool IslandBand::activitySuppressesCatLabel(IslandController& c)
{
    if (activityRightText(c))
        return true;
    if (!customPlacements() || c.notices().notice())
        return false;
    const std::vector<IslandActivityItem>& satellites = activity().satellites;
    // The cat's label would repeat what a satellite already says, so it gives way when the
    // satellite matches the cat's state: while the cat is focusing, a pomodoro satellite hides the
    // label and a music satellite does not.
    switch (c.cat().catState()) {
    case CatState::working:
    case CatState::busy:
    case CatState::waiting:
        return contains(satellites, IslandActivityKind::agent);
    case CatState::focusing:
        return contains(satellites, IslandActivityKind::pomodoro);
    case CatState::music:
        return contains(satellites, IslandActivityKind::music);
    default:
        return false;
    }
}

bool IslandBand::activityRuntimeBusy(IslandController&)
{
    // Looks at the runtime itself instead of the visible text, so it stays true while a notice
    // hides that text.
    IslandActivityRuntime& rt = activity();
    return rt.foreground.text().has_value() || rt.main.has_value();
}

bool IslandBand::musicEarOn(IslandController& c)
{
    if (!c.cat().catOn() || activity().foreground.text())
        return false;
    // The player is asked last: finding it reads the running applications, and the closed island's
    // width asks this several times a frame.
    if (!customPlacements()) {
        if (c.cat().catState() != CatState::music)
            return false;
    } else {
        // With custom placements the routing decides instead of the cat's state: music has to be
        // the main activity, and as a satellite it gets no ear. A notice turns the ear off here as
        // well.
        if (c.notices().notice())
            return false;
        const std::optional<IslandActivityItem>& main = activity().main;
        if (!main || main->kind != IslandActivityKind::music)
            return false;
    }
    NowPlayingSource* source = m_sources->music();
    return source && source->current();
}

std::shared_ptr<ChromeAttachment> IslandBand::musicEarAttachment(IslandController&)
{
    return musicEar().attachment();
}

std::int64_t IslandBand::activityPaintKey(IslandController& c)
{
    // Gathers what the drawing depends on, so that the key differs when the picture would. The
    // satellites hashed are those laid out now; newly routed ones count once they have been moved
    // into previousSatellites.
    PaintKeyHasher h;
    h.add(activityRightText(c));
    const std::optional<IslandActivityItem>& main = activity().main;
    h.add(main.has_value());
    if (main)
        h.add(IslandActivityKinds::rawValue(main->kind));
    for (const IslandActivityItem& item : activity().previousSatellites) {
        h.add(IslandActivityKinds::rawValue(item.kind));
        h.add(item.text);
    }
    return h.value();
}

void IslandBand::drawActivityRight(IslandController& c, Surface& surface, const RectF& island)
{
    // How far the island is open: a preview state of 2 counts as open and other previews as
    // closed, a widget snapshot as open, and otherwise the progress is held to 0 … 1, with 0 for a
    // non-finite value.
    double open;
    if (const std::optional<int> preview = c.motion().previewDrawState())
        open = *preview == 2 ? 1 : 0;
    else if (c.widgetSnapshot().rendering())
        open = 1;
    else
        open = std::isfinite(c.open().progress()) ? std::clamp(c.open().progress(), 0.0, 1.0) : 0;
    // The text fades out well before the island is open: at 0.25 the alpha is 0.45, and from about
    // 0.455 on nothing is drawn.
    const double alpha = 1 - 2.2 * open;
    if (!(alpha > 0))
        return;
    std::optional<QString> text = activityRightText(c);
    if (!text)
        return;

    const RectF hole = IslandGeometry::hole(c);
    const double x = hole.maxX() + 8;
    // Leaves 8 points after the hole and 10 before the island's right edge. With the hole ending
    // at 300 and the island at 400, the text starts at 308 and gets 82 points, or the maximum
    // width if that is smaller.
    const double available = std::min(island.maxX() - x - 10, activityMaxWidth);
    if (!(available > 0))
        return;

    const QFont font = activityFont();
    const QFontMetricsF metrics(font);
    // The text's rectangle is one line plus a point high around the band's middle; its line sits at the
    // rectangle's top, so the line box's lower edge is one point above the rectangle's.
    const double lineHeight = metrics.ascent() + metrics.descent();
    const double y = IslandGeometry::closedBandMidY(c) - 0.5 * lineHeight;
    const QString shown = metrics.elidedText(*text, Qt::ElideRight, available);
    surface.drawText(shown, font, QColor::fromRgbF(1, 1, 1, float(0.9 * alpha)), { x, y + 1 });
}

// ---- Music ear and level preview ----

void IslandBand::syncMusicEar(IslandController& c)
{
    MusicEar& ear = musicEar();
    const bool on = musicEarOn(c);
    // A full repaint is requested when the ear appears or disappears, not on each sync.
    if (on != ear.shown()) {
        ear.setShown(on);
        c.repaintInFull();
    }
    if (!on)
        return;
    NowPlayingSource* source = m_sources->music();
    std::optional<MusicChoice> current = source ? source->current() : std::nullopt;
    // The player is asked again after musicEarOn and may have none by now; the ear then keeps what
    // it had.
    if (!current)
        return;
    // One tint goes to both the ear and the island's chrome, so the two agree in colour.
    const QColor tint = m_sources->musicTint(current->player);
    const bool playing = current->info && current->info->state == PlayState::playing;
    ear.update(current->player, playing, tint, m_sources->backingScale(c));
    m_sources->setMusicTint(c, tint);
}

void IslandBand::previewLevel(IslandController& c, LevelKind kind, double value, bool muted)
{
    const double now = c.now();
    // Read before presentLevel, which is handed this fill as the previous level together with the
    // new one.
    const double previous = m_state.levelHUD.fill.value(now);
    m_sources->presentLevel(c, kind, value, muted, previous, now);
    c.logInput(QStringLiteral("level preview %1 %2 mute=%3")
                   .arg(kind == LevelKind::brightness ? QStringLiteral("brightness") : QStringLiteral("volume"))
                   .arg(QString::asprintf("%.2f", value))
                   .arg(muted ? 1 : 0));
    m_sources->accommodateLevelHUD(c);
}
