// The notch cat and its label repainted from kept pictures: what they blit is what the whole tree draws,
// a pose seen before is not drawn again, a pose that looks the same repaints nothing, and what changes
// under a piece shows once it was drawn the ordinary way.

#include "island/IslandSprites.h"

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QImage>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using layers::Color;
using layers::Layer;
using layers::LayerPtr;

namespace {

constexpr double viewWidth = 200;
constexpr double viewHeight = 40;
constexpr double start = 50;

// A small island view's tree: a tinted glass, the island body in the drawing slot, a border over it, the
// cat on the left with a translucent mark over its face, and the label on the right.
struct PieceTree {
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(start);
    layers::ScopedMediaClock installed { clock };
    double dpr;
    LayerPtr root = Layer::create();
    LayerPtr over;
    LayerPtr body = Layer::create();
    std::unique_ptr<CatRig> cat;
    CatLabel label { [] { return false; } };
    IslandSprites pieces;

    PieceTree(double scale, CatState state)
        : dpr(scale)
    {
        root->setAnchorPoint({ 0, 0 });
        root->setFrame({ 0, 0, viewWidth, viewHeight });
        std::vector<LayerPtr> hosts;
        for (int i = 0; i < 3; ++i) {
            LayerPtr slot = Layer::create();
            slot->setAnchorPoint({ 0, 0 });
            slot->setFrame({ 0, 0, viewWidth, viewHeight });
            root->addSublayer(slot);
            hosts.push_back(slot);
        }
        over = hosts[2];
        LayerPtr glass = Layer::create();
        glass->setFrame({ 6, 1, 188, 38 });
        glass->setBackgroundColor(Color::rgb(0.2, 0.3, 0.5, 0.6));
        glass->setCornerRadius(10);
        hosts[0]->addSublayer(glass);
        body->setFrame({ 12, 3, 176, 34 });
        body->setBackgroundColor(Color::black());
        body->setCornerRadius(12);
        hosts[1]->addSublayer(body);
        LayerPtr border = Layer::create();
        border->setFrame({ 12, 3, 176, 34 });
        border->setBorderWidth(1);
        border->setBorderColor(Color::white(1, 0.4));
        border->setCornerRadius(12);
        over->addSublayer(border);

        cat = std::make_unique<CatRig>(24, dpr);
        over->addSublayer(cat->root());
        cat->root()->setPosition({ 24 + 16.8, 20.3 });
        cat->set(state, false);
        label.set(QStringLiteral("Fishing"), QColor::fromRgbF(1, 1, 1, 0.82f), true, dpr);
        over->addSublayer(label.root());
        label.root()->setPosition({ 120 + label.root()->bounds().width / 2, 20 });
        LayerPtr mark = Layer::create();
        mark->setFrame({ 36, 14, 6, 6 });
        mark->setBackgroundColor(Color::rgb(1, 0.2, 0.1, 0.5));
        over->addSublayer(mark);

        pieces.setTree(root, over, {});
        pieces.setPieces({ cat->root(), label.root() });
        pieces.setGeometry(QSize(int(viewWidth), int(viewHeight)), dpr);
    }

    // A frame in the view's points (y up) as widget points (y down), whole points within.
    static QRect view(const RectF& frame)
    {
        return QRectF(frame.x, viewHeight - frame.y - frame.height, frame.width, frame.height).toAlignedRect();
    }

    // Widget points (y down) around the cat and around the label.
    static QRect catArea() { return QRect(16, 2, 52, 36); }
    static QRect labelArea() { return QRect(112, 8, 80, 24); }

    QImage ordinary(const QRect& area) const
    {
        QImage whole(int(viewWidth * dpr), int(viewHeight * dpr), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        layers::Compositor::renderTo(whole, *root, { 0, 0, viewWidth, viewHeight }, dpr, clock->now());
        return whole.copy(QRect(area.topLeft() * dpr, area.size() * dpr));
    }

    QImage fromPieces(const QRect& area)
    {
        QImage out(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        if (!pieces.paint(out, area, clock->now()))
            return {};
        return out;
    }
};

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            most = std::max({ most, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) });
    }
    return most;
}

// A one-second animation of `keyPath` from `from` to `to`, repeated for ever.
void addLoop(Layer& layer, const char* keyPath, double from, double to)
{
    layers::BasicAnimation loop(keyPath);
    loop.setFromValue(from);
    loop.setToValue(to);
    loop.setDuration(1);
    loop.setRepeatCount(layers::Animation::infinity);
    layer.addAnimation(loop, keyPath);
}

struct PoseCase {
    const char* name;
    CatState state;
    double dpr;
    std::vector<double> moments;
};

} // namespace

TEST(IslandSprites, TheKeptPicturesShowWhatTheWholeTreeDraws)
{
    const std::vector<PoseCase> cases = {
        { "fishing at one pixel a point, looking around", CatState::fishing, 1, { 0.7, 3.1, 6.4, 9.05 } },
        { "fishing at two pixels a point", CatState::fishing, 2, { 0.7, 2.35, 5.3, 8.8 } },
        { "waiting sways and shows its question mark", CatState::waiting, 2, { 0.4, 1.9 } },
        { "working types on the laptop", CatState::working, 1, { 0.5, 1.25 } },
        { "sleeping breathes", CatState::sleeping, 3, { 1.0, 2.6 } },
    };
    for (const PoseCase& row : cases) {
        SCOPED_TRACE(row.name);
        PieceTree tree(row.dpr, row.state);
        for (double moment : row.moments) {
            SCOPED_TRACE(moment);
            tree.clock->set(start + moment);
            tree.pieces.step(tree.clock->now());
            for (const QRect& area : { PieceTree::catArea(), PieceTree::labelArea() }) {
                const QImage kept = tree.fromPieces(area);
                ASSERT_FALSE(kept.isNull()) << "the pieces could not draw their own area";
                // Drawn in a picture of its own and laid over the rest, a piece may round a level apart.
                EXPECT_LE(largestDifference(kept, tree.ordinary(area)), 2);
            }
        }
    }
}

TEST(IslandSprites, ARepeatedPoseIsBlittedAndAnUnchangedOneRepaintsNothing)
{
    PieceTree tree(2, CatState::fishing);
    // The label's dots breathe on a 1.5 s cycle: two cycles on, each pose is one already drawn.
    tree.pieces.setPieces({ tree.label.root() });
    tree.clock->set(start + 0.4);
    EXPECT_FALSE(tree.pieces.step(tree.clock->now()).isEmpty());
    const int drawn = tree.pieces.framesDrawn();
    tree.pieces.painted();

    EXPECT_TRUE(tree.pieces.step(tree.clock->now()).isEmpty()) << "the same moment repainted";
    tree.clock->set(start + 0.4 + 3.0);
    EXPECT_TRUE(tree.pieces.step(tree.clock->now()).isEmpty()) << "the same pose a cycle later repainted";
    EXPECT_EQ(tree.pieces.framesDrawn(), drawn) << "a pose seen before was drawn again";

    // A breath further the dots change, and only the dots' pixels are asked for, not the text's.
    tree.clock->set(start + 0.4 + 3.0 + 0.1);
    const QRegion changed = tree.pieces.step(tree.clock->now());
    ASSERT_FALSE(changed.isEmpty());
    const QRect text = QRect(QPoint(120, 8), QSize(int(tree.label.width() - CatLabel::dotsRoom) - 2, 24));
    EXPECT_FALSE(changed.boundingRect().intersects(text.adjusted(0, 0, -2, 0)))
        << "the label's text repainted with its dots: " << changed.boundingRect().x();
    tree.pieces.painted();

    // Back to the first pose a cycle on: no part is drawn again, and what the parts blit is still what
    // the tree draws.
    const int drawnBefore = tree.pieces.framesDrawn();
    tree.clock->set(start + 0.4 + 4.5);
    EXPECT_FALSE(tree.pieces.step(tree.clock->now()).isEmpty());
    EXPECT_EQ(tree.pieces.framesDrawn(), drawnBefore) << "a part seen before was drawn again";
    EXPECT_LE(largestDifference(tree.fromPieces(PieceTree::labelArea()), tree.ordinary(PieceTree::labelArea())), 2);
}

TEST(IslandSprites, WhatChangesUnderAPieceShowsOnceItWasDrawnTheOrdinaryWay)
{
    PieceTree tree(1, CatState::fishing);
    tree.clock->set(start + 1);
    tree.pieces.step(tree.clock->now());
    ASSERT_FALSE(tree.fromPieces(PieceTree::catArea()).isNull());

    // The island body turns grey: the view repaints it the ordinary way, and the copy under the cat
    // must follow.
    tree.body->setBackgroundColor(Color::white(0.5));
    tree.pieces.drawnElsewise(QRegion(0, 0, int(viewWidth), int(viewHeight)));
    tree.clock->set(start + 1.2);
    const QRegion next = tree.pieces.step(tree.clock->now());
    EXPECT_TRUE(next.boundingRect().contains(QRect(24, 8, 33, 24)))
        << "after an ordinary paint the whole cat must be blitted again, not only what moved";
    EXPECT_LE(largestDifference(tree.fromPieces(PieceTree::catArea()), tree.ordinary(PieceTree::catArea())), 2);
}

TEST(IslandSprites, KeptPicturesStayWithinTheirBudget)
{
    // The idle cat's look-around and breath meet again only after minutes: at three pixels a point its
    // poses outgrow the budget long before.
    PieceTree tree(3, CatState::fishing);
    for (int i = 0; i < 2000; ++i) {
        tree.clock->set(start + i / 15.0);
        tree.pieces.step(tree.clock->now());
        tree.pieces.painted();
    }
    EXPECT_GT(tree.pieces.framesDrawn(), int(tree.pieces.frameCount())) << "nothing was ever let go";
    EXPECT_LE(tree.pieces.frameBytes(), IslandSprites::frameBudgetBytes);
}

TEST(IslandSprites, PicturesShownAgainOutliveAFloodOfPosesSeenOnce)
{
    // Beside the label, whose dots breathe on a 1.5 s cycle, a large piece glides on and never looks
    // the same twice: its pictures fill the budget within a second, and must not push out the dots'.
    PieceTree tree(3, CatState::fishing);
    LayerPtr flood = Layer::create();
    flood->setFrame({ 10, 2, 80, 36 });
    flood->setBackgroundColor(Color::rgb(0.9, 0.5, 0.1, 0.8));
    layers::BasicAnimation glide("position.x");
    glide.setFromValue(50.0);
    glide.setToValue(80.0);
    glide.setDuration(30);
    glide.setBeginTime(start);
    flood->addAnimation(glide, "glide");
    tree.over->addSublayer(flood);
    tree.pieces.setPieces({ tree.label.root(), flood });

    int frame = 0;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            tree.clock->set(start + frame / 15.0);
            tree.pieces.step(tree.clock->now());
            tree.pieces.painted();
        }
    };
    // At 15 frames a second the dots' poses come back every 3 s: after the first 6 s each was drawn.
    run(90);
    const int drawn = tree.pieces.framesDrawn();
    run(90);
    const int since = tree.pieces.framesDrawn() - drawn;
    EXPECT_GT(since, 45) << "the gliding piece was meant to draw a new picture nearly every frame";
    EXPECT_LE(since, 90) << "the dots' pictures, shown every 3 s, were pushed out and drawn again";
    EXPECT_LE(tree.pieces.frameBytes(), IslandSprites::frameBudgetBytes);
}

TEST(IslandSprites, APieceUnderAMaskOrOffAWholeScaleIsLeftToTheOrdinaryPaint)
{
    {
        PieceTree tree(1.5, CatState::fishing);
        tree.clock->set(start + 1);
        EXPECT_TRUE(tree.pieces.step(tree.clock->now()).isEmpty());
        EXPECT_FALSE(tree.pieces.handles(tree.cat->root().get())) << "half pixels cannot be blitted in place";
    }
    {
        PieceTree tree(2, CatState::fishing);
        LayerPtr mask = Layer::create();
        mask->setFrame(tree.cat->root()->bounds());
        mask->setBackgroundColor(Color::black());
        tree.cat->root()->setMask(mask);
        tree.clock->set(start + 1);
        tree.pieces.step(tree.clock->now());
        EXPECT_FALSE(tree.pieces.handles(tree.cat->root().get()));
        EXPECT_TRUE(tree.pieces.handles(tree.label.root().get()));
    }
    {
        // Shown from its pictures and then masked: where those pictures were is asked for, so the
        // ordinary paint takes all of it over.
        PieceTree tree(2, CatState::fishing);
        tree.clock->set(start + 1);
        tree.pieces.step(tree.clock->now());
        tree.pieces.painted();
        ASSERT_TRUE(tree.pieces.handles(tree.cat->root().get()));
        LayerPtr mask = Layer::create();
        mask->setFrame(tree.cat->root()->bounds());
        mask->setBackgroundColor(Color::black());
        tree.cat->root()->setMask(mask);
        tree.clock->set(start + 1.1);
        const QRegion asked = tree.pieces.step(tree.clock->now());
        EXPECT_FALSE(tree.pieces.handles(tree.cat->root().get()));
        const QRect cat = tree.view(tree.cat->root()->frame());
        EXPECT_TRUE(asked.contains(cat)) << "where the cat's pictures were is not repainted";
        EXPECT_FALSE(tree.pieces.pending().intersects(cat)) << "the pictures were asked to stand in for it";
    }
}

namespace {

// A picture of `size` at `origin`, transparent but for the given pixels (in view pixels).
IslandSprites::Frame frameOf(QPoint origin, QSize size, const std::vector<std::pair<QPoint, QRgb>>& pixels)
{
    IslandSprites::Frame f;
    f.origin = origin;
    if (size.isEmpty())
        return f;
    f.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    f.image.fill(Qt::transparent);
    for (const auto& [at, colour] : pixels)
        f.image.setPixel(at - origin, colour);
    return f;
}

} // namespace

TEST(IslandSprites, TheDifferenceOfTwoPicturesIsTheRectangleOfTheChangedPixels)
{
    const QRgb red = qRgba(255, 0, 0, 255), grey = qRgba(60, 60, 60, 128);
    struct Case {
        const char* name;
        IslandSprites::Frame a, b;
        QRect expected;
    };
    const std::vector<Case> cases = {
        { "the same pixels", frameOf({ 10, 5 }, { 8, 4 }, { { { 12, 6 }, red } }),
            frameOf({ 10, 5 }, { 8, 4 }, { { { 12, 6 }, red } }), QRect() },
        { "one pixel changed", frameOf({ 10, 5 }, { 8, 4 }, { { { 12, 6 }, red } }),
            frameOf({ 10, 5 }, { 8, 4 }, { { { 12, 6 }, grey } }), QRect(12, 6, 1, 1) },
        { "pixels far apart on different rows", frameOf({ 0, 0 }, { 9, 9 }, {}),
            frameOf({ 0, 0 }, { 9, 9 }, { { { 7, 1 }, red }, { { 2, 6 }, grey } }), QRect(2, 1, 6, 6) },
        { "moved by a pixel", frameOf({ 10, 5 }, { 3, 3 }, { { { 11, 6 }, red } }),
            frameOf({ 11, 5 }, { 3, 3 }, { { { 12, 6 }, red } }), QRect(11, 6, 2, 1) },
        { "a larger picture whose extra pixels are transparent", frameOf({ 10, 5 }, { 3, 3 }, { { { 11, 6 }, red } }),
            frameOf({ 4, 2 }, { 20, 10 }, { { { 11, 6 }, red } }), QRect() },
        { "a larger picture with ink beyond the smaller one", frameOf({ 10, 5 }, { 3, 3 }, { { { 11, 6 }, red } }),
            frameOf({ 4, 2 }, { 20, 10 }, { { { 11, 6 }, red }, { { 5, 10 }, grey } }), QRect(5, 10, 1, 1) },
        { "nothing shown before", frameOf({ 10, 5 }, {}, {}),
            frameOf({ 10, 5 }, { 4, 4 }, { { { 10, 5 }, red }, { { 13, 8 }, red } }), QRect(10, 5, 4, 4) },
        { "nothing shown either time", frameOf({ 10, 5 }, {}, {}), frameOf({ 1, 1 }, {}, {}), QRect() },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IslandSprites::difference(row.a, row.b), row.expected);
        EXPECT_EQ(IslandSprites::difference(row.b, row.a), row.expected) << "not the same both ways";
    }
}

TEST(IslandSprites, APartThatChangesRepaintsOnlyWhereItsPicturesDiffer)
{
    // A piece that draws nothing of its own, kept as its three parts: an opaque square, a translucent
    // one, and a translucent one over that. Each change to one part asks for that part's changed pixels
    // alone (widget points), and the parts laid together show what the tree draws.
    struct Case {
        const char* name;
        std::function<void(const std::vector<LayerPtr>&)> change;
        QRect expected;
        int drawn; // parts drawn anew
    };
    const std::vector<Case> cases = {
        { "the opaque part recoloured",
            [](const std::vector<LayerPtr>& parts) { parts[0]->setBackgroundColor(Color::rgb(0.1, 0.8, 0.1)); },
            QRect(72, 20, 10, 10), 1 },
        { "the part under another moved two points",
            [](const std::vector<LayerPtr>& parts) {
                parts[1]->setFrame({ 16, 2, 10, 10 });
            },
            QRect(84, 20, 12, 10), 1 },
        { "the part over another hidden", [](const std::vector<LayerPtr>& parts) { parts[2]->setHidden(true); },
            QRect(88, 16, 10, 10), 0 },
        { "a part added on top",
            [](const std::vector<LayerPtr>& parts) {
                LayerPtr more = Layer::create();
                more->setFrame({ 4, 14, 6, 6 });
                more->setBackgroundColor(Color::white(1, 0.5));
                parts[0]->superlayer()->addSublayer(more);
            },
            QRect(74, 12, 6, 6), 1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PieceTree tree(2, CatState::fishing);
        LayerPtr piece = Layer::create();
        piece->setFrame({ 70, 8, 30, 24 });
        std::vector<LayerPtr> parts;
        for (const auto& [frame, colour] : std::vector<std::pair<RectF, Color>> {
                 { { 2, 2, 10, 10 }, Color::rgb(0.9, 0.1, 0.1) }, { { 14, 2, 10, 10 }, Color::rgb(0.1, 0.2, 0.9, 0.6) },
                 { { 18, 6, 10, 10 }, Color::rgb(0.9, 0.9, 0.1, 0.5) } }) {
            parts.push_back(Layer::create());
            parts.back()->setFrame(frame);
            parts.back()->setBackgroundColor(colour);
            piece->addSublayer(parts.back());
        }
        // Something that runs keeps the piece animating.
        addLoop(*piece, "opacity", 1.0, 1.0);
        tree.over->addSublayer(piece);
        tree.pieces.setPieces({ piece });

        const QRect area(68, 6, 34, 28);
        tree.clock->set(start + 0.5);
        ASSERT_FALSE(tree.pieces.step(tree.clock->now()).isEmpty());
        ASSERT_TRUE(tree.pieces.handles(piece.get()));
        tree.pieces.painted();
        const int drawn = tree.pieces.framesDrawn();

        row.change(parts);
        tree.clock->set(start + 0.6);
        const QRegion changed = tree.pieces.step(tree.clock->now());
        EXPECT_EQ(changed.boundingRect(), row.expected);
        EXPECT_EQ(tree.pieces.framesDrawn(), drawn + row.drawn) << "only the changed part is drawn anew";
        const QImage kept = tree.fromPieces(area);
        ASSERT_FALSE(kept.isNull());
        EXPECT_LE(largestDifference(kept, tree.ordinary(area)), 1);
    }
}

TEST(IslandSprites, APieceIsPosedAtItsOwnPaceWhileFramesComeFaster)
{
    // The working cat's loops accept 10 to 30 frames a second; a square beside it slides on an
    // animation of 60. Stepped at 60 frames a second, the square changes on every frame. The cat keeps
    // to the island's own frames where its range takes them (10 a second, every sixth frame), or else
    // poses as often as it asks (every other frame), and in between it stays its pieces' to paint.
    PieceTree tree(1, CatState::working);
    LayerPtr square = Layer::create();
    square->setFrame({ 150, 10, 8, 8 });
    square->setBackgroundColor(Color::rgb(0.9, 0.4, 0.1));
    addLoop(*square, "position.x", 140.0, 190.0);
    tree.over->addSublayer(square);
    tree.pieces.setPieces({ tree.cat->root(), square });
    const QRect squareArea(130, 0, 70, 40);

    struct Case {
        const char* name;
        IslandSprites::Rates rates;
        int catFewest, catMost;
    };
    // The working cat's paws move on nearly every pose; two poses a sixtieth apart may look the same.
    for (const Case& row : std::vector<Case> {
             { "frames at 60, the island's own rate not known", { 60, 0 }, 13, 15 },
             { "frames at 60, the island's own at 10", { 60, 10 }, 5, 7 },
             { "frames at 60, the island's own at 60", { 60, 60 }, 13, 15 },
             { "frames at 30, as the island's own", { 30, 30 }, 26, 30 },
             { "no rates given", {}, 26, 30 },
         }) {
        SCOPED_TRACE(row.name);
        int catChanged = 0, squareChanged = 0;
        for (int frame = 0; frame < 30; ++frame) {
            // A frame up to 4 ms late, as a busy loop gives them. With frames faster than the island's
            // own, every so many of them is one of its own.
            tree.clock->set(start + 1 + frame / 60.0 + (frame % 3 == 1 ? 0.004 : 0));
            IslandSprites::Rates rates = row.rates;
            if (rates.island > 0 && rates.frames > rates.island)
                rates.islandFrame = frame % int(std::lround(rates.frames / rates.island)) == 0;
            const QRegion asked = tree.pieces.step(tree.clock->now(), rates);
            catChanged += asked.intersects(PieceTree::catArea()) ? 1 : 0;
            squareChanged += asked.intersects(squareArea) ? 1 : 0;
            EXPECT_TRUE(tree.pieces.handles(tree.cat->root().get())) << "frame " << frame;
            tree.pieces.painted();
        }
        EXPECT_EQ(squareChanged, 30);
        EXPECT_GE(catChanged, row.catFewest);
        EXPECT_LE(catChanged, row.catMost);
    }
}

TEST(IslandSprites, PosesWorkedOutAheadShowWhatTheTreeDrawsUntilItChanges)
{
    // On the island's own frames the idle cat breathes on every one: its coming poses are worked out
    // in runs, so most frames draw no picture, and each frame shows what the tree draws at its moment.
    PieceTree tree(2, CatState::fishing);
    tree.pieces.setPieces({ tree.cat->root() });
    const IslandSprites::Rates rates { 10, 10 };
    int frame = 0;
    int drawingFrames = 0;
    // `late` moves a frame off the grid; `most` is how far its pixels may be from the tree's.
    auto run = [&](int frames, const std::vector<double>& late, int most) {
        for (int i = 0; i < frames; ++i, ++frame) {
            SCOPED_TRACE(frame);
            tree.clock->set(start + 1 + frame / 10.0 + late[std::size_t(i) % late.size()]);
            const int drawn = tree.pieces.framesDrawn();
            tree.pieces.step(tree.clock->now(), rates);
            drawingFrames += tree.pieces.framesDrawn() != drawn ? 1 : 0;
            EXPECT_LE(
                largestDifference(tree.fromPieces(PieceTree::catArea()), tree.ordinary(PieceTree::catArea())), most);
            tree.pieces.painted();
        }
    };
    // The runs grow to a second as they are used up.
    run(20, { 0 }, 2);
    drawingFrames = 0;
    run(30, { 0 }, 2);
    EXPECT_LE(drawingFrames, 4) << "the breathing cat drew its pictures frame by frame";

    // Frames a millisecond or so off the grid show the pose of its instant: a hundredth of a pixel or
    // so away, which an edge pixel may show as a few levels but never an eighth of full scale.
    run(20, { 0.0015, -0.001, 0, 0.0008 }, 32);
    // A frame far off the grid is posed for its own moment, and the runs go on from there.
    run(4, { 0.037 }, 2);

    // A change inside the cat, or of the cat itself, shows on the next frame: what was worked out before
    // it no longer holds.
    tree.cat->root()->sublayers().front()->setOpacity(0.3);
    run(2, { 0.037 }, 2);
    tree.cat->root()->setOpacity(0.6);
    run(2, { 0.037 }, 2);
}

TEST(IslandSprites, ARunWorksOutOnlyTheMomentsTheFramesShow)
{
    // A square glides on an animation that asks for 20 to 30 frames a second, while the frames come at
    // 10: each frame shows a new pose, and a run works out the poses of the frames to come, not those
    // of the 30 a second the square would take.
    PieceTree tree(2, CatState::fishing);
    LayerPtr square = Layer::create();
    square->setFrame({ 75, 10, 8, 8 });
    square->setBackgroundColor(Color::rgb(0.9, 0.4, 0.1));
    layers::BasicAnimation glide("position.x");
    glide.setFromValue(72.0);
    glide.setToValue(102.0);
    glide.setDuration(20);
    glide.setFrameRateRange({ 20, 30, 30 });
    square->addAnimation(glide, "glide");
    tree.over->addSublayer(square);
    tree.pieces.setPieces({ square });
    // Between the cat and the label, clear of both.
    const QRect squareArea(62, 0, 52, 40);
    const int drawn = tree.pieces.framesDrawn();
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        tree.clock->set(start + 1 + frame / 10.0);
        EXPECT_TRUE(tree.pieces.step(tree.clock->now(), { 10, 10 }).intersects(squareArea));
        EXPECT_LE(largestDifference(tree.fromPieces(squareArea), tree.ordinary(squareArea)), 2);
        tree.pieces.painted();
    }
    // One picture a frame, and at most a run's worth more at the end.
    EXPECT_LE(tree.pieces.framesDrawn() - drawn, 40 + 10);
}

TEST(IslandSprites, AStepForOnePieceLeavesTheOthersAsTheLastStepFoundThem)
{
    // The label takes new text between frames: posing it alone asks for its pixels only, and the cat
    // stays the pieces' to paint without being posed anew.
    PieceTree tree(1, CatState::working);
    tree.clock->set(start + 1);
    tree.pieces.step(tree.clock->now());
    tree.pieces.painted();
    ASSERT_TRUE(tree.pieces.handles(tree.cat->root().get()));
    const int drawn = tree.pieces.framesDrawn();

    tree.label.set(QStringLiteral("Working"), QColor::fromRgbF(1, 1, 1, 0.82f), true, 1);
    tree.clock->set(start + 1.05);
    const std::vector<const Layer*> only { tree.label.root().get() };
    const QRegion asked = tree.pieces.step(tree.clock->now(), {}, &only);
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_FALSE(asked.intersects(PieceTree::catArea())) << "the cat was posed too";
    EXPECT_TRUE(tree.pieces.handles(tree.cat->root().get()));
    EXPECT_TRUE(tree.pieces.showsAsItIs(*tree.label.root()));
    EXPECT_GT(tree.pieces.framesDrawn(), drawn);
    EXPECT_LE(largestDifference(tree.fromPieces(PieceTree::labelArea()), tree.ordinary(PieceTree::labelArea())), 2);
}

TEST(IslandSprites, EachPieceIsPaintedInOneGoThoughTheirRegionFallsIntoBands)
{
    // The cat and the label are of different heights: their region together is cut into bands across
    // both, but each piece's own rectangle is painted whole, and only what was asked for.
    PieceTree tree(2, CatState::fishing);
    tree.clock->set(start + 0.8);
    const QRegion asked = tree.pieces.step(tree.clock->now());
    ASSERT_EQ(asked, tree.pieces.pending());
    ASSERT_GT(asked.rectCount(), 2) << "the fixture's pieces no longer fall into bands";
    const std::vector<QRect> areas = tree.pieces.paintAreas(asked);
    EXPECT_EQ(areas.size(), 2u);
    QRegion painted;
    for (const QRect& area : areas) {
        EXPECT_FALSE(painted.intersects(area)) << "painted twice at " << area.x() << "," << area.y();
        painted += area;
        const QImage kept = tree.fromPieces(area);
        ASSERT_FALSE(kept.isNull()) << "the pieces could not draw " << area.x() << "," << area.y();
        EXPECT_LE(largestDifference(kept, tree.ordinary(area)), 2);
    }
    EXPECT_EQ(painted, asked);
    // A part of what was asked for stays a part.
    const QRegion some = asked.intersected(QRect(0, 0, 100, 20));
    QRegion within;
    for (const QRect& area : tree.pieces.paintAreas(some))
        within += area;
    EXPECT_EQ(within, some);
}
