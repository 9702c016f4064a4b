#include "island/IslandView.h"

#include "cat/CatLabel.h"
#include "platform/Surface.h"
#include "platform/WindowPixels.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using layers::Layer;
using layers::LayerPtr;

namespace {

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(200, 100);
        view.show();
    }

    // Paints a widget-coordinate region of the view into a transparent image of the whole view.
    QImage paint(const QRect& region)
    {
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(region), QWidget::DrawChildren);
        return image;
    }

    // The pixel at view point (x, y), y up.
    static QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, 100 - 1 - y); }

    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(3);
    layers::ScopedMediaClock installed { clock };
    IslandView view;
};

// The first pixel outside `repainted` where two pictures of the view differ: one the screen would keep.
std::optional<QPoint> leftBehind(const QImage& before, const QImage& after, const QRegion& repainted)
{
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !repainted.contains(QPoint(x, y)))
                return QPoint(x, y);
    return std::nullopt;
}

// Lets the view gather the layer tree's changes into its repaint, without painting it.
void settle(IslandView& view)
{
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
}

QPainterPath box(const RectF& r)
{
    QPainterPath path;
    path.addRect(r.x, r.y, r.width, r.height);
    return path;
}

LayerPtr coloured(const RectF& frame, const layers::Color& color)
{
    LayerPtr layer = Layer::create();
    layer->setAnchorPoint({ 0, 0 });
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    return layer;
}

TEST_F(ViewFixture, TheDrawingComesUpRightInViewCoordinates)
{
    view.setDrawer([](Surface& surface, const RectF&) { surface.fillPath(box({ 10, 10, 20, 20 }), Qt::red); });
    QImage image = paint(QRect(0, 0, 200, 100));
    EXPECT_EQ(at(image, 15, 15), QColor(Qt::red));
    EXPECT_EQ(at(image, 15, 35).alpha(), 0);
    EXPECT_EQ(at(image, 15, 5).alpha(), 0);
}

TEST_F(ViewFixture, APaintCoversOnlyTheDirtyRectangle)
{
    RectF seen;
    view.setDrawer([&](Surface& surface, const RectF& dirty) {
        seen = dirty;
        surface.fillPath(box({ 0, 0, 200, 100 }), Qt::blue);
    });
    // Widget rows 0–49 are the view's upper half.
    QImage image = paint(QRect(20, 0, 50, 50));
    EXPECT_EQ(seen, RectF(20, 50, 50, 50));
    EXPECT_EQ(view.lastPaintedArea(), RectF(20, 50, 50, 50));
    EXPECT_EQ(at(image, 30, 80), QColor(Qt::blue));
    EXPECT_EQ(at(image, 30, 20).alpha(), 0);
    EXPECT_EQ(at(image, 100, 80).alpha(), 0);
}

TEST_F(ViewFixture, SlotsStackFromGlassToOver)
{
    view.slot(IslandView::Slot::under)->addSublayer(coloured({ 0, 0, 100, 100 }, { 0, 1, 0, 1 }));
    view.slot(IslandView::Slot::over)->addSublayer(coloured({ 60, 0, 40, 100 }, { 1, 1, 0, 1 }));
    view.setDrawer([](Surface& surface, const RectF&) { surface.fillPath(box({ 40, 0, 40, 100 }), Qt::red); });
    QImage image = paint(QRect(0, 0, 200, 100));
    EXPECT_EQ(at(image, 20, 50), QColor(Qt::green));
    EXPECT_EQ(at(image, 50, 50), QColor(Qt::red));
    EXPECT_EQ(at(image, 70, 50), QColor(Qt::yellow));
}

TEST_F(ViewFixture, RepaintRequestsAreClippedAndGatheredInViewCoordinates)
{
    view.forgetRequests();
    view.setNeedsDisplay(RectF { 150, 80, 100, 100 });
    view.setNeedsDisplay(RectF { -50, -50, 10, 10 });
    view.setNeedsDisplay(RectF { 10, 10, 5, 5 });
    EXPECT_EQ(view.requestCount(), 2);
    EXPECT_EQ(view.requestedArea(), RectF(10, 10, 190, 90));
    EXPECT_EQ(view.toWidget({ 10.5, 10, 5, 5 }), QRect(10, 85, 6, 5));
}

TEST(IslandViewPieces, ARegionIsPaintedInPiecesThatWasteLittle)
{
    struct Case {
        const char* name;
        std::vector<QRect> region;
        std::vector<QRect> pieces;
    };
    const std::vector<Case> cases = {
        { "one rectangle", { { 10, 10, 100, 80 } }, { { 10, 10, 100, 80 } } },
        // Three bands in the region, one rectangle to paint.
        { "a widget moved a few points", { { 10, 10, 200, 200 }, { 17, 14, 200, 200 } }, { { 10, 10, 207, 204 } } },
        { "two places far apart", { { 10, 10, 100, 100 }, { 900, 600, 100, 100 } },
            { { 10, 10, 100, 100 }, { 900, 600, 100, 100 } } },
        { "two small neighbours", { { 10, 10, 20, 20 }, { 40, 10, 20, 20 } }, { { 10, 10, 50, 20 } } },
        { "nothing", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRegion region;
        for (const QRect& r : c.region)
            region += r;
        std::vector<QRect> pieces = IslandView::paintRects(region);
        std::sort(pieces.begin(), pieces.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        EXPECT_EQ(pieces, c.pieces);
        QRegion covered;
        for (const QRect& r : pieces)
            covered += r;
        EXPECT_TRUE((region - covered).isEmpty());
    }

    // A change spread over many pieces is painted as its bounds.
    QRegion scattered;
    for (int i = 0; i < 40; ++i)
        scattered += QRect(i * 30, (i % 5) * 200, 10, 10);
    EXPECT_EQ(IslandView::paintRects(scattered), std::vector<QRect> { scattered.boundingRect() });
}

TEST_F(ViewFixture, EachPieceIsDrawnOnItsOwnWithItsArea)
{
    std::vector<RectF> seen;
    view.setDrawer([&](Surface& surface, const RectF& dirty) {
        seen.push_back(dirty);
        surface.fillPath(box({ 0, 0, 200, 100 }), Qt::blue);
    });
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    view.render(&image, QPoint(), QRegion(0, 0, 20, 20) + QRegion(150, 70, 30, 30), QWidget::DrawChildren);
    ASSERT_EQ(seen.size(), 2u);
    std::sort(seen.begin(), seen.end(), [](const RectF& a, const RectF& b) { return a.x < b.x; });
    EXPECT_EQ(seen[0], RectF(0, 80, 20, 20));
    EXPECT_EQ(seen[1], RectF(150, 0, 30, 30));
    EXPECT_EQ(at(image, 10, 90), QColor(Qt::blue));
    EXPECT_EQ(at(image, 160, 10), QColor(Qt::blue));
    EXPECT_EQ(at(image, 100, 50), QColor(Qt::green));
    EXPECT_EQ(view.lastPaintedArea(), RectF(0, 0, 180, 100));
}

// A frame's requests go out as one paint when the outermost frame ends, not through the event loop;
// outside a frame a request waits for the loop as before.
TEST_F(ViewFixture, AFramesRequestsArePaintedOnceWhenTheOutermostFrameEnds)
{
    QCoreApplication::sendPostedEvents();
    const int before = view.paintCount();
    view.beginFrame();
    view.beginFrame();
    view.setNeedsDisplay(RectF { 10, 10, 20, 20 });
    view.setNeedsDisplay(RectF { 100, 50, 20, 20 });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.paintCount(), before) << "nothing may be posted while a frame runs";
    view.endFrame();
    EXPECT_EQ(view.paintCount(), before) << "an inner frame paints nothing";
    view.endFrame();
    EXPECT_FALSE(view.inFrame());
    EXPECT_EQ(view.paintCount(), before + 1);
    EXPECT_EQ(view.lastPaintedArea(), RectF(10, 10, 110, 60));

    // An end without a beginning changes nothing.
    view.endFrame();
    EXPECT_FALSE(view.inFrame());
    view.setNeedsDisplay(RectF { 0, 0, 5, 5 });
    EXPECT_EQ(view.paintCount(), before + 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.paintCount(), before + 2);
    EXPECT_EQ(view.lastPaintedArea(), RectF(0, 0, 5, 5));

    // A frame that asks for nothing paints nothing.
    view.beginFrame();
    view.endFrame();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.paintCount(), before + 2);
}

// A frame in which only a piece moves puts the piece's picture straight onto the window; a frame that
// also asks for an ordinary repaint, or a window that cannot take the picture, goes through a repaint.
// Either way the window ends up showing what the whole tree draws.
TEST_F(ViewFixture, AFrameThatOnlyMovesAPieceIsPutOnTheWindow)
{
    view.setDrawer([](Surface& surface, const RectF&) { surface.fillPath(box({ 10, 10, 180, 80 }), Qt::black); });
    CatLabel label;
    label.set(QStringLiteral("Fishing"), Qt::white, true, 1);
    label.root()->setPosition({ 60 + label.root()->bounds().width / 2, 50 });
    view.slot(IslandView::Slot::over)->addSublayer(label.root());
    view.setPieces({ label.root() });
    std::function<void()> due;
    view.setFrameSource([&](const layers::FrameRateRange& range, std::function<void()> frame) {
        due = std::move(frame);
        return range.maximum > 0;
    });
    auto owned = std::make_unique<FakeWindowPixels>();
    FakeWindowPixels& window = *owned;
    view.setWindowPixels(std::move(owned));
    // The window shows the first whole picture, as Qt's first paint leaves it.
    settle(view);
    QCoreApplication::sendPostedEvents();
    window.screen = view.drawnOrdinarily(view.rect());
    ASSERT_TRUE(due) << "the label's dots never asked for a frame";

    const QRect dots = view.toWidget(label.root()->frame()).adjusted(-3, -3, 3, 3);
    const auto frameAt = [&](double moment, const std::function<void()>& alsoAsk = {}) {
        // A turn of the event loop between frames, as the running program has.
        settle(view);
        clock->set(moment);
        view.beginFrame();
        if (alsoAsk)
            alsoAsk();
        std::exchange(due, {})();
        view.endFrame();
    };
    const auto shows = [&](const QImage& screen) {
        const QImage expected = view.drawnOrdinarily(dots);
        const QImage shown = screen.copy(dots);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(expected.pixel(x, y))) > 2
                    || std::abs(qRed(shown.pixel(x, y)) - qRed(expected.pixel(x, y))) > 2)
                    return false;
        return true;
    };

    // A first frame keeps what lies around the dots; half a breath on, the dots alone changed, and only
    // the window took them.
    frameAt(3.2);
    view.resetPaintTally();
    frameAt(3.5);
    EXPECT_GT(window.puts, 0);
    EXPECT_EQ(view.paintTally().put, window.puts);
    EXPECT_EQ(view.paintTally().ordinary, 0);
    EXPECT_TRUE(view.paintTally().piecesArea.boundingRect().intersects(dots));
    EXPECT_TRUE(dots.contains(view.paintTally().piecesArea.boundingRect()));
    EXPECT_TRUE(shows(window.screen)) << "the window does not show the dots as the tree draws them";
    ASSERT_TRUE(due) << "no next frame was asked for after the put";

    // The same frame with a rectangle of the island to repaint too: all of it goes through a repaint.
    const int puts = window.puts;
    frameAt(3.8, [&] { view.setNeedsDisplay(RectF { 150, 20, 20, 20 }); });
    EXPECT_EQ(window.puts, puts);
    EXPECT_GT(view.paintTally().ordinary, 0);
    ASSERT_TRUE(due);

    // New text within a frame, as the cat's step gives the label it: the text and its slide in come
    // through the window alone, and what it shows is what the tree draws.
    frameAt(3.9);
    const int ordinary = view.paintTally().ordinary;
    const int putBefore = window.puts;
    frameAt(3.95, [&] { label.set(QStringLiteral("Working"), Qt::white, true, 1); });
    EXPECT_GT(window.puts, putBefore) << "the new text did not reach the window";
    for (double moment : { 4.0, 4.1, 4.3 }) {
        SCOPED_TRACE(moment);
        frameAt(moment);
        EXPECT_TRUE(shows(window.screen)) << "the window does not show the new text as the tree draws it";
    }
    EXPECT_EQ(view.paintTally().ordinary, ordinary) << "the text change was drawn the ordinary way";
    ASSERT_TRUE(due);

    // A window that cannot take the picture now: the frame is repainted from the kept pictures.
    window.accepts = false;
    const int fromPieces = view.paintTally().fromPieces;
    const int paints = view.paintCount();
    const int putsBeforeRefusal = window.puts;
    frameAt(4.6);
    EXPECT_EQ(window.puts, putsBeforeRefusal);
    EXPECT_GT(view.paintTally().fromPieces, fromPieces);
    EXPECT_GT(view.paintCount(), paints);

    // Without its dots the label stands still between texts. New text still reaches the window alone,
    // through its slide and once the finished slide is taken off, when no frame comes any more.
    window.accepts = true;
    frameAt(4.9);
    window.screen = view.drawnOrdinarily(view.rect());
    const int ordinaryStill = view.paintTally().ordinary;
    const int putsStill = window.puts;
    frameAt(5.0, [&] { label.set(QStringLiteral("Idle"), Qt::white, false, 1); });
    for (double moment = 5.1; moment < 5.5 && due; moment += 0.1)
        frameAt(moment);
    settle(view);
    EXPECT_FALSE(due) << "a label that stands still still asks for frames";
    EXPECT_GT(window.puts, putsStill);
    EXPECT_EQ(view.paintTally().ordinary, ordinaryStill) << "the still label's new text was drawn the ordinary way";
    EXPECT_TRUE(shows(window.screen)) << "the window does not show the still label as the tree draws it";

    // The view outlives this test's frame source and label.
    view.setFrameSource({});
    view.setPieces({});
    label.root()->removeFromSuperlayer();
}

// A running island never reads its tally: the areas painted are gathered only once someone resets it,
// or the region would grow with every paint of a long session.
TEST_F(ViewFixture, ThePaintTallyGathersAreasOnlyFromItsFirstReset)
{
    paint(QRect(0, 0, 50, 50));
    EXPECT_GE(view.paintTally().ordinary, 1);
    EXPECT_TRUE(view.paintTally().ordinaryArea.isEmpty());
    view.resetPaintTally();
    paint(QRect(0, 0, 50, 50));
    paint(QRect(100, 50, 20, 20));
    EXPECT_EQ(view.paintTally().ordinary, 2);
    EXPECT_EQ(view.paintTally().ordinaryArea, QRegion(0, 0, 50, 50) + QRegion(100, 50, 20, 20));
}

TEST_F(ViewFixture, AnAnimationRepaintsOnlyItsLayersArea)
{
    LayerPtr still = coloured({ 0, 0, 50, 50 }, { 1, 0, 0, 1 });
    LayerPtr dot = coloured({ 150, 60, 20, 20 }, { 1, 1, 1, 1 });
    view.slot(IslandView::Slot::over)->addSublayer(still);
    view.slot(IslandView::Slot::over)->addSublayer(dot);
    EXPECT_TRUE(view.animationRepaintArea().isEmpty());

    layers::KeyframeAnimation breathe("opacity");
    breathe.setValues({ 0.2, 1.0, 0.2 });
    breathe.setDuration(1.5);
    breathe.setRepeatCount(layers::Animation::infinity);
    dot->addAnimation(breathe, "breathe");
    QRect area = view.animationRepaintArea().boundingRect();
    // The dot's frame (widget rows 20–39) with a little room, and nothing of the still layer.
    EXPECT_TRUE(area.contains(QRect(150, 20, 20, 20)));
    EXPECT_LT(area.width(), 30);
    EXPECT_FALSE(area.intersects(QRect(0, 50, 50, 50)));
}

// A change to the layer tree repaints only where the changed layers showed before and show now, each
// with its subtree and the room its effects and its superlayers' effects take. The screen after that
// small repaint holds what a whole repaint would show, and nothing far from the change is drawn again.
TEST_F(ViewFixture, ALayerChangeRepaintsOnlyWhereTheChangedLayersShowedAndShow)
{
    struct Tree {
        LayerPtr panel; // fills the view, draws nothing itself
        LayerPtr dot; // small, inside the panel
        LayerPtr far; // small, far from the dot
        LayerPtr group; // a small layer with a sublayer reaching beyond its frame
        LayerPtr beyond;
    };
    struct Case {
        const char* name;
        std::function<void(Tree&)> change;
        // A widget rectangle the repaint must not reach.
        QRect untouched;
    };
    const QRect farCorner(0, 0, 40, 30);
    const Case cases[] = {
        { "moved",
            [](Tree& t) {
                t.dot->setPosition({ 120, 30 });
            },
            farCorner },
        { "recoloured",
            [](Tree& t) {
                t.dot->setBackgroundColor({ 0, 0, 1, 1 });
            },
            farCorner },
        { "hidden", [](Tree& t) { t.dot->setHidden(true); }, farCorner },
        { "removed", [](Tree& t) { t.dot->removeFromSuperlayer(); }, farCorner },
        { "added",
            [](Tree& t) {
                t.panel->addSublayer(coloured({ 100, 10, 10, 10 }, { 0, 1, 1, 1 }));
            },
            farCorner },
        { "moved below a sibling", [](Tree& t) { t.panel->insertSublayerBelow(t.dot, t.far.get()); }, farCorner },
        { "faded with what reaches beyond its frame", [](Tree& t) { t.group->setOpacity(0.5); }, farCorner },
        { "casting a shadow",
            [](Tree& t) {
                t.dot->setShadowOpacity(1);
                t.dot->setShadowRadius(4);
                t.dot->setShadowOffset({ 3, -3 });
            },
            farCorner },
        { "under a blurred superlayer",
            [](Tree& t) {
                t.group->setBlurRadius(3);
                t.beyond->setBackgroundColor({ 1, 0, 1, 1 });
            },
            farCorner },
        { "showing a picture wider than its frame",
            [](Tree& t) {
                QImage wide(60, 10, QImage::Format_ARGB32_Premultiplied);
                wide.fill(Qt::blue);
                t.dot->setContentsGravity(layers::ContentsGravity::Center);
                t.dot->setContents(wide);
            },
            farCorner },
        { "masked anew",
            [](Tree& t) {
                LayerPtr mask = coloured({ 0, 0, 10, 20 }, { 0, 0, 0, 1 });
                t.dot->setMask(mask);
                mask->setPosition({ 5, 0 });
            },
            farCorner },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IslandView fresh;
        fresh.setAttribute(Qt::WA_DontShowOnScreen);
        fresh.resize(200, 100);
        fresh.show();
        Tree t;
        t.panel = Layer::create();
        t.panel->setAnchorPoint({ 0, 0 });
        t.panel->setFrame({ 0, 0, 200, 100 });
        t.dot = coloured({ 140, 50, 20, 20 }, { 1, 0, 0, 1 });
        t.far = coloured({ 10, 10, 20, 20 }, { 0, 1, 0, 1 });
        t.group = coloured({ 60, 20, 20, 20 }, { 1, 1, 0, 1 });
        t.beyond = coloured({ 25, 10, 15, 15 }, { 0, 0, 1, 1 });
        t.group->addSublayer(t.beyond);
        for (const LayerPtr& l : { t.far, t.group, t.dot })
            t.panel->addSublayer(l);
        // The far layer is the one overlapped: the dot moves over it when it goes below.
        t.far->setFrame({ 135, 45, 20, 20 });
        t.panel->addSublayer(coloured({ 5, 75, 20, 20 }, { 0.5, 0.5, 0.5, 1 }));
        fresh.slot(IslandView::Slot::over)->addSublayer(t.panel);
        settle(fresh);
        // What the screen shows: the whole view, painted once.
        QImage screen(200, 100, QImage::Format_ARGB32_Premultiplied);
        screen.fill(Qt::transparent);
        fresh.render(&screen, QPoint(), QRegion(0, 0, 200, 100), QWidget::DrawChildren);
        ASSERT_TRUE(fresh.ordinaryRepaintArea().isEmpty());

        c.change(t);
        settle(fresh);
        const QRegion area = fresh.ordinaryRepaintArea();
        EXPECT_FALSE(area.isEmpty());
        EXPECT_FALSE(area.intersects(c.untouched)) << "repainted far from the change";
        EXPECT_LT(qint64(area.boundingRect().width()) * area.boundingRect().height(), 200 * 100 / 2)
            << "repainted most of the view";

        // Every pixel the change altered lies in the repainted area.
        QImage whole(200, 100, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        fresh.render(&whole, QPoint(), QRegion(0, 0, 200, 100), QWidget::DrawChildren);
        const std::optional<QPoint> stale = leftBehind(screen, whole, area);
        EXPECT_FALSE(stale) << "a stale pixel at " << stale->x() << "," << stale->y();
    }
}

// A layer that an animation moves is repainted where the last frame left it as well as where it is now,
// and a change after the animation's last frame repaints that place too.
TEST_F(ViewFixture, AnAnimatedLayerLeavesNothingBehind)
{
    struct FrameView : IslandView {
        using IslandView::animationFrame;
    };
    FrameView fresh;
    fresh.setAttribute(Qt::WA_DontShowOnScreen);
    fresh.resize(200, 100);
    fresh.show();
    LayerPtr slider = coloured({ 0, 40, 20, 20 }, { 1, 0, 0, 1 });
    fresh.slot(IslandView::Slot::over)->addSublayer(slider);
    layers::KeyframeAnimation slide("position.x");
    slide.setValues({ 10.0, 170.0 });
    slide.setDuration(1);
    slide.setBeginTime(3);
    slider->addAnimation(slide, "slide");
    settle(fresh);
    QImage screen(200, 100, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    fresh.render(&screen, QPoint(), QRegion(0, 0, 200, 100), QWidget::DrawChildren);

    // Each frame (and then a change hiding the slider) repaints every pixel that differs from the last.
    std::function<void()> steps[] = {
        [&] { clock->set(3.25), fresh.animationFrame(); },
        [&] { clock->set(3.5), fresh.animationFrame(); },
        [&] { clock->set(3.75), fresh.animationFrame(); },
        [&] { slider->setHidden(true), settle(fresh); },
    };
    int step = 0;
    for (const auto& next : steps) {
        SCOPED_TRACE(step++);
        next();
        const QRegion area = fresh.ordinaryRepaintArea();
        QImage whole(200, 100, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        fresh.render(&whole, QPoint(), QRegion(0, 0, 200, 100), QWidget::DrawChildren);
        const std::optional<QPoint> stale = leftBehind(screen, whole, area);
        EXPECT_FALSE(stale) << "left behind at " << stale->x() << "," << stale->y();
        screen = whole;
    }
}

// A paint leaves uncleared what the drawer says it will cover with opaque paint, but only while the
// drawing reaches the picture directly: a faded, moved or blurred drawing slot is drawn through an
// image of its own, so its pixels are cleared as usual. Told of an area it then leaves undrawn, the view
// shows what the last paint left there exactly when it trusted the area.
TEST_F(ViewFixture, TheOpaqueAreaIsLeftUnclearedOnlyWhileTheDrawingReachesThePictureDirectly)
{
    struct Case {
        const char* name;
        std::function<void(Layer&)> slot;
        bool trusted;
    };
    const Case cases[] = {
        { "direct", [](Layer&) {}, true },
        { "faded", [](Layer& l) { l.setOpacity(0.5); }, false },
        { "moved", [](Layer& l) { l.setTransform(layers::Transform3D::scale(0.5, 0.5, 1)); }, false },
        { "blurred", [](Layer& l) { l.setBlurRadius(2); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IslandView fresh;
        fresh.setAttribute(Qt::WA_DontShowOnScreen);
        fresh.resize(200, 100);
        fresh.show();
        // The first paint leaves red in the view's buffer.
        LayerPtr red = coloured({ 0, 0, 200, 100 }, { 1, 0, 0, 1 });
        fresh.slot(IslandView::Slot::under)->addSublayer(red);
        fresh.setDrawer([](Surface&, const RectF&) {});
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        fresh.render(&image, QPoint(), QRegion(0, 0, 200, 100), QWidget::DrawChildren);
        ASSERT_EQ(at(image, 50, 50), QColor(Qt::red));

        red->removeFromSuperlayer();
        c.slot(*fresh.slot(IslandView::Slot::drawing));
        fresh.setOpaqueArea([] { return std::vector<RectF> { { 20, 20, 60, 40 } }; });
        image.fill(Qt::transparent);
        fresh.render(&image, QPoint(), QRegion(0, 0, 200, 100), QWidget::DrawChildren);
        EXPECT_EQ(at(image, 50, 40).alpha(), c.trusted ? 255 : 0);
        EXPECT_EQ(at(image, 10, 40).alpha(), 0) << "outside the area";
        EXPECT_EQ(at(image, 50, 70).alpha(), 0) << "outside the area";
    }
}

TEST(IslandViewPieces, OpaquePixelsAreThoseWhollyInsideAndOnlyTheyStay)
{
    // A piece at widget (10, 20), 2 pixels a point, in a view 100 points high.
    const QRect area(10, 20, 40, 30);
    struct Case {
        const char* name;
        RectF opaque;
        QRect pixels;
    };
    const Case cases[] = {
        // View y 60–70 is widget y 30–40, piece rows 20–39.
        { "whole points", { 20, 60, 10, 10 }, QRect(20, 20, 20, 20) },
        { "parts of pixels drop", { 20.2, 60.3, 10, 10 }, QRect(21, 20, 19, 19) },
        { "cut to the piece", { 0, 0, 100, 100 }, QRect(0, 0, 80, 60) },
        { "beside the piece", { 60, 0, 10, 100 }, QRect() },
        { "not a number", { std::nan(""), 0, 10, 10 }, QRect() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QRect> pixels = IslandView::opaquePixels({ c.opaque }, area, 100, 2);
        if (c.pixels.isEmpty()) {
            EXPECT_TRUE(pixels.empty());
            continue;
        }
        ASSERT_EQ(pixels.size(), 1u);
        EXPECT_EQ(pixels[0], c.pixels);
    }

    // Two kept rectangles in a cross; every other pixel is cleared. A large piece is cleared by several
    // threads at once, each with its own rows of the bands.
    for (int scale : { 1, 16 }) {
        SCOPED_TRACE(scale);
        QImage piece(80 * scale, 60 * scale, QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::red);
        const std::vector<QRect> kept { QRect(10 * scale, 20 * scale, 60 * scale, 10 * scale),
            QRect(30 * scale, 5 * scale, 10 * scale, 50 * scale) };
        IslandView::clearAround(piece, kept);
        for (int y = 0; y < piece.height(); ++y)
            for (int x = 0; x < piece.width(); ++x) {
                const bool inside
                    = std::any_of(kept.begin(), kept.end(), [&](const QRect& r) { return r.contains(x, y); });
                ASSERT_EQ(piece.pixel(x, y), inside ? QColor(Qt::red).rgba() : 0u) << x << "," << y;
            }
    }
}

} // namespace
