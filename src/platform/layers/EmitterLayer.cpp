/*
 * Draws particles without simulating them: the set alive at any time is worked out afresh from the
 * cells, the seed and two histories, one of birth rates and one of emitter positions. The setters
 * append to those histories with times on the superlayer's time line, and particlesAt walks them
 * to find each birth and where it happened. drawContent paints the result using lazily tinted
 * copies of the cells' images. As no state is carried from frame to frame, times can be drawn in
 * whatever order is wanted.
 */
#include "platform/layers/EmitterLayer.h"

#include "platform/layers/MediaClock.h"

#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace layers {

namespace {

// Bounds the work of one frame whatever rates and lifetimes a caller sets.
constexpr size_t kMaxParticlesPerCell = 4000;
constexpr size_t kMaxHistory = 256;

// Each step can be undone, so different inputs never give the same output. The added constant
// keeps 0 from mapping to itself.
uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

class ParticleRandom {
public:
    // Seeded by what identifies a birth, so a particle draws the same numbers in each frame it
    // lives through. The interval goes in by its bits: index 7 at another rate is another
    // particle.
    ParticleRandom(uint64_t seed, size_t cell, int64_t index, double interval)
        : m_state(mix(mix(mix(seed ^ uint64_t(cell)) ^ uint64_t(index)) ^ std::bit_cast<uint64_t>(interval)))
    {
    }
    // Uniform in [0, 1).
    double next()
    {
        m_state = mix(m_state);
        // The top 53 bits fit a double exactly, which keeps the result below 1.
        return double(m_state >> 11) * 0x1.0p-53;
    }
    // Uniform in [−1, 1).
    double spread() { return next() * 2 - 1; }

private:
    uint64_t m_state;
};

} // namespace

EmitterLayer::EmitterLayer()
{
    // Starting at minus infinity, the first entry covers all times before the first change. Both
    // lists need an entry, since the setters and lookups build on the last one.
    m_history.push_back({ -std::numeric_limits<double>::infinity(), 1 });
    m_positions.push_back({ -std::numeric_limits<double>::infinity(), {} });
}

std::shared_ptr<EmitterLayer> EmitterLayer::create()
{
    return std::shared_ptr<EmitterLayer>(new EmitterLayer);
}

std::shared_ptr<Layer> EmitterLayer::makeSameKind() const
{
    auto copy = create();
    copy->m_cells = m_cells;
    copy->m_seed = m_seed;
    copy->m_renderMode = m_renderMode;
    // The copy emits nothing until setBirthRate adds an entry, because particlesAt takes the rate
    // from this history and not from the properties.
    copy->m_history = { { -std::numeric_limits<double>::infinity(), 0 } };
    return copy;
}

double EmitterLayer::parentNow() const
{
    return superlayer() ? superlayer()->currentTime() : mediaTime();
}

void EmitterLayer::setCells(std::vector<EmitterCell> cells)
{
    m_cells = std::move(cells);
    // tinted() rebuilds its cache only when the count differs, so an equal number of new cells
    // would otherwise keep the old images.
    m_tinted.clear();
    notifyChanged();
}

void EmitterLayer::setEmitterPosition(PointF position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        return;
    double now = parentNow();
    // A clock that went back starts the history afresh, as the rates' does.
    while (m_positions.size() > 1 && m_positions.back().parentTime > now)
        m_positions.pop_back();
    // The particles born until now keep the position they were born at.
    m_positions.back().position = model().emitter.position;
    // Two moves at the same time leave one entry, the later.
    if (m_positions.back().parentTime == now)
        m_positions.pop_back();
    m_positions.push_back({ now, position });
    if (m_positions.size() > kMaxHistory)
        m_positions.erase(m_positions.begin(), m_positions.begin() + std::ptrdiff_t(m_positions.size() - kMaxHistory));
    // Must follow the history update, which still reads the old position from the model.
    change(KeyPath::EmitterPosition, [&](LayerProperties& p) { p.emitter.position = position; });
}

PointF EmitterLayer::birthPosition(double birth, PointF current) const
{
    // The last change at or before the birth; the newest one stands for the current position.
    auto after = std::upper_bound(m_positions.begin(), m_positions.end(), birth,
        [](double t, const PositionChange& change) { return t < change.parentTime; });
    // With entries at minus infinity, 2 and 5, a birth at 3 gets the position set at 2, and one at
    // 5 or later gets the current one. A birth older than a trimmed list also falls back to the
    // current position.
    if (after == m_positions.end() || after == m_positions.begin())
        return current;
    return std::prev(after)->position;
}

void EmitterLayer::setBirthRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    double now = parentNow();
    // A clock that went back (a new film, a reset test clock) starts the history afresh.
    if (m_history.size() > 1 && m_history.back().parentTime > now)
        m_history.erase(m_history.begin() + 1, m_history.end());
    // This rate multiplies each cell's own: 2 here and 10 in the cell give 20 births per unit of
    // time.
    m_history.push_back({ now, rate });
    if (m_history.size() > kMaxHistory)
        m_history.erase(m_history.begin(), m_history.begin() + std::ptrdiff_t(m_history.size() - kMaxHistory));
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.emitter.birthRate = rate; });
}

void EmitterLayer::setSeed(uint64_t seed)
{
    m_seed = seed;
    notifyChanged();
}

void EmitterLayer::setRenderMode(EmitterRenderMode mode)
{
    m_renderMode = mode;
    notifyChanged();
}

std::vector<EmitterLayer::Particle> EmitterLayer::particlesAt(double parentTime, const LayerProperties& p) const
{
    std::vector<Particle> out;
    double speed = this->speed();
    // The speed is a divisor below, and the negated comparison turns away NaN as well as 0 and
    // negative values.
    if (m_cells.empty() || !(speed > 0) || !std::isfinite(parentTime))
        return out;
    // Births need the layer's local time at 0 or later.
    double emitStart = beginTime() - timeOffset() / speed;

    for (size_t c = 0; c < m_cells.size(); ++c) {
        const EmitterCell& cell = m_cells[c];
        double maxLife = cell.lifetime + std::fabs(cell.lifetimeRange);
        if (!(cell.birthRate > 0) || !(maxLife > 0) || !std::isfinite(maxLife))
            continue;
        // Lifetimes run in the layer's local time: at speed 2, a life of 6 reaches back only 3 on
        // the parent's time line.
        double earliest = parentTime - maxLife / speed;
        size_t produced = 0;
        for (size_t i = 0; i < m_history.size() && produced < kMaxParticlesPerCell; ++i) {
            double rate = m_history[i].rate * cell.birthRate;
            if (!(rate > 0) || !std::isfinite(rate))
                continue;
            double segStart = m_history[i].parentTime;
            double segEnd
                = i + 1 < m_history.size() ? m_history[i + 1].parentTime : std::numeric_limits<double>::infinity();
            double lo = std::max({ segStart, earliest, emitStart });
            double hi = std::min(segEnd, parentTime);
            if (lo > hi)
                continue;
            // Births sit on a fixed grid of the rate's interval, so a frame's particles do not depend on
            // when earlier frames were drawn.
            double interval = 1 / rate;
            // At rate 4 the interval is 0.25; with lo 1.1 and hi 2, the indices run from 5 to 8,
            // births at 1.25 to 2.
            auto first = int64_t(std::ceil(lo / interval));
            auto last = int64_t(std::floor(hi / interval));
            // Over the cap, the newest births are kept.
            if (last - first >= int64_t(kMaxParticlesPerCell))
                first = last - int64_t(kMaxParticlesPerCell) + 1;
            for (int64_t k = first; k <= last && produced < kMaxParticlesPerCell; ++k) {
                double birth = double(k) * interval;
                // A birth exactly at the change belongs to the next stretch, so it is not made
                // twice.
                if (birth >= segEnd)
                    break;
                double age = (parentTime - birth) * speed;
                ParticleRandom random(m_seed, c, k, interval);
                // The order of these draws is part of the result: swapping them changes the look
                // of every seed. The emission range is a full width, half to each side, while the
                // other ranges reach that far both ways.
                double life = std::max(0.0, cell.lifetime + random.spread() * cell.lifetimeRange);
                double velocity = cell.velocity + random.spread() * cell.velocityRange;
                double angle = cell.emissionLongitude + (random.next() - 0.5) * cell.emissionRange;
                double scale = cell.scale + random.spread() * cell.scaleRange;
                if (age < 0 || age > life)
                    continue;
                Particle particle;
                particle.cell = c;
                particle.age = age;
                PointF origin = birthPosition(birth, p.emitter.position);
                // Motion under constant acceleration, solved directly from the age, so no earlier
                // frame is needed.
                particle.position
                    = { origin.x + velocity * std::cos(angle) * age + 0.5 * cell.xAcceleration * age * age,
                          origin.y + velocity * std::sin(angle) * age + 0.5 * cell.yAcceleration * age * age };
                particle.scale = std::max(0.0, scale + cell.scaleSpeed * age);
                particle.alpha = std::clamp(cell.color.alpha + cell.alphaSpeed * age, 0.0, 1.0);
                if (particle.scale > 0 && particle.alpha > 0)
                    out.push_back(particle);
                // Particles too small or too faint to draw still use up the cap; dead ones do not.
                ++produced;
            }
        }
    }
    return out;
}

// Tints a cell's image on first use. Alpha is left alone, as the colour's alpha goes into the
// particle's opacity, and factors clamped to 1 keep the premultiplied channels from exceeding it.
const QImage& EmitterLayer::tinted(size_t cell) const
{
    if (m_tinted.size() != m_cells.size())
        m_tinted.assign(m_cells.size(), QImage());
    QImage& image = m_tinted[cell];
    if (image.isNull() && !m_cells[cell].contents.isNull()) {
        const Color& c = m_cells[cell].color;
        image = m_cells[cell].contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                QRgb px = line[x];
                auto tint = [](int v, double f) { return int(std::lround(v * std::clamp(f, 0.0, 1.0))); };
                line[x] = qRgba(tint(qRed(px), c.red), tint(qGreen(px), c.green), tint(qBlue(px), c.blue), qAlpha(px));
            }
        }
    }
    return image;
}

// A cheap test that generates no particles. It ignores the cells' own birth rates, so it may
// return true when nothing would be drawn.
bool EmitterLayer::mayHaveParticles() const
{
    if (m_cells.empty())
        return false;
    double longest = 0;
    for (const EmitterCell& cell : m_cells)
        longest = std::max(longest, cell.lifetime + std::fabs(cell.lifetimeRange));
    if (!std::isfinite(longest))
        return true;
    // The last stretch of a rate above 0 ends at the change after it; its particles outlive it by at most
    // the longest lifetime.
    for (std::size_t i = m_history.size(); i-- > 0;) {
        if (!(m_history[i].rate > 0))
            continue;
        if (i + 1 == m_history.size())
            return true;
        // If the rate dropped to 0 at time 5 and the longest life is 3, this holds up to 8.
        return parentNow() <= m_history[i + 1].parentTime + longest;
    }
    return false;
}

int EmitterLayer::contentPieces(const LayerProperties&) const
{
    // Particles may overlap, so any cells at all count as more than one piece.
    return m_cells.empty() ? 0 : 2;
}

void EmitterLayer::drawContent(QPainter& painter, const LayerProperties& p, double parentTime) const
{
    std::vector<Particle> particles = particlesAt(parentTime, p);
    if (particles.empty())
        return;
    double base = painter.opacity();
    if (m_renderMode == EmitterRenderMode::Additive)
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const Particle& particle : particles) {
        const EmitterCell& cell = m_cells[particle.cell];
        const QImage& image = tinted(particle.cell);
        if (image.isNull())
            continue;
        // An image 100 pixels wide with a contents scale of 2 and a particle scale of 0.5 is drawn
        // 25 wide.
        double scale = (cell.contentsScale > 0 ? 1 / cell.contentsScale : 1) * particle.scale;
        double w = image.width() * scale, h = image.height() * scale;
        painter.setOpacity(base * particle.alpha);
        painter.save();
        // In y-up space the image's top edge lies at y + h / 2; flipping there makes the rows run
        // downwards, so the image stands upright and centred on the particle.
        painter.translate(particle.position.x - w / 2, particle.position.y + h / 2);
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, w, h), image);
        painter.restore();
    }
    painter.setOpacity(base);
}

} // namespace layers
