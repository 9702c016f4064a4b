// The chrome's effects: the hover glow, the notice pulse, the aura, the spark burst and the music tint.
// Each is a set of layer animations started on a change of state; nothing here runs per frame.

#include "island/IslandChrome.h"

#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/Transaction.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

using layers::Color;

namespace {

constexpr layers::TimingFunction islandCurve { 0.23, 1, 0.32, 1 };

Color hex(unsigned rgb)
{
    return Color::rgb(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

layers::ColorList hexList(std::initializer_list<unsigned> values)
{
    layers::ColorList list;
    for (unsigned v : values)
        list.push_back(hex(v));
    return list;
}

// Turns a conic gradient's colours once around the outline, forever, at most 30 frames a second.
layers::KeyframeAnimation circularDrift(double duration, double beginTime = 0)
{
    layers::KeyframeAnimation drift("endPoint");
    std::vector<layers::AnimValue> points;
    for (int i = 0; i <= 12; ++i) {
        double theta = i / 12.0 * 2 * std::numbers::pi;
        points.emplace_back(PointF { 0.5 + 0.5 * std::sin(theta), 0.5 + 0.5 * std::cos(theta) });
    }
    drift.setValues(std::move(points));
    drift.setDuration(duration);
    drift.setBeginTime(beginTime);
    drift.setRepeatCount(layers::Animation::infinity);
    drift.setFrameRateRange({ 15, 30, 30 });
    return drift;
}

// The opacity on screen now, or the model's when nothing moves it.
double presentedOpacity(const layers::Layer& layer)
{
    layers::AnimValue v = layer.presentationValue("opacity", layers::mediaTime());
    if (const double* d = std::get_if<double>(&v))
        return *d;
    return layer.opacity();
}

void fadeOpacity(layers::Layer& layer, double from, double to, double duration)
{
    layers::BasicAnimation fade("opacity");
    fade.setFromValue(from);
    fade.setToValue(to);
    fade.setDuration(duration);
    fade.setTimingFunction(islandCurve);
    layer.setOpacity(to);
    layer.addAnimation(fade, "fade");
}

Color blended(const Color& c, const Color& toward, double amount)
{
    auto mix = [&](double a, double b) { return a + (b - a) * amount; };
    return { mix(c.red, toward.red), mix(c.green, toward.green), mix(c.blue, toward.blue), c.alpha };
}

QImage dotImage()
{
    QImage dot(8, 8, QImage::Format_ARGB32_Premultiplied);
    if (dot.isNull())
        return {};
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return dot;
}

} // namespace

layers::ColorList IslandChrome::colors(NoticeTone tone)
{
    switch (tone) {
    case NoticeTone::done:
        return hexList({ 0x34C759, 0xB4F5C4, 0x1F9E45, 0x34C759, 0x7BE39A, 0x34C759 });
    case NoticeTone::waiting:
        return hexList({ 0xFFB020, 0xFFE2A3, 0xE08A00, 0xFFB020, 0xFFCF6B, 0xFFB020 });
    case NoticeTone::error:
        return hexList({ 0xFF453A, 0xFFB3AD, 0xD0261C, 0xFF453A, 0xFF8077, 0xFF453A });
    case NoticeTone::message:
        return hexList({ 0x07C160, 0xA8F0C6, 0x05964A, 0x07C160, 0x5BE38F, 0x07C160 });
    case NoticeTone::info:
        break;
    }
    return hexList({ 0x4DA3FF, 0xC2E0FF, 0x1E6FD9, 0x4DA3FF, 0x8CC4FF, 0x4DA3FF });
}

layers::ColorList IslandChrome::hoverWaveColors()
{
    layers::ColorList list;
    for (double a : { 0.10, 0.55, 0.12, 0.06, 0.35, 0.08 })
        list.push_back(Color::white(1, a));
    return list;
}

layers::ColorList IslandChrome::musicColors(const QColor& color)
{
    Color c = Color::fromQColor(color.toRgb());
    Color light = blended(c, Color::white(1, c.alpha), 0.4);
    Color dark = blended(c, Color::black(c.alpha), 0.25);
    return { c, light, dark, c, light, c };
}

std::vector<layers::EmitterCell> IslandChrome::sparkCells()
{
    static const QImage dot = dotImage();
    std::vector<layers::EmitterCell> cells;
    for (auto [rgb, rate] : { std::pair { 0x5BE584u, 150.0 }, std::pair { 0xB7F5C8u, 60.0 }, std::pair { 0xFFD60Au, 70.0 } }) {
        layers::EmitterCell cell;
        cell.contents = dot;
        cell.color = hex(rgb);
        cell.birthRate = rate;
        cell.lifetime = 0.8;
        cell.lifetimeRange = 0.25;
        cell.velocity = 120;
        cell.velocityRange = 55;
        cell.emissionRange = 2 * std::numbers::pi;
        cell.scale = 0.42;
        cell.scaleRange = 0.2;
        cell.scaleSpeed = -0.7;
        cell.alphaSpeed = -1.3;
        cell.yAcceleration = -40;
        cells.push_back(cell);
    }
    return cells;
}

void IslandChrome::setHover(bool on, double now)
{
    const bool target = on && m_hoverEnabled;
    if (target != m_hoverOn) {
        m_hoverOn = target;
        const double from = presentedOpacity(*m_hoverHost);
        layers::Transaction transaction;
        transaction.setDisableActions(true);
        for (const layers::LayerPtr& layer : { m_hoverHost, m_hoverRippleHost })
            fadeOpacity(*layer, from, target ? 1 : 0, target ? 0.35 : 0.16);
        if (target) {
            // A drift still running from the last hover keeps its phase.
            if (!m_hoverLoops)
                m_hoverBegin = layers::mediaTime();
            startHoverLoops();
        } else {
            m_hoverOffAt = now + 0.16 + 0.05;
        }
        return;
    }
    if (!target && m_hoverLoops && now >= m_hoverOffAt) {
        m_hoverFlow->removeAllAnimations();
        m_hoverBloom->removeAllAnimations();
        m_hoverLoops = false;
    }
}

void IslandChrome::startHoverLoops()
{
    m_hoverLoops = true;
    m_hoverLoopSize = m_hoverIsland.size();
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    m_hoverFlow->removeAllAnimations();
    m_hoverBloom->removeAllAnimations();
    if (!m_env.reduceMotion() && m_hoverLoopSize.width > 4 && m_hoverLoopSize.height > 4) {
        // Begun in the past, a drift restarted after a size change goes on at the angle it had reached.
        layers::KeyframeAnimation drift = circularDrift(6, m_hoverBegin);
        m_hoverFlow->addAnimation(drift, "drift");
        m_hoverBloom->addAnimation(drift, "drift");
    } else {
        m_hoverFlow->setEndPoint({ 0.5, 0 });
        m_hoverBloom->setEndPoint({ 0.5, 0 });
    }
}

void IslandChrome::pulse(NoticeTone tone, double d, double now)
{
    const layers::ColorList palette = colors(tone);
    const bool reduced = m_env.reduceMotion();
    layers::Transaction transaction;
    transaction.setDisableActions(true);

    // Rises in 0.35 s, eases down while held, falls in the last 0.6 s.
    layers::KeyframeAnimation fade("opacity");
    fade.setKeyTimes({ 0, 0.35 / d, 1 - 0.6 / d, 1 });
    fade.setTimingFunctions({ islandCurve, layers::TimingFunction::linear(), layers::TimingFunction::easeOut() });
    fade.setDuration(d);
    for (auto [layer, peak, held] : { std::tuple { m_halo, 0.95, 0.75 }, std::tuple { m_bloom, 0.6, 0.45 } }) {
        layer->setColors(palette);
        layer->removeAllAnimations();
        fade.setValues({ 0.0, peak, held, 0.0 });
        layer->addAnimation(fade, "fade");
        if (!reduced)
            layer->addAnimation(circularDrift(4), "drift");
    }

    const double mediaNow = layers::mediaTime();
    for (size_t i = 0; i < m_ripples.size(); ++i) {
        const auto& gradient = m_ripples[i].gradient;
        gradient->setColors(palette);
        gradient->removeAllAnimations();
        if (reduced)
            continue;
        layers::AnimationGroup ring;
        ring.setDuration(1.4);
        ring.setTimingFunction(islandCurve);
        ring.setBeginTime(mediaNow + 0.1 + 0.45 * double(i));
        ring.setFillMode(layers::FillMode::Backwards);
        ring.setRepeatDuration(std::max(d - 1.2, 1.4));
        layers::BasicAnimation grow("transform.scale");
        grow.setFromValue(1.0);
        grow.setToValue(1.16);
        ring.addAnimation(grow);
        layers::KeyframeAnimation flash("opacity");
        flash.setValues({ 0.0, 0.4, 0.0 });
        flash.setKeyTimes({ 0, 0.12, 1 });
        ring.addAnimation(flash);
        gradient->addAnimation(ring, "ripple");
    }
    m_haloUntil = now + d;
}

void IslandChrome::stopPulse()
{
    m_halo->removeAllAnimations();
    m_bloom->removeAllAnimations();
    for (const Ripple& ripple : m_ripples)
        ripple.gradient->removeAllAnimations();
    m_haloUntil = 0;
}

void IslandChrome::setAura(AuraKind kind)
{
    if (kind == m_auraKind)
        return;
    m_auraKind = kind;
    const layers::ColorList working = hexList({ 0x4DA3FF, 0x8B5CFF, 0xFF6AD5, 0x4DA3FF, 0x6E7BFF, 0xC86BFF, 0x4DA3FF });
    double target = 0;
    double drift = 0;
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    switch (kind) {
    case AuraKind::none:
        break;
    case AuraKind::working:
        m_aura->setColors(working);
        target = 0.6;
        drift = 6;
        break;
    case AuraKind::busy:
        m_aura->setColors(working);
        target = 0.8;
        drift = 3;
        break;
    case AuraKind::waiting:
        m_aura->setColors(hexList({ 0xFFB020, 0xFFD27A, 0xFF9500, 0xFFB020, 0xFFC24D, 0xFFB020 }));
        target = 0.85;
        drift = 6;
        break;
    case AuraKind::music:
        m_aura->setColors(hexList({ 0xE8735A, 0xFFB199, 0xD9674E, 0xE8735A, 0xF2A07F, 0xE8735A }));
        target = 0.45;
        drift = 9;
        break;
    }
    fadeOpacity(*m_auraHost, presentedOpacity(*m_auraHost), target, target == 0 ? 0.4 : 0.6);
    m_aura->removeAnimation("drift");
    m_aura->removeAnimation("breathe");
    if (kind == AuraKind::none || m_env.reduceMotion())
        return;
    // The aura turns and breathes for as long as its state lasts (an approval may wait ten minutes):
    // it is drawn at ten pictures a second where nothing faster asks, the pace of the notch cat's own
    // loops beside it, so that its pictures fall on the cat's frames and the closed island changes on
    // screen ten times a second rather than twenty. A soft glow breathing over 1.8 s does not move an
    // edge a picture.
    constexpr layers::FrameRateRange auraRate { 10, 30, 30 };
    layers::KeyframeAnimation turn = circularDrift(drift);
    turn.setFrameRateRange(auraRate);
    m_aura->addAnimation(turn, "drift");
    if (kind == AuraKind::waiting) {
        layers::KeyframeAnimation breathe("opacity");
        breathe.setValues({ 0.45, 1.0, 0.45 });
        breathe.setDuration(1.8);
        breathe.setRepeatCount(layers::Animation::infinity);
        breathe.setTimingFunctions({ layers::TimingFunction::easeInEaseOut(), layers::TimingFunction::easeInEaseOut() });
        // At the drift's pace: the two together make one picture.
        breathe.setFrameRateRange(auraRate);
        m_aura->addAnimation(breathe, "breathe");
    }
}

void IslandChrome::setMusicTint(const QColor& color)
{
    const QString key = color.name(QColor::HexArgb) + u' ' + QString::number(int(color.spec()));
    if (key == m_musicTintKey)
        return;
    m_musicTintKey = key;
    if (m_auraKind != AuraKind::music)
        return;
    // The one change that cross-fades: implicit actions on, over 0.8 s.
    layers::Transaction transaction;
    transaction.setAnimationDuration(0.8);
    m_aura->setColors(musicColors(color));
}

void IslandChrome::celebrate(PointF p, double delay)
{
    {
        layers::Transaction transaction;
        transaction.setDisableActions(true);
        m_sparks->setFrame(m_over->bounds());
        m_sparks->setEmitterPosition(p);
        m_shock->setFrame({ p.x - 14, p.y - 14, 28, 28 });
        QPainterPath ring;
        ring.addEllipse(QRectF(0, 0, 28, 28));
        m_shock->setPath(ring);
        m_shock->setStrokeColor(hex(0x5BE584).withAlpha(0.95));
    }
    const double t0 = layers::mediaTime() + delay;
    m_sparks->setBeginTime(t0);
    m_sparks->setBirthRate(1);

    std::weak_ptr<int> alive = m_token;
    auto sparks = m_sparks;
    m_env.after(delay + 0.07, [alive, sparks] {
        if (alive.lock())
            sparks->setBirthRate(0);
    });

    // No backwards fill: held at its start, the ring would stand at 0.9 under the notch through the whole
    // delay, before the island has widened round it. Until t0 the layer's model opacity (0) shows.
    layers::AnimationGroup ring;
    ring.setDuration(0.85);
    ring.setBeginTime(t0);
    ring.setTimingFunction(layers::TimingFunction(0.2, 0.8, 0.3, 1));
    layers::BasicAnimation grow("transform.scale");
    grow.setFromValue(0.8);
    grow.setToValue(2.8);
    ring.addAnimation(grow);
    layers::BasicAnimation fade("opacity");
    fade.setFromValue(0.9);
    fade.setToValue(0.0);
    ring.addAnimation(fade);
    m_shock->addAnimation(ring, "ring");
}
