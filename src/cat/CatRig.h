#pragma once

#include "cat/CatState.h"
#include "foundation/Geometry.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TimingFunction.h"

#include <QImage>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QPainter;

// The animated cat: a tree of layers, each showing one part drawn once by CatArt, with transform-only
// "look" and "pose" wrappers that let the head, face, pupils, ears and paws move on their own. One rig
// per place that shows a live cat; the host adds `root()` to its own tree and drives the rig through
// `set`, `follow`, `yawn` and `setRunning`.
//
// Coordinates: the cat is designed in a 140 × 100 box, y downward; the rig is 1.4·height wide and
// height high, one design unit u = height / 100 points, and the layers are y-up. Main thread only.
class CatRig {
public:
    // Every layer of the tree, for hosts that read poses and for tests.
    struct Parts {
        layers::LayerPtr root, body, shadow, lookShadow, spikes, earL, earR, lookEarL, lookEarR, head, lookHead, spec,
            lookSpec, lookFace, faceShade, blushLayer, eyes, scleraLayer, scleraWide, lookPupils, pupilsLayer,
            pupilsSmall, happyEyes, closedEyes, glow, glowImage, pawL, pawR, posePawL, posePawR, lookPawL, lookPawR,
            laptopClip, laptopPose, laptopBase, lid;
    };

    CatRig(double height, double scale);
    CatRig(const CatRig&) = delete;
    CatRig& operator=(const CatRig&) = delete;

    const layers::LayerPtr& root() const { return m_parts.root; }
    const Parts& parts() const { return m_parts; }
    // The current state's props, in creation order.
    const std::vector<layers::LayerPtr>& props() const { return m_props; }

    std::optional<CatState> state() const { return m_state; }
    bool following() const { return m_following; }
    double height() const { return m_height; }
    double scale() const { return m_scale; }

    // Acts out a state: eyes, blush, fur, laptop, paws, look, props and looping motion. The same state
    // again changes nothing. With reduce motion the same poses and props appear at once and nothing loops.
    void set(CatState state, bool reduceMotion);
    // Turns the head and eyes toward a normalised point (x −1 left … 1 right, y −1 up … 1 down) in
    // fishing and waiting; nothing (or any other state) turns back to the state's rest look.
    void follow(std::optional<PointF> look);
    // Closes the eyes for the middle of `duration` seconds; fishing only.
    void yawn(double duration);
    // Pauses (false) or resumes (true) every animation, keeping their phases.
    void setRunning(bool running);
    // A still of the model values at `pixelsPerPoint`, with or without the props; nothing when the
    // image cannot be made.
    std::optional<QImage> snapshot(double pixelsPerPoint, bool props);

    // The look each state turns to when nothing else asks.
    static PointF restLook(CatState state);

    // How many part images the rigs of this process share, and an upper bound on their bytes.
    static std::size_t sharedImageCount();
    static constexpr std::size_t sharedImageBytes = 64u << 20;

private:
    enum class LookPart { face, pupils, earL, earR, head, spec, pawL, pawR, shadow };
    using Draw = std::function<void(QPainter&)>;

    void build();
    QImage image(const std::string& key, const Draw& draw);
    layers::LayerPtr layerAt(double pivotX, double pivotY) const;
    layers::LayerPtr imageLayer(const std::string& key, const Draw& draw, double pivotX, double pivotY);
    layers::LayerPtr prop(const std::string& key, const Draw& draw);

    void loop(const layers::LayerPtr& layer, const std::string& keyPath, std::vector<double> values,
        std::vector<double> keyTimes, double duration, double offset = 0, double delay = 0,
        std::vector<layers::TimingFunction> timings = {});
    void fade(const layers::LayerPtr& layer, double target, double duration, double delay = 0);
    void move(const layers::LayerPtr& layer, const layers::Transform3D& target, double duration, double delay = 0);
    void hideOnceOut(double slide);
    void blink(double period, bool twice);
    std::vector<std::pair<layers::LayerPtr, LookPart>> lookLayers() const;
    layers::Transform3D lookPose(LookPart part, PointF look) const;
    void setLook(PointF look, double duration, std::optional<layers::TimingFunction> timing);
    void addLookAround(double delay);
    bool idleRate() const;
    layers::FrameRateRange loopRate() const;

    void bounce();
    void stateAnimations(CatState state, double typingDelay, bool instant);

    Parts m_parts;
    std::vector<layers::LayerPtr> m_props;
    std::optional<CatState> m_state;
    bool m_following = false;
    std::optional<PointF> m_lastLook;
    bool m_reduceMotion = false;
    double m_height;
    double m_scale;
    std::map<std::string, QImage> m_images;
};
