#include "island/IslandChrome.h"

#include "foundation/Palette.h"
#include "island/IslandDrawing.h"

#include "cat/CatRig.h"
#include "foundation/Prefs.h"
#include "island/IslandOutline.h"
#include "island/IslandView.h"
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"
#include "support/ImageDifference.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using layers::Color;

// A root layer that stands for a cat label or music ear.
class FakeAttachment final : public ChromeAttachment {
public:
    layers::LayerPtr layer = layers::Layer::create();
    bool earShown = false;
    FakeAttachment() { layer->setBounds({ 0, 0, 40, 20 }); }
    const layers::LayerPtr& root() const override { return layer; }
    bool shown() const override { return earShown; }
};

double opacityAt(const layers::Layer& layer, double media)
{
    return std::get<double>(layer.presentationValue("opacity", media));
}

template <typename T>
const T* animation(const layers::Layer& layer, std::string_view key)
{
    return dynamic_cast<const T*>(layer.animation(key));
}

// A chrome in a 1512 × 918 island view, media time from a manual clock starting at 500.
class IslandChromeEffects : public ::testing::Test {
protected:
    std::shared_ptr<layers::ManualMediaClock> media = std::make_shared<layers::ManualMediaClock>(500);
    layers::ScopedMediaClock mediaScope { media };
    bool reduced = false;
    IslandPrefs::Background background = IslandPrefs::Background::classic;
    bool leftCompact = false;
    bool rightCompact = false;
    bool unavailable = false;
    IslandChrome::BehindBlur blur = IslandChrome::BehindBlur::offered;
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    std::vector<std::optional<QPainterPath>> blurHints;
    IslandView view;
    std::unique_ptr<IslandChrome> chrome;

    IslandChromeEffects()
    {
        view.resize(1512, 918);
        chrome = make();
        chrome->install(view);
    }

    std::unique_ptr<IslandChrome> make()
    {
        IslandChrome::Environment env;
        env.reduceMotion = [this] { return reduced; };
        env.background = [this] { return background; };
        env.leftCompact = [this] { return leftCompact; };
        env.rightCompact = [this] { return rightCompact; };
        env.screenUnavailable = [this] { return unavailable; };
        env.behindBlur = [this] { return blur; };
        env.after = [this](double seconds, std::function<void()> step) { scheduled.emplace_back(seconds, std::move(step)); };
        env.blurBehind = [this](const std::optional<QPainterPath>& region) { blurHints.push_back(region); };
        return std::make_unique<IslandChrome>(env);
    }

    IslandChrome::Frame frame(RectF island = { 582, 880, 332, 38 }, double open = 0, double notice = 0)
    {
        IslandChrome::Frame f;
        f.island = island;
        f.outline = islandCGPath(island, 10, 0);
        f.open = open;
        f.notice = notice;
        f.catFrame = RectF { 616.4, 887, 33.6, 24 };
        f.labelOrigin = PointF { 866, 899 };
        f.catAlpha = 1;
        f.now = 10;
        return f;
    }
};

// --- Hover glow -------------------------------------------------------------------------------------------

TEST_F(IslandChromeEffects, TheHoverGlowFadesInAndOutFromWhatIsShown)
{
    chrome->update(frame());
    chrome->setHover(true, 10);
    const auto* fade = animation<layers::BasicAnimation>(*chrome->hoverHost(), "fade");
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->duration(), 0.35);
    EXPECT_DOUBLE_EQ(opacityAt(*chrome->hoverHost(), 500), 0);
    EXPECT_DOUBLE_EQ(opacityAt(*chrome->hoverHost(), 500.35), 1);
    EXPECT_DOUBLE_EQ(opacityAt(*chrome->hoverRippleHost(), 500.35), 1);
    EXPECT_TRUE(chrome->hoverFlow()->animation("drift"));

    // Off half way in: from the opacity shown then, over 0.16 s.
    media->set(500.1);
    double shown = opacityAt(*chrome->hoverHost(), 500.1);
    chrome->setHover(false, 10.1);
    fade = animation<layers::BasicAnimation>(*chrome->hoverHost(), "fade");
    EXPECT_DOUBLE_EQ(fade->duration(), 0.16);
    EXPECT_DOUBLE_EQ(std::get<double>(fade->fromValue()), shown);
    EXPECT_DOUBLE_EQ(opacityAt(*chrome->hoverHost(), 500.26), 0);

    // The drift runs through the fade and stops on the first call 0.21 s after turning off.
    chrome->setHover(false, 10.3);
    EXPECT_TRUE(chrome->hoverLoops());
    chrome->setHover(false, 10.32);
    EXPECT_FALSE(chrome->hoverLoops());
    EXPECT_FALSE(chrome->hoverFlow()->animation("drift"));
    EXPECT_FALSE(chrome->hoverBloom()->animation("drift"));
}

TEST_F(IslandChromeEffects, TheHoverDriftKeepsItsPhaseThroughASizeChangeAndARestart)
{
    chrome->update(frame());
    chrome->setHover(true, 10);
    EXPECT_DOUBLE_EQ(chrome->hoverBegin(), 500);
    media->set(503);
    PointF before = std::get<PointF>(chrome->hoverFlow()->presentationValue("endPoint", 503));
    chrome->update(frame({ 570, 880, 356, 38 }));
    EXPECT_EQ(std::get<PointF>(chrome->hoverFlow()->presentationValue("endPoint", 503)), before);
    // Back on during the fade-out: the drift's begin time stays.
    chrome->setHover(false, 13);
    media->set(503.1);
    chrome->setHover(true, 13.1);
    EXPECT_DOUBLE_EQ(chrome->hoverBegin(), 500);
    // A growth of 1 point does not restart the drift.
    const layers::Animation* drift = chrome->hoverFlow()->animation("drift");
    chrome->update(frame({ 570, 880, 357, 38 }));
    EXPECT_EQ(chrome->hoverFlow()->animation("drift"), drift);
}

TEST_F(IslandChromeEffects, AStillHoverGlowWithReducedMotionOrATinyIsland)
{
    struct Row {
        const char* name;
        bool reduced;
        RectF island;
    };
    const Row rows[] = {
        { "reduced motion", true, { 582, 880, 332, 38 } },
        { "4 points wide", false, { 582, 880, 4, 38 } },
        { "4 points high", false, { 582, 880, 332, 4 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        chrome = make();
        chrome->install(view);
        reduced = row.reduced;
        chrome->update(frame(row.island));
        chrome->setHover(true, 10);
        EXPECT_FALSE(chrome->hoverFlow()->animation("drift"));
        EXPECT_EQ(chrome->hoverFlow()->endPoint(), (PointF { 0.5, 0 }));
        EXPECT_TRUE(chrome->hoverHost()->animation("fade"));
    }
}

TEST_F(IslandChromeEffects, TheHoverGlowPreferenceOffFadesItOut)
{
    chrome->setHover(true, 10);
    EXPECT_TRUE(chrome->hoverOn());
    chrome->apply(IslandStyle::classic, false, false, false, 2);
    chrome->setHover(true, 11);
    EXPECT_FALSE(chrome->hoverOn());
    EXPECT_DOUBLE_EQ(chrome->hoverHost()->opacity(), 0);
}

// --- Pulse ------------------------------------------------------------------------------------------------

TEST_F(IslandChromeEffects, PulseKeyTimesRipplesAndTheHaloDeadline)
{
    chrome->pulse(NoticeTone::done, 3.2, 10);
    const auto* fade = animation<layers::KeyframeAnimation>(*chrome->halo(), "fade");
    ASSERT_TRUE(fade);
    ASSERT_EQ(fade->keyTimes().size(), 4u);
    EXPECT_DOUBLE_EQ(fade->keyTimes()[1], 0.109375);
    EXPECT_DOUBLE_EQ(fade->keyTimes()[2], 0.8125);
    EXPECT_EQ(std::get<double>(fade->values()[1]), 0.95);
    EXPECT_EQ(std::get<double>(animation<layers::KeyframeAnimation>(*chrome->bloom(), "fade")->values()[1]), 0.6);
    EXPECT_EQ(chrome->halo()->colors(), IslandChrome::colors(NoticeTone::done));
    EXPECT_TRUE(chrome->halo()->animation("drift"));
    EXPECT_DOUBLE_EQ(chrome->haloUntil(), 13.2);
    for (size_t i = 0; i < 2; ++i) {
        const auto* ring = animation<layers::AnimationGroup>(*chrome->ripples()[i].gradient, "ripple");
        ASSERT_TRUE(ring);
        EXPECT_DOUBLE_EQ(ring->repeatDuration(), 2);
        EXPECT_NEAR(ring->beginTime(), 500.1 + 0.45 * double(i), 1e-9);
    }

    chrome->pulse(NoticeTone::error, 10.24, 20);
    EXPECT_DOUBLE_EQ(animation<layers::AnimationGroup>(*chrome->ripples()[1].gradient, "ripple")->repeatDuration(), 9.04);
    EXPECT_EQ(chrome->ripples()[0].gradient->colors(), IslandChrome::colors(NoticeTone::error));

    chrome->stopPulse();
    EXPECT_FALSE(chrome->halo()->hasAnimations());
    EXPECT_FALSE(chrome->bloom()->hasAnimations());
    EXPECT_FALSE(chrome->ripples()[0].gradient->hasAnimations());
    EXPECT_DOUBLE_EQ(chrome->haloUntil(), 0);

    reduced = true;
    chrome->pulse(NoticeTone::info, 3.2, 30);
    EXPECT_TRUE(chrome->halo()->animation("fade"));
    EXPECT_FALSE(chrome->halo()->animation("drift"));
    EXPECT_FALSE(chrome->ripples()[0].gradient->hasAnimations());
}

// --- Aura -------------------------------------------------------------------------------------------------

TEST_F(IslandChromeEffects, AuraByKind)
{
    struct Row {
        AuraKind kind;
        double target;
        double fade;
        double drift;
        bool breathe;
        Color first;
    };
    const Row rows[] = {
        { AuraKind::working, 0.6, 0.6, 6, false, Color::rgb(0x4D / 255.0, 0xA3 / 255.0, 1) },
        { AuraKind::busy, 0.8, 0.6, 3, false, Color::rgb(0x4D / 255.0, 0xA3 / 255.0, 1) },
        { AuraKind::waiting, 0.85, 0.6, 6, true, Color::rgb(1, 0xB0 / 255.0, 0x20 / 255.0) },
        { AuraKind::music, 0.45, 0.6, 9, false, Color::rgb(0xE8 / 255.0, 0x73 / 255.0, 0x5A / 255.0) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind));
        chrome->setAura(row.kind);
        EXPECT_DOUBLE_EQ(chrome->auraHost()->opacity(), row.target);
        EXPECT_DOUBLE_EQ(animation<layers::BasicAnimation>(*chrome->auraHost(), "fade")->duration(), row.fade);
        EXPECT_DOUBLE_EQ(chrome->aura()->animation("drift")->duration(), row.drift);
        EXPECT_EQ(chrome->aura()->animation("breathe") != nullptr, row.breathe);
        EXPECT_EQ(chrome->aura()->colors().front(), row.first);
    }

    // The same kind again restarts nothing.
    chrome->setAura(AuraKind::waiting);
    const layers::Animation* breathe = chrome->aura()->animation("breathe");
    chrome->setAura(AuraKind::waiting);
    EXPECT_EQ(chrome->aura()->animation("breathe"), breathe);

    // None fades out in 0.4 s and keeps the colours.
    layers::ColorList colours = chrome->aura()->colors();
    chrome->setAura(AuraKind::none);
    EXPECT_DOUBLE_EQ(chrome->auraHost()->opacity(), 0);
    EXPECT_DOUBLE_EQ(animation<layers::BasicAnimation>(*chrome->auraHost(), "fade")->duration(), 0.4);
    EXPECT_EQ(chrome->aura()->colors(), colours);
    EXPECT_FALSE(chrome->aura()->animation("drift"));

    reduced = true;
    chrome->setAura(AuraKind::busy);
    EXPECT_TRUE(chrome->auraHost()->animation("fade"));
    EXPECT_FALSE(chrome->aura()->animation("drift"));
}

TEST_F(IslandChromeEffects, TheMusicTintAppliesOnlyWhileTheAuraIsMusic)
{
    QColor red = QColor::fromRgbF(1, 0, 0);
    chrome->setAura(AuraKind::working);
    chrome->setMusicTint(red);
    EXPECT_NE(chrome->aura()->colors(), IslandChrome::musicColors(red));

    // The same colour again is remembered: switching to music shows the fixed palette until a new one.
    chrome->setAura(AuraKind::music);
    chrome->setMusicTint(red);
    EXPECT_EQ(chrome->aura()->colors().front(), Color::rgb(0xE8 / 255.0, 0x73 / 255.0, 0x5A / 255.0));
    QColor blue = QColor::fromRgbF(0, 0, 1);
    chrome->setMusicTint(blue);
    EXPECT_EQ(chrome->aura()->colors(), IslandChrome::musicColors(blue));
    // Cross-faded over 0.8 s.
    EXPECT_TRUE(chrome->aura()->animation("colors"));

    layers::ColorList music = IslandChrome::musicColors(QColor::fromRgbF(0.5, 0.5, 0.5));
    ASSERT_EQ(music.size(), 6u);
    EXPECT_NEAR(music[1].red, 0.5 + 0.5 * 0.4, 1e-4);
    EXPECT_NEAR(music[2].red, 0.5 * 0.75, 1e-4);
}

// --- Sparks -----------------------------------------------------------------------------------------------

TEST_F(IslandChromeEffects, CelebrateDelaysTheBurstAndTheRing)
{
    chrome->celebrate({ 700, 990 }, 0.62);
    EXPECT_DOUBLE_EQ(chrome->sparks()->beginTime(), 500.62);
    EXPECT_DOUBLE_EQ(chrome->sparks()->birthRate(), 1);
    EXPECT_EQ(chrome->sparks()->emitterPosition(), (PointF { 700, 990 }));
    const auto* ring = animation<layers::AnimationGroup>(*chrome->shock(), "ring");
    ASSERT_TRUE(ring);
    EXPECT_DOUBLE_EQ(ring->beginTime() + ring->duration(), 501.47);
    EXPECT_DOUBLE_EQ(chrome->shock()->opacity(), 0);
    // Nothing before t₀: the emitter has no particles yet.
    EXPECT_TRUE(chrome->sparks()->particlesAt(500.5, chrome->sparks()->presentation(500.5)).empty());

    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_DOUBLE_EQ(scheduled[0].first, 0.69);
    media->set(500.69);
    scheduled[0].second();
    EXPECT_DOUBLE_EQ(chrome->sparks()->birthRate(), 0);
    auto particles = chrome->sparks()->particlesAt(500.8, chrome->sparks()->presentation(500.8));
    EXPECT_FALSE(particles.empty());

    // The same seed gives the same sparks.
    auto other = make();
    other->install(view);
    media->set(500);
    other->celebrate({ 700, 990 }, 0.62);
    media->set(500.69);
    scheduled[1].second();
    auto again = other->sparks()->particlesAt(500.8, other->sparks()->presentation(500.8));
    ASSERT_EQ(again.size(), particles.size());
    EXPECT_EQ(again[0].position, particles[0].position);

    // A stop that runs after the chrome is gone does nothing.
    other->celebrate({ 700, 990 }, 0);
    auto stop = scheduled.back().second;
    other.reset();
    stop();
}

// The over layers rendered at scale 2 around a burst at (700, 990): during the delay the island has not yet
// widened round the badge, so nothing of the burst may show there; once it starts, the shock ring does.
// A ring held at its start through the delay once stood under the notch before the island and its text.
TEST_F(IslandChromeEffects, NothingOfTheBurstShowsBeforeItsDelayHasPassed)
{
    chrome->update(frame());
    chrome->celebrate({ 700, 990 }, 0.62);
    const RectF area { 660, 950, 80, 80 };
    auto litPixels = [&](double media) {
        QImage image(int(area.width * 2), int(area.height * 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::over), area, 2, media);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qAlpha(image.pixel(x, y)) > 8;
        return lit;
    };
    struct Row {
        const char* name;
        double media;
        bool shows;
    };
    const Row rows[] = {
        { "at once", 500.0, false },
        { "while the island widens", 500.3, false },
        { "just before the start", 500.61, false },
        { "ring under way", 500.7, true },
        { "after the ring and its sparks", 502.0, false },
    };
    for (const Row& row : rows) {
        media->set(row.media);
        // The emitter stops as the program's main queue would stop it.
        if (row.media >= 500.69 && !scheduled.empty()) {
            scheduled.front().second();
            scheduled.clear();
        }
        EXPECT_EQ(litPixels(row.media) > 0, row.shows) << row.name;
        EXPECT_EQ(opacityAt(*chrome->shock(), row.media) > 0, row.shows) << row.name;
    }
}

// --- Per-frame update -------------------------------------------------------------------------------------

TEST_F(IslandChromeEffects, GlassShadowAndRimByBackgroundAndStyle)
{
    using B = IslandPrefs::Background;
    struct Row {
        const char* name;
        B background;
        IslandStyle style;
        double open;
        int material; // 0: glass hidden
        double shadow;
        double rim;
    };
    const Row rows[] = {
        { "classic classic", B::classic, IslandStyle::classic, 1, 0, 0, 0 },
        { "classic frosted", B::classic, IslandStyle::frosted, 1, 13, 0, 0.1 },
        { "classic glass", B::classic, IslandStyle::glass, 1, 6, 0.55, 0.26 },
        { "classic ios", B::classic, IslandStyle::ios, 0.5, 0, 0.275, 0.08 },
        { "black frosted", B::black, IslandStyle::frosted, 1, 0, 0, 0.1 },
        { "blur classic", B::blur, IslandStyle::classic, 1, 13, 0, 0 },
        { "liquid acts as simulated liquid", B::liquid, IslandStyle::classic, 1, 6, 0, 0.54 },
        { "simulated liquid ios", B::simulatedLiquid, IslandStyle::ios, 1, 6, 0.55, 0.54 },
        { "glass hidden at open 0.01", B::blur, IslandStyle::glass, 0.01, 0, 0.0055, 0.0026 },
        { "ios shadow at open 0.01", B::classic, IslandStyle::ios, 0.01, 0, 0.0055, 0.0016 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        background = row.background;
        chrome->apply(row.style, false, true, false, 2);
        chrome->update(frame({ 436, 418, 640, 500 }, row.open));
        EXPECT_EQ(!chrome->glass()->isHidden(), row.material != 0);
        if (row.material != 0) {
            EXPECT_EQ(chrome->glassMaterial(), row.material);
            EXPECT_NEAR(chrome->glass()->opacity(), std::min(1.0, 1.4 * row.open), 1e-9);
        }
        EXPECT_NEAR(chrome->shadow()->shadowOpacity(), row.shadow, 1e-9);
        // Without a shadow its host, and so the host's mask, is not drawn at all.
        EXPECT_EQ(chrome->shadowHost()->isHidden(), row.shadow == 0);
        EXPECT_NEAR(chrome->rim()->opacity(), row.rim, 1e-9);
    }
    // The blur hint follows the glass: set while it shows, cleared once hidden.
    ASSERT_FALSE(blurHints.empty());
    EXPECT_FALSE(blurHints.back().has_value());
}

TEST_F(IslandChromeEffects, TheGlassTintIsTranslucentOnlyWhereTheDesktopBlursBehindIt)
{
    using B = IslandPrefs::Background;
    using Blur = IslandChrome::BehindBlur;
    struct Row {
        const char* name;
        B background;
        IslandStyle style;
        Blur blur;
        double alpha;
    };
    const Row rows[] = {
        { "glass, blurred", B::classic, IslandStyle::glass, Blur::offered, 0.62 },
        { "glass, unblurred", B::classic, IslandStyle::glass, Blur::none, IslandChrome::unblurredTintAlpha },
        { "frosted, blurred", B::classic, IslandStyle::frosted, Blur::offered, 0.74 },
        { "frosted, unblurred", B::classic, IslandStyle::frosted, Blur::none, IslandChrome::unblurredTintAlpha },
        { "blur background, unblurred", B::blur, IslandStyle::classic, Blur::none, IslandChrome::unblurredTintAlpha },
        { "simulated liquid, unblurred", B::simulatedLiquid, IslandStyle::ios, Blur::none,
            IslandChrome::unblurredTintAlpha },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        background = row.background;
        blur = row.blur;
        chrome->apply(row.style, false, true, false, 2);
        chrome->update(frame({ 436, 418, 640, 500 }, 1));
        ASSERT_FALSE(chrome->glass()->isHidden());
        const Color tint = chrome->glass()->backgroundColor();
        EXPECT_NEAR(tint.alpha, row.alpha, 1e-9);
        EXPECT_EQ(tint, IslandChrome::glassTint(chrome->glassMaterial(), row.blur));
    }
    // Unblurred, the tint is the grey the blurred one shows over black, as on a desktop without a
    // compositor.
    const Color blurred = IslandChrome::glassTint(IslandChrome::popoverMaterial, Blur::offered);
    EXPECT_NEAR(IslandChrome::glassTint(IslandChrome::popoverMaterial, Blur::none).red, blurred.red * blurred.alpha, 1e-9);

    // A compositor that stops blurring while the island stays open: the next frame darkens the tint.
    background = B::classic;
    blur = Blur::offered;
    chrome->apply(IslandStyle::glass, false, true, false, 2);
    chrome->update(frame({ 436, 418, 640, 500 }, 1));
    EXPECT_NEAR(chrome->glass()->backgroundColor().alpha, 0.62, 1e-9);
    blur = Blur::none;
    chrome->update(frame({ 436, 418, 640, 500 }, 1));
    EXPECT_NEAR(chrome->glass()->backgroundColor().alpha, IslandChrome::unblurredTintAlpha, 1e-9);
}

namespace {

// WCAG's relative luminance of an sRGB colour and the contrast ratio of two.
double luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}

TEST_F(IslandChromeEffects, UnblurredTheDesktopsWhiteTextCannotCompeteWithTheIslandsText)
{
    // What the open island shows over a desktop pixel: the glass layer, then the island's body at the
    // body alpha the drawing uses for the style. Over a white pixel (light text behind) and a black one
    // (the space between its letters), the two must stay within 1.2:1 of each other (the text behind
    // is a faint trace), and the island's captions, its dimmest regular text, must keep 4.5:1 over the
    // white one. With blur offered the tint is lighter and the blur alone keeps the text behind from
    // reading: unblurred, that tint lets it through at more than 1.2:1.
    using B = IslandPrefs::Background;
    using Blur = IslandChrome::BehindBlur;
    struct Row {
        const char* name;
        B background;
        IslandStyle style;
        Blur blur;
        bool traceOnly;
    };
    const Row rows[] = {
        { "glass", B::classic, IslandStyle::glass, Blur::none, true },
        { "frosted", B::classic, IslandStyle::frosted, Blur::none, true },
        { "blur background", B::blur, IslandStyle::classic, Blur::none, true },
        { "simulated liquid", B::simulatedLiquid, IslandStyle::ios, Blur::none, true },
        { "glass with the blurred tint", B::classic, IslandStyle::glass, Blur::offered, false },
        { "frosted with the blurred tint", B::classic, IslandStyle::frosted, Blur::offered, false },
    };
    const RectF island { 436, 418, 640, 500 };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        background = row.background;
        blur = row.blur;
        chrome->apply(row.style, false, true, false, 2);
        chrome->update(frame(island, 1));
        const double body = IslandDrawing::bodyAlpha(IslandDrawing::glassStrength(row.background, row.style), 0, 1);
        ASSERT_LT(body, 1);
        auto shown = [&](QColor desktop) {
            QImage image(int(island.width * 2), int(island.height * 2), QImage::Format_ARGB32_Premultiplied);
            image.fill(desktop);
            layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::glass), island, 2, 500);
            QColor fill = Ink::cardBody();
            fill.setAlphaF(float(body));
            QPainter painter(&image);
            painter.fillRect(image.rect(), fill);
            painter.end();
            return image.pixel(image.width() / 2, image.height() / 2);
        };
        const QRgb overWhite = shown(Qt::white);
        const QRgb overBlack = shown(Qt::black);
        const double trace = contrast(overWhite, overBlack);
        const double caption = contrast(Ink::title().rgb(), overWhite);
        if (row.traceOnly) {
            EXPECT_LT(trace, 1.2);
            EXPECT_GE(caption, 4.5);
            EXPECT_GE(contrast(Ink::percent().rgb(), overWhite), 7.0);
        } else {
            EXPECT_GT(trace, 1.2);
        }
    }
}

TEST_F(IslandChromeEffects, AuraAttenuationBorderAndSweep)
{
    // The border preference off (its default) keeps the border lines and the sheen at 0.
    chrome->apply(IslandStyle::classic, false, true, false, 2);
    chrome->update(frame({ 582, 880, 332, 38 }, 0, 1));
    EXPECT_NEAR(chrome->aura()->opacity(), 0.3, 1e-9);
    chrome->update(frame({ 582, 880, 332, 38 }, 0.4, 1));
    EXPECT_NEAR(chrome->aura()->opacity(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(chrome->borderOuter()->opacity(), 0);
    EXPECT_DOUBLE_EQ(chrome->sheenHost()->opacity(), 0);

    chrome->apply(IslandStyle::classic, true, true, false, 2);
    IslandChrome::Frame f = frame({ 582, 880, 332, 38 }, 0, 1);
    chrome->update(f);
    EXPECT_DOUBLE_EQ(chrome->borderOuter()->opacity(), 1);
    EXPECT_TRUE(chrome->sheen()->animation("sweep"));
    chrome->sheen()->removeAllAnimations();
    // 1.5 points of growth: no sweep; 2.5 within 2.4 s: none either; after that: one.
    f.island.width += 1.5;
    f.now = 11;
    chrome->update(f);
    EXPECT_FALSE(chrome->sheen()->animation("sweep"));
    f.island.width += 2.5;
    f.now = 12.3;
    chrome->update(f);
    EXPECT_FALSE(chrome->sheen()->animation("sweep"));
    f.island.width += 2.5;
    f.now = 12.5;
    chrome->update(f);
    EXPECT_TRUE(chrome->sheen()->animation("sweep"));
}

TEST_F(IslandChromeEffects, TheCatLabelAndEarFollowAlphaAndReadouts)
{
    auto label = std::make_shared<FakeAttachment>();
    auto ear = std::make_shared<FakeAttachment>();
    chrome->setLabel(label);
    chrome->setMusicEar(ear);
    chrome->apply(IslandStyle::classic, false, true, true, 2);
    ASSERT_TRUE(chrome->cat());
    const layers::LayerPtr& cat = chrome->cat()->root();

    IslandChrome::Frame f = frame();
    chrome->update(f);
    EXPECT_FALSE(cat->isHidden());
    EXPECT_NE(cat->speed(), 0);
    EXPECT_DOUBLE_EQ(cat->position().x, 616.4 + 24 * 1.4 * 0.5);
    EXPECT_DOUBLE_EQ(label->layer->position().x, 20 + 866);
    EXPECT_DOUBLE_EQ(label->layer->opacity(), 1);

    f.catAlpha = 0.01;
    chrome->update(f);
    EXPECT_TRUE(cat->isHidden());
    EXPECT_EQ(cat->speed(), 0);

    f.catAlpha = 1;
    leftCompact = true;
    chrome->update(f);
    EXPECT_TRUE(cat->isHidden());
    EXPECT_EQ(cat->speed(), 0);
    leftCompact = false;
    unavailable = true;
    chrome->update(f);
    EXPECT_FALSE(cat->isHidden());
    EXPECT_EQ(cat->speed(), 0);
    unavailable = false;

    rightCompact = true;
    chrome->update(f);
    EXPECT_DOUBLE_EQ(label->layer->opacity(), 0);
    EXPECT_DOUBLE_EQ(ear->layer->opacity(), 0);
    f.activityOwnsRight = true;
    chrome->update(f);
    EXPECT_DOUBLE_EQ(ear->layer->opacity(), 1);
    rightCompact = false;
    ear->earShown = true;
    chrome->update(f);
    EXPECT_DOUBLE_EQ(label->layer->opacity(), 0);

    // Cat off: the rig goes, the label and ear hide.
    chrome->apply(IslandStyle::classic, false, true, false, 2);
    EXPECT_FALSE(chrome->cat());
    EXPECT_TRUE(label->layer->isHidden());
    EXPECT_TRUE(ear->layer->isHidden());
    // A new scale makes a new rig.
    chrome->apply(IslandStyle::classic, false, true, true, 2);
    CatRig* first = chrome->cat();
    chrome->apply(IslandStyle::classic, false, true, true, 2);
    EXPECT_EQ(chrome->cat(), first);
    chrome->apply(IslandStyle::classic, false, true, true, 1);
    EXPECT_DOUBLE_EQ(chrome->cat()->scale(), 1);
}

TEST_F(IslandChromeEffects, BadGeometryLeavesTheLayersAsTheyWere)
{
    chrome->update(frame({ 436, 418, 640, 500 }, 0.5));
    RectF rim = chrome->rim()->frame();
    double aura = chrome->aura()->opacity();
    IslandChrome::Frame bad = frame({ 436, 418, 640, 500 }, 1);
    bad.island.width = std::numeric_limits<double>::quiet_NaN();
    chrome->update(bad);
    bad = frame({ 0, 0, 10, 10 }, 1);
    bad.outline = QPainterPath();
    chrome->update(bad);
    bad = frame({ 0, 0, 10, 10 }, std::numeric_limits<double>::infinity());
    chrome->update(bad);
    EXPECT_EQ(chrome->rim()->frame(), rim);
    EXPECT_DOUBLE_EQ(chrome->aura()->opacity(), aura);
}

TEST_F(IslandChromeEffects, AnUnchangedOutlineRebuildsNoGlowMask)
{
    chrome->update(frame());
    int changes = chrome->glowPathChanges();
    for (int i = 0; i < 5; ++i)
        chrome->update(frame());
    EXPECT_EQ(chrome->glowPathChanges(), changes);
    chrome->update(frame({ 580, 880, 336, 38 }));
    EXPECT_EQ(chrome->glowPathChanges(), changes + 1);
}

// One render of the under layers at scale 2: the hover glow lights the outline and fades away from it.
TEST_F(IslandChromeEffects, TheHoverGlowIsLitNearTheOutlineAndDarkAway)
{
    RectF island { 582, 880, 332, 38 };
    chrome->update(frame(island));
    chrome->setHover(true, 10);
    media->set(501);
    QImage image(400 * 2, 160 * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    RectF area { 548, 758, 400, 160 };
    layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::under), area, 2, 501);
    auto alpha = [&](double x, double y) {
        int px = int((x - area.x) * 2);
        int py = int((area.maxY() - y) * 2);
        return qAlpha(image.pixel(px, py));
    };
    // Along the bottom edge, a point below it, and 40 points further down.
    int near = std::max({ alpha(748, 879), alpha(700, 879), alpha(800, 879) });
    EXPECT_GT(near, 20);
    EXPECT_LT(alpha(748, 839), 3);
}

// The glow masks are drawn small and stretched while the island changes size; what the under layers
// show must be what drawing every mask whole shows, within a level of rounding. Drawn at the
// closed island (the smallest outline), part way open and open, at both scales, with the hover glow and
// a notice pulse lighting every masked glow.
TEST_F(IslandChromeEffects, StretchedGlowMasksDrawWhatWholeOnesDraw)
{
    struct Case {
        const char* name;
        RectF island;
        double radius;
        double scale;
    };
    const Case cases[] = {
        { "closed", { 582, 880, 332, 38 }, 10, 2 },
        { "opening, odd size", { 501.37, 731.9, 509.3, 186.1 }, 15.7, 2 },
        { "open", { 356, 418, 800, 500 }, 24, 2 },
        { "opening at scale 1", { 433.5, 651.25, 645.5, 266.75 }, 19.3, 1 },
    };
    chrome->setHover(true, 10);
    chrome->pulse(NoticeTone::waiting, 10.24, 10);
    media->set(500.4);
    std::vector<layers::LayerPtr> masks;
    for (const auto& glow : { chrome->halo(), chrome->bloom(), chrome->ripples()[0].gradient,
             chrome->ripples()[1].gradient, chrome->hoverFlow(), chrome->hoverBloom() })
        masks.push_back(glow->mask());
    const RectF area { 296, 358, 920, 560 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IslandChrome::Frame f = frame(c.island, 0.4);
        f.outline = islandCGPath(c.island, c.radius, 0);
        chrome->update(f);
        auto render = [&] {
            QImage image(int(area.width * c.scale), int(area.height * c.scale), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::under), area, c.scale, 500.4);
            return image;
        };
        const QImage stretched = render();
        // A mask with a sublayer is never stretched: this is every mask drawn whole.
        std::vector<layers::LayerPtr> blockers;
        for (const auto& mask : masks) {
            auto blocker = layers::Layer::create();
            blocker->setAnchorPoint({ 0, 0 });
            blocker->setFrame({ 70, 70, 1, 1 });
            mask->addSublayer(blocker);
            blockers.push_back(blocker);
        }
        const QImage whole = render();
        for (const auto& blocker : blockers)
            blocker->removeFromSuperlayer();
        EXPECT_LE(testsupport::largestDifference(stretched, whole), 1);
        // The glows are lit below the island's bottom edge.
        const int px = int((c.island.midX() - area.x) * c.scale), py = int((area.maxY() - c.island.y + 4) * c.scale);
        EXPECT_GT(qAlpha(whole.pixel(px, py)), 20);
    }
}

} // namespace
