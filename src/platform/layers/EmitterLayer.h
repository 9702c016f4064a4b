#pragma once

#include "platform/layers/Layer.h"

#include <cstdint>
#include <vector>

namespace layers {

// One kind of particle. Ranges spread a value uniformly by ± the range (the emission range is the
// full width of the cone around the longitude). Velocities and accelerations are points per second in
// the layer's y-up space, so a negative y acceleration falls.
struct EmitterCell {
    QImage contents;
    double contentsScale = 1;
    Color color = Color::white(1); // tints the image; its alpha is the particles' starting alpha
    double birthRate = 0; // particles per second
    double lifetime = 0;
    double lifetimeRange = 0;
    double velocity = 0;
    double velocityRange = 0;
    double emissionLongitude = 0; // radians, counter-clockwise from +x
    double emissionRange = 0;
    double scale = 1;
    double scaleRange = 0;
    double scaleSpeed = 0;
    double alphaSpeed = 0;
    double xAcceleration = 0;
    double yAcceleration = 0;
};

enum class EmitterRenderMode { Unordered, Additive };

// Emits particles from a point. The particles are not simulated frame by frame: the emitter keeps the
// birth rates it was given over time, and any moment's particles are worked out from that history with
// a random source seeded per emitter, so a frame at a given time always looks the same (the film
// depends on that) and a paused tree holds its particles still.
//
// Particles are born only while the layer's local time is 0 or later, so setting the begin time to a
// future moment delays a burst without emitting early. A particle moves from where the emitter was when
// it was born: moving the emitter leaves the particles already out where they are.
class EmitterLayer : public Layer {
public:
    struct Particle {
        size_t cell = 0;
        PointF position;
        double scale = 1;
        double alpha = 1;
        double age = 0;
    };

    static std::shared_ptr<EmitterLayer> create();

    const std::vector<EmitterCell>& cells() const { return m_cells; }
    void setCells(std::vector<EmitterCell> cells);
    PointF emitterPosition() const { return model().emitter.position; }
    void setEmitterPosition(PointF position);
    // Multiplies every cell's rate from now on (by the layer's current time).
    double birthRate() const { return model().emitter.birthRate; }
    void setBirthRate(double rate);
    uint64_t seed() const { return m_seed; }
    void setSeed(uint64_t seed);
    EmitterRenderMode renderMode() const { return m_renderMode; }
    void setRenderMode(EmitterRenderMode mode);

    // The live particles at a time of the superlayer's time line, cell by cell, oldest first.
    std::vector<Particle> particlesAt(double parentTime, const LayerProperties& properties) const;
    // Whether a particle may be alive now: the emitter emits, or stopped less than the longest lifetime
    // ago. False means it draws nothing, wherever it stands.
    bool mayHaveParticles() const;

    void drawContent(QPainter& painter, const LayerProperties& properties, double parentTime) const override;
    int contentPieces(const LayerProperties& properties) const override;
    bool drawsOutsideBounds() const override { return true; }

protected:
    EmitterLayer();
    std::shared_ptr<Layer> makeSameKind() const override;

private:
    struct RateChange {
        double parentTime;
        double rate;
    };
    // The emitter stood at `position` from `parentTime` until the next change; the last change's
    // position is the model's (or its animation's) current one.
    struct PositionChange {
        double parentTime;
        PointF position;
    };

    PointF birthPosition(double birth, PointF current) const;

    const QImage& tinted(size_t cell) const;
    double parentNow() const;

    std::vector<EmitterCell> m_cells;
    std::vector<RateChange> m_history;
    std::vector<PositionChange> m_positions;
    uint64_t m_seed = 0x7a3c5e91d2b4f608ULL;
    EmitterRenderMode m_renderMode = EmitterRenderMode::Unordered;
    mutable std::vector<QImage> m_tinted;
};

} // namespace layers
