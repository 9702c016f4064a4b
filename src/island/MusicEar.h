#pragma once

#include "foundation/Geometry.h"
#include "island/IslandActivityRuntime.h"
#include "widgets/music/MusicCatalog.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class ChromeAttachment;
class QPainter;

namespace layers {
class Layer;
}

// The music badge beside the notch: a 20-point artwork square with a glow in the music's tint behind
// it and four equaliser bars to its right, 46.5 × 20 points in all. The island's chrome places and
// fades its root where the cat's label goes; the ear fades its own content in and out, pops the art
// when it appears and lets the bars dance while the music plays. It also owns its island's
// live-activity routing runtime. Every change is a layer property set with implicit actions off, so
// nothing moves but the animations the ear adds itself. Main thread only.
class MusicEar {
public:
    // What the ear reads of the music source. Empty functions mean no artwork, no picture and motion
    // as the system asks.
    struct Art {
        // The key of the artwork held for a player; nothing without artwork.
        std::function<std::optional<QString>(MusicPlayerID)> artworkKey;
        // The player's square picture (artwork, else its icon tile) of side × side points at a scale.
        std::function<std::optional<QImage>(MusicPlayerID, double side, double scale)> image;
        std::function<bool()> reduceMotion;
    };

    explicit MusicEar(ForegroundActivity::Environment environment = {}, Art art = {});
    virtual ~MusicEar();
    MusicEar(const MusicEar&) = delete;
    MusicEar& operator=(const MusicEar&) = delete;

    // Whether the ear is meant to be visible (its content may still be fading).
    bool shown() const;
    // Fades the content in (0.32 s, with the art's pop unless motion is reduced) or out (0.18 s), from
    // the opacity on screen; the same value again does nothing.
    virtual void setShown(bool shown);
    // The art when its key (artwork key or "icon", then the player) changed, the glow's colour, the
    // last bar's colour (the tint 30 % toward white) and, when the playing state changed, the bars'
    // dance or their flat rest.
    virtual void update(MusicPlayerID player, bool playing, const QColor& tint, double scale);

    IslandActivityRuntime activity;

    const std::shared_ptr<layers::Layer>& root() const { return m_root; }
    const std::shared_ptr<layers::Layer>& content() const { return m_content; }
    const std::shared_ptr<layers::Layer>& art() const { return m_art; }
    const std::shared_ptr<layers::Layer>& artGlow() const { return m_artGlow; }
    const std::array<std::shared_ptr<layers::Layer>, 4>& bars() const { return m_bars; }
    const QString& artKey() const { return m_artKey; }
    std::optional<bool> playing() const { return m_playing; }
    // The root as the chrome holds it; it reports whether the ear shows.
    std::shared_ptr<ChromeAttachment> attachment() const;

    // The bars' resting heights in the dance, left to right.
    static constexpr std::array<double, 4> barBase { 0.3, 0.45, 0.25, 0.4 };
    static constexpr double width = 46.5;
    static constexpr double height = 20;

private:
    bool reduceMotion() const;

    Art m_env;
    std::shared_ptr<layers::Layer> m_root;
    std::shared_ptr<layers::Layer> m_content;
    std::shared_ptr<layers::Layer> m_art;
    std::shared_ptr<layers::Layer> m_artGlow;
    std::array<std::shared_ptr<layers::Layer>, 4> m_bars;
    QString m_artKey;
    std::optional<bool> m_playing;
    std::shared_ptr<ChromeAttachment> m_attachment;
    bool m_shown = false;
};

// Draws a layer tree (the ear's root) as it looks this moment into a painter whose transform maps
// y-up view points to its device: a copy of the values on screen, fully opaque and visible (its first
// sublayer too, so an ear fading out still shows), with its bounds' origin at `point`.
void renderMusicEarSnapshotLayer(const layers::Layer& layer, PointF point, QPainter& painter);
