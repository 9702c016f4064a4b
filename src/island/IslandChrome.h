#pragma once

#include "foundation/Geometry.h"
#include "foundation/IslandPrefs.h"
#include "platform/layers/EmitterLayer.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/ShapeLayer.h"
#include "sessions/Notice.h"

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CatRig;
class IslandView;
enum class IslandStyle;

// The state glow around the island that the cat's mood picks.
enum class AuraKind {
    none,
    working,
    busy,
    waiting,
    music,
};

// A layer tree that joins the chrome's "over" layers beside the notch: the cat's label and the music
// ear. The chrome places its root and fades it; what it draws is its owner's.
class ChromeAttachment {
public:
    virtual ~ChromeAttachment() = default;
    virtual const layers::LayerPtr& root() const = 0;
    // The music ear shows its own content (the label then steps aside).
    virtual bool shown() const { return false; }
};

// The layers around the island drawing: a tinted glass fill behind the open island, a drop shadow and
// the coloured glows under the drawing, and over it the border lines, a sheen that sweeps along the
// outline, a rim, a spark emitter with its shock ring, the notch cat, its label and the music ear.
// The per-frame update only sizes, masks and fades these layers; the effects (hover glow, notice
// pulse, aura, sparks, music tint) are layer animations started on a change of state.
//
// Island time (uptime seconds: `now`, hoverOffAt, haloUntil) and media time (the animation clock:
// hoverBegin and every begin time) are never compared with each other. Main thread only.
class IslandChrome {
public:
    // How far beyond the island's outline the chrome draws: its glows fill the island grown by this,
    // and the drop shadow stays within it.
    static constexpr double effectReach = 60;
    // The glass materials: a dark one behind heads-up surfaces and a lighter one behind popovers.
    static constexpr int noMaterial = 0;
    static constexpr int hudMaterial = 13;
    static constexpr int popoverMaterial = 6;

    // Whether the compositor blurs what lies behind the glass.
    enum class BehindBlur {
        offered,
        none,
    };
    // The unblurred tint's alpha (see glassTint).
    static constexpr double unblurredTintAlpha = 0.96;

    struct Environment {
        std::function<bool()> reduceMotion;
        // The stored glass background.
        std::function<IslandPrefs::Background()> background;
        // Whether a compact readout style is set for the left (cat) or right (label) side.
        std::function<bool()> leftCompact;
        std::function<bool()> rightCompact;
        // Locked, asleep or in simulated lock: the cat does not run.
        std::function<bool()> screenUnavailable;
        // Whether the desktop blurs behind the glass now; asked on every frame the glass shows.
        std::function<BehindBlur()> behindBlur;
        // The KWin blur-behind hint for the glass, in view coordinates; nothing clears it.
        std::function<void(const std::optional<QPainterPath>&)> blurBehind;
        // Runs a step on the main thread after some seconds (the spark stop).
        std::function<void(double seconds, std::function<void()> step)> after;

        // Reduce Motion, the stored preferences, the screen state, the X server's blur and no blur hint.
        static Environment standard();
    };

    // One glow ring of the notice pulse.
    struct Ripple {
        std::shared_ptr<layers::GradientLayer> gradient;
        std::shared_ptr<layers::ShapeLayer> mask;
    };

    explicit IslandChrome(Environment environment = Environment::standard());
    ~IslandChrome();
    IslandChrome(const IslandChrome&) = delete;
    IslandChrome& operator=(const IslandChrome&) = delete;

    // The outline shrunk toward the middle of the island's top edge: each side moves in by `distance` and
    // the bottom edge rises by it, while the top edge stays. A scaling, not a parallel offset, so the
    // corner arcs shrink with the rest; the chrome draws its inner border line on it.
    static QPainterPath inset(const QPainterPath& outline, const RectF& island, double distance);

    // A shape layer that shows its gradient only along the path it is given: a white stroke of `width`
    // with a white shadow of `radius` on both sides.
    static void setupGlowMask(layers::ShapeLayer& mask, double width, double radius);

    // The glass's fill for a material: translucent where the compositor blurs behind it, nearly opaque
    // where it does not.
    static layers::Color glassTint(int material, BehindBlur blur);

    // The tone's six colours for the halo, bloom and ripples.
    static layers::ColorList colors(NoticeTone tone);
    static layers::ColorList hoverWaveColors();
    // c, 40 % toward white, 25 % toward black, c, light, c.
    static layers::ColorList musicColors(const QColor& color);
    static std::vector<layers::EmitterCell> sparkCells();

    // Puts the layers into the view's glass, under and over slots.
    void install(IslandView& view);
    // Stores the look and makes, replaces (on a new scale) or drops the cat rig.
    void apply(IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale);
    // Where the glass's blur-behind hint goes (the panel's window, once it exists).
    void setBlurBehind(std::function<void(const std::optional<QPainterPath>&)> hint) { m_env.blurBehind = std::move(hint); }
    // Places the cat label and the music ear; they live in the over slot above the drawing.
    void setLabel(std::shared_ptr<ChromeAttachment> label);
    void setMusicEar(std::shared_ptr<ChromeAttachment> ear);

    // The frame's outline and state: positions, masks and fades, in one transaction without implicit
    // animations. Non-finite geometry or an empty outline leaves every layer as it was.
    struct Frame {
        QPainterPath outline;
        RectF island;
        double open = 0;
        double notice = 0;
        std::optional<RectF> catFrame;
        std::optional<PointF> labelOrigin;
        double catAlpha = 0;
        double now = 0;
        bool activityOwnsRight = false;
        bool activitySuppressesCatLabel = false;
    };
    void update(const Frame& frame);

    // Effects.
    void setHover(bool on, double now);
    // `duration` must exceed 0.95 s.
    void pulse(NoticeTone tone, double duration, double now);
    void stopPulse();
    void setAura(AuraKind kind);
    void setMusicTint(const QColor& color);
    void celebrate(PointF at, double delay);

    // Read back by the island and by tests.
    IslandStyle style() const { return m_style; }
    bool borderOn() const { return m_borderOn; }
    bool hoverEnabled() const { return m_hoverEnabled; }
    bool hoverOn() const { return m_hoverOn; }
    bool hoverLoops() const { return m_hoverLoops; }
    double hoverBegin() const { return m_hoverBegin; }
    double haloUntil() const { return m_haloUntil; }
    AuraKind auraKind() const { return m_auraKind; }
    double scale() const { return m_scale; }
    int glassMaterial() const { return m_glassMaterial; }
    // The background the glass follows: liquid acts as simulated liquid, since no native glass exists.
    IslandPrefs::Background glassBackground() const;
    CatRig* cat() const { return m_cat.get(); }
    // Rebuilt masks of the glow layers, for the benchmark that shows an unchanged outline rebuilds none.
    int glowPathChanges() const { return m_glowPathChanges; }

    const layers::LayerPtr& glass() const { return m_glass; }
    const std::shared_ptr<layers::ShapeLayer>& glassMask() const { return m_glassMask; }
    const std::shared_ptr<layers::ShapeLayer>& shadow() const { return m_shadow; }
    const layers::LayerPtr& shadowHost() const { return m_shadowHost; }
    const std::shared_ptr<layers::ShapeLayer>& shadowCut() const { return m_shadowCut; }
    const std::shared_ptr<layers::GradientLayer>& halo() const { return m_halo; }
    const std::shared_ptr<layers::GradientLayer>& bloom() const { return m_bloom; }
    const std::array<Ripple, 2>& ripples() const { return m_ripples; }
    const layers::LayerPtr& auraHost() const { return m_auraHost; }
    const std::shared_ptr<layers::GradientLayer>& aura() const { return m_aura; }
    const std::shared_ptr<layers::EmitterLayer>& sparks() const { return m_sparks; }
    const std::shared_ptr<layers::ShapeLayer>& shock() const { return m_shock; }
    const std::shared_ptr<layers::ShapeLayer>& borderOuter() const { return m_borderOuter; }
    const std::shared_ptr<layers::ShapeLayer>& borderInner() const { return m_borderInner; }
    const std::shared_ptr<layers::GradientLayer>& sheen() const { return m_sheen; }
    const layers::LayerPtr& sheenHost() const { return m_sheenHost; }
    const std::shared_ptr<layers::GradientLayer>& rim() const { return m_rim; }
    const layers::LayerPtr& hoverHost() const { return m_hoverHost; }
    const std::shared_ptr<layers::GradientLayer>& hoverFlow() const { return m_hoverFlow; }
    const layers::LayerPtr& hoverRippleHost() const { return m_hoverRippleHost; }
    const std::shared_ptr<layers::GradientLayer>& hoverBloom() const { return m_hoverBloom; }
    // The under and over hosts: the view's slots once installed, own layers before.
    const layers::LayerPtr& under() const { return m_under; }
    const layers::LayerPtr& over() const { return m_over; }

private:
    void build();
    void startHoverLoops();
    void setGlowPath(const QPainterPath& glowPath, const SizeF& size);
    bool sweepNow(const RectF& island, double border, double now);

    Environment m_env;
    // Held weakly by the delayed spark stop, which does nothing once the chrome is gone.
    std::shared_ptr<int> m_token;

    layers::LayerPtr m_glass;
    std::shared_ptr<layers::ShapeLayer> m_glassMask;
    layers::LayerPtr m_under;
    layers::LayerPtr m_over;
    layers::LayerPtr m_shadowHost;
    std::shared_ptr<layers::ShapeLayer> m_shadowCut;
    std::shared_ptr<layers::ShapeLayer> m_shadow;
    std::shared_ptr<layers::GradientLayer> m_halo;
    std::shared_ptr<layers::ShapeLayer> m_haloMask;
    std::shared_ptr<layers::GradientLayer> m_bloom;
    std::shared_ptr<layers::ShapeLayer> m_bloomMask;
    std::array<Ripple, 2> m_ripples;
    layers::LayerPtr m_auraHost;
    std::shared_ptr<layers::GradientLayer> m_aura;
    std::shared_ptr<layers::ShapeLayer> m_auraMask;
    std::shared_ptr<layers::EmitterLayer> m_sparks;
    std::shared_ptr<layers::ShapeLayer> m_shock;
    std::shared_ptr<layers::ShapeLayer> m_borderOuter;
    std::shared_ptr<layers::ShapeLayer> m_borderInner;
    layers::LayerPtr m_sheenHost;
    std::shared_ptr<layers::GradientLayer> m_sheen;
    std::shared_ptr<layers::ShapeLayer> m_sheenMask;
    std::shared_ptr<layers::GradientLayer> m_rim;
    std::shared_ptr<layers::ShapeLayer> m_rimMask;
    layers::LayerPtr m_hoverHost;
    std::shared_ptr<layers::GradientLayer> m_hoverFlow;
    std::shared_ptr<layers::ShapeLayer> m_hoverFlowMask;
    layers::LayerPtr m_hoverRippleHost;
    std::shared_ptr<layers::GradientLayer> m_hoverBloom;
    std::shared_ptr<layers::ShapeLayer> m_hoverBloomMask;
    std::unique_ptr<CatRig> m_cat;
    std::shared_ptr<ChromeAttachment> m_label;
    std::shared_ptr<ChromeAttachment> m_musicEar;

    int m_glassMaterial = noMaterial;
    BehindBlur m_glassBlur = BehindBlur::none;
    AuraKind m_auraKind = AuraKind::none;
    SizeF m_lastSweepSize;
    double m_sweepUntil = 0;
    bool m_hoverEnabled = true;
    bool m_hoverOn = false;
    bool m_hoverLoops = false;
    double m_hoverOffAt = 0;
    RectF m_hoverIsland;
    SizeF m_hoverLoopSize;
    double m_hoverBegin = 0;
    QString m_musicTintKey;
    IslandStyle m_style {};
    bool m_borderOn = true;
    bool m_catOn = false;
    double m_haloUntil = 0;
    double m_scale = 2;
    QPainterPath m_glowPath;
    SizeF m_glowSize;
    int m_glowPathChanges = 0;
    std::optional<QPainterPath> m_blurRegion;
};
