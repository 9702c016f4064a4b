/*
 * Keeps a tree of layers, each with model properties, its own time line and a list of animations,
 * and works out what the tree shows at a given moment. Time enters at the root as media time and
 * is converted layer by layer on the way down, while changes travel up: notifyChanged raises
 * revision counters as far as the root and calls the observer there. The kept results of
 * presentedAt, pruneFinished and activeFrameRateRange are checked against those counters, so a
 * change that bypassed notifyChanged would leave them stale.
 */
#include "platform/layers/Layer.h"

#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/SpringAnimation.h"
#include "platform/layers/Transaction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace layers {

namespace {

// The setters below drop NaN and infinite values through these overloads. A NaN is also unequal to
// itself, so without the check setting it again would count as a change every time.
bool finite(double v)
{
    return std::isfinite(v);
}
bool finite(PointF p)
{
    return finite(p.x) && finite(p.y);
}
bool finite(SizeF s)
{
    return finite(s.width) && finite(s.height);
}
bool finite(const RectF& r)
{
    return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height);
}
bool finite(const Color& c)
{
    return finite(c.red) && finite(c.green) && finite(c.blue) && finite(c.alpha);
}

// Looks through nested groups. collectActivity uses it to keep counting a layer that is invisible
// now but may be fading in.
bool animatesOpacity(const Animation& animation)
{
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        for (const auto& child : group->animations())
            if (animatesOpacity(*child))
                return true;
        return false;
    }
    return parseKeyPath(animation.keyPath()) == KeyPath::Opacity;
}

// The fields an animation (a group: its children) may write, each once.
void collectFields(const Animation& animation, std::vector<KeyPath>& fields)
{
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        for (const auto& child : group->animations())
            collectFields(*child, fields);
        return;
    }
    // Each field is listed once however many animations write it, because presentedAt copies the
    // whole field back from the model.
    KeyPath field = writtenField(animation.path());
    if (field != KeyPath::Unknown && std::find(fields.begin(), fields.end(), field) == fields.end())
        fields.push_back(field);
}

} // namespace

Layer::Layer() = default;

// Sublayers and the mask may live on through other shared pointers, and their way up is a raw
// pointer, so it must be cleared before this layer is gone.
Layer::~Layer()
{
    for (auto& sub : m_sublayers)
        sub->m_superlayer = nullptr;
    if (m_mask) {
        m_mask->m_superlayer = nullptr;
        m_mask->m_isMask = false;
    }
}

// removeFromSuperlayer calls shared_from_this, which needs the layer to be owned by a shared
// pointer from the start.
std::shared_ptr<Layer> Layer::create()
{
    return std::shared_ptr<Layer>(new Layer);
}

// ---- model ----

void Layer::setBounds(const RectF& bounds)
{
    if (finite(bounds) && m_model.bounds != bounds)
        change(KeyPath::Bounds, [&](LayerProperties& p) { p.bounds = bounds; });
}

void Layer::setPosition(PointF position)
{
    if (finite(position) && m_model.position != position)
        change(KeyPath::Position, [&](LayerProperties& p) { p.position = position; });
}

void Layer::setAnchorPoint(PointF anchor)
{
    if (finite(anchor) && m_model.anchorPoint != anchor)
        change(KeyPath::AnchorPoint, [&](LayerProperties& p) { p.anchorPoint = anchor; });
}

// The upright box around the transformed bounds, so a rotated layer has a frame larger than its
// bounds. Bounds of 100 × 50 with the anchor at 0.5, 0.5 and position 200, 100 give the frame 150,
// 75, 100, 50 when the transform is identity.
RectF Layer::frame() const
{
    QRectF mapped = layerToParent(m_model).mapRect(
        QRectF(m_model.bounds.x, m_model.bounds.y, m_model.bounds.width, m_model.bounds.height));
    return { mapped.x(), mapped.y(), mapped.width(), mapped.height() };
}

// Solves for size and position as if the transform were identity, and keeps the origin of the
// bounds. Frame 10, 20, 100, 50 with the anchor at 0.5, 0.5 sets the position to 60, 45. It makes
// up to two separate changes, the bounds first.
void Layer::setFrame(const RectF& frame)
{
    if (!finite(frame))
        return;
    RectF f = frame.standardized();
    setBounds({ m_model.bounds.x, m_model.bounds.y, f.width, f.height });
    setPosition({ f.x + m_model.anchorPoint.x * f.width, f.y + m_model.anchorPoint.y * f.height });
}

void Layer::setTransform(const Transform3D& transform)
{
    if (transform.isFinite() && !(m_model.transform == transform))
        change(KeyPath::Transform, [&](LayerProperties& p) { p.transform = transform; });
}

void Layer::setOpacity(double opacity)
{
    if (finite(opacity) && m_model.opacity != opacity)
        change(KeyPath::Opacity, [&](LayerProperties& p) { p.opacity = opacity; });
}

void Layer::setHidden(bool hidden)
{
    if (m_model.hidden == hidden)
        return;
    // implicitAnimationWanted turns KeyPath::Unknown down, so the properties changed under it here
    // and below have no path to animate along.
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.hidden = hidden; });
}

void Layer::setMasksToBounds(bool masks)
{
    if (m_model.masksToBounds == masks)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.masksToBounds = masks; });
}

void Layer::setContents(const QImage& image)
{
    // Compares identity, not pixels: copies that still share their data have the same key, while a
    // separately built image with equal pixels counts as new contents.
    if (m_model.contents.cacheKey() == image.cacheKey())
        return;
    change(KeyPath::Contents, [&](LayerProperties& p) { p.contents = image; });
}

void Layer::setContentsScale(double scale)
{
    if (finite(scale) && scale > 0 && m_model.contentsScale != scale)
        change(KeyPath::Unknown, [&](LayerProperties& p) { p.contentsScale = scale; });
}

void Layer::setContentsGravity(ContentsGravity gravity)
{
    if (m_model.contentsGravity == gravity)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.contentsGravity = gravity; });
}

void Layer::setBackgroundColor(const Color& color)
{
    if (finite(color) && m_model.backgroundColor != color)
        change(KeyPath::BackgroundColor, [&](LayerProperties& p) { p.backgroundColor = color; });
}

void Layer::setCornerRadius(double radius)
{
    if (finite(radius) && m_model.cornerRadius != radius)
        change(KeyPath::CornerRadius, [&](LayerProperties& p) { p.cornerRadius = radius; });
}

void Layer::setBorderColor(const Color& color)
{
    if (finite(color) && m_model.borderColor != color)
        change(KeyPath::BorderColor, [&](LayerProperties& p) { p.borderColor = color; });
}

void Layer::setBorderWidth(double width)
{
    if (finite(width) && m_model.borderWidth != width)
        change(KeyPath::BorderWidth, [&](LayerProperties& p) { p.borderWidth = width; });
}

void Layer::setShadowColor(const Color& color)
{
    if (finite(color) && m_model.shadowColor != color)
        change(KeyPath::ShadowColor, [&](LayerProperties& p) { p.shadowColor = color; });
}

void Layer::setShadowOpacity(double opacity)
{
    if (finite(opacity) && m_model.shadowOpacity != opacity)
        change(KeyPath::ShadowOpacity, [&](LayerProperties& p) { p.shadowOpacity = opacity; });
}

void Layer::setShadowRadius(double radius)
{
    if (finite(radius) && m_model.shadowRadius != radius)
        change(KeyPath::ShadowRadius, [&](LayerProperties& p) { p.shadowRadius = radius; });
}

void Layer::setShadowOffset(SizeF offset)
{
    if (finite(offset) && m_model.shadowOffset != offset)
        change(KeyPath::ShadowOffset, [&](LayerProperties& p) { p.shadowOffset = offset; });
}

void Layer::setShadowPath(std::optional<QPainterPath> path)
{
    if (m_model.shadowPath == path)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.shadowPath = std::move(path); });
}

void Layer::setBlurRadius(double radius)
{
    if (finite(radius) && m_model.blurRadius != radius)
        change(KeyPath::BlurRadius, [&](LayerProperties& p) { p.blurRadius = radius; });
}

AnimValue Layer::value(std::string_view keyPath) const
{
    return readValue(m_model, parseKeyPath(keyPath));
}

// Returns false when the path is unknown or the value is refused, and true when the value is in
// force, even if it already was. The write goes to a trial copy first, so a refused value leaves
// the model untouched.
bool Layer::setValue(std::string_view keyPath, const AnimValue& value)
{
    KeyPath path = parseKeyPath(keyPath);
    if (path == KeyPath::Unknown || !isUsable(value))
        return false;
    LayerProperties trial = m_model;
    if (!writeValue(trial, path, value))
        return false;
    // A component rewrites the whole matrix, so the matrix is what must stay the same.
    KeyPath written = isTransformComponent(path) ? KeyPath::Transform : path;
    if (valuesEqual(readValue(trial, written), readValue(m_model, written)))
        return true;
    change(path, [&](LayerProperties& p) { p = std::move(trial); });
    return true;
}

// ---- implicit animations ----

bool Layer::implicitAnimationWanted(KeyPath path) const
{
    return path != KeyPath::Unknown && Transaction::implicitAnimationsEnabled();
}

// Includes the animations running at this moment, so halfway through one it differs from the
// model's value.
AnimValue Layer::presentationValueNow(KeyPath path) const
{
    return readValue(presentation(mediaTime()), path);
}

// Must run once the model holds the new value, since that is read here as the end point; `before`
// has to be fetched ahead of the change. The key path's name serves as the key, so a second change
// to the same property replaces the animation still running.
void Layer::addImplicitAnimation(KeyPath path, const AnimValue& before)
{
    AnimValue after = readValue(m_model, path);
    if (valuesEqual(before, after) || !isUsable(before))
        return;
    std::string name(keyPathName(path));
    BasicAnimation animation(name);
    animation.setFromValue(before);
    animation.setToValue(after);
    animation.setDuration(Transaction::animationDuration());
    animation.setTimingFunction(Transaction::timingFunction());
    addAnimation(animation, name);
}

// ---- time ----

void Layer::setBeginTime(double t)
{
    if (finite(t) && m_beginTime != t) {
        m_beginTime = t;
        notifyChanged();
    }
}

void Layer::setSpeed(double speed)
{
    if (finite(speed) && m_speed != speed) {
        m_speed = speed;
        notifyChanged();
    }
}

void Layer::setTimeOffset(double offset)
{
    if (finite(offset) && m_timeOffset != offset) {
        m_timeOffset = offset;
        notifyChanged();
    }
}

// With begin time 10, speed 2 and offset 1, parent time 12 becomes (12 - 10) * 2 + 1 = 5. A speed
// of 0 holds the layer at its offset.
double Layer::localTimeFromParent(double parentTime) const
{
    return (parentTime - m_beginTime) * m_speed + m_timeOffset;
}

double Layer::localTime(double mediaTime) const
{
    // The chain is gathered from this layer upward but applied from the root downward, as each
    // layer's conversion takes its parent's time as input.
    std::vector<const Layer*> chain;
    for (const Layer* l = this; l; l = l->m_superlayer)
        chain.push_back(l);
    double t = mediaTime;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        t = (*it)->localTimeFromParent(t);
    return t;
}

double Layer::currentTime() const
{
    return localTime(mediaTime());
}

// Undoes localTime by walking from this layer up to the root. In the example of
// localTimeFromParent, 5 goes back to (5 - 1) / 2 + 10 = 12.
double Layer::mediaTimeFromLocal(double t) const
{
    for (const Layer* l = this; l; l = l->m_superlayer) {
        // A frozen layer maps every parent time to one local time; its begin time stands for all.
        t = l->m_speed != 0 ? (t - l->m_timeOffset) / l->m_speed + l->m_beginTime : l->m_beginTime;
    }
    return t;
}

// Goes by way of media time, the one scale all layers share. Without a `from` layer, t is taken to
// be media time already.
double Layer::convertTime(double t, const Layer* from) const
{
    return localTime(from ? from->mediaTimeFromLocal(t) : t);
}

// ---- tree ----

bool Layer::isAncestorOf(const Layer* layer) const
{
    // The walk starts at the layer itself, so a layer counts as its own ancestor. adopt and
    // setMask rely on this to refuse a layer placed inside itself as well as a longer cycle.
    for (const Layer* l = layer; l; l = l->m_superlayer)
        if (l == this)
            return true;
    return false;
}

void Layer::adopt(const LayerPtr& layer, size_t index)
{
    if (!layer || layer->isAncestorOf(this))
        return;
    if (layer->m_superlayer == this && !layer->m_isMask) {
        // Already in place: moving it to where it is changes nothing.
        size_t at = size_t(std::find(m_sublayers.begin(), m_sublayers.end(), layer) - m_sublayers.begin());
        // Taking the layer out shortens the list by one, hence the last possible index is size -
        // 1. For the last of three sublayers, index 3 becomes 2, which is where it already is.
        if (std::min(index, m_sublayers.size() - 1) == at)
            return;
    }
    // `layer` may refer to the very entry of m_sublayers that the removal erases, so a pointer of
    // our own keeps the layer alive.
    LayerPtr keep = layer;
    keep->removeFromSuperlayer();
    // Limited again, because the removal may have shortened this list.
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + std::ptrdiff_t(index), keep);
    keep->m_superlayer = this;
    notifyChanged(keep.get());
}

void Layer::addSublayer(const LayerPtr& layer)
{
    adopt(layer, m_sublayers.size());
}

void Layer::insertSublayer(const LayerPtr& layer, size_t index)
{
    adopt(layer, index);
}

void Layer::insertSublayerBelow(const LayerPtr& layer, const Layer* sibling)
{
    if (!layer || layer.get() == sibling)
        return;
    LayerPtr keep = layer;
    // Taken out before the sibling is looked up, so that the index found counts without the layer.
    // In A, B, C, moving A below C leaves B, C, finds C at 1 and gives B, A, C. detach reports
    // nothing, so the move sends one notification, from adopt. A sibling that is not found puts
    // the layer at the bottom.
    if (keep->m_superlayer == this)
        detach(keep);
    auto it
        = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const LayerPtr& l) { return l.get() == sibling; });
    adopt(keep, it == m_sublayers.end() ? 0 : size_t(it - m_sublayers.begin()));
}

void Layer::insertSublayerAbove(const LayerPtr& layer, const Layer* sibling)
{
    if (!layer || layer.get() == sibling)
        return;
    LayerPtr keep = layer;
    // Same order as in insertSublayerBelow: moving A above B in A, B, C leaves B, C, finds B at 0
    // and inserts at 1, giving B, A, C. Here a sibling that is not found puts the layer on top.
    if (keep->m_superlayer == this)
        detach(keep);
    auto it
        = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const LayerPtr& l) { return l.get() == sibling; });
    adopt(keep, it == m_sublayers.end() ? m_sublayers.size() : size_t(it - m_sublayers.begin()) + 1);
}

// Unlinks without notifying; the caller has to follow with a notification. The caller must also
// hold its own pointer, since the erase drops the one the list owns.
void Layer::detach(const LayerPtr& layer)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), layer);
    if (it != m_sublayers.end()) {
        (*it)->m_superlayer = nullptr;
        m_sublayers.erase(it);
    }
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = m_superlayer;
    if (!parent)
        return;
    // The parent's pointer may be the last one, and this layer is still handed to the observer
    // below.
    LayerPtr self = shared_from_this();
    const bool wasMask = m_isMask;
    if (m_isMask) {
        parent->m_mask.reset();
        m_isMask = false;
        m_superlayer = nullptr;
    } else {
        parent->detach(self);
    }
    // The link upward is already cut, so the news has to start from the former parent. Removing a
    // mask is reported as a change of the parent itself.
    parent->notifyChanged(wasMask ? nullptr : this);
}

// Setting the same mask again, or null where there is none, does nothing. The old mask is unlinked
// first; the new one then leaves whatever place it had, which may be among this layer's own
// sublayers, so it never has two parents.
void Layer::setMask(const LayerPtr& mask)
{
    if (mask == m_mask || (mask && mask->isAncestorOf(this)))
        return;
    if (m_mask) {
        m_mask->m_superlayer = nullptr;
        m_mask->m_isMask = false;
    }
    m_mask.reset();
    if (mask) {
        mask->removeFromSuperlayer();
        mask->m_superlayer = this;
        mask->m_isMask = true;
        m_mask = mask;
    }
    notifyChanged();
}

// Raises this layer's own revision, and the subtree revision of it and every layer above. The
// ancestors' own revisions stay, so their presented values remain valid. Only the root's observer
// is called, at once and before the change returns to its caller, with the subject or else this
// layer.
void Layer::notifyChanged(const Layer* subject) const
{
    ++m_revision;
    const Layer* root = this;
    ++root->m_subtreeRevision;
    while (root->m_superlayer) {
        root = root->m_superlayer;
        ++root->m_subtreeRevision;
    }
    if (root->m_observer)
        root->m_observer(subject ? *subject : *this);
}

// ---- animations ----

void Layer::addAnimation(const Animation& animation, const std::string& key)
{
    // The layer keeps a clone, so the caller may alter or reuse its animation without affecting
    // this one.
    std::unique_ptr<Animation> copy = animation.clone();
    // A begin time of 0 stands for now, on this layer's time line rather than in media time.
    if (copy->beginTime() == 0)
        copy->setBeginTime(currentTime());
    // A named animation replaces the one with the same key; any number without a key can run side
    // by side.
    if (!key.empty())
        removeAnimation(key);
    m_animations.push_back({ key, std::move(copy) });
    notifyChanged();
}

void Layer::removeAnimation(std::string_view key)
{
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](const Entry& e) { return e.key == key; });
    if (it != m_animations.end()) {
        m_animations.erase(it);
        notifyChanged();
    }
}

void Layer::removeAllAnimations()
{
    if (m_animations.empty())
        return;
    m_animations.clear();
    notifyChanged();
}

// An empty key finds nothing, even when animations without a key exist. The layer owns the result,
// which is valid until that animation is removed or replaced.
const Animation* Layer::animation(std::string_view key) const
{
    for (const Entry& e : m_animations)
        if (!e.key.empty() && e.key == key)
            return e.animation.get();
    return nullptr;
}

std::vector<std::pair<std::string, const Animation*>> Layer::animations() const
{
    std::vector<std::pair<std::string, const Animation*>> out;
    for (const Entry& e : m_animations)
        out.emplace_back(e.key, e.animation.get());
    return out;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const Entry& e : m_animations)
        keys.push_back(e.key);
    return keys;
}

// Kinds other than keyframe, basic and spring, such as groups, are listed with no values.
std::vector<AnimationSummary> Layer::animationSummaries() const
{
    std::vector<AnimationSummary> out;
    for (const Entry& e : m_animations) {
        const Animation& a = *e.animation;
        AnimationSummary s { e.key, a.kind(), a.keyPath(), {}, a.repeatCount(), a.duration() };
        if (auto* k = dynamic_cast<const KeyframeAnimation*>(&a))
            s.values = k->values();
        else if (auto* b = dynamic_cast<const BasicAnimation*>(&a))
            s.values = { b->fromValue(), b->toValue() };
        else if (auto* sp = dynamic_cast<const SpringAnimation*>(&a))
            s.values = { sp->fromValue(), sp->toValue() };
        out.push_back(std::move(s));
    }
    return out;
}

bool Layer::pruneFinished(double parentTime)
{
    // A subtree that held no animation to remove when last looked at, and has not changed since (adding
    // an animation anywhere in it moves its revision), holds none now: most frames skip the whole tree.
    if (m_nothingToPruneAt == m_subtreeRevision)
        return false;
    // Taken before the walk: a change during it (a removal here, or one an observer makes) leaves the
    // subtree to be looked at once more.
    const uint64_t revision = m_subtreeRevision;
    // This layer's local time is the parent time of its sublayers and mask.
    double t = localTimeFromParent(parentTime);
    size_t before = m_animations.size();
    std::erase_if(m_animations, [&](const Entry& e) {
        return e.animation->isRemovedOnCompletion() && e.animation->phaseAt(t) == Animation::Phase::After;
    });
    bool changed = before != m_animations.size();
    // Counted after the removal: what is left here has not finished yet and will need another
    // look. The result tells the caller whether such animations remain anywhere in the subtree.
    bool pending = std::any_of(
        m_animations.begin(), m_animations.end(), [](const Entry& e) { return e.animation->isRemovedOnCompletion(); });
    for (auto& sub : m_sublayers)
        pending = sub->pruneFinished(t) || pending;
    if (m_mask)
        pending = m_mask->pruneFinished(t) || pending;
    if (changed)
        notifyChanged();
    if (!pending)
        m_nothingToPruneAt = revision;
    return pending;
}

void Layer::removeFinishedAnimations(double mediaTime)
{
    double parentTime = m_superlayer ? m_superlayer->localTime(mediaTime) : mediaTime;
    pruneFinished(parentTime);
}

// ---- presentation ----

LayerProperties Layer::presentationAtParentTime(double parentTime) const
{
    LayerProperties p = m_model;
    if (m_animations.empty())
        return p;
    double t = localTimeFromParent(parentTime);
    // Applied in the order they were added, each on top of what the earlier ones wrote, with the
    // untouched model alongside for reference.
    for (const Entry& e : m_animations)
        e.animation->apply(t, p, m_model);
    return p;
}

// Like presentationAtParentTime, but without copying all the properties each frame. The reference
// points at the model or at one kept copy, which the next call for another time overwrites, so use
// it before asking again.
const LayerProperties& Layer::presentedAt(double parentTime) const
{
    if (m_animations.empty())
        return m_model;
    const double t = localTimeFromParent(parentTime);
    // The same moment again (a frame's pose read, then drawn): the values are those already applied.
    if (m_presentedRevision == m_revision && m_presentedTime == t)
        return m_presented;
    if (m_presentedRevision != m_revision) {
        // Any change to the model or the animations moves the revision: start again from the model.
        m_presented = m_model;
        m_presentedFields.clear();
        for (const Entry& e : m_animations)
            collectFields(*e.animation, m_presentedFields);
        m_presentedRevision = m_revision;
    } else {
        // Only what the animations wrote differs from the model.
        for (KeyPath field : m_presentedFields)
            copyField(m_presented, m_model, field);
    }
    for (const Entry& e : m_animations)
        e.animation->apply(t, m_presented, m_model);
    m_presentedTime = t;
    return m_presented;
}

LayerProperties Layer::presentation(double mediaTime) const
{
    double parentTime = m_superlayer ? m_superlayer->localTime(mediaTime) : mediaTime;
    return presentationAtParentTime(parentTime);
}

AnimValue Layer::presentationValue(std::string_view keyPath, double mediaTime) const
{
    return readValue(presentation(mediaTime), parseKeyPath(keyPath));
}

LayerPtr Layer::frozenCopy(double mediaTime) const
{
    return copyAt(m_superlayer ? m_superlayer->localTime(mediaTime) : mediaTime);
}

// Bakes the presented values into the new layers' models. Neither animations nor time settings are
// carried over, so the copy stays at this moment whatever the time it is drawn at.
LayerPtr Layer::copyAt(double parentTime) const
{
    LayerPtr copy = makeSameKind();
    copy->m_model = presentationAtParentTime(parentTime);
    double t = localTimeFromParent(parentTime);
    for (const auto& sub : m_sublayers)
        copy->adopt(sub->copyAt(t), copy->m_sublayers.size());
    if (m_mask)
        copy->setMask(m_mask->copyAt(t));
    return copy;
}

std::shared_ptr<Layer> Layer::makeSameKind() const
{
    return create();
}

// What a walk over a subtree gathers for activeFrameRateRange: the rates its running animations ask
// for, and the media times around `now` between which the same animations run.
struct Layer::Activity {
    double now = 0;
    double defaultRate = 60;
    bool any = false;
    // The rates start where any animation outdoes them: preferred and minimum grow from 0, maximum
    // shrinks from infinity.
    double preferred = 0;
    double minimum = 0;
    double maximum = std::numeric_limits<double>::infinity();
    double from = -std::numeric_limits<double>::infinity();
    double until = std::numeric_limits<double>::infinity();
};

// Walks the subtree with the product of all speeds from the root down. A product of 0 means time
// stands still, so the animations there ask for no frames. A hidden layer ends the walk for
// everything under it.
void Layer::collectActivity(double parentTime, double speedProduct, Activity& activity) const
{
    if (m_model.hidden)
        return;
    double t = localTimeFromParent(parentTime);
    double speed = speedProduct * m_speed;
    bool any = false;
    // Tallied apart from `activity`, because the opacity test further down may still discard this
    // layer's share.
    double preferred = 0, minimum = 0, maximum = std::numeric_limits<double>::infinity();
    bool fadesItself = false;
    if (speed != 0) {
        for (const Entry& e : m_animations) {
            const Animation& a = *e.animation;
            // Its time does not move, and the division below would be by zero.
            if (a.speed() == 0)
                continue;
            // An animation counts until its elapsed time reaches its active duration, whichever way its
            // time runs: that one instant bounds how long the answer holds.
            const double end = a.beginTime() + a.activeDuration() / a.speed();
            // Begin 10, active duration 4 and speed 2 end at 12; speed -1 ends at 6. An endless
            // animation has no finite end and sets no bound.
            if (std::isfinite(end)) {
                // No layer on the way up has speed 0 here, or the product would be 0, so this
                // local time matches a single media time.
                const double at = mediaTimeFromLocal(end);
                if (at <= activity.now)
                    activity.from = std::max(activity.from, at);
                else
                    activity.until = std::min(activity.until, at);
            }
            // One that has not begun yet is still counted; only a finished one drops out.
            if (a.phaseAt(t) == Animation::Phase::After)
                continue;
            const double wanted = a.preferredFramesPerSecond();
            const double rate = wanted > 0 ? wanted : activity.defaultRate;
            const FrameRateRange range = a.frameRateRange();
            any = true;
            preferred = std::max(preferred, rate);
            // The range is widened where needed to include the animation's own rate: 60 with a
            // range of 30 to 120 keeps 30 and 120, while a minimum of 80 is lowered to 60. A bound
            // of 0 means none was given, and the rate itself takes its place.
            minimum = std::max(minimum, range.minimum > 0 ? std::min(range.minimum, rate) : rate);
            maximum = std::min(maximum, range.maximum > 0 ? std::max(range.maximum, rate) : rate);
            fadesItself = fadesItself || animatesOpacity(a);
        }
    }
    // A subtree too faint to be drawn shows nothing, so its endless drifts need no frames, unless an
    // opacity animation of its own is about to bring it back.
    if (!fadesItself && !(presentedAt(parentTime).opacity > invisibleOpacity))
        return;
    if (any) {
        activity.any = true;
        activity.preferred = std::max(activity.preferred, preferred);
        activity.minimum = std::max(activity.minimum, minimum);
        activity.maximum = std::min(activity.maximum, maximum);
    }
    for (const auto& sub : m_sublayers)
        sub->collectActivity(t, speed, activity);
    if (m_mask)
        m_mask->collectActivity(t, speed, activity);
}

// Walks the subtree only when the kept answer no longer applies: something in the subtree or above
// it changed, the default rate differs, or the time has left the span in which the same animations
// run. With nothing running, the range is a default-built one.
FrameRateRange Layer::activeFrameRateRange(double mediaTime, double defaultRate) const
{
    double speedProduct = 1;
    // A change to an ancestor does not move this subtree's revision, yet its speed and time line
    // affect the answer. So the ancestors' revisions and addresses are folded into one number, and
    // the multiplication makes their order count.
    uint64_t above = 0;
    for (const Layer* l = m_superlayer; l; l = l->m_superlayer) {
        speedProduct *= l->m_speed;
        above = above * 0x100000001b3ULL + l->m_revision + uint64_t(reinterpret_cast<uintptr_t>(l));
    }
    ActivityCache& kept = m_activity;
    if (kept.subtreeRevision == m_subtreeRevision && kept.above == above && kept.defaultRate == defaultRate
        && mediaTime >= kept.from && mediaTime < kept.until)
        return kept.range;

    Activity activity;
    activity.now = mediaTime;
    activity.defaultRate = defaultRate;
    double parentTime = m_superlayer ? m_superlayer->localTime(mediaTime) : mediaTime;
    collectActivity(parentTime, speedProduct, activity);
    FrameRateRange range;
    if (activity.any)
        range = { activity.minimum, activity.maximum, activity.preferred };

    // Held a little inside its bounds: the times come back through each layer's time line, and a
    // rounding there must not let the answer outlive the instant an animation ends.
    auto margin = [](double t) { return std::isfinite(t) ? 1e-9 * std::max(1.0, std::fabs(t)) : 0.0; };
    kept.subtreeRevision = m_subtreeRevision;
    kept.above = above;
    kept.defaultRate = defaultRate;
    // Both ends move inward: a bound at 1000 by 1e-9 * 1000 = 0.000001, and one nearer to zero
    // than 1 by 1e-9. Infinite bounds stay as they are.
    kept.from = activity.from + margin(activity.from);
    kept.until = activity.until - margin(activity.until);
    kept.range = range;
    // An empty span matches no time, so an answer worked out for a non-finite time is not used
    // again.
    if (!std::isfinite(mediaTime))
        kept.until = kept.from;
    return range;
}

double Layer::activeFrameRate(double mediaTime, double defaultRate) const
{
    return activeFrameRateRange(mediaTime, defaultRate).preferred;
}

// The steps apply in the order written: the anchor point goes to the origin, the transform turns
// and scales about it, and the result moves to the position. With bounds 100 × 50, a centred
// anchor and position 200, 100, the corner 0, 0 goes to -50, -25 and then to 150, 75.
QTransform Layer::layerToParent(const LayerProperties& p)
{
    double ax = p.bounds.x + p.anchorPoint.x * p.bounds.width;
    double ay = p.bounds.y + p.anchorPoint.y * p.bounds.height;
    QTransform m = QTransform::fromTranslate(-ax, -ay);
    if (!p.transform.isIdentity())
        m *= p.transform.toAffine();
    m *= QTransform::fromTranslate(p.position.x, p.position.y);
    return m;
}

void Layer::renderTo(QImage& target, const RectF& rect, double scale, double mediaTime) const
{
    Compositor::renderTo(target, *this, rect, scale, mediaTime);
}

// A plain layer has no drawing of its own; this and the defaults below leave their images
// untouched and answer 0 or false.
void Layer::drawContent(QPainter&, const LayerProperties&, double) const
{
}

int Layer::contentPieces(const LayerProperties&) const
{
    return 0;
}

bool Layer::drawContentMasked(QImage&, const QImage&, const QRegion&, const std::vector<MaskRun>&, const QTransform&,
    const LayerProperties&) const
{
    return false;
}

bool Layer::blendContentMasked(
    QImage&, QPoint, const QImage&, const std::vector<MaskRun>&, const QTransform&, const LayerProperties&, int) const
{
    return false;
}

bool Layer::blendContentMaskedWith(QImage&, const MaskedBlend&, const Layer&, const MaskedBlend&) const
{
    return false;
}

bool Layer::layGlowAlpha(
    QImage&, QPoint, QSize, const QTransform&, const LayerProperties&, double, const QColor&, int) const
{
    return false;
}

} // namespace layers
