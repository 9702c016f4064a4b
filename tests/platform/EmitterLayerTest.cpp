/*
 * Samples an emitter's particles at chosen times on a manual clock, so births, movement, fading
 * and death are checked without waiting. A burst is made by switching the birth rate on and off
 * while the clock moves, and the particles can then be asked for at any time, before or after the
 * clock's own. The tests also cover drawing outside the bounds and the emitter's own word on
 * whether particles may be alive.
 */
#include "platform/layers/EmitterLayer.h"

#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <set>

using namespace layers;

namespace {

// White, so that the cell's colour is what shows when the dot is drawn.
QImage dot()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Several expected numbers below come from these values. The two cells together give 150 + 70 =
// 220 births per second, and the longest life is 0.8 + 0.25 = 1.05 s, which is why the tests look
// 1.06 s after the last birth. Both colours have less blue than green, which the drawing test
// relies on.
std::vector<EmitterCell> sparkCells()
{
    EmitterCell cell;
    cell.contents = dot();
    cell.birthRate = 150;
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
    cell.color = Color::rgb(0.36, 0.9, 0.52);
    EmitterCell gold = cell;
    gold.birthRate = 70;
    gold.color = Color::rgb(1, 0.84, 0.04);
    return { cell, gold };
}

class Sparks : public ::testing::Test {
protected:
    // The birth rate of 0 keeps the emitter silent until a test calls burst.
    void SetUp() override
    {
        emitter->setBounds({ 0, 0, 200, 100 });
        emitter->setCells(sparkCells());
        emitter->setEmitterPosition({ 100, 50 });
        emitter->setBirthRate(0);
    }

    // The burst as the chrome fires it: begin time in the future, birth rate on, off 0.07 s later.
    void burst(double delay)
    {
        // The clock ends at the moment the rate goes off: started at 10, burst(0.62) emits from
        // 10.62 to 10.69 and leaves the clock at 10.69.
        emitter->setBeginTime(clock->now() + delay);
        emitter->setBirthRate(1);
        clock->advance(delay + 0.07);
        emitter->setBirthRate(0);
    }

    std::vector<EmitterLayer::Particle> at(double t) const { return emitter->particlesAt(t, emitter->model()); }

    // The order of these members matters: the clock must exist before it is installed, and it is
    // installed before the emitter is created.
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(10);
    ScopedMediaClock installed { clock };
    std::shared_ptr<EmitterLayer> emitter = EmitterLayer::create();
};

TEST_F(Sparks, NothingBeforeTheBeginTimeThenABurst)
{
    burst(0.62);
    // The clock already stands at 10.69, so the time passed in decides, not the clock.
    EXPECT_TRUE(at(10.3).empty());
    auto early = at(10.62 + 0.05);
    EXPECT_FALSE(early.empty());
    auto all = at(10.62 + 0.0699);
    // About 0.07 s of 150 + 70 per second.
    EXPECT_NEAR(double(all.size()), 0.07 * 220, 3);
    EXPECT_TRUE(at(10.62 + 0.07 + 1.06).empty()) << "every particle has died";
}

TEST_F(Sparks, ParticlesFlyOutFadeShrinkAndFall)
{
    burst(0);
    auto young = at(10.071);
    // Births ended at 10.07, so every particle here is at least 0.43 s old. That puts its alpha
    // below 1 - 1.3 * 0.42 = 0.454. The oldest is 0.5 s, still short of the shortest life of 0.8 -
    // 0.25 = 0.55 s.
    auto old = at(10.5);
    ASSERT_FALSE(young.empty());
    ASSERT_FALSE(old.empty());
    double youngSpread = 0, oldSpread = 0;
    for (const auto& p : young)
        youngSpread = std::max(youngSpread, std::hypot(p.position.x - 100, p.position.y - 50));
    for (const auto& p : old) {
        oldSpread = std::max(oldSpread, std::hypot(p.position.x - 100, p.position.y - 50));
        EXPECT_LT(p.alpha, 1 - 1.3 * 0.42);
    }
    EXPECT_GT(oldSpread, 3 * youngSpread);
}

TEST_F(Sparks, SameTimeSameFrameAndSeedsDiffer)
{
    burst(0);
    auto a = at(10.3), b = at(10.3);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].position, b[i].position);
    emitter->setSeed(42);
    auto c = at(10.3);
    ASSERT_FALSE(c.empty());
    EXPECT_NE(a.front().position, c.front().position);
}

// Regression: particles were placed from the emitter's current position, so a second burst elsewhere
// dragged the sparks of the first one along.
TEST_F(Sparks, ParticlesStayWhereTheyWereBornWhenTheEmitterMoves)
{
    burst(0);
    // The clock goes from 10.07 to 10.30, and the second burst then runs to 10.37. The sample at
    // 10.4 is taken ahead of the clock while the rate is 0, so it holds the first burst alone.
    clock->advance(0.23);
    auto before = at(10.4);
    ASSERT_FALSE(before.empty());

    emitter->setEmitterPosition({ 300, 50 });
    emitter->setBirthRate(1);
    clock->advance(0.07);
    emitter->setBirthRate(0);
    auto after = at(10.4);

    // Exact comparison of doubles works because the same particle at the same time gets the same
    // position.
    std::set<std::pair<double, double>> firstBurst;
    for (const auto& p : before)
        firstBurst.insert({ p.position.x, p.position.y });
    size_t kept = 0, second = 0;
    for (const auto& p : after) {
        // At 10.4 the second burst is at most 0.1 s old and flies at up to 120 + 55 = 175 per
        // second, so about 17.5 from its origin. A limit of 40 leaves room, and the first burst
        // can't reach that far.
        if (firstBurst.count({ p.position.x, p.position.y }))
            ++kept;
        else if (std::hypot(p.position.x - 300, p.position.y - 50) < 40)
            ++second;
    }
    EXPECT_EQ(kept, before.size()) << "the first burst's sparks did not move";
    EXPECT_EQ(kept + second, after.size()) << "the second burst flies from its own point";
    EXPECT_GT(second, 0u);
}

TEST_F(Sparks, DrawnOutsideTheBoundsWithCellColours)
{
    burst(0);
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    emitter->setAnchorPoint({ 0, 0 });
    emitter->setBounds({ 0, 0, 10, 10 }); // particles are not bound to it
    // At scale 2 the 200 by 100 area fills the 400 by 200 image, and the bounds cover 20 pixels.
    // Counting from x = 40 leaves only pixels well outside them.
    Compositor::renderTo(image, *emitter, { 0, 0, 200, 100 }, 2, 10.15);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 40; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 64) {
                ++lit;
                EXPECT_LT(image.pixelColor(x, y).blueF(), image.pixelColor(x, y).greenF());
            }
    EXPECT_GT(lit, 0);
}

} // namespace

// An emitter draws beyond its frame only while a particle may live: the view repaints all of itself for
// it then, and not at all once the last particle died. Whenever a particle is alive the emitter must say
// it may be, or the view would leave it drawn where it no longer is.
TEST_F(Sparks, MayHaveParticlesWhileAnyLivesAndNotAfter)
{
    clock->advance(1.1);
    EXPECT_FALSE(emitter->mayHaveParticles()) << "stopped longer ago than any lifetime";
    const double start = clock->now();
    burst(0.3);
    EXPECT_TRUE(emitter->mayHaveParticles());
    // mayHaveParticles takes no time and goes by the clock, so the clock is wound back and stepped
    // along with each sample. The check runs one way: it may say yes with no particle alive, but
    // never no while one lives.
    clock->set(start);
    bool sawParticles = false;
    for (double t = start; t < start + 2; t += 0.02) {
        clock->set(t);
        if (!at(t).empty()) {
            sawParticles = true;
            EXPECT_TRUE(emitter->mayHaveParticles()) << "a particle lives at " << t - start;
        }
    }
    EXPECT_TRUE(sawParticles);
    clock->set(start + 0.3 + 0.07 + 1.06);
    EXPECT_TRUE(at(clock->now()).empty());
    EXPECT_FALSE(emitter->mayHaveParticles()) << "every particle has died";

    std::shared_ptr<EmitterLayer> bare = EmitterLayer::create();
    bare->setBirthRate(1);
    EXPECT_FALSE(bare->mayHaveParticles()) << "no cells, nothing to emit";
}
