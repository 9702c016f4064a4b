#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace layers;

// The presentation a layer keeps for the compositor must always equal a fresh copy of the model with
// the animations applied, however the model, the animations and the time change between frames.

namespace {

constexpr KeyPath kFirstPath = KeyPath::Opacity;
constexpr KeyPath kLastPath = KeyPath::BirthRate;

// The key paths whose values differ between two property sets, by name.
std::string differences(const LayerProperties& a, const LayerProperties& b)
{
    std::ostringstream out;
    for (int i = int(kFirstPath); i <= int(kLastPath); ++i) {
        const auto path = KeyPath(i);
        if (!valuesEqual(readValue(a, path), readValue(b, path)))
            out << keyPathName(path) << ' ';
    }
    return out.str();
}

// A value of the right kind for each key path, different from the model's.
AnimValue sampleValue(KeyPath path)
{
    switch (path) {
    case KeyPath::Position:
    case KeyPath::AnchorPoint:
    case KeyPath::StartPoint:
    case KeyPath::EndPoint:
    case KeyPath::EmitterPosition:
        return PointF { 0.25, 0.75 };
    case KeyPath::BoundsSize:
    case KeyPath::Translation:
    case KeyPath::ShadowOffset:
        return SizeF { 3, 4 };
    case KeyPath::Bounds:
        return RectF { 1, 2, 3, 4 };
    case KeyPath::Transform:
        return Transform3D::scale(2, 3);
    case KeyPath::BackgroundColor:
    case KeyPath::BorderColor:
    case KeyPath::ShadowColor:
    case KeyPath::FillColor:
    case KeyPath::StrokeColor:
    case KeyPath::ForegroundColor:
        return Color::rgb(0.2, 0.4, 0.6, 0.8);
    case KeyPath::Contents: {
        QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }
    case KeyPath::Colors:
        return ColorList { Color::rgb(1, 0, 0), Color::rgb(0, 0, 1) };
    case KeyPath::Locations:
        return NumberList { 0, 0.3, 1 };
    default:
        return 0.4;
    }
}

TEST(PresentedProperties, CopyingTheWrittenFieldBackUndoesEveryKeyPathsWrite)
{
    LayerProperties model;
    model.transform = Transform3D::scale(1.5, 0.5);
    model.gradient.colors = { Color::white(1) };
    for (int i = int(kFirstPath); i <= int(kLastPath); ++i) {
        const auto path = KeyPath(i);
        SCOPED_TRACE(std::string(keyPathName(path)));
        LayerProperties written = model;
        ASSERT_TRUE(writeValue(written, path, sampleValue(path)));
        ASSERT_FALSE(differences(written, model).empty());
        copyField(written, model, path);
        EXPECT_EQ(differences(written, model), "");
    }
}

struct Step {
    const char* name;
    std::function<void(Layer&)> act; // null: only evaluate
    double time;
};

void PrintTo(const Step& s, std::ostream* os)
{
    *os << s.name;
}

BasicAnimation basic(const char* path, AnimValue from, AnimValue to, double duration, double begin = 0.001)
{
    BasicAnimation a(path);
    a.setFromValue(std::move(from));
    a.setToValue(std::move(to));
    a.setDuration(duration);
    a.setBeginTime(begin);
    return a;
}

KeyframeAnimation scaleLoop()
{
    KeyframeAnimation a("transform.scale");
    a.setValues({ 1.0, 1.2, 1.0 });
    a.setKeyTimes({ 0, 0.4, 1 });
    a.setDuration(0.8);
    a.setRepeatCount(Animation::infinity);
    a.setBeginTime(0.001);
    return a;
}

AnimationGroup fadeAndSlide()
{
    AnimationGroup group;
    group.setDuration(0.5);
    group.setBeginTime(0.2);
    group.addAnimation(basic("opacity", 1.0, 0.2, 0, 0.001));
    group.addAnimation(basic("position.x", 10.0, 30.0, 0, 0.001));
    return group;
}

// One frame after another, changes in between; every frame is checked.
const std::vector<Step> kScript = {
    { "still model", nullptr, 0.05 },
    { "loop added", [](Layer& l) { l.addAnimation(scaleLoop(), "breathe"); }, 0.1 },
    { "loop again", nullptr, 0.3 },
    { "turn added over the loop",
        [](Layer& l) { l.addAnimation(basic("transform.rotation.z", 0.0, 0.5, 1), "turn"); }, 0.35 },
    { "group waiting", [](Layer& l) { l.addAnimation(fadeAndSlide(), "fade"); }, 0.15 },
    { "group running", nullptr, 0.4 },
    { "model moved under the group", [](Layer& l) { l.setPosition({ 7, 9 }); }, 0.45 },
    { "model turned under the components", [](Layer& l) { l.setTransform(Transform3D::scale(2, 1)); }, 0.5 },
    { "model opacity under the fade", [](Layer& l) { l.setOpacity(0.6); }, 0.55 },
    { "model moved again at the same moment", [](Layer& l) { l.setPosition({ 3, 4 }); }, 0.55 },
    { "animation added at the same moment",
        [](Layer& l) { l.addAnimation(basic("position.y", 0.0, 40.0, 1, 0.001), "rise"); }, 0.55 },
    { "animation removed at the same moment", [](Layer& l) { l.removeAnimation("rise"); }, 0.55 },
    { "time offset moved at the same moment", [](Layer& l) { l.setTimeOffset(0.1); }, 0.55 },
    { "time offset back", [](Layer& l) { l.setTimeOffset(0); }, 0.55 },
    { "group over, still attached", nullptr, 0.9 },
    { "turn over", nullptr, 1.2 },
    { "earlier time again", nullptr, 0.3 },
    { "loop removed", [](Layer& l) { l.removeAnimation("breathe"); }, 0.6 },
    { "colour without ends runs to the model",
        [](Layer& l) {
            BasicAnimation tint("backgroundColor");
            tint.setDuration(1);
            tint.setBeginTime(0.001);
            l.addAnimation(tint, "tint");
            l.setBackgroundColor(Color::rgb(0, 1, 0));
        },
        0.5 },
    { "everything removed", [](Layer& l) { l.removeAllAnimations(); }, 0.7 },
};

TEST(PresentedProperties, KeptPresentationEqualsAFreshOneFrameAfterFrame)
{
    const auto clock = std::make_shared<ManualMediaClock>(0);
    ScopedMediaClock installed(clock);
    const LayerPtr layer = Layer::create();
    layer->setPosition({ 1, 2 });
    layer->setBackgroundColor(Color::rgb(1, 0, 0));
    for (const Step& step : kScript) {
        SCOPED_TRACE(step.name);
        if (step.act)
            step.act(*layer);
        const LayerProperties& kept = layer->presentedAt(step.time);
        EXPECT_EQ(differences(kept, layer->presentationAtParentTime(step.time)), "");
        // A second read at the same time gives the same again.
        EXPECT_EQ(differences(layer->presentedAt(step.time), layer->presentationAtParentTime(step.time)), "");
    }
}

TEST(PresentedProperties, ALayerWithoutAnimationsHandsOutItsModel)
{
    const LayerPtr layer = Layer::create();
    layer->setOpacity(0.25);
    EXPECT_EQ(&layer->presentedAt(3), &layer->model());
    layer->addAnimation(basic("opacity", 0.0, 1.0, 1, 0.5), "fade");
    EXPECT_DOUBLE_EQ(layer->presentedAt(1).opacity, 0.5);
    EXPECT_DOUBLE_EQ(layer->presentedAt(2).opacity, 0.25);
}

} // namespace
