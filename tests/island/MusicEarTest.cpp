/*
 * Drives the music ear through showing and updating, and checks its layer tree, animations,
 * picture and colours. The fixture installs a manual clock, so animations advance only when a test
 * moves it and their values can be read at exact moments. Model values such as the opacity change
 * at once, while presentation values give what is on screen at a given time. The callbacks handed
 * to the ear read the fixture's fields, so a test can switch reduced motion or add artwork between
 * calls. The last two tests take the tree further, into a painted snapshot and into the chrome.
 */
#include "foundation/Prefs.h"
#include "island/IslandChrome.h"
#include "island/MusicEar.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace layers;

namespace {

// Gives NaN for a value of another type, which fails every equality and nearness check instead of
// throwing from the variant.
double number(const AnimValue& v)
{
    return std::holds_alternative<double>(v) ? std::get<double>(v) : std::nan("");
}

class MusicEarTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(100);
    // Declared after the clock it is given and before the ear. Members are destroyed in reverse,
    // so the ear goes first, while the scope and the fields its callbacks use still exist.
    ScopedMediaClock scope { clock };
    bool reduce = false;
    // A player without an entry has no artwork, and the ear then falls back to the player's icon
    // key.
    std::map<MusicPlayerID, QString> artworkKeys;
    // Each picture request with its player and scale, so the tests can tell a reused picture from
    // a new one.
    std::vector<std::pair<MusicPlayerID, double>> imageCalls;
    std::unique_ptr<MusicEar> ear;

    void SetUp() override
    {
        MusicEar::Art art;
        art.artworkKey = [this](MusicPlayerID player) -> std::optional<QString> {
            auto it = artworkKeys.find(player);
            return it == artworkKeys.end() ? std::nullopt : std::optional(it->second);
        };
        art.image = [this](MusicPlayerID player, double side, double scale) -> std::optional<QImage> {
            imageCalls.emplace_back(player, scale);
            // The side is in points and the image in pixels: 20 points at scale 2 make 40 × 40.
            // The solid colour can be recognised later in the snapshot.
            QImage image(int(side * scale), int(side * scale), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(20, 200, 60));
            return image;
        };
        art.reduceMotion = [this] { return reduce; };
        ear = std::make_unique<MusicEar>(ForegroundActivity::Environment {}, std::move(art));
    }

    double opacityNow() const { return number(ear->content()->presentationValue("opacity", clock->now())); }
    // Takes the time as an argument, so a test can look ahead in the animation without moving the
    // clock.
    double barScale(std::size_t i, double t) const
    {
        return number(ear->bars()[i]->presentationValue("transform.scale.y", t));
    }
};

TEST_F(MusicEarTest, TheTreeStartsHiddenWithItsGeometry)
{
    EXPECT_FALSE(ear->shown());
    EXPECT_FALSE(ear->playing());
    EXPECT_EQ(ear->artKey(), "");
    EXPECT_EQ(ear->root()->bounds(), (RectF { 0, 0, 46.5, 20 }));
    ASSERT_EQ(ear->root()->sublayers().size(), 1u);
    EXPECT_EQ(ear->content()->opacity(), 0);
    const auto& inside = ear->content()->sublayers();
    // The glow, the art and the four bars, in drawing order with the glow at the back.
    ASSERT_EQ(inside.size(), 6u);
    EXPECT_EQ(inside[0], ear->artGlow());
    EXPECT_EQ(inside[1], ear->art());
    EXPECT_EQ(ear->artGlow()->shadowOpacity(), 0.75);
    EXPECT_EQ(ear->artGlow()->shadowRadius(), 7);
    EXPECT_TRUE(ear->art()->masksToBounds());
    // The bars fill x 29 to 46.5 with 2.5-point gaps, centred on the ear's mid-height.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inside[2 + i], ear->bars()[i]);
        // The left edges are 29, 34, 39 and 44, and the last bar ends at 46.5, the ear's full
        // width. A height of 14 from y 3 puts the centre at 10.
        EXPECT_EQ(ear->bars()[i]->frame(), (RectF { 29 + 5.0 * double(i), 3, 2.5, 14 })) << i;
    }
}

TEST_F(MusicEarTest, ShowingTwiceAnimatesOnceAndAReversalStartsFromTheScreen)
{
    ear->setShown(true);
    const Animation* fade = ear->content()->animation("fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 0.32);
    EXPECT_EQ(number(static_cast<const BasicAnimation*>(fade)->fromValue()), 0);
    const Animation* pop = ear->art()->animation("pop");
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->kind(), Animation::Kind::Spring);
    EXPECT_NE(ear->artGlow()->animation("pop"), nullptr);
    // The model value is already final while the fade only changes what is seen on screen.
    EXPECT_EQ(ear->content()->opacity(), 1);

    clock->advance(0.05);
    ear->setShown(true);
    // Compares the pointers: a restarted fade would be another object, even with equal settings.
    EXPECT_EQ(ear->content()->animation("fade"), fade) << "the same value again starts nothing";

    const double midway = opacityNow();
    // Makes sure the fade is really under way; near 0 or 1, a reversal that jumped to an end value
    // could pass unnoticed.
    ASSERT_GT(midway, 0.05);
    ASSERT_LT(midway, 0.95);
    ear->setShown(false);
    const auto* back = static_cast<const BasicAnimation*>(ear->content()->animation("fade"));
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(number(back->fromValue()), midway, 1e-9);
    EXPECT_EQ(back->duration(), 0.18);
    EXPECT_NEAR(opacityNow(), midway, 1e-9) << "no jump at the reversal";
    // 0.2 s is longer than the 0.18 s fade out, so the fade has ended.
    clock->advance(0.2);
    EXPECT_NEAR(opacityNow(), 0, 1e-9);
    EXPECT_EQ(ear->attachment()->shown(), false);
}

TEST_F(MusicEarTest, ReducedMotionFadesWithoutThePopAndKeepsTheBarsFlat)
{
    reduce = true;
    ear->setShown(true);
    EXPECT_NE(ear->content()->animation("fade"), nullptr);
    EXPECT_EQ(ear->art()->animation("pop"), nullptr);
    EXPECT_EQ(ear->artGlow()->animation("pop"), nullptr);
    ear->update(MusicPlayerID::spotify, true, QColor(200, 40, 90), 2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ear->bars()[i]->animation("dance"), nullptr);
        // Read 0.3 s ahead, since a dancing bar would have moved by then while a flat one stays at
        // 0.25.
        EXPECT_NEAR(barScale(i, clock->now() + 0.3), 0.25, 1e-12);
    }
}

TEST_F(MusicEarTest, TheBarsDanceThroughTheirKeysAndRestartAfterAPause)
{
    ear->update(MusicPlayerID::spotify, true, QColor(200, 40, 90), 2);
    const double start = clock->now();
    const std::array<double, 4> b = MusicEar::barBase;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* dance = static_cast<const KeyframeAnimation*>(ear->bars()[i]->animation("dance"));
        ASSERT_NE(dance, nullptr);
        // Each bar has its own cycle length and offset, so the four drift apart: 0.74, 0.85, 0.96
        // and 1.07 s, starting 0, 0.19, 0.38 and 0.57 s in.
        const double d = 0.74 + 0.11 * double(i);
        const double offset = 0.19 * double(i);
        EXPECT_NEAR(dance->duration(), d, 1e-12);
        EXPECT_NEAR(dance->timeOffset(), offset, 1e-12);
        EXPECT_TRUE(std::isinf(dance->repeatCount()));
        EXPECT_EQ(dance->frameRateRange(), (FrameRateRange { 15, 30, 30 }));
        const std::array<double, 4> keys { 0, 0.27, 0.5, 0.76 };
        // The third key borrows the base height of the next bar, and the modulo lets the last bar
        // take the first one's.
        const std::array<double, 4> want { b[i], 1, b[(i + 1) % 4] + 0.15, 0.85 };
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // The elapsed time at which the offset cycle reaches the key, in a later cycle.
            const double elapsed = std::fmod(keys[k] * d - offset + 2 * d, d) + d;
            EXPECT_NEAR(barScale(i, start + elapsed), want[k], 1e-6) << "bar " << i << " key " << k;
        }
    }

    clock->advance(1.3);
    ear->update(MusicPlayerID::spotify, false, QColor(200, 40, 90), 2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ear->bars()[i]->animation("dance"), nullptr);
        EXPECT_NEAR(barScale(i, clock->now()), 0.25, 1e-12);
    }
    // The same state again leaves the bars alone.
    ear->update(MusicPlayerID::spotify, false, QColor(200, 40, 90), 2);

    clock->advance(0.77);
    ear->update(MusicPlayerID::spotify, true, QColor(200, 40, 90), 2);
    const double resumed = clock->now();
    // The first start was 2.07 s ago, so a cycle that had kept running would be 0.59 s into its
    // 0.74 s and not at the first key.
    EXPECT_NEAR(barScale(0, resumed), b[0], 1e-9) << "the cycle starts over";
    const auto* dance1 = static_cast<const KeyframeAnimation*>(ear->bars()[1]->animation("dance"));
    // The key frames are read by fraction of the cycle, so the offset of 0.19 s is divided by the
    // bar's 0.85 s.
    EXPECT_NEAR(barScale(1, resumed), number(dance1->valueAt(0.19 / 0.85)), 1e-6);
}

TEST_F(MusicEarTest, TheArtFollowsItsKeyAndTheColoursEveryUpdate)
{
    ear->update(MusicPlayerID::spotify, false, QColor(255, 0, 0), 2);
    // The key joins the artwork key, or "icon" without artwork, to the player's name. The same
    // artwork key under another player therefore still counts as a new picture.
    EXPECT_EQ(ear->artKey(), "iconspotify");
    ASSERT_EQ(imageCalls.size(), 1u);
    EXPECT_EQ(ear->art()->contentsScale(), 2);
    EXPECT_EQ(ear->art()->contents().size(), QSize(40, 40));
    EXPECT_EQ(ear->artGlow()->shadowColor(), Color::rgb(1, 0, 0));
    const Color last = ear->bars()[3]->backgroundColor();
    // Pure red comes out as 1, 0.3, 0.3, which is what 70 % tint and 30 % white give. The first
    // bar stays white at 0.9.
    EXPECT_NEAR(last.red, 1, 1e-6);
    EXPECT_NEAR(last.green, 0.3, 1e-6);
    EXPECT_NEAR(last.blue, 0.3, 1e-6);
    EXPECT_EQ(ear->bars()[0]->backgroundColor(), Color::white(1, 0.9));

    // Same key: no new picture, but the colours follow the tint.
    ear->update(MusicPlayerID::spotify, false, QColor(0, 0, 255), 2);
    EXPECT_EQ(imageCalls.size(), 1u);
    EXPECT_EQ(ear->artGlow()->shadowColor(), Color::rgb(0, 0, 1));
    EXPECT_NEAR(ear->bars()[3]->backgroundColor().red, 0.3, 1e-6);

    // Artwork arrives, then another player without any.
    artworkKeys[MusicPlayerID::spotify] = QStringLiteral("cover-1");
    ear->update(MusicPlayerID::spotify, false, QColor(0, 0, 255), 2);
    EXPECT_EQ(ear->artKey(), "cover-1spotify");
    EXPECT_EQ(imageCalls.size(), 2u);
    // The cover of the player before must not stay: the key changes to the icon's and a third
    // picture is asked for.
    ear->update(MusicPlayerID::deezer, false, QColor(0, 0, 255), 2);
    EXPECT_EQ(ear->artKey(), "icondeezer");
    ASSERT_EQ(imageCalls.size(), 3u);
    EXPECT_EQ(imageCalls.back().first, MusicPlayerID::deezer);
}

// A snapshot mid-fade draws the ear fully opaque, with the bars at their heights of that moment.
TEST_F(MusicEarTest, ASnapshotMidFadeIsOpaqueWithTheBarsOfTheMoment)
{
    ear->update(MusicPlayerID::spotify, true, QColor(255, 255, 255), 1);
    ear->setShown(true);
    clock->advance(0.05);
    // The ear has to be visibly faded here, or the opaque pixels below would prove nothing.
    ASSERT_LT(opacityNow(), 0.9);
    // The root sits somewhere on screen, faded by the chrome.
    ear->root()->setPosition({ 300, 40 });
    // Neither this opacity nor the position above may reach the snapshot, which is placed by its
    // own origin of 5, 5.
    ear->root()->setOpacity(0.3);
    // The clock stands still from here on, so the snapshot is drawn at the same moment as this
    // height.
    const double bar0 = barScale(0, clock->now());

    QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setWorldTransform(Compositor::flipTransform({ 0, 0, 60, 30 }, 1));
        renderMusicEarSnapshotLayer(*ear->root(), { 5, 5 }, painter);
    }
    // Bar 0 spans view x 34 to 36.5, centred on view y 15; the image's row is 30 − y.
    auto alphaAt = [&](double x, double y) { return qAlpha(image.pixel(int(x), int(30 - y))); };
    // The first bar is white at 0.9, about 230 of 255, so full opacity shows as above 200 and not
    // as 255.
    EXPECT_GT(alphaAt(35, 15), 200) << "drawn at full opacity";
    // A full bar is 14 points high and scales about its centre, so it reaches 7 times the scale to
    // each side.
    const double half = 7 * bar0;
    EXPECT_GT(alphaAt(35, 15 + half - 1), 150);
    EXPECT_EQ(alphaAt(35, 15 + half + 1.5), 0) << "the bar is as tall as it is this moment";
    // The art square at view (5…25, 5…25).
    EXPECT_EQ(QColor(image.pixel(15, 15)).green(), 200);
    // The live tree is left as it was.
    EXPECT_EQ(ear->root()->opacity(), 0.3);
    EXPECT_EQ(ear->root()->position(), (PointF { 300, 40 }));
}

TEST_F(MusicEarTest, TheChromeHidesTheEarWithTheCatAndLetsTheLabelStepAside)
{
    IslandChrome::Environment env;
    env.reduceMotion = [] { return false; };
    env.background = [] { return IslandPrefs::Background::blur; };
    env.leftCompact = [] { return false; };
    env.rightCompact = [] { return false; };
    env.screenUnavailable = [] { return false; };
    IslandChrome chrome(env);
    chrome.setMusicEar(ear->attachment());
    chrome.apply(IslandStyle::classic, true, true, false, 2);
    // Of the arguments to the two apply calls only the last bool differs: false hides the ear's
    // root and true brings it back.
    EXPECT_TRUE(ear->root()->isHidden());
    chrome.apply(IslandStyle::classic, true, true, true, 2);
    EXPECT_FALSE(ear->root()->isHidden());
    // The chrome unhiding the root does not count as shown; the attachment follows what the ear
    // was told through setShown.
    EXPECT_FALSE(ear->attachment()->shown());
    ear->setShown(true);
    EXPECT_TRUE(ear->attachment()->shown());
}

}
