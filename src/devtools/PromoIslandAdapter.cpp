/*
 * Carries out the film's steps on the running island by passing them to the controller's parts.
 * The controller is held through a QPointer, so once it is gone the calls that need it do nothing
 * or answer with an empty value. prepare must come first: it silences and hides the island and
 * installs the manual media clock, which advance then moves by one film frame before each island
 * tick. grab renders the canvas as that tick left it and reports which rectangle it took.
 * Approvals go through three callbacks, and each may be empty.
 */
#include "devtools/PromoIslandAdapter.h"

#include "cat/CatRig.h"
#include "devtools/PromoFilm.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/IslandView.h"
#include "island/LevelHUD.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SoundCenter.h"
#include "island/SessionAreaPort.h"
#include "platform/layers/MediaClock.h"
#include "quota/UsageWidget.h"
#include "widgets/WidgetRegistry.h"
#include "sessions/Notice.h"
#include "sessions/SessionStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cmath>

PromoIslandAdapter::PromoIslandAdapter(IslandController& island, double windowAlpha, PromoApprovals approvals)
    : m_island(&island)
    , m_alpha(windowAlpha)
    , m_approvals(std::move(approvals))
{
}

PromoIslandAdapter::~PromoIslandAdapter() = default;

void PromoIslandAdapter::prepare()
{
    if (!m_island)
        return;
    IslandController& c = *m_island;
    // The clock has started: the island's first film step measures 1/60 s from here.
    c.startFrameClockAt(c.now() - 1.0 / PromoFilm::fps);
    // Changed on a copy and handed back, so the other behaviour settings keep their values.
    IslandBehavior behavior = c.preferences().behavior();
    behavior.hoverExpand = false;
    c.preferences().useBehavior(c, behavior);
    c.cat().setCatOn(c, true);
    if (QWidget* window = c.window()) {
        // Opacity affects only how the window is shown on screen; grab renders the widgets into
        // its own image, so the film is visible even at 0.
        window->setWindowOpacity(m_alpha);
        window->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ReduceMotion::setForced(false);
    // Silent for the film only: the user's own switch stays as stored.
    SoundCenter::shared().setEnabledForRun(false);
    c.notices().drop(c);
    // From here the layer trees move only with the film.
    m_media = std::make_shared<layers::ManualMediaClock>(layers::mediaTime());
    // Starts at the current media time, so running layer animations do not jump when the clocks
    // are swapped. The pointer is kept because advance has to move this clock.
    layers::installMediaClock(m_media);
    // Far outside any screen, so the real mouse cannot cause hover effects in the film.
    c.standInPointer().place(PointF { -4000, -4000 });
    c.open().requestClose(CloseReason::scripted, c.now());
}

void PromoIslandAdapter::styleChrome(IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale)
{
    if (m_island)
        m_island->chrome().apply(*m_island, style, border, hoverGlow, catOn, scale);
}

void PromoIslandAdapter::resetUsageFocus()
{
    // The cast gives null when the registered widget is of another type, and then nothing is
    // reset.
    if (auto* usage = dynamic_cast<UsageWidget*>(&WidgetRegistry::widget(WidgetKind::usage)))
        usage->resetFocus();
}

void PromoIslandAdapter::advance()
{
    if (!m_island)
        return;
    IslandController& c = *m_island;
    // Moved before the tick, so whatever the tick does to the layers happens at this frame's time.
    // Before prepare there is no manual clock, and the layers keep the one they have.
    if (m_media)
        m_media->advance(1.0 / PromoFilm::fps);
    c.tickBody();
    // Set again after every tick, so a tick that changes the attribute cannot leave the window
    // catching the mouse.
    if (QWidget* window = c.window())
        window->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The user's own chat and sticky notices stay out of the film; agent notices are part of it.
    if (const std::optional<Notice>& shown = c.notices().notice()) {
        // Refers into the controller's own notice, so it must not be read after the drop below.
        const Notice& n = *shown;
        auto starts = [&](const char* prefix) { return n.id.startsWith(QLatin1String(prefix)); };
        if (n.agent == QLatin1String("wechat") || n.agent == QLatin1String("sticky") || starts("wechat")
            || starts("sticky") || starts("widget."))
            c.notices().drop(c);
    }
}

std::optional<QImage> PromoIslandAdapter::grab(RectF& plate)
{
    if (!m_island || !m_island->canvas())
        return std::nullopt;
    IslandController& c = *m_island;
    QWidget* view = c.canvas();
    const RectF island = c.currentIsland();
    // Negative insets grow the rectangle: 28 points on each side, 22 above and below.
    RectF rect = island.insetBy(-28, -22);
    const LevelHUD& hud = c.band().levelDisplay();
    // The level display lies outside the island's rectangle, so the capture is widened while it is
    // dragged or more than 2 % present; otherwise a fade-out would be cut off.
    if (hud.presence.value(c.now()) > 0.02 || hud.dragging) {
        RectF frame = IslandGeometry::levelHUDFrame(c, island);
        frame.height = levelHUDHeight;
        rect = rect.united(frame.insetBy(-12, -16));
    }
    // Whole points, because the source region below is built from integers, and clipped to the
    // view, because nothing exists outside it to render.
    rect = rect.integral().intersected(RectF(0, 0, view->width(), view->height()));
    if (!(rect.width > 2) || !(rect.height > 2))
        return std::nullopt;
    // Written before the image is allocated, so the value means something only when an image is
    // returned.
    plate = rect;
    const double scale = backingScale();
    // Rounded up so that a fractional scale does not lose the last pixel row or column: 301 points
    // at 1.5 give 451.5, so 452 pixels.
    QImage image(std::max(1, int(std::ceil(rect.width * scale))), std::max(1, int(std::ceil(rect.height * scale))),
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // With the ratio set, render works in points and fills the image at full resolution.
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels. Transparent margins also let the film's backdrop and
    // glows show around the island.
    image.fill(Qt::transparent);
    // Qt's y runs down from the view's top.
    const QRect source(int(rect.minX()), int(view->height() - rect.maxY()), int(rect.width), int(rect.height));
    // DrawChildren alone leaves out the window background, which would fill the transparent
    // margins.
    view->render(&image, QPoint(), QRegion(source), QWidget::DrawChildren);
    // Back to 1, so that later drawing takes the image pixel for pixel instead of as a smaller
    // picture in points.
    image.setDevicePixelRatio(1);
    return image;
}

double PromoIslandAdapter::time()
{
    return m_island ? m_island->now() : 0;
}

double PromoIslandAdapter::backingScale()
{
    return m_island && m_island->window() ? m_island->window()->devicePixelRatioF() : 1;
}

RectF PromoIslandAdapter::currentIsland()
{
    return m_island ? m_island->currentIsland() : RectF();
}

RectF PromoIslandAdapter::collapsedRect()
{
    return m_island ? m_island->geometry().collapsedRect(*m_island) : RectF();
}

RectF PromoIslandAdapter::targetExpandedRect()
{
    return m_island ? m_island->geometry().targetExpandedRect(*m_island) : RectF();
}

void PromoIslandAdapter::installLayout(int layout)
{
    if (!m_island)
        return;
    IslandController& c = *m_island;
    // The order matters: the model is adopted first, the layout is computed from it, and only then
    // is the target size below read for the new layout.
    c.layout().adoptModel(c.requests(), PromoFilm::layoutModel(layout));
    c.layout().refreshLayout(c);
    // The open frame stands at the new size at once: no growth between shots.
    c.motion().jumpShape(c, targetExpandedRect());
}

void PromoIslandAdapter::stepCatFully()
{
    if (m_island)
        m_island->cat().stepFullyNextFrame(*m_island);
}

void PromoIslandAdapter::setWantsOpen(bool open, double previewUntil)
{
    if (!m_island)
        return;
    OpenState& state = m_island->open();
    const double now = m_island->now();
    if (open)
        state.requestOpen(state.openIntent(), now);
    else
        state.requestClose(CloseReason::scripted, now);
    // Set for opening and closing alike, so a caller that closes also decides how long the preview
    // hold lasts.
    state.holdUntil(previewUntil, OpenHold::preview);
}

void PromoIslandAdapter::snapClosed()
{
    if (!m_island)
        return;
    m_island->open().snapTo(0);
}

bool PromoIslandAdapter::hasApprovalRequest()
{
    return m_island && m_island->inspect().sessions().approvalRequest().has_value();
}

void PromoIslandAdapter::clearApprovalRequest()
{
    if (m_island)
        m_island->sessionArea().dropApprovalRequest(*m_island);
}

void PromoIslandAdapter::forceCatState(CatState state, double until)
{
    if (!m_island)
        return;
    m_island->cat().force(*m_island, state, until);
}

void PromoIslandAdapter::setChromeCat(CatState state)
{
    if (!m_island)
        return;
    m_island->chrome().setCatState(*m_island, state, false);
}

void PromoIslandAdapter::setFakePointer(PointF point)
{
    if (m_island)
        m_island->standInPointer().place(point);
}

void PromoIslandAdapter::pollApprovals()
{
    // Without a poll callback there is nothing to wait for. Without a building callback the
    // requests are polled, but the wait below is skipped.
    if (!m_island || !m_approvals.poll)
        return;
    m_approvals.poll();
    // The card's content is built on a queue and handed back through the event loop, which does not
    // turn during the film: let it deliver the card, and nothing longer than a moment.
    QElapsedTimer waited;
    waited.start();
    // Each turn waits up to 50 ms for an event, and the total is checked between turns, so the
    // wait ends soon after 2 s even if the card never comes. User input is held back, so no click
    // reaches the island meanwhile.
    while (m_approvals.building && m_approvals.building() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
}

void PromoIslandAdapter::reloadSessions()
{
    if (m_island && m_island->services().store)
        m_island->services().store->reloadSessions();
}

void PromoIslandAdapter::applyRows()
{
    if (m_island)
        m_island->sessionArea().applyRows(*m_island);
}

void PromoIslandAdapter::decide(bool allow)
{
    if (!m_island)
        return;
    const std::optional<ApprovalRequest>& request = m_island->inspect().sessions().approvalRequest();
    // With no request waiting, the answer is dropped without a word.
    if (request && m_approvals.decide)
        m_approvals.decide(request->id, allow);
}

void PromoIslandAdapter::levelBeginDrag(LevelKind kind, double value, double now)
{
    if (m_island)
        m_island->band().beginLevelDrag(*m_island, kind, value, false, now);
}

void PromoIslandAdapter::levelScrub(double raw, double trackWidth, double now)
{
    if (m_island)
        m_island->band().scrubLevelTo(*m_island, raw, trackWidth, now);
}

void PromoIslandAdapter::levelEndDrag(double now)
{
    if (m_island)
        m_island->band().endLevelDrag(*m_island, now);
}

void PromoIslandAdapter::levelBeginDismiss(double now)
{
    if (m_island)
        m_island->band().dismissLevel(*m_island, now);
}

void PromoIslandAdapter::levelHide()
{
    // Gone in this very frame, no fade-out.
    if (m_island)
        m_island->band().hideLevel(*m_island);
}

double PromoIslandAdapter::levelTrackWidth()
{
    if (!m_island)
        return 0;
    // The same frame and height that grab captures, so a scrub is measured against the track as
    // filmed.
    RectF frame = IslandGeometry::levelHUDFrame(*m_island, m_island->currentIsland());
    frame.height = levelHUDHeight;
    return levelTrackFrame(frame, 0).width;
}
