/*
 * Builds a small layer tree and animates it: a root with one content layer, which holds the glow,
 * the artwork and four bars, back to front. setShown drives the content's opacity and the
 * artwork's scale, while update changes the picture, the colours and the bars; neither depends on
 * the other, so update also works on a hidden ear. The attachment made in the constructor shares
 * the root and carries its own shown flag, which setShown keeps equal to m_shown. The snapshot
 * function draws from a frozen copy and leaves the live layers alone.
 */
#include "island/MusicEar.h"

#include "foundation/ReduceMotion.h"
#include "island/IslandChrome.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/SpringAnimation.h"
#include "platform/layers/Transaction.h"

#include <QPainter>
#include <QPaintDevice>
#include <cmath>

using namespace layers;

namespace {

// The chrome's handle on the ear: the root it places, and whether the ear shows, which makes the
// cat's label step aside.
class EarAttachment final : public ChromeAttachment {
public:
    explicit EarAttachment(LayerPtr root)
        : m_root(std::move(root))
    {
    }
    const LayerPtr& root() const override { return m_root; }
    bool shown() const override { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }

private:
    LayerPtr m_root;
    bool m_shown = false;
};

// The ease of the fade: quick to start, long to settle.
constexpr TimingFunction fadeCurve { 0.23, 1, 0.32, 1 };

Color towardWhite(const QColor& tint, double amount)
{
    if (!tint.isValid())
        return Color::white(1, 0.9);
    const QColor rgb = tint.toRgb();
    auto mix = [amount](double v) { return v + (1 - v) * amount; };
    return Color::rgb(mix(rgb.redF()), mix(rgb.greenF()), mix(rgb.blueF()), rgb.alphaF());
}

} // namespace

MusicEar::MusicEar(ForegroundActivity::Environment environment, Art art)
    : activity(std::move(environment))
    , m_env(std::move(art))
{
    Transaction transaction;
    transaction.setDisableActions(true);

    m_root = Layer::create();
    m_root->setBounds({ 0, 0, width, height });

    m_content = Layer::create();
    m_content->setFrame(m_root->bounds());
    // Matches m_shown starting false. The content is faded rather than the root, whose opacity
    // belongs to the chrome.
    m_content->setOpacity(0);
    m_root->addSublayer(m_content);

    m_artGlow = Layer::create();
    m_artGlow->setFrame({ 0, 0, 20, 20 });
    m_artGlow->setCornerRadius(5);
    m_artGlow->setBackgroundColor(Color::black());
    m_artGlow->setShadowOpacity(0.75);
    m_artGlow->setShadowRadius(7);
    m_artGlow->setShadowOffset({ 0, 0 });
    // Added before the art so that it lies behind; the art masks to its bounds, so the shadow
    // needs this unmasked layer to spread from.
    m_content->addSublayer(m_artGlow);

    // The layer engine rounds corners as circular arcs; at a 5-point radius on 20 points the continuous
    // curve differs by less than a pixel.
    m_art = Layer::create();
    m_art->setFrame({ 0, 0, 20, 20 });
    m_art->setCornerRadius(5);
    m_art->setMasksToBounds(true);
    m_art->setContentsGravity(ContentsGravity::ResizeAspectFill);
    m_content->addSublayer(m_art);

    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        LayerPtr bar = Layer::create();
        bar->setBounds({ 0, 0, 2.5, 14 });
        // Positions are bar centres: the first bar spans 29 to 31.5, and the last, centred on
        // 45.25, ends at 46.5, the ear's width. A change to the spacing or bar size must keep that
        // sum.
        bar->setPosition({ 30.25 + 5 * double(i), 10 });
        bar->setCornerRadius(1.25);
        bar->setBackgroundColor(Color::white(1, 0.9));
        m_content->addSublayer(bar);
        m_bars[i] = std::move(bar);
    }

    m_attachment = std::make_shared<EarAttachment>(m_root);
}

MusicEar::~MusicEar() = default;

bool MusicEar::shown() const
{
    return m_shown;
}

std::shared_ptr<ChromeAttachment> MusicEar::attachment() const
{
    return m_attachment;
}

bool MusicEar::reduceMotion() const
{
    return m_env.reduceMotion ? m_env.reduceMotion() : ReduceMotion::on();
}

void MusicEar::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // The cast holds because the constructor is the only place that sets m_attachment, and it
    // stores an EarAttachment.
    static_cast<EarAttachment&>(*m_attachment).setShown(shown);

    // A reversal in the middle of a fade carries on from where the content stands on screen.
    const AnimValue onScreen = m_content->presentationValue("opacity", mediaTime());
    // Has to be read before the opacity is set below. An ear hidden at 0.4 on its way in fades
    // from 0.4 to 0, still over the full 0.18 s. Without a number on screen, the layer's own
    // opacity serves.
    const double from = std::holds_alternative<double>(onScreen) ? std::get<double>(onScreen) : m_content->opacity();
    const double to = shown ? 1 : 0;

    Transaction transaction;
    transaction.setDisableActions(true);
    // The layer takes its final opacity now and the animation plays over it, so nothing has to be
    // set when the fade ends.
    m_content->setOpacity(to);
    BasicAnimation fade("opacity");
    fade.setFromValue(from);
    fade.setToValue(to);
    fade.setDuration(shown ? 0.32 : 0.18);
    fade.setTimingFunction(fadeCurve);
    m_content->addAnimation(fade, "fade");

    if (shown && !reduceMotion()) {
        SpringAnimation pop("transform.scale");
        pop.setFromValue(0.6);
        pop.setToValue(1.0);
        // Critical damping here would be about 29.7, so at 11 the art swings past full size before
        // it settles.
        pop.setDamping(11);
        pop.setStiffness(220);
        pop.setMass(1);
        // Asked for last, since the settling time depends on the damping, stiffness and mass set
        // above.
        pop.setDuration(pop.settlingDuration());
        m_art->addAnimation(pop, "pop");
        // The glow gets the same spring as the art, so the two stay together.
        m_artGlow->addAnimation(pop, "pop");
    }
}

void MusicEar::update(MusicPlayerID player, bool playing, const QColor& tint, double scale)
{
    std::optional<QString> artwork = m_env.artworkKey ? m_env.artworkKey(player) : std::nullopt;
    // The player is part of the key, so switching between two players without artwork still
    // changes the icon.
    const QString key = artwork.value_or(QStringLiteral("icon")) + MusicPlayerIDs::rawValue(player);
    const double contentsScale = std::isfinite(scale) && scale > 0 ? scale : 1;

    {
        Transaction transaction;
        transaction.setDisableActions(true);
        if (key != m_artKey) {
            m_artKey = key;
            std::optional<QImage> image = m_env.image ? m_env.image(player, 20, contentsScale) : std::nullopt;
            // Without a picture an empty image replaces the old one, so the previous player's art
            // does not linger.
            m_art->setContents(image ? *image : QImage());
            m_art->setContentsScale(contentsScale);
        }
        // An invalid tint leaves the glow's last colour, whereas the last bar below goes back to
        // white.
        if (tint.isValid())
            m_artGlow->setShadowColor(Color::fromQColor(tint.toRgb()));
        m_bars.back()->setBackgroundColor(towardWhite(tint, 0.3));
    }

    // m_playing starts empty, so the first update gets past this even when nothing plays. Later
    // updates with the same state stop here and leave a running dance undisturbed.
    if (m_playing == playing)
        return;
    m_playing = playing;
    const bool dance = playing && !reduceMotion();
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        Layer& bar = *m_bars[i];
        bar.removeAnimation("dance");
        if (!dance) {
            // A quarter of 14 points: the bars rest 3.5 points high.
            bar.setTransform(Transform3D::scale(1, 0.25, 1));
            continue;
        }
        bar.setTransform(Transform3D::identity());
        const double own = barBase[i];
        // The last bar takes the first one's base. Bar 0 runs 0.3, 1, 0.6, 0.85, 0.3; ending on
        // its starting value makes the loop seamless.
        const double next = barBase[(i + 1) % barBase.size()];
        KeyframeAnimation anim("transform.scale.y");
        anim.setValues({ own, 1.0, next + 0.15, 0.85, own });
        anim.setKeyTimes({ 0, 0.27, 0.5, 0.76, 1 });
        // Periods from 0.74 to 1.07 s and growing offsets keep the bars out of step.
        anim.setDuration(0.74 + 0.11 * double(i));
        anim.setTimeOffset(0.19 * double(i));
        anim.setRepeatCount(Animation::infinity);
        // One curve for each of the four intervals between the five values.
        anim.setTimingFunctions(std::vector<TimingFunction>(4, TimingFunction::easeInEaseOut()));
        anim.setFrameRateRange({ 15, 30, 30 });
        bar.addAnimation(anim, "dance");
    }
}

void renderMusicEarSnapshotLayer(const Layer& layer, PointF point, QPainter& painter)
{
    LayerPtr copy = layer.frozenCopy(mediaTime());
    copy->setOpacity(1);
    copy->setHidden(false);
    // The layer's own transform and position are dropped so that `point` alone decides where it
    // lands.
    copy->setTransform(Transform3D::identity());
    copy->setPosition({ 0, 0 });
    copy->setAnchorPoint({ 0, 0 });
    // In the ear's root the first sublayer is the content, whose opacity is 0 while hidden.
    if (!copy->sublayers().empty()) {
        const LayerPtr& content = copy->sublayers().front();
        content->setOpacity(1);
        content->setHidden(false);
    }
    const RectF bounds = copy->bounds();
    QPaintDevice* device = painter.device();
    const double dpr = device ? device->devicePixelRatioF() : 1;
    // The device size is in pixels, so dividing by the ratio gives the clip in logical units: 200
    // pixels at ratio 2 make 100.
    const QRectF clip = device ? QRectF(0, 0, device->width() / dpr, device->height() / dpr) : QRectF();
    painter.save();
    painter.translate(point.x - bounds.minX(), point.y - bounds.minY());
    // The frozen copy already holds the on-screen values as its own, so drawing the model is
    // enough.
    Compositor::render(painter, *copy, 0, Compositor::Mode::Model, clip);
    painter.restore();
}
