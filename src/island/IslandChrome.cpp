#include "island/IslandChrome.h"

#include "cat/CatRig.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "island/CompactStyle.h"
#include "island/IslandView.h"
#include "platform/ScreenState.h"
#include "platform/X11Panel.h"
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Transaction.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QTransform>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

using layers::Color;

namespace {

bool finite(const RectF& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

RectF grown(const RectF& r, double by)
{
    return { r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by };
}

QPainterPath moved(const QPainterPath& path, double dx, double dy)
{
    return path.translated(dx, dy);
}

bool dropShadow(IslandStyle style)
{
    return style == IslandStyle::glass || style == IslandStyle::ios;
}


std::shared_ptr<layers::GradientLayer> conic()
{
    auto g = layers::GradientLayer::create();
    g->setType(layers::GradientType::Conic);
    g->setStartPoint({ 0.5, 0.5 });
    g->setEndPoint({ 0.5, 0 });
    return g;
}

std::shared_ptr<layers::ShapeLayer> strokeMask(double width)
{
    auto m = layers::ShapeLayer::create();
    m->setFillColor(Color::clear());
    m->setStrokeColor(Color::white(1));
    m->setLineWidth(width);
    return m;
}

std::shared_ptr<layers::ShapeLayer> borderLine(double alpha, double width)
{
    auto line = layers::ShapeLayer::create();
    line->setFillColor(Color::clear());
    line->setLineJoin(layers::LineJoin::Round);
    line->setStrokeColor(Color::white(1, alpha));
    line->setLineWidth(width);
    line->setAnchorPoint({ 0, 0 });
    return line;
}

layers::LayerPtr host()
{
    auto l = layers::Layer::create();
    l->setAnchorPoint({ 0, 0 });
    return l;
}

// One turn of a conic gradient's colours from a start angle, as 17 end points.
layers::KeyframeAnimation sweepTurn(double phase)
{
    layers::KeyframeAnimation turn("endPoint");
    std::vector<layers::AnimValue> points;
    for (int i = 0; i <= 16; ++i) {
        double theta = (i * 0.0625 + phase) * 2 * std::numbers::pi;
        points.emplace_back(PointF { 0.5 + 0.5 * std::sin(theta), 0.5 + 0.5 * std::cos(theta) });
    }
    turn.setValues(std::move(points));
    turn.setCalculationMode(layers::KeyframeAnimation::CalculationMode::Linear);
    return turn;
}

} // namespace

Color IslandChrome::glassTint(int material, BehindBlur blur)
{
    // A dark grey behind heads-up surfaces, a lighter one behind popovers.
    const Color tint = material == popoverMaterial ? Color::white(0.32, 0.62) : Color::white(0.1, 0.74);
    if (blur == BehindBlur::offered)
        return tint;
    // Unblurred, the desktop's text would read through the widgets as sharply as their own. The tint
    // becomes the grey it shows over black (what a desktop without a compositor shows) and lets only
    // 4 % through: a white line behind the open Glass island stays under 1.2:1 against the tint around
    // it, while the island's captions keep more than 4.5:1 over it.
    return Color::white(tint.red * tint.alpha, unblurredTintAlpha);
}

IslandChrome::Environment IslandChrome::Environment::standard()
{
    Environment env;
    env.reduceMotion = [] { return ReduceMotion::on(); };
    env.background = [] { return IslandPrefs::background(); };
    env.leftCompact = [] { return CompactPrefs::style(CompactSide::left).has_value(); };
    env.rightCompact = [] { return CompactPrefs::style(CompactSide::right).has_value(); };
    env.screenUnavailable = [] { return ScreenState::shared().unavailable(); };
    env.behindBlur = [] { return X11Panel::blurBehindOffered() ? BehindBlur::offered : BehindBlur::none; };
    env.after = [](double seconds, std::function<void()> step) {
        QTimer::singleShot(std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000)), std::move(step));
    };
    return env;
}

IslandChrome::IslandChrome(Environment environment)
    : m_env(std::move(environment))
    , m_token(std::make_shared<int>(0))
{
    if (!m_env.reduceMotion)
        m_env.reduceMotion = [] { return false; };
    if (!m_env.background)
        m_env.background = [] { return IslandPrefs::Background::classic; };
    if (!m_env.leftCompact)
        m_env.leftCompact = [] { return false; };
    if (!m_env.rightCompact)
        m_env.rightCompact = [] { return false; };
    if (!m_env.screenUnavailable)
        m_env.screenUnavailable = [] { return false; };
    if (!m_env.behindBlur)
        m_env.behindBlur = [] { return BehindBlur::none; };
    if (!m_env.after)
        m_env.after = Environment::standard().after;
    build();
}

IslandChrome::~IslandChrome() = default;

void IslandChrome::setupGlowMask(layers::ShapeLayer& mask, double width, double radius)
{
    mask.setFillColor(Color::clear());
    mask.setStrokeColor(Color::white(1));
    mask.setLineWidth(width);
    mask.setShadowColor(Color::white(1));
    mask.setShadowOpacity(1);
    mask.setShadowRadius(radius);
    mask.setShadowOffset({ 0, 0 });
}

void IslandChrome::build()
{
    layers::Transaction transaction;
    transaction.setDisableActions(true);

    m_glass = host();
    m_glass->setHidden(true);
    m_glassMask = layers::ShapeLayer::create();
    m_glassMask->setFillColor(Color::white(1));
    m_glassMask->setAnchorPoint({ 0, 0 });
    m_glass->setMask(m_glassMask);

    m_under = host();
    m_over = host();

    // Under the drawing, back to front.
    m_shadowHost = host();
    m_shadowCut = layers::ShapeLayer::create();
    m_shadowCut->setAnchorPoint({ 0, 0 });
    m_shadowCut->setFillColor(Color::white(1));
    m_shadowCut->setFillRule(layers::FillRule::EvenOdd);
    m_shadowHost->setMask(m_shadowCut);
    m_shadow = layers::ShapeLayer::create();
    m_shadow->setAnchorPoint({ 0, 0 });
    m_shadow->setFillColor(Color::black());
    m_shadow->setShadowColor(Color::black());
    m_shadow->setShadowOpacity(0);
    m_shadow->setShadowRadius(16);
    m_shadow->setShadowOffset({ 0, -6 });
    m_shadowHost->addSublayer(m_shadow);
    m_under->addSublayer(m_shadowHost);

    m_auraHost = host();
    m_auraHost->setOpacity(0);
    m_aura = conic();
    m_auraMask = layers::ShapeLayer::create();
    setupGlowMask(*m_auraMask, 7, 20);
    m_aura->setMask(m_auraMask);
    m_auraHost->addSublayer(m_aura);
    m_under->addSublayer(m_auraHost);

    m_bloom = conic();
    m_bloom->setOpacity(0);
    m_bloomMask = layers::ShapeLayer::create();
    setupGlowMask(*m_bloomMask, 10, 28);
    m_bloom->setMask(m_bloomMask);
    m_under->addSublayer(m_bloom);

    m_halo = conic();
    m_halo->setOpacity(0);
    m_haloMask = layers::ShapeLayer::create();
    setupGlowMask(*m_haloMask, 4, 14);
    m_halo->setMask(m_haloMask);
    m_under->addSublayer(m_halo);

    for (Ripple& ripple : m_ripples) {
        ripple.gradient = conic();
        ripple.gradient->setOpacity(0);
        ripple.mask = layers::ShapeLayer::create();
        setupGlowMask(*ripple.mask, 2, 6);
        ripple.gradient->setMask(ripple.mask);
        m_under->addSublayer(ripple.gradient);
    }

    m_hoverRippleHost = host();
    m_hoverRippleHost->setOpacity(0);
    m_hoverBloom = conic();
    m_hoverBloom->setColors(hoverWaveColors());
    m_hoverBloom->setOpacity(0.6);
    m_hoverBloomMask = layers::ShapeLayer::create();
    setupGlowMask(*m_hoverBloomMask, 10, 28);
    m_hoverBloom->setMask(m_hoverBloomMask);
    m_hoverRippleHost->addSublayer(m_hoverBloom);
    m_under->addSublayer(m_hoverRippleHost);

    m_hoverHost = host();
    m_hoverHost->setOpacity(0);
    m_hoverFlow = conic();
    m_hoverFlow->setColors(hoverWaveColors());
    m_hoverFlowMask = layers::ShapeLayer::create();
    setupGlowMask(*m_hoverFlowMask, 4, 14);
    m_hoverFlow->setMask(m_hoverFlowMask);
    m_hoverHost->addSublayer(m_hoverFlow);
    m_under->addSublayer(m_hoverHost);

    // Over the drawing, back to front.
    m_borderOuter = borderLine(0.22, 1);
    m_borderInner = borderLine(0.09, 0.75);
    m_over->addSublayer(m_borderOuter);
    m_over->addSublayer(m_borderInner);

    m_sparks = layers::EmitterLayer::create();
    m_sparks->setAnchorPoint({ 0, 0 });
    m_sparks->setRenderMode(layers::EmitterRenderMode::Unordered);
    m_sparks->setBirthRate(0);
    m_sparks->setCells(sparkCells());
    m_over->addSublayer(m_sparks);

    m_shock = layers::ShapeLayer::create();
    m_shock->setFillColor(Color::clear());
    m_shock->setLineWidth(1.6);
    m_shock->setOpacity(0);
    m_over->addSublayer(m_shock);

    m_sheenHost = host();
    m_sheen = conic();
    m_sheen->setOpacity(0);
    m_sheen->setColors({ Color::white(1, 0), Color::white(1, 0.55), Color::white(1, 0), Color::white(1, 0),
        Color::rgb(1, 0.75, 0.45, 0.45), Color::white(1, 0) });
    m_sheen->setLocations({ 0, 0.08, 0.18, 0.5, 0.58, 0.68 });
    m_sheenMask = strokeMask(1.2);
    m_sheenMask->setAnchorPoint({ 0, 0 });
    m_sheen->setMask(m_sheenMask);
    m_sheenHost->addSublayer(m_sheen);
    m_over->addSublayer(m_sheenHost);

    m_rim = layers::GradientLayer::create();
    m_rim->setType(layers::GradientType::Axial);
    m_rim->setStartPoint({ 0.5, 0 });
    m_rim->setEndPoint({ 0.5, 1 });
    m_rim->setColors({ Color::white(1, 0.9), Color::white(1, 0), Color::white(1, 0.25) });
    m_rim->setLocations({ 0, 0.45, 1 });
    m_rim->setOpacity(0);
    m_rimMask = strokeMask(1.5);
    m_rimMask->setAnchorPoint({ 0, 0 });
    m_rim->setMask(m_rimMask);
    m_over->addSublayer(m_rim);
}

void IslandChrome::install(IslandView& view)
{
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    view.slot(IslandView::Slot::glass)->addSublayer(m_glass);
    // The view's slots take the place of the chrome's own hosts, keeping their layers' order.
    for (auto [from, slot] : { std::pair { m_under, IslandView::Slot::under }, std::pair { m_over, IslandView::Slot::over } }) {
        const layers::LayerPtr& target = view.slot(slot);
        std::vector<layers::LayerPtr> children = from->sublayers();
        for (const layers::LayerPtr& child : children)
            target->addSublayer(child);
    }
    m_under = view.slot(IslandView::Slot::under);
    m_over = view.slot(IslandView::Slot::over);
}

void IslandChrome::setLabel(std::shared_ptr<ChromeAttachment> label)
{
    if (m_label)
        m_label->root()->removeFromSuperlayer();
    m_label = std::move(label);
    if (!m_label)
        return;
    // Below the music ear and the cat.
    const layers::Layer* above = m_musicEar ? m_musicEar->root().get() : (m_cat ? m_cat->root().get() : nullptr);
    if (above)
        m_over->insertSublayerBelow(m_label->root(), above);
    else
        m_over->addSublayer(m_label->root());
    m_label->root()->setHidden(!m_catOn);
}

void IslandChrome::setMusicEar(std::shared_ptr<ChromeAttachment> ear)
{
    if (m_musicEar)
        m_musicEar->root()->removeFromSuperlayer();
    m_musicEar = std::move(ear);
    if (!m_musicEar)
        return;
    if (m_cat)
        m_over->insertSublayerBelow(m_musicEar->root(), m_cat->root().get());
    else
        m_over->addSublayer(m_musicEar->root());
    m_musicEar->root()->setHidden(!m_catOn);
}

IslandPrefs::Background IslandChrome::glassBackground() const
{
    // No native glass exists here: the simulated one stands in, as on systems without it.
    IslandPrefs::Background stored = m_env.background();
    return stored == IslandPrefs::Background::liquid ? IslandPrefs::Background::simulatedLiquid : stored;
}

void IslandChrome::apply(IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale)
{
    m_style = style;
    m_hoverEnabled = hoverGlow;
    m_borderOn = border;
    if (std::isfinite(scale) && scale > 0)
        m_scale = scale;
    m_catOn = catOn;

    if (style == IslandStyle::frosted)
        m_glassMaterial = hudMaterial;
    else if (style == IslandStyle::glass)
        m_glassMaterial = popoverMaterial;
    else if (m_env.background() == IslandPrefs::Background::blur)
        m_glassMaterial = hudMaterial;

    layers::Transaction transaction;
    transaction.setDisableActions(true);
    if (catOn) {
        if (!m_cat || m_cat->scale() != m_scale) {
            if (m_cat)
                m_cat->root()->removeFromSuperlayer();
            m_cat = std::make_unique<CatRig>(24, m_scale);
            m_over->addSublayer(m_cat->root());
        }
    } else if (m_cat) {
        m_cat->root()->removeFromSuperlayer();
        m_cat.reset();
    }
    if (m_label)
        m_label->root()->setHidden(!catOn);
    if (m_musicEar)
        m_musicEar->root()->setHidden(!catOn);
}

void IslandChrome::setGlowPath(const QPainterPath& glowPath, const SizeF& size)
{
    // The masks are the costliest layers to draw (a stroke with a shadow): handing them an unchanged
    // path would only make the compositor redraw them.
    if (glowPath == m_glowPath && size == m_glowSize)
        return;
    m_glowPath = glowPath;
    m_glowSize = size;
    ++m_glowPathChanges;
    const RectF bounds { 0, 0, size.width, size.height };
    std::vector<std::shared_ptr<layers::ShapeLayer>> masks
        = { m_hoverFlowMask, m_hoverBloomMask, m_auraMask, m_haloMask, m_bloomMask };
    for (const Ripple& ripple : m_ripples)
        masks.push_back(ripple.mask);
    for (const auto& mask : masks) {
        mask->setAnchorPoint({ 0, 0 });
        mask->setFrame(bounds);
        mask->setPath(glowPath);
    }
}

bool IslandChrome::sweepNow(const RectF& island, double border, double now)
{
    if (border <= 0.02) {
        m_lastSweepSize = {};
        return false;
    }
    bool resized = std::fabs(island.width - m_lastSweepSize.width) > 2 || std::fabs(island.height - m_lastSweepSize.height) > 2;
    if (!resized)
        return false;
    m_lastSweepSize = island.size();
    if (now < m_sweepUntil || m_env.reduceMotion())
        return false;
    m_sweepUntil = now + 2.4;
    return true;
}

void IslandChrome::update(const Frame& f)
{
    if (f.outline.isEmpty() || !finite(f.island) || !std::isfinite(f.open) || !std::isfinite(f.notice)
        || !std::isfinite(f.catAlpha))
        return;
    const RectF& island = f.island;
    const double open = f.open;
    const SizeF size = m_under->bounds().size();
    const RectF all { 0, 0, size.width, size.height };

    layers::Transaction transaction;
    transaction.setDisableActions(true);

    // 1. Glass.
    const IslandPrefs::Background background = glassBackground();
    int material = noMaterial;
    switch (background) {
    case IslandPrefs::Background::classic:
        material = m_style == IslandStyle::frosted ? hudMaterial : m_style == IslandStyle::glass ? popoverMaterial : noMaterial;
        break;
    case IslandPrefs::Background::black:
    case IslandPrefs::Background::liquid:
        break;
    case IslandPrefs::Background::blur:
        material = hudMaterial;
        break;
    case IslandPrefs::Background::simulatedLiquid:
        material = popoverMaterial;
        break;
    }
    const bool glassShown = material != noMaterial && open > 0.01;
    if (m_glass->isHidden() == glassShown)
        m_glass->setHidden(!glassShown);
    if (glassShown) {
        // A compositor may start, stop or switch its blur while the island is open.
        const BehindBlur blur = m_env.behindBlur();
        if (m_glassMaterial != material || m_glassBlur != blur || !m_glass->backgroundColor().isVisible()) {
            m_glassMaterial = material;
            m_glassBlur = blur;
            m_glass->setBackgroundColor(glassTint(material, blur));
        }
        m_glass->setFrame(all);
        m_glassMask->setFrame(all);
        m_glassMask->setPath(f.outline);
        m_glass->setOpacity(std::min(1.0, 1.4 * open));
    }
    std::optional<QPainterPath> blur = glassShown ? std::optional(f.outline) : std::nullopt;
    if (m_env.blurBehind && blur != m_blurRegion) {
        m_blurRegion = blur;
        m_env.blurBehind(blur);
    }

    // 3. Drop shadow, with the island's own area cut out of it (even-odd).
    m_shadowHost->setFrame(all);
    m_shadowCut->setFrame(all);
    QPainterPath cut;
    cut.addRect(0, 0, size.width, size.height);
    cut.addPath(f.outline);
    m_shadowCut->setPath(cut);
    m_shadow->setFrame(all);
    m_shadow->setPath(f.outline);
    m_shadow->setShadowPath(f.outline);
    m_shadow->setShadowOpacity(dropShadow(m_style) ? 0.55 * open : 0);
    m_shadow->setHidden(!dropShadow(m_style) || open < 0.01);
    // The host's mask covers the whole view and is drawn anew on every frame the outline moves: with no
    // shadow to cut, the host is hidden with it.
    m_shadowHost->setHidden(m_shadow->isHidden());

    // 4. Rim.
    const RectF rimFrame = grown(island, 2);
    m_rim->setFrame(rimFrame);
    m_rimMask->setFrame({ 0, 0, rimFrame.width, rimFrame.height });
    m_rimMask->setPath(moved(f.outline, -rimFrame.x, -rimFrame.y));
    double k = 0;
    if (background == IslandPrefs::Background::simulatedLiquid) {
        k = 0.54;
    } else {
        switch (m_style) {
        case IslandStyle::classic:
            k = 0;
            break;
        case IslandStyle::frosted:
            k = 0.1;
            break;
        case IslandStyle::glass:
            k = 0.26;
            break;
        case IslandStyle::ios:
            k = 0.16;
            break;
        }
    }
    m_rim->setOpacity(k * open);

    // 5. Border.
    const double b = m_borderOn ? std::max(open, f.notice) : 0;
    m_borderOuter->setFrame(all);
    m_borderOuter->setPath(f.outline);
    m_borderOuter->setOpacity(b);
    m_borderInner->setFrame(all);
    m_borderInner->setPath(inset(f.outline, island, 2));
    m_borderInner->setOpacity(b);

    // 6. Sheen, swept once along the outline when the bordered island changes size.
    m_sheenHost->setFrame(all);
    const RectF sheenFrame = grown(island, 3);
    m_sheen->setFrame(sheenFrame);
    m_sheenMask->setFrame({ 0, 0, sheenFrame.width, sheenFrame.height });
    m_sheenMask->setPath(moved(f.outline, -sheenFrame.x, -sheenFrame.y));
    m_sheenHost->setOpacity(0.9 * b);
    if (sweepNow(island, b, f.now)) {
        layers::AnimationGroup sweep;
        sweep.setDuration(2.4);
        sweep.setTimingFunction(layers::TimingFunction::easeInEaseOut());
        sweep.setFrameRateRange({ 30, 60, 60 });
        sweep.addAnimation(sweepTurn(QRandomGenerator::global()->generateDouble()));
        layers::KeyframeAnimation fade("opacity");
        fade.setValues({ 0.0, 1.0, 1.0, 0.0 });
        fade.setKeyTimes({ 0, 0.15, 0.6, 1 });
        fade.setTimingFunctions(
            { layers::TimingFunction(0.23, 1, 0.32, 1), layers::TimingFunction::linear(), layers::TimingFunction::easeOut() });
        sweep.addAnimation(fade);
        m_sheen->addAnimation(sweep, "sweep");
    }

    // 7–8. The glows follow the outline within the island grown by the chrome's reach.
    m_hoverIsland = island;
    m_hoverHost->setFrame(all);
    m_hoverRippleHost->setFrame(all);
    m_auraHost->setFrame(all);
    const RectF e = grown(island, effectReach);
    const PointF centre { island.midX(), island.midY() };
    std::vector<std::shared_ptr<layers::GradientLayer>> glows = { m_hoverFlow, m_hoverBloom, m_halo, m_bloom, m_aura };
    for (const Ripple& ripple : m_ripples)
        glows.push_back(ripple.gradient);
    for (const auto& glow : glows) {
        glow->setBounds({ 0, 0, e.width, e.height });
        glow->setPosition(centre);
    }
    setGlowPath(moved(f.outline, -e.x, -e.y), e.size());
    if (m_hoverLoops
        && (std::fabs(island.width - m_hoverLoopSize.width) > 1 || std::fabs(island.height - m_hoverLoopSize.height) > 1))
        startHoverLoops();
    m_aura->setOpacity((1 - 0.7 * std::min(f.notice, 1.0)) * std::max(0.0, 1 - 2.5 * open));

    // 9. The cat.
    if (m_cat) {
        const layers::LayerPtr& root = m_cat->root();
        if (f.catFrame)
            root->setPosition({ f.catFrame->minX() + m_cat->height() * 1.4 * 0.5, f.catFrame->midY() });
        root->setOpacity(f.catAlpha);
        if (f.catAlpha > 0.01) {
            const bool leftCompact = m_env.leftCompact();
            root->setHidden(leftCompact);
            m_cat->setRunning(!leftCompact && !m_env.screenUnavailable());
        } else {
            root->setHidden(true);
            m_cat->setRunning(false);
        }
    }

    // 10. The label and the music ear.
    const bool rightCompact = m_env.rightCompact();
    const bool earShown = m_musicEar && m_musicEar->shown();
    if (m_label) {
        const layers::LayerPtr& root = m_label->root();
        if (f.labelOrigin)
            root->setPosition({ root->bounds().width / 2 + f.labelOrigin->x, f.labelOrigin->y });
        root->setOpacity(earShown || rightCompact || f.activitySuppressesCatLabel ? 0 : f.catAlpha);
    }
    if (m_musicEar) {
        const layers::LayerPtr& root = m_musicEar->root();
        if (f.labelOrigin)
            root->setPosition({ root->bounds().width / 2 + f.labelOrigin->x, f.labelOrigin->y });
        root->setOpacity(!rightCompact || f.activityOwnsRight ? f.catAlpha : 0);
    }
}

QPainterPath IslandChrome::inset(const QPainterPath& outline, const RectF& island, double distance)
{
    const RectF r = island.standardized();
    // Dividing by at least 1 keeps a sliver of an island from blowing the factors up.
    double sx = (r.width - 2 * distance) / std::max(r.width, 1.0);
    double sy = (r.height - distance) / std::max(r.height, 1.0);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(r.midX()) || !std::isfinite(r.maxY()))
        return outline;
    // An inset deeper than the island collapses it onto the top edge's middle instead of mirroring it
    // outside the island.
    sx = std::max(sx, 0.0);
    sy = std::max(sy, 0.0);

    QTransform transform;
    transform.translate(r.midX(), r.maxY());
    transform.scale(sx, sy);
    transform.translate(-r.midX(), -r.maxY());
    return transform.map(outline);
}
