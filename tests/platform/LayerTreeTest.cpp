/*
 * Checks how layers are linked, who hears of their changes, and how a frame is worked out. The
 * tree tests insert, move and remove layers, then compare the sublayer list and the superlayer
 * pointer, which have to agree after each step. A layer has one place at a time, as a sublayer or
 * as a mask, so putting it somewhere else takes it out of where it was. The observer tests change
 * layers below a root and look at what the root's observer was told.
 */
#include "platform/layers/Layer.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace layers;

namespace {

// Lists the sublayers as raw pointers, so that the tests compare which layers they are and in what
// order.
std::vector<Layer*> order(const Layer& parent)
{
    std::vector<Layer*> out;
    for (const auto& l : parent.sublayers())
        out.push_back(l.get());
    return out;
}

TEST(LayerTree, InsertBelowAboveAndMove)
{
    auto root = Layer::create(), a = Layer::create(), b = Layer::create(), c = Layer::create();
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayerBelow(c, b.get());
    EXPECT_EQ(order(*root), (std::vector<Layer*> { a.get(), c.get(), b.get() }));
    // The layer is already in this parent, so it moves to its new place and is not listed twice.
    root->insertSublayerAbove(a, b.get());
    EXPECT_EQ(order(*root), (std::vector<Layer*> { c.get(), b.get(), a.get() }));
    // Without a sibling to go below, the layer goes below all the others, to the front of the
    // list.
    root->insertSublayerBelow(a, nullptr);
    EXPECT_EQ(order(*root), (std::vector<Layer*> { a.get(), c.get(), b.get() }));
    EXPECT_EQ(a->superlayer(), root.get());

    auto other = Layer::create();
    // Only the new parent is told. The old one must lose the layer by itself.
    other->addSublayer(c);
    EXPECT_EQ(order(*root), (std::vector<Layer*> { a.get(), b.get() }));
    EXPECT_EQ(c->superlayer(), other.get());
    c->removeFromSuperlayer();
    EXPECT_EQ(c->superlayer(), nullptr);
    EXPECT_TRUE(other->sublayers().empty());
}

TEST(LayerTree, NeverAddedBelowItself)
{
    auto root = Layer::create(), child = Layer::create();
    root->addSublayer(child);
    // Either call would close a loop in the tree, so both leave it as it was, with root still at
    // the top.
    child->addSublayer(root);
    child->addSublayer(child);
    EXPECT_TRUE(child->sublayers().empty());
    EXPECT_EQ(root->superlayer(), nullptr);
    root->setMask(root);
    EXPECT_EQ(root->mask(), nullptr);
}

TEST(LayerTree, MaskBelongsToOneLayer)
{
    auto a = Layer::create(), b = Layer::create(), mask = Layer::create();
    a->setMask(mask);
    // A mask points to its layer as its superlayer but isn't listed among the sublayers.
    EXPECT_EQ(mask->superlayer(), a.get());
    EXPECT_TRUE(a->sublayers().empty());
    // Giving the mask to a second layer clears it from the first.
    b->setMask(mask);
    EXPECT_EQ(a->mask(), nullptr);
    EXPECT_EQ(b->mask(), mask);
    mask->removeFromSuperlayer();
    EXPECT_EQ(b->mask(), nullptr);
}

TEST(LayerTree, SublayerOutlivesDroppedParent)
{
    auto child = Layer::create();
    {
        auto parent = Layer::create();
        parent->addSublayer(child);
    }
    // The child is kept alive by its own pointer, so a destroyed parent has to clear the link back
    // to itself or it would dangle.
    EXPECT_EQ(child->superlayer(), nullptr);
}

TEST(LayerTree, ObserverHearsChangesAnywhereBelow)
{
    auto root = Layer::create(), child = Layer::create();
    root->addSublayer(child);
    int calls = 0;
    root->setChangeObserver([&] { ++calls; });
    child->setOpacity(0.5);
    child->setHidden(true);
    EXPECT_EQ(calls, 2);
}

// The observer is told which layer changed: the one whose values changed, the sublayer a change to the
// tree added, moved or removed, and the layer whose mask came or went.
TEST(LayerTree, ObserverIsToldWhichLayerChanged)
{
    auto root = Layer::create(), parent = Layer::create(), child = Layer::create(), other = Layer::create();
    auto mask = Layer::create();
    root->addSublayer(parent);
    parent->addSublayer(child);
    parent->addSublayer(other);
    std::vector<const Layer*> told;
    root->setLayerChangeObserver([&](const Layer& changed) { told.push_back(&changed); });
    struct Case {
        const char* name;
        std::function<void()> change;
        const Layer* subject;
    };
    // The cases run in order on the same tree and build on each other: the child is removed before
    // it is added again, and the mask is set before it changes and goes.
    const Case cases[] = {
        { "values", [&] { child->setOpacity(0.5); }, child.get() },
        { "moved below a sibling", [&] { parent->insertSublayerBelow(other, child.get()); }, other.get() },
        { "removed", [&] { child->removeFromSuperlayer(); }, child.get() },
        { "added", [&] { parent->addSublayer(child); }, child.get() },
        { "masked", [&] { parent->setMask(mask); }, parent.get() },
        { "the mask changed", [&] { mask->setOpacity(0.5); }, mask.get() },
        { "the mask taken away", [&] { mask->removeFromSuperlayer(); }, parent.get() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        c.change();
        ASSERT_FALSE(told.empty());
        // Only the last layer reported counts, so a change may report others before it.
        EXPECT_EQ(told.back(), c.subject);
    }
}

TEST(LayerGeometry, FrameFollowsAnchorAndPosition)
{
    auto layer = Layer::create();
    layer->setAnchorPoint({ 0.5, 1 });
    layer->setFrame({ 10, 20, 40, 30 });
    // The position is the anchor's place in the frame: 10 + 0.5 × 40 = 30 and 20 + 1 × 30 = 50.
    // Halving the size around it gives x = 30 - 10 = 20 and y = 50 - 15 = 35.
    EXPECT_EQ(layer->position(), (PointF { 30, 50 }));
    EXPECT_EQ(layer->bounds(), (RectF { 0, 0, 40, 30 }));
    layer->setTransform(Transform3D::scale(0.5, 0.5));
    // Scaled about the anchor (the top centre): the top edge stays.
    EXPECT_EQ(layer->frame(), (RectF { 20, 35, 20, 15 }));
}

} // namespace
