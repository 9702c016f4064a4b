#pragma once

#include "platform/layers/Animation.h"
#include "platform/layers/LayerProperties.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace layers {

class Layer;
using LayerPtr = std::shared_ptr<Layer>;

// Pixels [left, end) of row y of a mask, where its alpha is not zero (short empty gaps bridged).
struct MaskRun {
    int y = 0, left = 0, end = 0;
};

// One animation as tests and the film read it back.
struct AnimationSummary {
    std::string key;
    Animation::Kind kind = Animation::Kind::Basic;
    std::string keyPath;
    // Keyframe values; from and to for basic and spring animations (empty where not set); nothing for
    // groups.
    std::vector<AnimValue> values;
    double repeatCount = 0;
    double duration = 0;
};

// A node of the layer tree: a rectangle of its own coordinate space (y up, like the island's view
// coordinates) placed in its superlayer by position, anchor point and transform, with content drawn by
// its kind and sublayers drawn over it in order. Layers are shared: holders keep a LayerPtr, the tree
// keeps its sublayers alive, and a superlayer is only a back pointer.
//
// Geometry: the anchor point (unit space of the bounds) is the point that sits at `position` in the
// superlayer and about which the transform applies:
//   parent = (p − bounds.origin − anchor·bounds.size) · transform + position
//
// Time: each layer has a local time line, local = (parent − beginTime) · speed + timeOffset, starting
// from the media clock at the root. Speed 0 freezes a subtree at its time offset, which is how the
// pause-and-resume recipes work.
//
// Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> create();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Model values. Setters ignore NaN and infinities, keeping the value they had.
    const LayerProperties& model() const { return m_model; }
    RectF bounds() const { return m_model.bounds; }
    void setBounds(const RectF& bounds);
    PointF position() const { return m_model.position; }
    void setPosition(PointF position);
    PointF anchorPoint() const { return m_model.anchorPoint; }
    void setAnchorPoint(PointF anchor);
    // The bounding box of the transformed bounds in the superlayer. Setting it sets the bounds' size and
    // the position, as though the transform were the identity.
    RectF frame() const;
    void setFrame(const RectF& frame);
    Transform3D transform() const { return m_model.transform; }
    void setTransform(const Transform3D& transform);
    double opacity() const { return m_model.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_model.hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return m_model.masksToBounds; }
    void setMasksToBounds(bool masks);
    const QImage& contents() const { return m_model.contents; }
    void setContents(const QImage& image);
    double contentsScale() const { return m_model.contentsScale; }
    void setContentsScale(double scale);
    ContentsGravity contentsGravity() const { return m_model.contentsGravity; }
    void setContentsGravity(ContentsGravity gravity);
    Color backgroundColor() const { return m_model.backgroundColor; }
    void setBackgroundColor(const Color& color);
    double cornerRadius() const { return m_model.cornerRadius; }
    void setCornerRadius(double radius);
    Color borderColor() const { return m_model.borderColor; }
    void setBorderColor(const Color& color);
    double borderWidth() const { return m_model.borderWidth; }
    void setBorderWidth(double width);
    Color shadowColor() const { return m_model.shadowColor; }
    void setShadowColor(const Color& color);
    double shadowOpacity() const { return m_model.shadowOpacity; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return m_model.shadowRadius; }
    void setShadowRadius(double radius);
    SizeF shadowOffset() const { return m_model.shadowOffset; }
    void setShadowOffset(SizeF offset);
    const std::optional<QPainterPath>& shadowPath() const { return m_model.shadowPath; }
    void setShadowPath(std::optional<QPainterPath> path);
    double blurRadius() const { return m_model.blurRadius; }
    void setBlurRadius(double radius);

    // The model value at a key path, and writing one (false for an unknown path or a wrong value).
    AnimValue value(std::string_view keyPath) const;
    bool setValue(std::string_view keyPath, const AnimValue& value);

    // Timing.
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double t);
    double speed() const { return m_speed; }
    void setSpeed(double speed);
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double offset);
    double localTimeFromParent(double parentTime) const;
    // This layer's local time at a media time, through all its ancestors.
    double localTime(double mediaTime) const;
    // The local time now, by the installed media clock.
    double currentTime() const;
    // A time of `from`'s time line (the media time line when null) in this layer's.
    double convertTime(double t, const Layer* from) const;

    // Tree. A layer has one superlayer: adding it elsewhere moves it. A layer is never added below
    // itself.
    Layer* superlayer() const { return m_superlayer; }
    const std::vector<LayerPtr>& sublayers() const { return m_sublayers; }
    void addSublayer(const LayerPtr& layer);
    void insertSublayer(const LayerPtr& layer, size_t index);
    // Below a sibling; at the bottom when `sibling` is not a sublayer.
    void insertSublayerBelow(const LayerPtr& layer, const Layer* sibling);
    // Above a sibling; on top when `sibling` is not a sublayer.
    void insertSublayerAbove(const LayerPtr& layer, const Layer* sibling);
    void removeFromSuperlayer();
    // The mask's alpha (its content, sublayers and shadow) clips this layer's whole rendering. The mask
    // lives in this layer's coordinate space and time line.
    const LayerPtr& mask() const { return m_mask; }
    void setMask(const LayerPtr& mask);

    // Animations, applied in the order they were added. Adding under a key already in use removes the
    // old animation first; an empty key never replaces. An animation whose begin time is 0 begins at
    // the layer's current local time.
    void addAnimation(const Animation& animation, const std::string& key);
    void removeAnimation(std::string_view key);
    void removeAllAnimations();
    const Animation* animation(std::string_view key) const;
    std::vector<std::string> animationKeys() const;
    std::vector<AnimationSummary> animationSummaries() const;
    // Drops, in this subtree, the animations removed on completion whose time is over.
    void removeFinishedAnimations(double mediaTime);

    // The model with the animations applied at a media time (or at the superlayer's local time), one
    // after another in the order they were added; how a transform component and a full transform
    // combine is the rule written at writeValue (LayerProperties.h).
    LayerProperties presentation(double mediaTime) const;
    LayerProperties presentationAtParentTime(double parentTime) const;
    // The same values as presentationAtParentTime, without copying the whole set: the model itself
    // while no animation is attached, else values the layer keeps and refreshes on each call (only the
    // fields its animations write are reset from the model). Valid until the next call on this layer
    // or the next change to it; for the compositor, which reads every layer on every frame.
    const LayerProperties& presentedAt(double parentTime) const;
    AnimValue presentationValue(std::string_view keyPath, double mediaTime) const;

    // A copy of this subtree whose models are the values on screen at a media time, with no animations
    // and plain timing: what a snapshot of the moment draws. Emitters keep their cells but no particles.
    LayerPtr frozenCopy(double mediaTime) const;

    // The highest frame rate asked for by the animations running or waiting to start in this visible
    // subtree; 0 when none runs or all are paused. A layer at opacity 0 hides its subtree, whose
    // animations then ask for nothing, unless one of its own animations moves its opacity. Animations without a
    // preference ask for `defaultRate`.
    double activeFrameRate(double mediaTime, double defaultRate = 60) const;
    // The frame rates those animations accept together: `preferred` as activeFrameRate gives it, and the
    // narrowest range they all accept, from the highest minimum to the lowest maximum (an animation with
    // no range of its own accepts only its preferred rate). Where they accept no rate in common the
    // minimum lies above the maximum. All zero when none runs. The answer is kept until this subtree, a
    // layer above it or the phase of one of its animations changes.
    FrameRateRange activeFrameRateRange(double mediaTime, double defaultRate = 60) const;

    // The transform from this layer's coordinates to its superlayer's.
    static QTransform layerToParent(const LayerProperties& properties);

    // Draws this layer, as its superlayer's space sees it, at a media time. See Compositor.
    void renderTo(QImage& target, const RectF& rect, double scale, double mediaTime) const;

    // Called after any model, tree or animation change in the tree under this root (set on roots).
    using LayerObserver = std::function<void(const Layer& changed)>;
    void setChangeObserver(std::function<void()> observer)
    {
        m_observer = observer ? [observer = std::move(observer)](const Layer&) { observer(); } : LayerObserver();
    }
    // The same, told which layer changed: the layer whose values, animations or timing changed; for a
    // change to the tree, the sublayer added, moved or removed (no longer in the tree by then), or the
    // layer whose mask was set or taken away.
    void setLayerChangeObserver(LayerObserver observer) { m_observer = std::move(observer); }

    // Drawing of the layer's own content, in its coordinates (y up), between its background and its
    // sublayers; `parentTime` is the superlayer's time (the layer's own is localTimeFromParent of it).
    // The base layer's content is its contents image, which the compositor draws.
    virtual void drawContent(QPainter& painter, const LayerProperties& properties, double parentTime) const;
    // How many overlapping pieces drawContent paints (group opacity needs an offscreen pass above 1).
    virtual int contentPieces(const LayerProperties& properties) const;
    // True when drawContent may paint outside the bounds.
    virtual bool drawsOutsideBounds() const { return false; }
    // A layer at this opacity or less is not drawn: at most a level or two of any colour, for the full
    // cost of drawing it (the tail of a ripple fading out, a glow all but gone).
    static constexpr double invisibleOpacity = 0.01;
    // Draws the content straight into `target` (premultiplied device pixels), already multiplied by the
    // alpha of the same-sized `mask` (Alpha8), for a masked layer that draws nothing else. Every pixel
    // inside `coverage` is written (transparent where nothing shows) and none outside it; `toPixels`
    // maps the layer's coordinates to the target's pixels. False where the kind has no such path: the
    // compositor then draws the content and applies the mask itself.
    // `runs` are the mask's non-empty pixels; outside them its alpha is zero.
    virtual bool drawContentMasked(QImage& target, const QImage& mask, const QRegion& coverage,
        const std::vector<MaskRun>& runs, const QTransform& toPixels, const LayerProperties& properties) const;
    // Blends the content, multiplied by the alpha of `mask` (Alpha8) and by `opacity` (0...256, as Qt's
    // raster engine counts a painter's opacity), over `target` (premultiplied), the mask's pixel (0, 0)
    // on the target's pixel `origin`, exactly as drawing it masked and compositing that image would.
    // Only the pixels of `runs` are visited. `toPixels` maps the layer's coordinates to the mask's
    // pixels. False where the kind has no such path.
    virtual bool blendContentMasked(QImage& target, QPoint origin, const QImage& mask, const std::vector<MaskRun>& runs,
        const QTransform& toPixels, const LayerProperties& properties, int opacity) const;
    // One layer's part in blendContentMaskedWith: what blendContentMasked takes besides the target.
    struct MaskedBlend {
        QPoint origin;
        const QImage* mask = nullptr;
        const std::vector<MaskRun>* runs = nullptr;
        QTransform toPixels;
        const LayerProperties* properties = nullptr;
        int opacity = 256;
    };
    // Blends this layer's content and then `above`'s (the sibling drawn next) in one pass over the
    // target, with the same result as two blendContentMasked calls: where the two overlap, the target
    // is read and written once. False (nothing drawn) where the kind cannot lay this pair together.
    virtual bool blendContentMaskedWith(
        QImage& target, const MaskedBlend& self, const Layer& above, const MaskedBlend& aboveBlend) const;
    // For a layer whose shadow lies straight under its content (a glow: no offset, no shadow path):
    // writes the alpha of the content with its shadow under it into `alpha` (Alpha8), the pixel (0, 0)
    // of that drawing at `origin`, as drawing the content into an image of `size` pixels through
    // `toPixels`, blurring its shadow by `sigma` pixels in `tint` and laying the content over it would,
    // only cheaper. False, with nothing written, where the kind knows no cheaper way.
    virtual bool layGlowAlpha(QImage& alpha, QPoint origin, QSize size, const QTransform& toPixels,
        const LayerProperties& properties, double sigma, const QColor& tint, int hints) const;

    // Counts changes to this layer (model, timing, tree, animations); compositor caches compare it.
    uint64_t revision() const { return m_revision; }
    // Counts changes anywhere in this subtree, its masks included.
    uint64_t subtreeRevision() const { return m_subtreeRevision; }
    bool hasAnimations() const { return !m_animations.empty(); }
    // Every animation, in the order they apply, with its key (empty for unkeyed ones).
    std::vector<std::pair<std::string, const Animation*>> animations() const;

    // What the compositor keeps between frames for this layer, each part reused while its key matches.
    struct RenderKey {
        uint64_t revision = 0;
        QTransform toDevice;
        QRectF area;
        double devicePixelRatio = 0;
        int mode = -1;

        bool operator==(const RenderKey&) const = default;
    };
    struct RenderCache {
        // The whole layer with its effects, while nothing in its subtree moves by itself.
        RenderKey key;
        QImage image;
        // The mask's alpha over the offscreen area and the pixels where it is not empty, while nothing
        // in the mask's subtree moves by itself.
        RenderKey maskKey;
        QImage maskAlpha;
        QRegion maskCoverage;
        std::vector<MaskRun> maskRuns;
        // The image a masked layer draws into each frame, kept so a frame neither allocates nor clears it.
        QImage scratch;
        // The blurred, coloured shadow a shadow path casts (placed by the offset when drawn).
        RenderKey shadowKey;
        QPainterPath shadowPath;
        Color shadowColor;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        QImage shadow;
    };
    RenderCache& renderCache() const { return m_renderCache; }

protected:
    Layer();

    // A new layer of the same kind, carrying the kind's state that is not part of the model.
    virtual std::shared_ptr<Layer> makeSameKind() const;

    // Changes the model through `mutate`, adding an implicit animation for `path` when a transaction
    // asks for one, and tells the root's observer.
    template <class F> void change(KeyPath path, F&& mutate)
    {
        if (implicitAnimationWanted(path)) {
            AnimValue before = presentationValueNow(path);
            mutate(m_model);
            addImplicitAnimation(path, before);
        } else {
            mutate(m_model);
        }
        notifyChanged();
    }
    // Counts the change; `subject` is the layer the observer is told of (this one when null).
    void notifyChanged(const Layer* subject = nullptr) const;

private:
    struct Entry {
        std::string key;
        std::unique_ptr<Animation> animation;
    };

    bool implicitAnimationWanted(KeyPath path) const;
    AnimValue presentationValueNow(KeyPath path) const;
    void addImplicitAnimation(KeyPath path, const AnimValue& before);
    bool isAncestorOf(const Layer* layer) const;
    void detach(const LayerPtr& layer);
    void adopt(const LayerPtr& layer, size_t index);
    struct Activity;
    void collectActivity(double parentTime, double speedProduct, Activity& activity) const;
    // Removes what has finished of the animations removed on completion; whether any such remain.
    bool pruneFinished(double parentTime);
    double mediaTimeFromLocal(double t) const;
    LayerPtr copyAt(double parentTime) const;

    LayerProperties m_model;
    double m_beginTime = 0;
    double m_speed = 1;
    double m_timeOffset = 0;
    Layer* m_superlayer = nullptr;
    bool m_isMask = false;
    std::vector<LayerPtr> m_sublayers;
    LayerPtr m_mask;
    std::vector<Entry> m_animations;
    LayerObserver m_observer;
    mutable uint64_t m_revision = 0;
    mutable uint64_t m_subtreeRevision = 0;
    // The subtree revision at which the subtree was last found to hold no animation removed on completion.
    uint64_t m_nothingToPruneAt = ~uint64_t(0);
    // What presentedAt keeps: the values, the revision they were copied from the model at, the local
    // time they were applied at, and the fields the animations of that revision write.
    mutable LayerProperties m_presented;
    mutable uint64_t m_presentedRevision = ~uint64_t(0);
    mutable double m_presentedTime = std::numeric_limits<double>::quiet_NaN();
    mutable std::vector<KeyPath> m_presentedFields;
    mutable RenderCache m_renderCache;
    // The last activeFrameRateRange answer and what it holds for: this subtree's revision, the layers
    // above (their revisions summed with their addresses), the default rate, and the media times between
    // which no animation of the subtree starts or stops counting.
    struct ActivityCache {
        uint64_t subtreeRevision = 0;
        uint64_t above = 0;
        double defaultRate = -1;
        double from = 0;
        double until = -1;
        FrameRateRange range;
    };
    mutable ActivityCache m_activity;
};

} // namespace layers
