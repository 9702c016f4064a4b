#include "island/OpenState.h"

#include "island/FrameRequests.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// A hover delay that is not a number waits as long as the default.
double hoverDelay(const IslandBehavior& behavior)
{
    double delay = std::isfinite(behavior.hoverDelay) ? behavior.hoverDelay : IslandBehavior().hoverDelay;
    return std::max(delay, 0.05);
}

// How long the pointer stays away from the open island before it closes.
constexpr double leaveDelay = 0.1;

}

auto OpenState::fields() const
{
    return std::make_tuple(m_progress, m_openTween, m_velocity, m_wantsOpen, m_openIntent, m_interactionUntil,
        m_previewUntil, m_runtimeDismissedApprovalID, m_insideSince, m_outsideSince);
}

// Held over one verb: when the verb leaves any field other than it found it, the open stage is asked for
// at the next frame.
class OpenState::Change {
public:
    explicit Change(OpenState& state)
        : m_state(state)
        , m_before(state.fields())
    {
    }
    ~Change()
    {
        if (m_state.fields() != m_before)
            m_state.m_requests.request(Need::open);
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    OpenState& m_state;
    decltype(std::declval<const OpenState&>().fields()) m_before;
};

OpenState::OpenState(FrameRequests& requests)
    : m_requests(requests)
{
}

bool OpenState::moving(double now) const
{
    if (m_openTween.duration > 0 && now - m_openTween.start < m_openTween.duration)
        return true;
    return m_progress > 0 && m_progress < 1;
}

bool OpenState::holdsOpen(double now, const std::optional<QString>& shownApprovalID) const
{
    if (m_interactionUntil > now)
        return true;
    if (shownApprovalID && shownApprovalID != m_runtimeDismissedApprovalID)
        return true;
    return m_previewUntil > now;
}

void OpenState::requestOpen(IslandOpenIntent intent, double)
{
    Change change(*this);
    m_wantsOpen = true;
    m_openIntent = intent;
    resetHover();
}

void OpenState::requestClose(CloseReason reason, double)
{
    Change change(*this);
    m_wantsOpen = false;
    m_previewUntil = 0;
    if (reason == CloseReason::scripted)
        return;
    // The pointer must leave the island before hovering may open it again.
    m_openIntent = IslandOpenIntent { .source = IslandOpenIntent::Source::none, .suppressHoverUntilExit = true };
    m_interactionUntil = 0;
    resetHover();
}

void OpenState::holdUntil(double until, OpenHold hold)
{
    Change change(*this);
    (hold == OpenHold::preview ? m_previewUntil : m_interactionUntil) = until;
    // When the hold ends, hover decides again.
    m_requests.requestAt(Need::open, until);
}

void OpenState::dismissApproval(std::optional<QString> id)
{
    Change change(*this);
    m_runtimeDismissedApprovalID = std::move(id);
}

bool OpenState::step(double now, const OpenHover& hovered, const IslandBehavior& behavior)
{
    Change change(*this);
    // A stage keeps only its earliest deadline: the ends of the holds still ahead are asked for again.
    for (double until : { m_interactionUntil, m_previewUntil })
        if (until > now)
            m_requests.requestAt(Need::open, until);
    if (hovered.held) {
        m_wantsOpen = true;
        resetHover();
        return false;
    }
    // A sideways drag moves the island under a resting pointer; that is no hover.
    if (hovered.sidewaysDrag) {
        resetHover();
        return false;
    }
    if (m_openIntent.holdsOpen(hovered.closeMode)) {
        m_wantsOpen = true;
        resetHover();
        return false;
    }
    // After an explicit close the pointer, still over the island, must leave once before hovering opens
    // it again.
    if (m_openIntent.suppressHoverUntilExit) {
        if (!hovered.inside)
            m_openIntent.suppressHoverUntilExit = false;
        resetHover();
        return false;
    }
    if (hovered.inside) {
        m_outsideSince.reset();
        if (m_wantsOpen) {
            m_insideSince.reset();
            return false;
        }
        if (!m_insideSince)
            m_insideSince = now;
        if (!behavior.hoverExpand)
            return false;
        const double delay = hoverDelay(behavior);
        if (now - *m_insideSince >= delay) {
            // A click intent is kept: only an island nobody opened becomes hover-opened.
            if (m_openIntent.source == IslandOpenIntent::Source::none)
                m_openIntent.source = IslandOpenIntent::Source::hover;
            m_wantsOpen = true;
            m_insideSince.reset();
        } else {
            m_requests.requestAt(Need::open, *m_insideSince + delay);
        }
        return false;
    }
    m_insideSince.reset();
    if (!m_wantsOpen && m_progress <= 0.001) {
        m_outsideSince.reset();
        return false;
    }
    if (!m_outsideSince)
        m_outsideSince = now;
    if (now - *m_outsideSince < leaveDelay) {
        m_requests.requestAt(Need::open, *m_outsideSince + leaveDelay);
        return false;
    }
    m_wantsOpen = false;
    m_openIntent.source = IslandOpenIntent::Source::none;
    m_outsideSince.reset();
    return true;
}

void OpenState::move(double now, const std::function<TweenMotion(bool opening, double from)>& turn)
{
    Change change(*this);
    const double target = m_wantsOpen ? 1 : 0;
    if (m_openTween.to != target) {
        const TweenMotion motion = turn(target == 1, m_progress);
        // From where the island is now, so a reversal mid-way continues smoothly.
        m_openTween = Tween::resting(m_progress);
        m_openTween.retarget(target, now, motion);
        m_requests.keepWhile(Need::open, m_openTween);
    }
    m_progress = m_openTween.value(now);
    m_velocity = 0;
}

void OpenState::snapTo(double progress)
{
    Change change(*this);
    m_progress = progress;
    m_openTween = Tween::resting(progress);
    m_velocity = 0;
}

void OpenState::resetHover()
{
    m_insideSince.reset();
    m_outsideSince.reset();
}
