#include "cat/CatRig.h"

#include "cat/CatArt.h"
#include "cat/CatPaint.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/Transaction.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <list>
#include <tuple>

using layers::Animation;
using layers::AnimValue;
using layers::BasicAnimation;
using layers::KeyframeAnimation;
using layers::Layer;
using layers::LayerPtr;
using layers::TimingFunction;
using layers::Transform3D;

namespace {

const TimingFunction easeInOut = TimingFunction::easeInEaseOut();
constexpr TimingFunction easeOut(0.23, 1, 0.32, 1);
constexpr TimingFunction gentleOut(0.25, 0.1, 0.25, 1);
constexpr layers::FrameRateRange moveRate { 20, 30, 30 };

constexpr const char* ty = "transform.translation.y";
constexpr const char* tx = "transform.translation.x";
constexpr const char* rotation = "transform.rotation.z";

// A change of many properties at once that must not animate on its own.
struct Quietly {
    Quietly() { transaction.setDisableActions(true); }
    layers::Transaction transaction;
};

QColor bytes(int r, int g, int b, double alpha = 1)
{
    return CatPaint::rgb(static_cast<unsigned>((r << 16) | (g << 8) | b), alpha);
}

using CatPaint::fade;

void strokeRound(QPainter& p, const QPainterPath& path, const QColor& color, double width)
{
    CatPaint::stroke(p, path, color, width, Qt::RoundCap, Qt::RoundJoin);
}

// Two arcs, one per eye, from x0 to x1 at height y with their control at cy.
QPainterPath eyeArcs(double y, double controlY)
{
    QPainterPath arcs;
    for (double cx : CatArt::eyeCenters) {
        arcs.moveTo(cx - 7, y);
        arcs.quadTo(cx, controlY, cx + 7, y);
    }
    return arcs;
}

// Closed eyes: a light stroke, then the dark one 0.9 higher.
void drawEyeLines(QPainter& p, double y, double controlY)
{
    strokeRound(p, eyeArcs(y, controlY), bytes(255, 200, 144, 0.45), 3.4);
    strokeRound(p, eyeArcs(y - 0.9, controlY - 0.9), bytes(58, 26, 8), 2.7);
}

void drawShadow(QPainter& p)
{
    CatPaint::softEllipse(p, { 50, 95.5 }, 1.0 / 9, fade(Qt::black, 0.42, 0), 0, 36, CatPaint::before);
}

void drawFaceShade(QPainter& p)
{
    for (double x : CatArt::eyeCenters)
        CatPaint::softEllipse(p, { x, 51.8 }, 15.0 / 14, fade(bytes(168, 64, 12), 0.22, 0), 8, 14, CatPaint::before);
}

void drawBlush(QPainter& p)
{
    for (double fraction : { 0.17, 0.83 })
        CatPaint::softEllipse(p, { 4 + 92 * fraction, 13.5 + 0.64 * 79.5 }, 0.625, fade(bytes(255, 95, 114), 0.5, 0),
            0, 8, CatPaint::before);
}

// A glyph prop: filled under a drop shadow, shaded from white through the tint to the fill, outlined.
std::function<void(QPainter&)> glyph(QString text, QPointF at, double size, QColor fill, QColor tint)
{
    return [=](QPainter& p) {
        QPainterPath outline = CatArt::textPath(text, at, size, FontWeight::heavy);
        if (outline.isEmpty())
            return;
        CatPaint::withShadow(p, { { 0, -1.2 }, 2.2, bytes(0, 0, 0, 0.5) }, [&](QPainter& q) { q.fillPath(outline, fill); });
        QRectF box = outline.boundingRect();
        p.save();
        p.setClipPath(outline, Qt::IntersectClip);
        CatPaint::linear(p, { { 0, Qt::white }, { 0.4, tint }, { 1, fill } }, { box.center().x(), box.top() },
            { box.center().x(), box.bottom() }, CatPaint::both);
        p.restore();
        p.strokePath(outline, QPen(bytes(0, 0, 0, 0.18), 0.5));
    };
}

// A four-pointed star with a glow of its own colour and a white dot at its heart.
std::function<void(QPainter&)> sparkle(QPointF centre, double r, QColor color)
{
    return [=](QPainter& p) {
        const double cx = centre.x(), cy = centre.y();
        QPainterPath star({ cx, cy - r });
        star.quadTo(centre, { cx + r, cy });
        star.quadTo(centre, { cx, cy + r });
        star.quadTo(centre, { cx - r, cy });
        star.quadTo(centre, { cx, cy - r });
        star.closeSubpath();
        QColor glowColor = color;
        glowColor.setAlphaF(0.9f);
        CatPaint::withShadow(p, { { 0, 0 }, 3, glowColor }, [&](QPainter& q) { q.fillPath(star, color); });
        QPainterPath dot;
        dot.addEllipse(centre, 0.18 * r, 0.18 * r);
        p.fillPath(dot, CatPaint::rgb(0xFFFFFF, 0.9));
    };
}

// Part images depend only on their key, the rig's height and its scale, so every rig of the process
// shares them: the settings gallery shows many rigs of one size. Least recently used images leave
// first once the images pass the byte bound.
class SharedImages {
public:
    using Key = std::tuple<std::string, double, double>;

    static SharedImages& instance()
    {
        static SharedImages images;
        return images;
    }

    const QImage* find(const Key& key)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second.order);
        return &it->second.image;
    }

    void insert(const Key& key, const QImage& image)
    {
        if (m_entries.contains(key))
            return;
        m_order.push_front(key);
        m_entries.emplace(key, Entry { image, m_order.begin() });
        m_bytes += static_cast<std::size_t>(image.sizeInBytes());
        while (m_bytes > CatRig::sharedImageBytes && m_order.size() > 1) {
            auto last = m_entries.find(m_order.back());
            m_bytes -= static_cast<std::size_t>(last->second.image.sizeInBytes());
            m_entries.erase(last);
            m_order.pop_back();
        }
    }

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        QImage image;
        std::list<Key>::iterator order;
    };
    std::map<Key, Entry> m_entries;
    std::list<Key> m_order;
    std::size_t m_bytes = 0;
};

std::vector<AnimValue> numbers(const std::vector<double>& values)
{
    return { values.begin(), values.end() };
}

}

// ---- the tree ----

CatRig::CatRig(double height, double scale)
    : m_height(height)
    , m_scale(scale)
{
    build();
}

std::size_t CatRig::sharedImageCount()
{
    return SharedImages::instance().size();
}

QImage CatRig::image(const std::string& key, const Draw& draw)
{
    if (auto it = m_images.find(key); it != m_images.end())
        return it->second;
    SharedImages::Key shared { key, m_height, m_scale };
    if (const QImage* kept = SharedImages::instance().find(shared)) {
        m_images[key] = *kept;
        return *kept;
    }
    auto made = CatArt::image(m_height, m_scale, draw);
    if (!made) {
        // Left without contents; asked for again, it is tried again.
        m_images.erase(key);
        return {};
    }
    SharedImages::instance().insert(shared, *made);
    m_images[key] = *made;
    return *made;
}

LayerPtr CatRig::layerAt(double pivotX, double pivotY) const
{
    const double width = 1.4 * m_height, height = m_height;
    auto layer = Layer::create();
    layer->setBounds({ 0, 0, width, height });
    PointF anchor { pivotX / CatArt::designWidth, 1 - pivotY / CatArt::designHeight };
    layer->setAnchorPoint(anchor);
    layer->setPosition({ anchor.x * width, anchor.y * height });
    return layer;
}

LayerPtr CatRig::imageLayer(const std::string& key, const Draw& draw, double pivotX, double pivotY)
{
    LayerPtr layer = layerAt(pivotX, pivotY);
    layer->setContents(image(key, draw));
    layer->setContentsScale(m_scale);
    layer->setContentsGravity(layers::ContentsGravity::Resize);
    return layer;
}

void CatRig::build()
{
    Quietly quietly;
    Parts& t = m_parts;
    const double u = m_height / 100;
    const double width = 1.4 * m_height;
    constexpr double cx = 70, cy = 50; // the box's centre

    t.root = Layer::create();
    t.root->setBounds({ 0, 0, width, m_height });
    t.root->setMasksToBounds(false);

    t.lookShadow = layerAt(cx, cy);
    t.shadow = imageLayer("shadow", drawShadow, 50, 95.5);
    t.lookShadow->addSublayer(t.shadow);
    t.root->addSublayer(t.lookShadow);

    t.body = layerAt(50, 95);
    t.root->addSublayer(t.body);
    t.spikes = imageLayer("spikes", CatArt::spikes, 50, 55);
    t.body->addSublayer(t.spikes);

    const double earX = 92.0 * 4 / 21;
    const double earLookY = 13.5 + 79.5 * 5 / 26, earY = 13.5 + 79.5 * 17 / 78;
    t.lookEarL = layerAt(4 + earX, earLookY);
    t.earL = imageLayer("earL", [](QPainter& p) { CatArt::ears(p, true); }, 4 + earX, earY);
    t.lookEarL->addSublayer(t.earL);
    t.body->addSublayer(t.lookEarL);
    t.lookEarR = layerAt(96 - earX, earLookY);
    t.earR = imageLayer("earR", [](QPainter& p) { CatArt::ears(p, false); }, 96 - earX, earY);
    t.lookEarR->addSublayer(t.earR);
    t.body->addSublayer(t.lookEarR);

    t.lookHead = layerAt(50, 55);
    t.head = imageLayer("head", CatArt::head, cx, cy);
    t.lookHead->addSublayer(t.head);
    t.body->addSublayer(t.lookHead);

    t.lookSpec = layerAt(cx, cy);
    t.spec = imageLayer("spec", CatArt::spec, cx, cy);
    t.lookSpec->addSublayer(t.spec);
    t.body->addSublayer(t.lookSpec);

    t.lookFace = layerAt(cx, cy);
    t.faceShade = imageLayer("faceShade", drawFaceShade, cx, cy);
    t.blushLayer = imageLayer("blush", drawBlush, cx, cy);
    t.eyes = layerAt(50, CatArt::eyeLine);
    t.scleraLayer = imageLayer("sclera", [](QPainter& p) { CatArt::sclera(p, false); }, cx, cy);
    t.scleraWide = imageLayer("scleraWide", [](QPainter& p) { CatArt::sclera(p, true); }, cx, cy);
    t.lookPupils = layerAt(cx, cy);
    t.pupilsLayer = imageLayer("pupils", [](QPainter& p) { CatArt::pupils(p, false); }, cx, cy);
    t.pupilsSmall = imageLayer("pupilsSmall", [](QPainter& p) { CatArt::pupils(p, true); }, cx, cy);
    t.lookPupils->addSublayer(t.pupilsLayer);
    t.lookPupils->addSublayer(t.pupilsSmall);
    t.eyes->addSublayer(t.scleraLayer);
    t.eyes->addSublayer(t.scleraWide);
    t.eyes->addSublayer(t.lookPupils);
    // Smiling and sleeping eyes bulge up and down from the same line.
    t.happyEyes = imageLayer("happy", [](QPainter& p) { drawEyeLines(p, 54.2, 45.2); }, cx, cy);
    t.closedEyes = imageLayer("closed", [](QPainter& p) { drawEyeLines(p, 52.2, 58.2); }, cx, cy);
    for (const LayerPtr& layer : { t.faceShade, t.blushLayer, t.eyes, t.happyEyes, t.closedEyes })
        t.lookFace->addSublayer(layer);
    t.body->addSublayer(t.lookFace);

    t.glow = layerAt(cx, cy);
    t.glowImage = imageLayer("glow", CatArt::screenGlow, cx, cy);
    t.glow->addSublayer(t.glowImage);
    t.body->addSublayer(t.glow);

    for (int i = 0; i < 2; ++i) {
        QPointF rest = CatArt::pawRest[static_cast<std::size_t>(i)];
        LayerPtr look = layerAt(cx, cy);
        LayerPtr pose = layerAt(cx, cy);
        LayerPtr paw = imageLayer("paw" + std::to_string(i), [rest](QPainter& p) { CatArt::paw(p, rest); }, rest.x(),
            rest.y());
        pose->addSublayer(paw);
        look->addSublayer(pose);
        t.body->addSublayer(look);
        (i == 0 ? t.lookPawL : t.lookPawR) = look;
        (i == 0 ? t.posePawL : t.posePawR) = pose;
        (i == 0 ? t.pawL : t.pawR) = paw;
    }

    // The laptop is cut off 16 units below the box, so it can slide out of sight.
    t.laptopClip = Layer::create();
    t.laptopClip->setFrame({ 0, -16 * u, width, m_height + 16 * u });
    t.laptopClip->setMasksToBounds(true);
    t.laptopPose = Layer::create();
    t.laptopPose->setFrame({ 0, 16 * u, width, m_height });
    t.laptopBase = imageLayer("laptopBase", CatArt::laptopBase, cx, cy);
    t.lid = imageLayer("lid", CatArt::laptopLid, 50, 91.5);
    t.laptopPose->addSublayer(t.laptopBase);
    t.laptopPose->addSublayer(t.lid);
    t.laptopClip->addSublayer(t.laptopPose);
    t.root->addSublayer(t.laptopClip);

    t.laptopPose->setTransform(Transform3D::translation(0, -30 * u));
    // Slid out it lies wholly under the clip: hidden, it costs nothing to draw.
    t.laptopClip->setOpacity(0);
    t.lid->setTransform(Transform3D::scale(1, 0.06, 1));
    for (const LayerPtr& layer : { t.spikes, t.scleraWide, t.pupilsSmall, t.happyEyes, t.closedEyes, t.blushLayer, t.glow })
        layer->setOpacity(0);
}

LayerPtr CatRig::prop(const std::string& key, const Draw& draw)
{
    Quietly quietly;
    auto layer = Layer::create();
    layer->setContents(image(key, draw));
    layer->setContentsScale(m_scale);
    layer->setBounds(m_parts.root->bounds());
    layer->setAnchorPoint({ 0.5, 0.5 });
    layer->setPosition({ 0.7 * m_height, 0.5 * m_height });
    m_parts.root->insertSublayerBelow(layer, m_parts.laptopClip.get());
    m_props.push_back(layer);
    return layer;
}

// ---- animation builders ----

bool CatRig::idleRate() const
{
    return m_state == CatState::fishing || m_state == CatState::sleeping || m_state == CatState::focusing;
}

layers::FrameRateRange CatRig::loopRate() const
{
    return idleRate() ? layers::FrameRateRange { 8, 15, 12 } : layers::FrameRateRange { 10, 30, 24 };
}

void CatRig::loop(const LayerPtr& layer, const std::string& keyPath, std::vector<double> values,
    std::vector<double> keyTimes, double duration, double offset, double delay, std::vector<TimingFunction> timings)
{
    if (m_reduceMotion)
        return;
    KeyframeAnimation animation(keyPath);
    std::size_t count = values.size();
    animation.setValues(numbers(values));
    if (!keyTimes.empty())
        animation.setKeyTimes(std::move(keyTimes));
    animation.setDuration(duration);
    animation.setRepeatCount(Animation::infinity);
    animation.setTimeOffset(offset);
    if (delay > 0)
        animation.setBeginTime(layer->currentTime() + delay);
    animation.setCalculationMode(KeyframeAnimation::CalculationMode::Linear);
    if (timings.empty())
        timings.assign(count < 3 ? 1 : count - 1, easeInOut);
    animation.setTimingFunctions(std::move(timings));
    animation.setRemovedOnCompletion(false);
    animation.setFrameRateRange(loopRate());
    layer->addAnimation(animation, keyPath);
}

void CatRig::fade(const LayerPtr& layer, double target, double duration, double delay)
{
    double current = layer->presentation(layers::mediaTime()).opacity;
    {
        Quietly quietly;
        layer->removeAnimation("fade");
        layer->setOpacity(target);
    }
    if (duration <= 0 || std::abs(current - target) <= 0.01)
        return;
    BasicAnimation animation("opacity");
    animation.setFromValue(current);
    animation.setToValue(target);
    animation.setDuration(duration);
    animation.setTimingFunction(easeOut);
    if (delay > 0) {
        animation.setBeginTime(layer->currentTime() + delay);
        animation.setFillMode(layers::FillMode::Backwards);
    }
    animation.setFrameRateRange(moveRate);
    layer->addAnimation(animation, "fade");
}

void CatRig::move(const LayerPtr& layer, const Transform3D& target, double duration, double delay)
{
    Transform3D current = layer->presentation(layers::mediaTime()).transform;
    {
        Quietly quietly;
        layer->removeAnimation("move");
        layer->setTransform(target);
    }
    if (duration <= 0 || current == target)
        return;
    BasicAnimation animation("transform");
    animation.setFromValue(current);
    animation.setToValue(target);
    animation.setDuration(duration);
    animation.setTimingFunction(easeOut);
    if (delay > 0) {
        animation.setBeginTime(layer->currentTime() + delay);
        animation.setFillMode(layers::FillMode::Backwards);
    }
    animation.setFrameRateRange(moveRate);
    layer->addAnimation(animation, "move");
}

// The slid-out laptop is wholly clipped, yet a visible layer is walked and drawn every frame; it stays
// shown until the slide ends, then goes, so every frame has the same pixels as before.
void CatRig::hideOnceOut(double slide)
{
    const LayerPtr& clip = m_parts.laptopClip;
    {
        Quietly quietly;
        clip->removeAnimation("hide");
        clip->setOpacity(0);
    }
    if (slide <= 0)
        return;
    BasicAnimation shown("opacity");
    shown.setFromValue(1.0);
    shown.setToValue(1.0);
    shown.setDuration(slide);
    shown.setFrameRateRange(moveRate);
    clip->addAnimation(shown, "hide");
}

void CatRig::blink(double period, bool twice)
{
    if (m_reduceMotion)
        return;
    // The eyes stay open for most of the period and close within its last 7 % (twice in the last 14 %).
    std::vector<double> values = twice ? std::vector<double> { 1, 1, 0.08, 1, 1, 0.08, 1 } : std::vector<double> { 1, 1, 0.08, 1 };
    std::vector<double> times = twice ? std::vector<double> { 0, 0.86, 0.885, 0.91, 0.94, 0.965, 1 }
                                      : std::vector<double> { 0, 0.93, 0.965, 1 };
    loop(m_parts.eyes, "transform.scale.y", std::move(values), std::move(times), period);
}

// ---- looking ----

std::vector<std::pair<LayerPtr, CatRig::LookPart>> CatRig::lookLayers() const
{
    const Parts& t = m_parts;
    return { { t.lookFace, LookPart::face }, { t.lookPupils, LookPart::pupils }, { t.lookEarL, LookPart::earL },
        { t.lookEarR, LookPart::earR }, { t.lookHead, LookPart::head }, { t.lookSpec, LookPart::spec },
        { t.lookPawL, LookPart::pawL }, { t.lookPawR, LookPart::pawR }, { t.lookShadow, LookPart::shadow } };
}

Transform3D CatRig::lookPose(LookPart part, PointF look) const
{
    const double u = m_height / 100, x = look.x, y = look.y;
    switch (part) {
    case LookPart::face:
        return Transform3D::translation(8.5 * x * u, -3.8 * y * u);
    case LookPart::pupils:
        return Transform3D::translation(2.8 * x * u, -2.4 * y * u);
    case LookPart::head:
        return Transform3D::translation(1.3 * x * u, -0.6 * y * u).scaled(1 - 0.02 * std::abs(x), 1, 1);
    case LookPart::spec:
        // Against the face: the highlight's parallax.
        return Transform3D::translation(-1.2 * x * u, 0.6 * y * u);
    case LookPart::earL:
    case LookPart::earR: {
        // The ear on the side looked toward narrows, the other widens a little; looking down flattens both.
        double s = part == LookPart::earR ? x : -x;
        double sx = s >= 0 ? 1 - 0.12 * s : 1 + 0.05 * std::abs(s);
        return Transform3D::translation(3 * x * u, -1.2 * y * u).scaled(sx, 1 - 0.08 * std::max(y, 0.0), 1);
    }
    case LookPart::pawL:
    case LookPart::pawR:
        return Transform3D::translation(2 * x * u, 0);
    case LookPart::shadow:
        return Transform3D::translation(-0.8 * x * u, 0);
    }
    return {};
}

void CatRig::setLook(PointF look, double duration, std::optional<TimingFunction> timing)
{
    const double now = layers::mediaTime();
    for (const auto& [layer, part] : lookLayers()) {
        Transform3D target = lookPose(part, look);
        Transform3D current = layer->presentation(now).transform;
        {
            Quietly quietly;
            layer->removeAnimation("look");
            layer->removeAnimation("lookAround");
            layer->setTransform(target);
        }
        if (duration <= 0 || current == target)
            continue;
        BasicAnimation animation("transform");
        animation.setFromValue(current);
        animation.setToValue(target);
        animation.setDuration(duration);
        animation.setTimingFunction(timing.value_or(easeOut));
        animation.setFrameRateRange(moveRate);
        layer->addAnimation(animation, "look");
    }
}

void CatRig::addLookAround(double delay)
{
    if (m_reduceMotion)
        return;
    // Ahead, a glance left, back, right and slightly up, down-right, and back: 11 s.
    static const std::vector<double> times = { 0, 0.12, 0.2, 0.34, 0.42, 0.52, 0.6, 0.72, 0.78, 0.9, 1 };
    static const std::vector<PointF> points = { { 0, 0 }, { 0, 0 }, { -0.9, 0.05 }, { -0.9, 0.05 }, { 0, 0 }, { 0, 0 },
        { 0.85, -0.15 }, { 0.85, -0.15 }, { 0.55, 0.45 }, { 0.55, 0.45 }, { 0, 0 } };
    for (const auto& [layer, part] : lookLayers()) {
        KeyframeAnimation animation("transform");
        std::vector<AnimValue> poses;
        for (PointF point : points)
            poses.emplace_back(lookPose(part, point));
        animation.setValues(std::move(poses));
        animation.setKeyTimes(times);
        animation.setDuration(11);
        animation.setRepeatCount(Animation::infinity);
        if (delay > 0)
            animation.setBeginTime(layer->currentTime() + delay);
        animation.setCalculationMode(KeyframeAnimation::CalculationMode::Linear);
        animation.setTimingFunctions(std::vector<TimingFunction>(times.size() - 1, easeInOut));
        animation.setRemovedOnCompletion(false);
        animation.setFrameRateRange(loopRate());
        layer->addAnimation(animation, "lookAround");
    }
}

PointF CatRig::restLook(CatState state)
{
    switch (state) {
    case CatState::working:
    case CatState::busy:
        return { 0, 0.75 };
    case CatState::waiting:
    case CatState::fishing:
    case CatState::error:
        return { 0, 0 };
    case CatState::music:
        return { 0, -0.3 };
    case CatState::sleeping:
        return { 0, 0.5 };
    case CatState::happy:
        return { 0, -0.1 };
    case CatState::eating:
        return { 0, 0.6 };
    case CatState::message:
        return { 0.75, -0.05 };
    case CatState::focusing:
        return { 0.3, 0.55 };
    }
    return {};
}

void CatRig::follow(std::optional<PointF> look)
{
    if (!m_state)
        return;
    bool followsHere = *m_state == CatState::fishing || *m_state == CatState::waiting;
    if (look && followsHere) {
        if (m_reduceMotion)
            return;
        PointF clamped { std::clamp(look->x, -1.0, 1.0), std::clamp(look->y, -0.6, 1.0) };
        if (!std::isfinite(clamped.x) || !std::isfinite(clamped.y))
            return;
        if (m_following && m_lastLook && std::abs(clamped.x - m_lastLook->x) < 0.03
            && std::abs(clamped.y - m_lastLook->y) < 0.03)
            return;
        m_following = true;
        m_lastLook = clamped;
        setLook(clamped, 0.3, gentleOut);
        return;
    }
    // A held look is let go also with reduce motion on, at once: otherwise the cat would stare at the
    // old pointer position until the state changes.
    if (!m_following)
        return;
    m_following = false;
    m_lastLook.reset();
    setLook(restLook(*m_state), m_reduceMotion ? 0 : 0.45, easeOut);
    if (*m_state == CatState::fishing)
        addLookAround(0.5);
}

void CatRig::yawn(double duration)
{
    if (m_state != CatState::fishing || m_reduceMotion || !(duration > 0) || !std::isfinite(duration))
        return;
    auto close = [&](const LayerPtr& layer, std::vector<double> values) {
        KeyframeAnimation animation("opacity");
        animation.setValues(numbers(values));
        animation.setKeyTimes({ 0, 0.15, 0.75, 1 });
        animation.setTimingFunctions({ easeInOut, easeInOut, easeInOut });
        animation.setDuration(duration);
        animation.setBeginTime(layer->currentTime());
        animation.setFrameRateRange(loopRate());
        animation.setRemovedOnCompletion(true);
        layer->addAnimation(animation, "yawn");
    };
    close(m_parts.eyes, { 1, 0, 0, 1 });
    close(m_parts.closedEyes, { 0, 1, 1, 0 });
}

// ---- running and stills ----

void CatRig::setRunning(bool running)
{
    Layer& root = *m_parts.root;
    if (!running) {
        if (root.speed() == 0)
            return;
        double paused = root.currentTime();
        root.setSpeed(0);
        root.setTimeOffset(paused);
        return;
    }
    if (root.speed() != 0)
        return;
    double paused = root.timeOffset();
    root.setSpeed(1);
    root.setTimeOffset(0);
    root.setBeginTime(0);
    root.setBeginTime(root.currentTime() - paused);
}

std::optional<QImage> CatRig::snapshot(double pixelsPerPoint, bool props)
{
    auto showProps = [&](bool shown) {
        Quietly quietly;
        for (const LayerPtr& layer : m_props)
            layer->setHidden(!shown);
    };
    showProps(props);
    std::optional<QImage> result;
    double width = std::trunc(1.4 * m_height * pixelsPerPoint);
    double height = std::trunc(m_height * pixelsPerPoint);
    if (std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 && width <= 16384 && height <= 16384) {
        QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            image.setColorSpace(CatArt::space());
            image.fill(Qt::transparent);
            // The rig in its own space: wherever and however the host placed the root, for this render
            // it sits at the origin, upright.
            Layer& root = *m_parts.root;
            Quietly quietly;
            const PointF position = root.position(), anchor = root.anchorPoint();
            const Transform3D placed = root.transform();
            root.setAnchorPoint({ 0, 0 });
            root.setPosition({ 0, 0 });
            root.setTransform(Transform3D::identity());
            layers::Compositor::renderModelTo(image, root, root.bounds(), pixelsPerPoint);
            root.setTransform(placed);
            root.setPosition(position);
            root.setAnchorPoint(anchor);
            result = std::move(image);
        }
    }
    showProps(true);
    return result;
}

// ---- states ----

void CatRig::bounce()
{
    static const std::vector<std::pair<double, double>> scales = { { 1, 1 }, { 1.06, 0.9 }, { 0.96, 1.07 }, { 1.01, 0.99 },
        { 1, 1 } };
    for (const LayerPtr& layer : { m_parts.lookShadow, m_parts.body }) {
        KeyframeAnimation pop("transform");
        std::vector<AnimValue> values;
        for (auto [sx, sy] : scales)
            values.emplace_back(Transform3D::scale(sx, sy, 1));
        pop.setValues(std::move(values));
        pop.setKeyTimes({ 0, 0.18, 0.46, 0.75, 1 });
        pop.setDuration(0.5);
        pop.setTimingFunctions(std::vector<TimingFunction>(4, easeInOut));
        pop.setFrameRateRange(moveRate);
        layer->addAnimation(pop, "pop");
    }
}

void CatRig::set(CatState state, bool reduceMotion)
{
    if (m_state && *m_state == state)
        return;
    const std::optional<CatState> previous = m_state;
    m_state = state;
    m_reduceMotion = reduceMotion;
    const bool instant = reduceMotion || !previous;
    auto isTyping = [](std::optional<CatState> s) { return s == CatState::working || s == CatState::busy; };
    const bool typing = isTyping(state);
    const bool wasTyping = isTyping(previous);
    const double u = m_height / 100;
    const Parts& t = m_parts;
    auto timed = [instant](double seconds) { return instant ? 0.0 : seconds; };

    {
        Quietly quietly;
        for (const LayerPtr& layer : { t.body, t.shadow, t.spikes, t.earL, t.earR, t.eyes, t.pupilsLayer, t.pupilsSmall,
                 t.pawL, t.pawR, t.blushLayer, t.glowImage })
            layer->removeAllAnimations();
        // A stretch in progress would otherwise draw sleeping eyes over the new state's eyes.
        t.closedEyes->removeAnimation("yawn");
        for (const LayerPtr& layer : m_props)
            layer->removeFromSuperlayer();
        m_props.clear();
    }

    if (!instant)
        bounce();

    enum class Eyes { normal, wide, happy, closed };
    Eyes eyes = Eyes::normal;
    bool blush = false;
    switch (state) {
    case CatState::music:
    case CatState::happy:
    case CatState::eating:
        eyes = Eyes::happy;
        blush = true;
        break;
    case CatState::sleeping:
        eyes = Eyes::closed;
        break;
    case CatState::error:
        eyes = Eyes::wide;
        break;
    case CatState::message:
        blush = true;
        break;
    default:
        break;
    }
    const double eyeFade = timed(0.14);
    fade(t.scleraLayer, eyes == Eyes::normal ? 1 : 0, eyeFade);
    fade(t.pupilsLayer, eyes == Eyes::normal ? 1 : 0, eyeFade);
    fade(t.scleraWide, eyes == Eyes::wide ? 1 : 0, eyeFade);
    fade(t.pupilsSmall, eyes == Eyes::wide ? 1 : 0, eyeFade);
    fade(t.happyEyes, eyes == Eyes::happy ? 1 : 0, eyeFade);
    fade(t.closedEyes, eyes == Eyes::closed ? 1 : 0, eyeFade);
    fade(t.blushLayer, blush ? 1 : 0, timed(0.2));
    fade(t.spikes, state == CatState::error ? 1 : 0, timed(0.18));

    double typingDelay = 0;
    if (!typing && wasTyping) {
        move(t.lid, Transform3D::scale(1, 0.06, 1), timed(0.22));
        move(t.laptopPose, Transform3D::translation(0, -30 * u), timed(0.36), timed(0.16));
        hideOnceOut(timed(0.16 + 0.36));
        fade(t.glow, 0, timed(0.18));
    } else if (!typing && !previous) {
        Quietly quietly;
        t.glow->setOpacity(0);
    } else if (typing && !wasTyping) {
        {
            Quietly quietly;
            t.laptopClip->removeAnimation("hide");
            t.laptopClip->setOpacity(1);
        }
        move(t.laptopPose, Transform3D::identity(), timed(0.42));
        move(t.lid, Transform3D::identity(), timed(0.3), timed(0.36));
        fade(t.glow, 1, timed(0.3), timed(0.5));
        typingDelay = timed(0.72);
    }

    struct PawPose {
        double dx, dy;
    };
    PawPose left { 0, 0 }, right { 0, 0 };
    switch (state) {
    case CatState::working:
    case CatState::busy:
        left = { 8.5, -22 };
        right = { -8.5, -22 };
        break;
    case CatState::sleeping:
        left = { 2, 2 };
        right = { -2, 2 };
        break;
    case CatState::happy:
        left = { -15, -14 };
        right = { 15, -14 };
        break;
    case CatState::error:
        left = { -17, -19 };
        right = { 17, -19 };
        break;
    case CatState::eating:
        left = { 6, -9 };
        right = { -6, -9 };
        break;
    case CatState::message:
        right = { 13, -10 };
        break;
    case CatState::focusing:
        left = { 4, -1 };
        right = { -4, -1 };
        break;
    default:
        break;
    }
    const double pawDelay = typing && !wasTyping ? timed(0.12) : 0;
    move(t.posePawL, Transform3D::translation(left.dx * u, -left.dy * u), timed(0.34), pawDelay);
    move(t.posePawR, Transform3D::translation(right.dx * u, -right.dy * u), timed(0.34), pawDelay);

    bool keepsFollowing = m_following && (state == CatState::fishing || state == CatState::waiting);
    if (!keepsFollowing) {
        m_following = false;
        m_lastLook.reset();
        setLook(restLook(state), timed(0.35), easeOut);
    }

    stateAnimations(state, typingDelay, instant);
}

void CatRig::stateAnimations(CatState state, double D, bool instant)
{
    const double u = m_height / 100;
    const Parts& t = m_parts;
    // Translations in the tables are design units, upward positive.
    auto units = [u](std::vector<double> values) {
        for (double& v : values)
            v *= u;
        return values;
    };
    const std::vector<double> even;

    switch (state) {
    case CatState::working:
        loop(t.body, ty, units({ 0, 0.8, 0 }), even, 0.68, 0, D);
        loop(t.pawL, ty, units({ 0, -3.6, 0 }), even, 0.34, 0, D);
        loop(t.pawR, ty, units({ 0, -3.6, 0 }), even, 0.34, 0.17, D);
        loop(t.pupilsLayer, tx, units({ -1.3, 1.3, -1.3 }), even, 2.4);
        loop(t.glowImage, "opacity", { 0.8, 1, 0.85, 0.95, 0.8 }, even, 1.8);
        blink(4.2, false);
        break;
    case CatState::busy: {
        loop(t.body, ty, units({ 0, 1.1, 0 }), even, 0.44, 0, D);
        loop(t.pawL, ty, units({ 0, -3.8, 0 }), even, 0.22, 0, D);
        loop(t.pawR, ty, units({ 0, -3.8, 0 }), even, 0.22, 0.11, D);
        loop(t.pupilsLayer, tx, units({ -2, -2, 2, 2, -2 }), { 0, 0.4, 0.5, 0.9, 1 }, 1.4);
        loop(t.glowImage, "opacity", { 0.75, 1, 0.8, 1, 0.75 }, even, 0.9);
        blink(2.8, false);
        LayerPtr drop = prop("drop", [](QPainter& p) { CatArt::drop(p, { 92, 19 }); });
        loop(drop, ty, units({ 4, 4, -10 }), { 0, 0.2, 1 }, 1.3);
        loop(drop, "opacity", { 0, 1, 1, 0 }, { 0, 0.2, 0.75, 1 }, 1.3);
        break;
    }
    case CatState::waiting: {
        loop(t.body, rotation, { 0.07, -0.07, 0.07 }, even, 2.8);
        loop(t.pawL, ty, units({ 0, 1.6, 0, 0 }), { 0, 0.15, 0.3, 1 }, 1.2);
        loop(t.pawR, ty, units({ 0, 1.6, 0, 0 }), { 0, 0.15, 0.3, 1 }, 1.2, 0.6);
        blink(3.2, false);
        LayerPtr question = prop("question", glyph("?", { 100, 40 }, 34, bytes(232, 164, 0), bytes(255, 230, 128)));
        loop(question, ty, units({ 0, 3, 0 }), even, 1.3);
        loop(question, "opacity", { 0.6, 1, 0.6 }, even, 1.3);
        break;
    }
    case CatState::fishing: {
        loop(t.body, "transform.scale.y", { 1, 1.03, 1 }, even, 3.4);
        loop(t.body, "transform.scale.x", { 1, 0.988, 1 }, even, 3.4);
        loop(t.shadow, "transform.scale.x", { 1, 0.97, 1 }, even, 3.4);
        loop(t.earR, rotation, { 0, 0, -0.3, 0, 0 }, { 0, 0.8, 0.84, 0.88, 1 }, 5.2);
        blink(5.4, true);
        if (!m_following)
            addLookAround(instant ? 0 : 0.4);
        LayerPtr fish = prop("fish", [](QPainter& p) { CatArt::fish(p, { 104, 70 }, 24, 0x2F8FD8, false); });
        loop(fish, ty, units({ 0, 6, 0 }), even, 2.2);
        loop(fish, rotation, { 0.12, -0.12, 0.12 }, even, 1.1);
        break;
    }
    case CatState::music: {
        loop(t.body, rotation, { 0.09, -0.09, 0.09 }, even, 1.8);
        loop(t.earL, rotation, { 0, 0.14, 0 }, even, 0.9);
        loop(t.earR, rotation, { 0, -0.14, 0 }, even, 0.9, 0.45);
        loop(t.pawL, ty, units({ 0, 2, 0 }), even, 0.9);
        loop(t.pawR, ty, units({ 0, 2, 0 }), even, 0.9, 0.45);
        for (int i = 0; i < 2; ++i) {
            LayerPtr note = prop("note" + std::to_string(i),
                i == 0 ? glyph(QStringLiteral("♪"), { 98, 62 }, 30, bytes(224, 64, 140), bytes(255, 179, 218))
                       : glyph(QStringLiteral("♫"), { 114, 62 }, 30, bytes(58, 158, 224), bytes(196, 235, 255)));
            loop(note, ty, units({ -2, 30 }), even, 2, i);
            loop(note, "opacity", { 0, 1, 1, 0 }, { 0, 0.2, 0.7, 1 }, 2, i);
        }
        break;
    }
    case CatState::sleeping:
        loop(t.body, "transform.scale.y", { 1, 1.04, 1 }, even, 4.2);
        loop(t.body, rotation, { -0.05, -0.05 }, even, 1);
        loop(t.shadow, "transform.scale.x", { 1, 0.97, 1 }, even, 4.2);
        for (int i = 0; i < 2; ++i) {
            LayerPtr z = prop("z" + std::to_string(i), glyph(QStringLiteral("z"), { 96.0 + 12 * i, 46.0 - 8 * i },
                                                           22.0 + 6 * i, bytes(142, 162, 240), bytes(228, 234, 255)));
            loop(z, ty, units({ -4, 22 }), even, 3, 1.5 * i);
            loop(z, "opacity", { 0, 1, 0 }, { 0, 0.3, 1 }, 3, 1.5 * i);
        }
        break;
    case CatState::happy: {
        const TimingFunction rise(0.2, 0.6, 0.4, 1), fall(0.6, 0, 0.8, 0.4);
        const std::vector<double> hop = { 0, 0.22, 0.44, 1 };
        loop(t.body, ty, units({ 0, 4.5, 0, 0 }), hop, 1.1, 0, 0, { rise, fall, easeInOut });
        loop(t.shadow, "transform.scale.x", { 1, 0.8, 1, 1 }, hop, 1.1, 0, 0, { rise, fall, easeInOut });
        loop(t.shadow, "opacity", { 1, 0.55, 1, 1 }, hop, 1.1, 0, 0, { rise, fall, easeInOut });
        loop(t.pawL, ty, units({ 0, 2.4, 0 }), even, 0.55);
        loop(t.pawR, ty, units({ 0, 2.4, 0 }), even, 0.55, 0.27);
        const QPointF centres[] = { { 104, 28 }, { 124, 46 }, { 110, 62 } };
        const QColor colours[] = { bytes(255, 224, 102), bytes(255, 255, 255), bytes(255, 179, 217) };
        for (int i = 0; i < 3; ++i) {
            LayerPtr spark = prop("spark" + std::to_string(i), sparkle(centres[i], 7 - i, colours[i]));
            loop(spark, "opacity", { 0, 1, 0 }, even, 1.2, 0.4 * i);
        }
        break;
    }
    case CatState::error: {
        loop(t.spikes, "transform.scale", { 1, 1.06, 1 }, even, 0.6);
        loop(t.earL, rotation, { 0.32, 0.32 }, even, 1);
        loop(t.earR, rotation, { -0.32, -0.32 }, even, 1);
        loop(t.body, tx, units({ 0, -1.6, 1.6, -1.2, 1.2, 0, 0 }), { 0, 0.06, 0.12, 0.18, 0.24, 0.3, 1 }, 1.8);
        loop(t.pawL, ty, units({ 0, 1.4, 0 }), even, 0.3);
        loop(t.pawR, ty, units({ 0, 1.4, 0 }), even, 0.3, 0.15);
        LayerPtr bang = prop("bang", glyph(QStringLiteral("!"), { 104, 44 }, 38, bytes(216, 38, 28), bytes(255, 154, 144)));
        loop(bang, "opacity", { 1, 0.4, 1 }, even, 0.9);
        break;
    }
    case CatState::eating: {
        loop(t.body, "transform.scale.y", { 1, 0.955, 1 }, even, 0.38);
        LayerPtr snack = prop("snack", [](QPainter& p) { CatArt::fish(p, { 37, 80 }, 26, 0xD99A4E, true); });
        loop(snack, rotation, { 0.05, -0.05, 0.05 }, even, 0.38);
        loop(t.pawL, ty, units({ 0, 1.2, 0 }), even, 0.38);
        loop(t.pawR, ty, units({ 0, 1.2, 0 }), even, 0.38);
        break;
    }
    case CatState::message: {
        loop(t.body, rotation, { 0, -0.08, -0.08, 0 }, { 0, 0.25, 0.8, 1 }, 2.4);
        loop(t.earL, rotation, { 0, 0.12, 0 }, even, 0.8);
        loop(t.earR, rotation, { 0, -0.12, 0 }, even, 0.8);
        loop(t.pawR, ty, units({ 0, 2.2, 0 }), even, 0.8);
        blink(3.0, false);
        LayerPtr bubble = prop("bubble", [](QPainter& p) { CatArt::bubble(p, { 114, 38 }); });
        loop(bubble, ty, units({ 0, 3, 0 }), even, 1.2);
        loop(bubble, "opacity", { 0.78, 1, 0.78 }, even, 1.2);
        break;
    }
    case CatState::focusing: {
        loop(t.body, "transform.scale.y", { 1, 1.025, 1 }, even, 3.2);
        loop(t.pawR, ty, units({ 0, 0, 1.2, 0, 0 }), { 0, 0.6, 0.7, 0.8, 1 }, 3.2);
        blink(5.2, false);
        LayerPtr tomato = prop("tomato", [](QPainter& p) { CatArt::tomato(p, { 114, 68 }, 14); });
        loop(tomato, "opacity", { 0.82, 1, 0.82 }, even, 2);
        loop(tomato, ty, units({ 0, 1.5, 0 }), even, 2);
        break;
    }
    }
}
