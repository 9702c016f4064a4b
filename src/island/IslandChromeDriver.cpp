#include "island/IslandChromeDriver.h"

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "island/IslandLayout.h"
#include "island/IslandBackdrop.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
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

IslandChromeDriver::IslandChromeDriver(IslandChrome::Environment environment,
    std::shared_ptr<IslandChromeSources> sources, BlurHint blurHint, std::unique_ptr<IslandBackdrop> backdrop)
    : m_chrome(environment)
    , m_label(std::make_shared<CatLabel>(environment.reduceMotion))
    , m_sources(sources ? std::move(sources) : std::make_shared<IslandChromeSources>())
    , m_blurHint(blurHint == BlurHint::window)
    , m_backdrop(backdrop ? std::move(backdrop) : std::make_unique<IslandBackdrop>())
{
    m_chrome.setLabel(std::make_shared<CatLabelAttachment>(m_label));
}

IslandChromeDriver::~IslandChromeDriver() = default;

bool BandChromeSources::earActivityBusy(IslandController& c)
{
    return c.parts().band && c.parts().band->activityRuntimeBusy(c);
}

bool BandChromeSources::activitySuppressesCatLabel(IslandController& c)
{
    return c.parts().band && c.parts().band->activitySuppressesCatLabel(c);
}

void IslandChromeDriver::install(IslandController& c)
{
    if (!c.canvas())
        return;
    m_chrome.install(*c.canvas());
    handPieces(c);
    m_backdrop->install(c.canvas()->slot(IslandView::Slot::backdrop));
    if (c.window())
        m_backdrop->setBackingScale(c.window()->devicePixelRatioF());
    if (c.parts().band)
        m_chrome.setMusicEar(c.parts().band->musicEarAttachment(c));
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

void IslandChromeDriver::setHover(IslandController&, bool hover, double now)
{
    m_chrome.setHover(hover, now);
}

void IslandChromeDriver::setCatState(IslandController&, CatState state, bool reduceMotion)
{
    if (CatRig* cat = m_chrome.cat())
        cat->set(state, reduceMotion);
}

CatRig* IslandChromeDriver::catRig(IslandController&)
{
    return m_chrome.cat();
}

CatLabel* IslandChromeDriver::catLabel(IslandController&)
{
    return m_label.get();
}

void IslandChromeDriver::apply(
    IslandController& c, IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale)
{
    m_chrome.apply(style, border, hoverGlow, catOn, scale);
    handPieces(c);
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
}

IslandBackdrop* IslandChromeDriver::backdrop(IslandController&)
{
    return m_backdrop.get();
}

void IslandChromeDriver::setBackdropLog(IslandController&, std::function<void(const QString&)> log)
{
    m_backdrop->log = log ? std::move(log) : [](const QString&) { };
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

void IslandChromeDriver::pulse(IslandController&, NoticeTone tone, double duration, double now)
{
    m_chrome.pulse(tone, duration, now);
}

void IslandChromeDriver::stopPulse(IslandController&)
{
    m_chrome.stopPulse();
}

void IslandChromeDriver::celebrate(IslandController&, PointF at, double delay)
{
    m_chrome.celebrate(at, delay);
}

void IslandChromeDriver::setAura(IslandController&, AuraKind kind)
{
    m_chrome.setAura(kind);
}

void IslandChromeDriver::setMusicTint(IslandController&, const QColor& color)
{
    m_chrome.setMusicTint(color);
}

IslandChrome::Frame IslandChromeDriver::chromeFrame(IslandController& c)
{
    IslandState& s = c.state();
    IslandParts& p = c.parts();
    IslandChrome::Frame f;
    f.island = p.geometry->currentIsland(c);
    f.outline = islandCGPath(f.island, p.geometry->currentRadius(c));
    const RectF notch = IslandGeometry::hole(c);
    f.open = IslandGeometry::visualT(c);
    const bool keepCat
        = c.layout().result().leftShown.empty() && c.layout().result().rightShown.empty() && !c.editor().editing() && !s.detailID;
    f.now = c.now();
    f.notice = c.notices().widening().value(f.now);
    f.catAlpha = !c.cat().catOn() ? 0 : keepCat ? 1 : std::max(0.0, 1 - 2.2 * f.open);
    f.activityOwnsRight = !c.notices().notice() && m_sources->earActivityBusy(c);
    f.activitySuppressesCatLabel = m_sources->activitySuppressesCatLabel(c);
    // The cat and its label sit on the closed island's middle line, in the floating capsule too.
    const double band = IslandGeometry::closedIslandMidY(c);
    f.catFrame = RectF { notch.minX() - 4 - 33.6, band - 12, 33.6, 24 };
    f.labelOrigin = PointF { notch.maxX() + 8, band };
    return f;
}

void IslandChromeDriver::updateChrome(IslandController& c)
{
    m_chrome.update(chromeFrame(c));
}
