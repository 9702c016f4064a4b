// The island's frame loop: one frame's steps in their fixed order, the frame rate, the idle cache, and
// the frame sources that drive it. Later steps read what earlier steps wrote in the same frame.

#include "foundation/ReduceMotion.h"
#include "foundation/SoundCenter.h"
#include "island/DevToolsPort.h"
#include "island/IslandLayout.h"
#include "island/FrameDriver.h"
#include "island/FrameWitness.h"
#include "island/IslandBand.h"
#include "island/IslandBattery.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandHorizontalOffset.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/IslandShelf.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/PerfProbe.h"
#include "island/SessionAreaPort.h"
#include "island/SystemLevels.h"
#include "platform/FixedText.h"
#include "platform/MainThread.h"
#include "platform/PointerSource.h"
#include "records/SessionPaths.h"
#include "sessions/GrokSessionLog.h"
#include "sessions/WorkWatch.h"
#include "widgets/WidgetHost.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/stickies/StickyBoard.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

bool finished(const Tween& t, double now)
{
    return t.finished(now);
}

// How long after its last move a pointer counts as resting: long enough to bridge the gaps between the
// motion events of a slow hand.
constexpr double pointerRestDelay = 0.25;

// A pointer source hears of every move and button but a warp, which makes no event of its own: while the
// pointer is within this many points of the island, the pointer is read again this often.
constexpr double warpMargin = 60;
constexpr double warpRecheck = 0.5;
// A source that hears no moves at all is read this often wherever the pointer is: the closed island's
// frame period.
constexpr double unheardRecheck = 0.1;

} // namespace

void IslandController::mark(const char* label)
{
    if (m_probeOn)
        m_env.probe->mark(label);
}

void IslandController::tick()
{
    if (devtools().suppressLive())
        return;
    PerfProbe& probe = *m_env.probe;
    m_probeOn = probe.on;
    // The probe's own clock, not the island's: the promo film moves the island's time.
    if (m_probeOn) {
        probe.tickStart = probe.now();
        probe.lastMark = probe.tickStart;
        probe.slowest = {};
    }
    m_frameNow = now();
    m_inFrame = true;
    tickBody();
    if (m_probeOn)
        measureFrame(probe);
    m_inFrame = false;
}

void IslandController::measureFrame(PerfProbe& probe)
{
    const double now = this->now();
    bool atRest = (m_open.progress() == 0 || m_open.progress() == 1) && motion().shapeSpeed() < 0.5
        && (m_open.wantsOpen() || finished(band().swell(), now));
    // A change of direction starts a measurement, cutting short one still running.
    if (probe.lastWants && *probe.lastWants != m_open.wantsOpen()) {
        if (probe.active)
            probe.finish(true);
        probe.active = true;
        probe.opening = m_open.wantsOpen();
        probe.start = probe.tickStart;
        probe.frames.clear();
        probe.notes.clear();
        probe.rest = 0;
    }
    probe.lastWants = m_open.wantsOpen();
    if (!probe.active)
        return;
    double work = (probe.now() - probe.tickStart) * 1000;
    RectF island = geometry().currentIsland(*this);
    probe.frames.push_back({ probe.tickStart, work, 0, 0, m_open.progress(), band().bandValue(*this), island.width,
        island.height, m_frame.frameTarget });
    if (work > 8) {
        probe.notes.append(
            QStringLiteral("slow-tick@%1ms:%2=%3ms")
                .arg(QString::fromStdString(fixedText((probe.tickStart - probe.start) * 1000, 0)),
                    QLatin1String(probe.slowest.label), QString::fromStdString(fixedText(probe.slowest.ms, 1))));
    }
    if (atRest) {
        if (++probe.rest > 2) {
            probe.finish(false);
            return;
        }
    } else {
        probe.rest = 0;
    }
    if (probe.frames.size() > 600)
        probe.finish(false);
}

void IslandController::tickBody()
{
    // Each stage counts its run and the part calls it is made of, a call behind a condition included.
    PerfProbe& probe = *m_env.probe;

    // clock: the first frame steps 1/60 s; later ones the media time since the last, kept within 1 ms and
    // 50 ms so a stall never throws the springs. Then the self-test commands.
    const double now = this->now();
    const double media = mediaTime();
    double dt = 1.0 / 60;
    if (m_frame.lastTickTime != 0)
        dt = std::clamp(media - m_frame.lastTickTime, 0.001, 0.05);
    m_frame.lastTickTime = media;
    m_frame.lastStep = dt;
    // The self-test commands act before the frame takes its needs, as any other event between frames:
    // what their verbs ask for is this frame's.
    if (m_isPrimary && m_debugEnabled)
        devtools().pollCommands(*this);
    m_lastNeeds = m_requests.take(now);
    // Nothing asked, no tween of an owner still moving and no deadline due: every stage would give what
    // it gave last frame, so none runs and the picture stays as drawn. The view's layer animations (the
    // cat) keep their own frames on the driver. Under the witness such a frame runs in full instead, to
    // show that it would have held.
    const bool asked = !m_lastNeeds.empty();
    if (!asked && !m_witness)
        return;
    // The soonest deadline still to come: a frame that runs past it (a busy machine's slow frame reads a
    // clock after the minute it asked for has turned) saw what was asked for.
    const std::optional<double> pending = m_requests.next(now);
    probe.countFrame(asked);
    probe.countStage(FrameStage::clock, 1);
    m_widgetsAhead = true;

    // The pointer is asked once a frame; every step of the frame reads this answer.
    const PointerState pointer = m_env.pointer->query();
    m_framePointer = pointer;

    // look: the return animations, the layout shared between islands, what a further island mirrors and
    // whether the panel shows at all.
    probe.countStage(FrameStage::look, 1);
    motion().stepRuntimeDisplay(*this, now);

    // pointer.
    probe.countStage(FrameStage::pointer, 1);
    const std::optional<PointF>& standIn = m_standIn.point();
    PointF mouse = standIn ? *standIn : canvasPoint(pointer.location);
    bool inside = geometry().contains(*this, mouse);
    if (input().notePointer(*this, mouse, inside))
        m_frame.pointerMovedAt = now;
    const bool near = inside || geometry().currentIsland(*this).insetBy(-warpMargin, -warpMargin).contains(mouse)
        || (m_open.wantsOpen() && geometry().targetExpandedRect(*this).contains(mouse));
    if (standIn)
        recheckPointer(0, pointer);
    else if (!m_env.pointer->hearsMoves())
        recheckPointer(unheardRecheck, pointer);
    else
        recheckPointer(near ? warpRecheck : 0, pointer);

    // level.
    probe.countStage(FrameStage::level, 1);
    band().stepLevelHUD(*this, dt);

    // open: a press that lost its release lets go; then hold open, or let hover decide.
    probe.countStage(FrameStage::open, 3);
    stepStalePress(pointer, now);
    if (holdsOpen(now)) {
        m_open.step(now, OpenHover { .held = true }, preferences().behavior());
    } else {
        bool counts = inside;
        if (!counts && m_open.wantsOpen() && m_open.progress() < 0.999)
            counts = geometry().targetExpandedRect(*this).contains(mouse);
        if (counts && m_open.progress() <= 0.02)
            counts = !notices().overChatNotice(*this, mouse);
        motion().updateHover(*this, counts, now);
    }
    mark("hover");

    // band: the band, the split and the closed island's hover look.
    probe.countStage(FrameStage::band, 3);
    band().stepBand(*this, inside, now);
    motion().stepSplit(*this, now);
    bool chromeHover
        = inside && !m_open.wantsOpen() && m_open.progress() <= 0.02 && !editor().editing() && !editor().dragging()
        && !input().menuOpen();
    chrome().setHover(*this, chromeHover, now);

    // layout: the rows' hover, the jump buttons and the detail page, which the layout reads.
    probe.countStage(FrameStage::layout, 5);
    sessionArea().stepRowHover(*this, mouse);
    sessionArea().stepJumpButtons(*this, mouse);
    sessionArea().stepDetail(*this, mouse);
    layout().refreshLayout(*this);
    layout().stepLayout(*this, dt);
    mark("layout");

    // terminals: a refresh that waited for the island to stop moving.
    probe.countStage(FrameStage::terminals, 1);
    if (sessionArea().refreshHeld() && !m_open.moving(now) && finished(m_open.openTween(), now))
        sessionArea().runHeldRefresh(*this);
    mark("terminals");

    // widgets: the island's motion, then the widgets' frames in it.
    probe.countStage(FrameStage::widgets, 2);
    m_widgetsAhead = false;
    motion().stepMotion(*this, dt);
    motion().stepWidgets(*this, dt);

    // snapshot.
    probe.countStage(FrameStage::snapshot, 2);
    widgetSnapshot().stepSnapshot(*this);
    mark("motion+snapshot");
    widgetSnapshot().prerenderSnapshot(*this);
    mark("prerender");

    // editor.
    probe.countStage(FrameStage::editor, 0);
    editor().stepEdit(dt);

    // sessions: the session area's step, then the hover highlight and its light.
    probe.countStage(FrameStage::sessions, 2);
    sessionArea().stepSessions(*this, mouse);
    mark("edit+sessions");
    motion().stepIslandHover(*this, mouse);
    motion().easeLight(*this, dt);

    // overlays: the keyboard, the session field, the widget editor, the widgets shown and their windows.
    probe.countStage(FrameStage::overlays, 5);
    sessionArea().releaseKeysIfClosed(*this);
    input().syncWidgetEditor(*this);
    preferences().updateWidgetVisibility(*this);
    input().syncWidgetOverlays(*this);
    mark("hover+field+overlays");

    // input: the hover's log line, which part of the panel takes the pointer and the promo film's frame.
    probe.countStage(FrameStage::input, 2);
    if (input().crossedEdge(inside)) {
        bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        debug(QStringLiteral("hover ") + (inside ? QStringLiteral("in") : QStringLiteral("out"))
            + QStringLiteral(" active=") + (active ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(" key=")
            + (m_window->isActiveWindow() ? QStringLiteral("true") : QStringLiteral("false")));
    }
    input().refreshMouseAcceptance(*this, pointer.location, false);
    devtools().promoCapture(*this, media);
    mark("commands");

    // cat: a further island shows the primary's state; the primary steps its mood.
    probe.countStage(FrameStage::cat, 7);
    if (!m_isPrimary) {
        chrome().setCatState(*this, cat().catState(), ReduceMotion::on());
        cat().refreshCatLabel(*this);
        if (const std::optional<double> turn = cat().labelClockTurnIn(*this))
            m_requests.requestAt(Need::cat, now + *turn);
    } else {
        cat().stepPet(*this, now);
        // The notice's timing closes the cat's step: the cat reads the notice as it was this frame.
        notices().stepNotice(*this, now);
    }
    cat().stepCatFollow(*this, mouse, now);
    mark("pet+cat");
    if (m_isPrimary && cat().desktopPetShown()) {
        PointF screenPoint = pointer.location;
        if (standIn) {
            PointF origin = canvasPoint({ 0, 0 });
            screenPoint = { standIn->x - origin.x, standIn->y - origin.y };
        }
        cat().stepDesktopPet(*this, screenPoint, now);
    }

    // paint: the frame rate, the idle cache and paint buffer, and a repaint where the picture changed.
    probe.countStage(FrameStage::paint, 2);
    updateFrameRate();
    releaseIdleCache();
    m_canvas->releaseBufferIfDue(now);
    PaintKey key = band().paintKey(*this);
    AnimationFrame animation = motion().animationFrame(*this);
    mark("paintKey");
    // The witness compares before the repaint: the repaint keeps the key, and the frame after compares
    // with what this one produced.
    if (m_witness) {
        // On the live clock: now() reads the frame's moment throughout the frame.
        const bool crossed = pending && *pending <= liveTime();
        m_witness->observe(asked || crossed, { key, animation, layout().result() });
    }
    repaint(key, animation);
    // Outside a frame the pointer is asked afresh.
    m_framePointer.reset();
}

void IslandController::recheckPointer(double seconds, const PointerState& seen)
{
    m_pointerSeen = seen;
    if (!(seconds > 0)) {
        if (m_pointerTimer)
            m_pointerTimer->stop();
        return;
    }
    if (!m_pointerTimer) {
        m_pointerTimer = new QTimer(this);
        m_pointerTimer->setTimerType(Qt::PreciseTimer);
        // A reading like the frame's asks nothing and reads again; another asks the frame, which reads
        // the pointer itself and decides on the next reading.
        connect(m_pointerTimer, &QTimer::timeout, this, [this] {
            if (!m_env.pointer || m_env.pointer->query() != m_pointerSeen)
                m_requests.request(Need::pointer);
            else
                m_pointerTimer->start();
        });
        m_pointerTimer->setSingleShot(true);
    }
    m_pointerTimer->start(std::chrono::milliseconds(std::llround(seconds * 1000)));
}

void IslandController::stepStalePress(const PointerState& pointer, double now)
{
    // A press whose release never arrived (the release went to another window, say) would hold the
    // island open for good; 0.5 s after the button is seen up it is dropped. A widget or sideways drag
    // that lost its release would leave the whole panel taking clicks: it ends as a release where the
    // pointer is.
    bool dragging = editor().dragging() || input().horizontalDrag();
    const bool waiting
        = (input().normalPress() || sessionArea().buttonHeld() || dragging) && !pointer.primaryButtonDown
        && !m_standIn.point();
    if (!input().releaseOverdue(*this, waiting, now))
        return;
    if (dragging) {
        PointF at = canvasPoint(pointer.location);
        logInput(QStringLiteral("stale drag finished as release at ") + QString::asprintf("%.1f,%.1f", at.x, at.y)
            + QStringLiteral(" (mouse-up never arrived)"));
        input().mouseUp(*this, at);
        return;
    }
    logInput(QStringLiteral("stale press cleared (mouse-up never arrived)"));
    input().dropPresses(*this);
    sessionArea().releaseButton(*this, std::nullopt);
    sessionArea().releaseRowPress(*this);
}

bool IslandController::holdsOpen(double now)
{
    if (editor().editing() || input().menuOpen() || editor().dragging() || input().normalPress()
        || sessionArea().buttonHeld())
        return true;
    const std::optional<ApprovalRequest>& request = sessionArea().approvalRequest();
    const std::optional<QString> approval = request ? std::optional(QString::fromStdString(request->id)) : std::nullopt;
    if (m_open.holdsOpen(now, approval))
        return true;
    if (input().widgetEditorHasRequest(*this))
        return true;
    if (shelf().keepsIslandOpen(*this))
        return true;
    return sessionArea().detailHoldsOpen();
}

void IslandController::repaint(const PaintKey& key, const AnimationFrame& animation)
{
    const double now = this->now();
    RectF bounds = m_canvas->bounds();
    const bool sameKey = m_frame.lastPaintKey && *m_frame.lastPaintKey == key;
    m_frame.pictureMoving = m_frame.lastPaintKey && m_frame.lastPaintKey->values != key.values;
    // A picture that moved this frame is looked at again the next: the rate follows its motion, and the
    // frame that finds it still lets the rate fall.
    if (m_frame.pictureMoving)
        m_requests.request(Need::paint);
    // The frame after a drag's last one still clears the dragged widget's last place.
    bool quiet = sameKey && !editor().dragging() && !m_frame.lastDragFrame && editor().ghostCount() == 0
        && finished(editor().editT(), now);
    if (quiet) {
        // Animated widgets alone: their own rectangles, at most 15 times a second.
        if (animation.frame != m_frame.lastAnimTick) {
            m_frame.lastAnimTick = animation.frame;
            for (const RectF& r : animation.rects) {
                RectF area = r.intersected(bounds);
                if (!area.isEmpty())
                    m_canvas->setNeedsDisplay(area);
            }
        }
        repaintTexts(animation.texts);
        return;
    }
    const bool animationTicked = animation.frame != m_frame.lastAnimTick;
    m_frame.lastAnimTick = animation.frame;
    m_frame.lastPaintKey = key;
    chrome().updateBackdrop(*this);
    mark("backdrop");
    std::vector<RectF> areas = geometry().paintAreas(*this);
    if (areas.empty())
        areas = { bounds };
    RectF r;
    for (RectF& area : areas) {
        area = area.intersected(bounds);
        r = r.united(area);
    }
    std::erase_if(areas, [](const RectF& area) { return area.isEmpty(); });
    std::optional<FrameState::DragFrame> drag
        = editor().dragging() ? editor().dragFrame() : std::optional<FrameState::DragFrame>();
    // Fading ghosts and the edit mode's own fade repaint in full, and so does the frame after them.
    const bool settled = editor().ghostCount() == 0 && finished(editor().editT(), now);
    if (drag && settled && sameKey && m_frame.lastDragFrame && m_frame.lastDragFrame->key == drag->key) {
        // Only the dragged widget moved: where it was and where it is, and the animated widgets on
        // their own clock. The previous frame's paint bounds hold the widget's last place, so the next
        // full repaint still clears it.
        m_canvas->setNeedsDisplay(m_frame.lastDragFrame->preview.intersected(bounds));
        m_canvas->setNeedsDisplay(drag->preview.intersected(bounds));
        if (animationTicked)
            for (const RectF& area : animation.rects)
                m_canvas->setNeedsDisplay(area.intersected(bounds));
    } else {
        // This frame's pieces and the last frame's, which held what this frame may have left.
        RectF last;
        for (const RectF& area : m_frame.lastAreas)
            last = last.united(area);
        const bool lastInPieces = !m_frame.lastAreas.empty() && last == m_frame.lastDirty;
        for (const RectF& area : areas)
            m_canvas->setNeedsDisplay(area);
        if (lastInPieces)
            for (const RectF& area : m_frame.lastAreas)
                m_canvas->setNeedsDisplay(area);
        else
            m_canvas->setNeedsDisplay(m_frame.lastDirty);
    }
    m_frame.lastDirty = r;
    m_frame.lastAreas = areas;
    m_frame.lastDragFrame = settled ? drag : std::nullopt;
    m_frame.lastTexts = animation.texts;
}

void IslandController::repaintTexts(const std::vector<AnimationFrame::Text>& texts)
{
    if (texts == m_frame.lastTexts)
        return;
    // A text that changed clears where it was and draws where it is; one that came or went likewise.
    const RectF bounds = m_canvas->bounds();
    const std::size_t count = std::max(texts.size(), m_frame.lastTexts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const AnimationFrame::Text* now = i < texts.size() ? &texts[i] : nullptr;
        const AnimationFrame::Text* was = i < m_frame.lastTexts.size() ? &m_frame.lastTexts[i] : nullptr;
        if (now && was && *now == *was)
            continue;
        for (const AnimationFrame::Text* text : { was, now }) {
            if (!text)
                continue;
            RectF area = text->rect.intersected(bounds);
            if (!area.isEmpty())
                m_canvas->setNeedsDisplay(area);
        }
    }
    m_frame.lastTexts = texts;
}

void IslandController::updateFrameRate()
{
    const double now = this->now();
    auto busy = [&] {
        if (m_open.moving(now))
            return true;
        if (!finished(m_open.openTween(), now) || !finished(band().swell(), now) || !finished(band().split(), now)
            || !finished(input().hoverFade(), now))
            return true;
        if (band().bandAnimating(*this))
            return true;
        if (!finished(input().horizontalReturn(), now) || input().horizontalDrag() || band().scrollReturning())
            return true;
        if (!finished(editor().editT(), now) || editor().dragging() || editor().editing() || input().menuOpen())
            return true;
        if (input().widgetEditorHasRequest(*this))
            return true;
        if (notices().notice() && (!finished(notices().widening(), now) || now - notices().presentedAt() < 1.4))
            return true;
        if (band().levelBusy(*this))
            return true;
        if (!input().pointerInside())
            return false;
        // A pointer resting over a still island needs no 60 frames a second: the rate follows the pointer's
        // moves, the picture's own motion (a hover fading in), a held button and a hover about to open.
        if (m_frame.pointerMovedAt && now - *m_frame.pointerMovedAt < pointerRestDelay)
            return true;
        if (m_frame.pictureMoving || input().normalPress() || sessionArea().buttonHeld())
            return true;
        return m_open.insideSince() && !m_open.wantsOpen() && preferences().behavior().hoverExpand;
    };
    float wanted = busy() ? 60 : (m_open.progress() > 0.5 ? 15 : 10);
    // Busy, the picture or the pointer moves from frame to frame, or is about to settle: the next frame is
    // asked for, until the frame that finds the island still again.
    if (wanted == 60)
        m_requests.request(Need::paint);
    if (wanted == m_frame.frameRatePreferred)
        return;
    m_frame.frameRatePreferred = wanted;
    if (!m_frameDriver || !m_frameDriver->hasLink())
        return;
    if (wanted == 60)
        m_frameDriver->setPreferredFrameRateRange(30, 60, 60);
    else if (wanted == 15)
        m_frameDriver->setPreferredFrameRateRange(10, 30, 15);
    else
        m_frameDriver->setPreferredFrameRateRange(8, 15, 10);
}

void IslandController::releaseIdleCache()
{
    const double now = this->now();
    bool idle = !input().pointerInside() && !m_open.wantsOpen() && !editor().editing() && m_open.progress() <= 0.001
        && !editor().dragging() && !notices().notice() && !band().levelShown(*this);
    if (!idle) {
        m_frame.idleCacheSince.reset();
        return;
    }
    if (!m_frame.idleCacheSince)
        m_frame.idleCacheSince = now;
    if (!widgetSnapshot().cache())
        return;
    if (now - *m_frame.idleCacheSince > 1.5) {
        widgetSnapshot().dropCache(*this);
        m_frame.idleCacheSince.reset();
        return;
    }
    // The first frame past the idle spell drops the cache.
    m_requests.requestAt(Need::snapshot, std::nextafter(*m_frame.idleCacheSince + 1.5, INFINITY));
}

std::function<double()> IslandController::refreshRate() const
{
    if (m_env.refreshRate)
        return m_env.refreshRate;
    // The driver follows the refresh of the island's own screen.
    return [screen = m_notch.screen] { return screen ? screen->refreshRate() : 0.0; };
}

void IslandController::start()
{
    QPointer<IslandController> self(this);
    // 1. Input and drops.
    shelf().attach(*this);
    m_canvas->setAcceptDrops(true);
    shelf().applyPreferences();

    // 2–3. The first battery reading; the bridge's lines go to this island's input log.
    battery().startBattery(*this);
    if (m_services.bridge) {
        m_services.bridge->setLog([self](const QString& line) {
            if (self)
                self->logInput(line);
        });
    }

    // 4–7. Heartbeat, sessions, the window list, the terminal map and the rows.
    sessionArea().startSessions(*this);

    // The stored sideways offset was read before the island had a size: now it is held on the screen,
    // as a move to another screen holds it, before the first layout places anything by it.
    keepHorizontalOffsetOnScreen(*this);

    // 8–9. The arrangement onto the grid, then the first layout with the open frame at its target.
    editor().pinOntoGrid();
    layout().refreshLayout(*this);
    motion().jumpShape(*this, geometry().targetExpandedRect(*this));
    motion().stepWidgets(*this, 0);
    preferences().applyChromePrefs(*this);

    // 10. The shared services' hooks lead to this island.
    if (m_env.installLogHooks) {
        SoundCenter::shared().setLog([self](const QString& line) {
            if (self)
                self->logInput(line);
        });
    }
    if (m_isPrimary && m_env.levels) {
        m_env.levels->onChange = [self](const LevelChange& change) {
            if (self)
                self->noteSystemLevel(change);
        };
        m_env.levels->start();
        logInput(QString::fromStdString(m_env.levels->readyLine()));
        // Between level displays the brightness is read on a timer of its own, five times a second (the
        // closed island's old pace), so a still island runs no frame for it; a change it finds asks the
        // display's stage. While the display shows, its own step reads faster.
        if (m_env.levels->currentBrightness()) {
            m_brightnessTimer = new QTimer(this);
            connect(m_brightnessTimer, &QTimer::timeout, this, [this] {
                if (m_env.levels && !band().levelBusy(*this))
                    m_env.levels->pollBrightness();
            });
            m_brightnessTimer->start(200);
        }
    }
    // The full-screen rule's query runs on a timer of its own, so a still island runs no frame for it;
    // an answer that changed asks for the rules.
    m_fullscreenTimer = new QTimer(this);
    connect(m_fullscreenTimer, &QTimer::timeout, this, [this] { motion().pollFullscreen(*this); });
    m_fullscreenTimer->start(400);
    // The primary's cat takes its full mood step on a timer of its own, outside the frames: a mood that
    // stays asks for no frame, and one that moves asks its stages through the verbs that show it.
    if (m_isPrimary) {
        m_moodTimer = new QTimer(this);
        m_moodTimer->setTimerType(Qt::PreciseTimer);
        connect(m_moodTimer, &QTimer::timeout, this, [this] { cat().stepMood(*this, this->now()); });
        m_moodTimer->start(std::chrono::milliseconds(int(IslandCat::moodPeriod * 1000)));
    }
    if (m_env.installLogHooks) {
        MusicCenter::shared().setLog([self](const QString& line) {
            if (self)
                self->logInput(line);
        });
        // The session log reader writes from its own queue; the line crosses to the main thread.
        GrokSessionLog::log = [self](const std::string& line) {
            QString text = QString::fromStdString(line);
            runOnMain(nullptr, [self, text] {
                if (self)
                    self->debug(text);
            });
        };
        MusicCenter::shared().setOnChange([self] {
            if (!self)
                return;
            self->m_readings.setMusicRevision(MusicCenter::shared().revision());
            self->preferences().musicChanged(*self);
        });
        MusicCenter::shared().start();
        // The work watch's lines go where widget lines go: the island the user last pressed.
        WorkWatch::logHook = [](const std::string& line) { WidgetHost::log(QString::fromStdString(line)); };
        SoundCenter::shared().setVerifyPlayback(m_debugEnabled);
    }
    if (m_isPrimary)
        installWidgetHost();
    if (m_isPrimary && m_env.stickies) {
        m_env.stickies->onDue = [self](const StickyItem& first, int count) {
            if (self)
                self->notices().stickyDue(*self, first.id, first.title, count);
        };
        m_env.stickies->tick();
    }
    if (m_isPrimary && m_env.chats) {
        m_env.chats->onChange = [self](ChatApp app, const WeChatStatus& from, const WeChatStatus& to) {
            if (!self)
                return;
            self->readChats();
            self->notices().chatChanged(*self, app, from, to);
        };
        m_env.chats->start();
    }
    input().installOutsideMonitor(*this);

    // 11. The board follows the provider list before the first read of the primary provider.
    if (m_isPrimary && m_services.quotaBoard) {
        m_services.quotaBoard->sync();
        if (m_services.quota)
            m_services.quota->refresh();
        readQuota();
    }

    // 12.
    devtools().publishGeometry(*this);
    m_canvas->setNeedsDisplay();

    // 13. The promo film records this island, invisible and click-through.
    if (devtools().promoOn()) {
        m_window->setWindowOpacity(0);
        m_window->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Unset, the developer folder's raw frames. Empty counts as unset: it would put the film's folders
        // at the file system's root.
        QString folder = QString::fromStdString(environmentValue("TARNLIGHT_PROMO_OUT").value_or(""));
        if (folder.isEmpty())
            folder = QString::fromStdString(SessionPaths::home() + "/bright-moor/promo/frames/raw");
        double fps = promoFrameRate(environmentValue("TARNLIGHT_PROMO_FPS"));
        QTimer::singleShot(1200, this, [self, folder, fps] {
            if (self)
                self->devtools().startPromo(*self, folder, fps);
        });
    }

    // 14–15. The frame driver, and the fallback that ticks only when it went quiet.
    m_frameDriver = new FrameDriver(
        this,
        [self](double target) {
            if (self)
                self->driverFired(target);
        },
        refreshRate(), [probe = m_env.probe] { return probe->now(); });
    // The view's layer animations ride the driver's frames whenever their rates allow.
    m_frameDriver->carryFramesOf(*m_canvas);
    bool link = m_frameDriver->hasLink();
    m_displayTimer = new QTimer(this);
    m_displayTimer->setTimerType(Qt::PreciseTimer);
    connect(m_displayTimer, &QTimer::timeout, this, &IslandController::displayTimerFired);

    // 16–18.
    m_quotaTimer = new QTimer(this);
    connect(m_quotaTimer, &QTimer::timeout, this, [this] {
        if (m_services.quotaBoard)
            m_services.quotaBoard->refreshIfDue();
    });
    m_terminalTimer = new QTimer(this);
    connect(m_terminalTimer, &QTimer::timeout, this, &IslandController::terminalTimerFired);
    m_batteryTimer = new QTimer(this);
    connect(m_batteryTimer, &QTimer::timeout, this, &IslandController::refreshBattery);

    // 19. Main-thread timers fire inside menu and drag loops as well.
    m_displayTimer->start(link ? 250 : 1000 / 60);
    m_quotaTimer->start(20000);
    m_terminalTimer->start(1000);
    m_batteryTimer->start(30000);

    // 20.
    m_window->orderFront();
}

void IslandController::noteSystemLevel(const LevelChange& change)
{
    band().noteSystemLevel(*this, change);
}

void IslandController::startSecondary(IslandController& primary)
{
    m_primary = &primary;
    QPointer<IslandController> self(this);

    shelf().attach(*this);
    m_canvas->setAcceptDrops(true);
    shelf().applyPreferences();

    layout().refreshLayout(*this);
    geometry().snapCardToHole(*this);
    preferences().applyChromePrefs(*this);

    m_frameDriver = new FrameDriver(
        this,
        [self](double target) {
            if (self)
                self->driverFired(target);
        },
        refreshRate(), [probe = m_env.probe] { return probe->now(); });
    m_frameDriver->carryFramesOf(*m_canvas);
    // A further island keeps the slow fallback even without a display link.
    m_displayTimer = new QTimer(this);
    m_displayTimer->setTimerType(Qt::PreciseTimer);
    connect(m_displayTimer, &QTimer::timeout, this, [this] {
        if (mediaTime() - m_frame.lastTickTime < 0.2)
            return;
        m_frame.frameTarget = 0;
        tick();
    });
    m_displayTimer->start(250);
    input().installOutsideMonitor(*this);
    m_window->orderFront();
}

void IslandController::displayTimerFired()
{
    // The fallback ticks only when the driver has gone quiet for 0.2 s, so the two sources never double
    // the rate; without a driver it is the frame source itself.
    if (m_frameDriver && m_frameDriver->hasLink() && mediaTime() - m_frame.lastTickTime < 0.2)
        return;
    m_frame.frameTarget = 0;
    tick();
}

void IslandController::driverFired(double target)
{
    m_frame.frameTarget = target;
    tick();
    deferFallback();
}

void IslandController::deferFallback()
{
    // While the driver ticks, every firing of the fallback would find a frame less than 0.2 s old and do
    // nothing; pushed back at each frame, it wakes the program only once the driver has gone quiet, and
    // then ticks 0.25 s after the last frame as before.
    if (m_displayTimer && m_displayTimer->isActive())
        m_displayTimer->start();
}

void IslandController::terminalTimerFired()
{
    if (m_isPrimary && m_env.stickies)
        m_env.stickies->tick();
    // A refresh while the island moves would stutter it; it waits for the motion to end.
    if (m_open.moving(this->now()))
        sessionArea().holdRefresh(*this);
    else
        sessionArea().refreshTerminals(*this);
}

void IslandController::refreshBattery()
{
    battery().refreshBattery(*this);
}

void IslandController::stopDrawing()
{
    // 1–2. The file shelf lets go of this island.
    bool owner = shelf().ownedBy(*this);
    shelf().detach(*this);
    if (owner)
        shelf().closeShelf();
    shelf().applyPreferences();
    m_canvas->setAcceptDrops(false);

    // 3–5.
    motion().setHiddenByDisplayPolicy(*this, true);
    input().refreshMouseAcceptance(*this, m_env.pointer->query().location, false);
    leaveRegistry();

    // 7.
    layout().showWidgets(m_requests, {});
    preferences().updateWidgetVisibility(*this);

    // 8–9. Dropped, not only stopped: nothing may tick a stopped island again.
    if (m_frameDriver) {
        m_frameDriver->invalidate();
        m_frameDriver->deleteLater();
        m_frameDriver = nullptr;
    }
    for (QTimer** timer :
        { &m_displayTimer, &m_quotaTimer, &m_terminalTimer, &m_batteryTimer, &m_brightnessTimer, &m_fullscreenTimer,
             &m_moodTimer, &m_pointerTimer }) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }

    // 10–11.
    input().removeOutsideMonitor(*this);
    m_window->orderOut();
}
