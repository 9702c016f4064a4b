#include "cat/CatPreview.h"

#include "cat/CatRig.h"
#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/MediaClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every animation key in the rig's tree.
int animations(const layers::LayerPtr& layer)
{
    int n = int(layer->animationKeys().size());
    for (const auto& sub : layer->sublayers())
        n += animations(sub);
    return n;
}

TEST(CatPreviewTest, TheViewIsOnePointFourTimesAsWideAsTallWithTheRigInItsMiddle)
{
    CatHostView view(76);
    ASSERT_TRUE(view.rig());
    EXPECT_DOUBLE_EQ(view.rig()->height(), 76);
    EXPECT_DOUBLE_EQ(1.4 * view.catHeight(), 106.4);
    EXPECT_EQ(view.size(), QSize(107, 76));
    EXPECT_EQ(view.maximumFramesPerSecond(), 30);
    const PointF at = view.rig()->root()->position();
    EXPECT_DOUBLE_EQ(at.x, 107 / 2.0);
    EXPECT_DOUBLE_EQ(at.y, 38);
    // The offscreen screen has a pixel ratio of 1; the rig is built for it.
    EXPECT_DOUBLE_EQ(view.rig()->scale(), 1);
}

TEST(CatPreviewTest, ANewStateMovesTheSameRigWithMotionOnEvenWhenReduced)
{
    ReduceMotion::setForced(true);
    CatPreview cat(CatState::fishing, 34);
    CatRig* rig = cat.rig();
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->state(), CatState::fishing);
    cat.setState(CatState::working);
    EXPECT_EQ(cat.rig(), rig);
    EXPECT_EQ(rig->state(), CatState::working);
    // Reduced, the rig would loop nothing.
    EXPECT_GT(animations(rig->root()), 0);
    ReduceMotion::setForced(std::nullopt);
}

TEST(CatStateTitleTest, ShortNamesFollowTheLanguage)
{
    L10n::set(AppLanguage::en);
    EXPECT_EQ(CatStates::title(CatState::fishing), QStringLiteral("Slacking"));
    EXPECT_EQ(CatStates::title(CatState::eating), QStringLiteral("Snacking"));
    L10n::set(AppLanguage::zhHans);
    EXPECT_EQ(CatStates::title(CatState::focusing), QStringLiteral("专注中"));
    L10n::set(AppLanguage::system);
}

TEST(CatPreviewTest, ABadHeightLeavesAnEmptyFrame)
{
    for (double h : { 0.0, -5.0, std::nan("") }) {
        CatPreview cat(CatState::happy, h);
        EXPECT_FALSE(cat.rig());
        EXPECT_EQ(cat.size(), QSize(0, 0));
        cat.setState(CatState::error);
    }
}

// The view draws its frames on the raster pool's thread: a frame is pixel for pixel what a plain layer
// host draws for the same cat at the same moment, over what lies below.
TEST(CatPreviewTest, AFrameIsWhatAPlainLayerHostDrawsForTheSameCat)
{
    auto clock = std::make_shared<layers::ManualMediaClock>(5);
    layers::ScopedMediaClock scoped(clock);
    for (CatState state : { CatState::working, CatState::error, CatState::music }) {
        CatPreview cat(state, 46);
        layers::LayerHost plain;
        CatRig rig(46, cat.rig()->scale());
        plain.rootLayer()->addSublayer(rig.root());
        plain.setFixedSize(cat.size());
        rig.root()->setPosition({ plain.width() / 2.0, plain.height() / 2.0 });
        rig.set(state, false);
        clock->advance(0.37);

        auto shown = [&](QWidget& view) {
            QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(40, 90, 160));
            view.render(&image);
            return image;
        };
        const QImage frame = shown(cat);
        EXPECT_EQ(frame, shown(plain)) << CatStates::rawValue(state).toStdString();
        // Something was drawn: the middle is not the bare background.
        EXPECT_NE(frame.pixel(cat.width() / 2, cat.height() / 2), QColor(40, 90, 160).rgb());
    }
}

// The laptop goes once it has slid out of sight and comes back before it slides in: the frames are those of
// a cat whose laptop is always there, all through both slides, at once (reduced motion) and from the start.
TEST(CatPreviewTest, HidingTheSlidOutLaptopLeavesEveryFrameAsItWas)
{
    auto clock = std::make_shared<layers::ManualMediaClock>(5);
    layers::ScopedMediaClock scoped(clock);
    struct Shown {
        layers::LayerHost host;
        CatRig rig { 46, 2 };
        explicit Shown()
        {
            host.rootLayer()->addSublayer(rig.root());
            host.setFixedSize(70, 50);
            rig.root()->setPosition({ 35, 25 });
        }
        QImage frame()
        {
            QImage image(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(QColor(40, 90, 160));
            host.render(&image);
            return image;
        }
    } hiding, always;
    auto keepLaptop = [&] {
        always.rig.parts().laptopClip->removeAllAnimations();
        always.rig.parts().laptopClip->setOpacity(1);
    };
    auto set = [&](CatState state, bool reduceMotion) {
        hiding.rig.set(state, reduceMotion);
        always.rig.set(state, reduceMotion);
        keepLaptop();
    };
    auto laptopShown = [&] { return hiding.rig.parts().laptopClip->presentation(layers::mediaTime()).opacity; };
    keepLaptop();

    const struct {
        CatState state;
        bool reduceMotion;
    } steps[] = { { CatState::happy, false }, { CatState::working, false }, { CatState::error, false },
        { CatState::busy, false }, { CatState::music, true }, { CatState::working, true }, { CatState::sleeping, false } };
    EXPECT_EQ(hiding.frame(), always.frame());
    EXPECT_EQ(laptopShown(), 0);
    for (const auto& step : steps) {
        set(step.state, step.reduceMotion);
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(hiding.frame(), always.frame())
                << CatStates::rawValue(step.state).toStdString() << " at " << i * 0.025 << " s";
            clock->advance(0.025);
        }
        const bool typing = step.state == CatState::working || step.state == CatState::busy;
        EXPECT_EQ(laptopShown(), typing ? 1 : 0) << CatStates::rawValue(step.state).toStdString();
    }
}

// Every mood's frames, drawn from the running animations, are pixel for pixel what a still copy of the
// same moment draws: the values the layers keep from frame to frame never lag behind the animations.
TEST(CatPreviewTest, EveryFrameIsWhatAStillCopyOfItsMomentDraws)
{
    auto clock = std::make_shared<layers::ManualMediaClock>(5);
    layers::ScopedMediaClock scoped(clock);
    CatRig rig(46, 2);
    const RectF area { -32.2, -23, 64.4, 46 };
    auto draw = [&](const layers::Layer& root, bool still) {
        QImage image(130, 92, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (still)
            layers::Compositor::renderModelTo(image, root, area, 2);
        else
            layers::Compositor::renderTo(image, root, area, 2, layers::mediaTime());
        return image;
    };
    for (CatState state : CatStates::allCases) {
        rig.set(state, false);
        for (int i = 0; i < 40; ++i) {
            const QImage frame = draw(*rig.root(), false);
            const layers::LayerPtr still = rig.root()->frozenCopy(layers::mediaTime());
            ASSERT_EQ(frame, draw(*still, true)) << CatStates::rawValue(state).toStdString() << " at " << i * 0.05 << " s";
            clock->advance(0.05);
        }
    }
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void pumpFor(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(CatPreviewTest, AShownCatTicksAndAHiddenOneDoesNot)
{
    QWidget host;
    auto* cat = new CatPreview(CatState::working, 40, &host);
    PaintCounter counter;
    cat->installEventFilter(&counter);
    host.show();
    // Frames that must come are waited for: a starved loop may draw none within a fixed pause.
    QDeadlineTimer ticking(30000);
    while (counter.paints <= 1 && !ticking.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(counter.paints, 1);
    host.hide();
    pumpFor(50);
    counter.paints = 0;
    pumpFor(300);
    EXPECT_EQ(counter.paints, 0);
}

} // namespace

namespace {

// Settings cats share one frame clock: cats of one rate are repainted in the same window repaint, so
// the window repaints once per frame however many cats it shows.
TEST(CatPreviewTest, CatsOfOneRateRepaintTogether)
{
    QWidget host;
    std::vector<CatPreview*> cats;
    for (CatState state : { CatState::working, CatState::music, CatState::error })
        cats.push_back(new CatPreview(state, 40, &host));
    for (std::size_t i = 0; i < cats.size(); ++i)
        cats[i]->move(int(i) * 60, 0);
    host.resize(200, 60);
    PaintCounter window;
    std::vector<std::unique_ptr<PaintCounter>> counters;
    host.installEventFilter(&window);
    for (CatPreview* cat : cats) {
        counters.push_back(std::make_unique<PaintCounter>());
        cat->installEventFilter(counters.back().get());
    }
    host.show();
    // A few frames each; a slow build (the sanitizers, a loaded machine) takes longer to get there.
    auto fewFramesEach = [&] {
        return std::ranges::all_of(counters, [](const auto& counter) { return counter->paints > 3; });
    };
    QDeadlineTimer until(30000);
    while (!fewFramesEach() && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int most = 0;
    for (const auto& counter : counters) {
        EXPECT_GT(counter->paints, 3);
        most = std::max(most, counter->paints);
    }
    EXPECT_LE(window.paints, most + 1);
}

} // namespace
