#include "island/IslandChromeDriver.h"

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "island/IslandLayout.h"
#include "island/IslandBackdrop.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/SessionAreaPort.h"
#include "platform/X11Panel.h"

#include <QPointer>
#include <QRegion>
#include <QTransform>

#include <algorithm>

namespace {

// The cat's label as one of the chrome's attachments beside the notch.
class CatLabelAttachment final : public ChromeAttachment {
public:
    explicit CatLabelAttachment(std::shared_ptr<CatLabel> label)
        : m_label(std::move(label))
    {
    }
    const layers::LayerPtr& root() const override { return m_label->root(); }

private:
    std::shared_ptr<CatLabel> m_label;
};

} // namespace

IslandChromeDriver::IslandChromeDriver(
    IslandChrome::Environment environment, BlurHint blurHint, std::unique_ptr<IslandBackdrop> backdrop)
    : m_chrome(environment)
    , m_label(std::make_shared<CatLabel>(environment.reduceMotion))
    , m_blurHint(blurHint == BlurHint::window)
    , m_backdrop(backdrop ? std::move(backdrop) : std::make_unique<IslandBackdrop>())
{
    m_chrome.setLabel(std::make_shared<CatLabelAttachment>(m_label));
}

IslandChromeDriver::~IslandChromeDriver() = default;

void IslandChromeDriver::install(IslandController& c)
{
    if (!c.canvas())
        return;
    m_chrome.install(*c.canvas());
    handPieces(c);
    m_backdrop->install(c.canvas()->slot(IslandView::Slot::backdrop));
    if (c.window())
        m_backdrop->setBackingScale(c.window()->devicePixelRatioF());
    m_chrome.setMusicEar(c.band().musicEarAttachment(c));
    c.requests().request(Need::look);
    if (!m_blurHint)
        return;
    // KWin blurs behind the glass: the outline as window pixels.
    QPointer<IslandView> view = c.canvas();
    QPointer<IslandPanel> panel = c.window();
    m_chrome.setBlurBehind([view, panel](const std::optional<QPainterPath>& outline) {
        if (!view || !panel)
            return;
        if (!outline) {
            X11Panel::setBlurBehind(panel->winId(), std::nullopt);
            return;
        }
        const double height = view->height();
        const double scale = panel->devicePixelRatioF();
        QTransform toPixels = QTransform(1, 0, 0, -1, 0, height) * QTransform::fromScale(scale, scale);
        QRegion region(toPixels.map(*outline).toFillPolygon().toPolygon());
        X11Panel::setBlurBehind(panel->winId(), std::vector<QRect>(region.begin(), region.end()));
    });
}

void IslandChromeDriver::setHover(IslandController& c, bool hover, double now)
{
    const bool wasOn = m_chrome.hoverOn();
    m_chrome.setHover(hover, now);
    if (m_chrome.hoverOn() == wasOn)
        return;
    // The glow fades in over 0.35 s; faded out (0.16 s and a little), its loops stop on the band step
    // that follows, so the band stage is kept until then.
    const bool on = m_chrome.hoverOn();
    m_hoverFade = Tween { .from = m_hoverFade.value(now), .to = on ? 1.0 : 0.0, .start = now, .duration = on ? 0.35 : 0.21 };
    c.requests().keepWhile(Need::band, m_hoverFade);
}

void IslandChromeDriver::setCatState(IslandController& c, CatState state, bool reduceMotion)
{
    CatRig* cat = m_chrome.cat();
    if (!cat)
        return;
    const bool changed = cat->state() != state;
    cat->set(state, reduceMotion);
    if (changed)
        c.requests().request(Need::look);
}

std::optional<QImage> IslandChromeDriver::catStill(double pixelsPerPoint)
{
    CatRig* cat = m_chrome.cat();
    return cat ? cat->snapshot(pixelsPerPoint, true) : std::nullopt;
}

void IslandChromeDriver::followWithCat(IslandController& c, std::optional<PointF> look)
{
    CatRig* cat = m_chrome.cat();
    if (!cat)
        return;
    cat->follow(look);
    if (look == m_catLook)
        return;
    m_catLook = look;
    c.requests().request(Need::look);
}

void IslandChromeDriver::showCatLabel(
    IslandController& c, const QString& text, const QColor& color, bool dotsOn, double scale)
{
    // The label is a layer of its own and draws itself; the room it takes beside the notch is the cat's
    // to ask for (`IslandCat::refreshCatLabel`), so a clock that turns its second asks for no frame.
    m_label->set(text, color, dotsOn, scale);
}

void IslandChromeDriver::apply(
    IslandController& c, IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale)
{
    m_chrome.apply(style, border, hoverGlow, catOn, scale);
    // A new rig has no look of its own yet.
    m_catLook.reset();
    handPieces(c);
    c.requests().request(Need::look);
}

void IslandChromeDriver::handPieces(IslandController& c)
{
    if (!c.canvas())
        return;
    std::vector<layers::LayerPtr> pieces;
    if (CatRig* cat = m_chrome.cat())
        pieces.push_back(cat->root());
    pieces.push_back(m_label->root());
    c.canvas()->setPieces(pieces);
    c.canvas()->setKeptLayer(m_chrome.auraHost());
}

void IslandChromeDriver::applyBackground(IslandController& c, const BackgroundConfig& config)
{
    // The backdrop's changes, this one and a picture that lands later, ask for this island's look.
    QPointer<IslandController> island(&c);
    m_backdrop->fillChanged = [island] {
        if (island)
            island->requests().request(Need::look);
    };
    if (c.window())
        m_backdrop->setBackingScale(c.window()->devicePixelRatioF());
    m_backdrop->apply(config);
    c.requests().request(Need::look);
}

void IslandChromeDriver::setBackdropLog(std::function<void(const QString&)> log)
{
    m_backdrop->log = log ? std::move(log) : [](const QString&) { };
}

void IslandChromeDriver::requestCoverStill(SizeF size)
{
    m_backdrop->requestSnapshotFrame(size);
}

void IslandChromeDriver::setStillConsumerVisible(bool visible)
{
    m_backdrop->setSnapshotConsumerVisible(visible);
}

void IslandChromeDriver::cancelStillRequest()
{
    m_backdrop->cancelSnapshotRequest();
}

void IslandChromeDriver::updateBackdrop(IslandController& c)
{
    const IslandChrome::Frame frame = chromeFrame(c);
    m_chrome.update(frame);
    IslandBackdrop& b = *m_backdrop;
    if (!b.hasMedia() || !(b.config().strength > 0)) {
        b.update({}, {}, 0);
        return;
    }
    // The frame's open amount is the drawn open progress: 1 for a preview's open state or while the
    // widget snapshot renders.
    const RectF cover = IslandWidgetSnapshot::openFrame(c).united(frame.island);
    b.update(frame.outline, cover, frame.open);
}

void IslandChromeDriver::pulse(IslandController& c, NoticeTone tone, double duration, double now)
{
    m_chrome.pulse(tone, duration, now);
    m_pulseSpan = Tween { .from = 0, .to = 1, .start = now, .duration = duration };
    c.requests().keepWhile(Need::look, m_pulseSpan);
}

void IslandChromeDriver::stopPulse(IslandController& c)
{
    m_chrome.stopPulse();
    m_pulseSpan = Tween::resting(0);
    c.requests().request(Need::look);
}

void IslandChromeDriver::celebrate(IslandController& c, PointF at, double delay)
{
    m_chrome.celebrate(at, delay);
    // The burst begins after the delay; its shock ring runs 0.85 s.
    c.requests().keepWhile(Need::look, Tween { .from = 0, .to = 1, .start = c.now(), .duration = delay + 0.85 });
}

void IslandChromeDriver::setAura(IslandController& c, AuraKind kind)
{
    if (kind == m_chrome.auraKind())
        return;
    m_chrome.setAura(kind);
    c.requests().request(Need::look);
}

void IslandChromeDriver::setMusicTint(IslandController& c, const QColor& color)
{
    m_chrome.setMusicTint(color);
    if (m_musicTint == color)
        return;
    m_musicTint = color;
    c.requests().request(Need::look);
}

IslandChrome::Frame IslandChromeDriver::chromeFrame(IslandController& c) const
{
    IslandChrome::Frame f;
    f.island = c.geometry().currentIsland(c);
    f.outline = islandCGPath(f.island, c.geometry().currentRadius(c));
    const RectF notch = IslandGeometry::hole(c);
    f.open = IslandGeometry::visualT(c);
    const bool keepCat
        = c.layout().result().leftShown.empty() && c.layout().result().rightShown.empty() && !c.editor().editing()
        && !c.inspect().sessions().detailRow();
    f.now = c.now();
    f.notice = c.notices().widening().value(f.now);
    f.catAlpha = !c.cat().catOn() ? 0 : keepCat ? 1 : std::max(0.0, 1 - 2.2 * f.open);
    f.activityOwnsRight = !c.notices().notice() && c.band().activityRuntimeBusy(c);
    f.activitySuppressesCatLabel = c.band().activitySuppressesCatLabel(c);
    // The cat and its label sit on the closed island's middle line, in the floating capsule too.
    const double band = IslandGeometry::closedIslandMidY(c);
    f.catFrame = RectF { notch.minX() - 4 - 33.6, band - 12, 33.6, 24 };
    f.labelOrigin = PointF { notch.maxX() + 8, band };
    return f;
}
