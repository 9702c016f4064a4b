// A notice's first frames in the running program: a session that finishes raises a done notice, and
// nothing of its spark burst shows until the island has widened round the badge.

#include "island/IslandChrome.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/IslandView.h"
#include "island/SessionAreaPort.h"
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "sessions/Notice.h"

#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Pixels with any paint in the view's over layers, rendered at scale 2 around a point at a media time.
int litAround(IslandView& view, PointF at, double media)
{
    const RectF area { at.x - 24, at.y - 24, 48, 48 };
    QImage image(int(area.width * 2), int(area.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    layers::Compositor::renderTo(image, *view.slot(IslandView::Slot::over), area, 2, media);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qAlpha(image.pixel(x, y)) > 8;
    return lit;
}

}

// The shock ring was held at its start through the burst's delay: a green ring stood under the notch
// before the island had grown and before the notice's text, most plainly on a dark desktop.
TEST(ProgramNoticeFrames, TheBurstShowsOnlyOnceTheIslandHasWidened)
{
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& area = c.inspect().sessions();
    const std::string id = "7d0e-notice-frames";
    ProgramFixture::writeRunningSession(id, "Tidy the changelog");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.terminals().empty(); }, 30000))
        << "the session has no row";

    // The session file as the hook rewrites it when the agent stops.
    ProgramFixture::writeSession(id, "Tidy the changelog", SessionState::done);
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return c.notices().notice() && c.notices().notice()->tone == NoticeTone::done; }, 30000))
        << "no done notice";
    // The media time of the presentation: both clocks run with the wall, so a late look does not move it.
    const double presented = layers::mediaTime() - (c.now() - c.notices().presentedAt());

    const IslandChrome& chrome = c.inspect().chrome().layers();
    const auto* ring = dynamic_cast<const layers::AnimationGroup*>(chrome.shock()->animation("ring"));
    ASSERT_TRUE(ring) << "a done notice throws no burst";
    const double start = ring->beginTime();
    const PointF badge = chrome.sparks()->emitterPosition();
    ASSERT_GT(start, presented + 0.5) << "the burst does not wait for the island to widen";

    struct Row {
        const char* name;
        double media;
        bool shows;
    };
    const Row rows[] = {
        { "first frame", presented, false },
        { "island widening", (presented + start) / 2, false },
        { "last frame before the burst", start - 0.02, false },
        { "burst under way", start + 0.1, true },
    };
    for (const Row& row : rows) {
        const double opacity = std::get<double>(chrome.shock()->presentationValue("opacity", row.media));
        EXPECT_EQ(opacity > 0, row.shows) << row.name << ": shock ring opacity " << opacity;
        EXPECT_EQ(litAround(program.view(), badge, row.media) > 0, row.shows) << row.name;
    }
}

// The done notice's way out, frame by frame: the island shrinks back to its closed height, no frame
// drawn taller than the one before it.
TEST(ProgramNoticeFrames, TheIslandShrinksOneWayWhenTheNoticeGoes)
{
    ProgramFixture program;
    IslandController& c = program.island();
    IslandView& view = program.view();
    const SessionAreaPort& area = c.inspect().sessions();
    const std::string id = "7d0e-notice-out";
    ProgramFixture::writeRunningSession(id, "Tidy the changelog");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.terminals().empty(); }, 30000))
        << "the session has no row";
    // The session file as the hook rewrites it when the agent stops.
    ProgramFixture::writeSession(id, "Tidy the changelog", SessionState::done);
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return c.notices().notice() && c.notices().notice()->tone == NoticeTone::done; }, 30000))
        << "no done notice";

    // The island's drawn height down the middle of the notch, in pixels of the picture a paint draws
    // now (every layer of the view, the island's drawing among them).
    auto drawnHeight = [&] {
        const RectF hole = IslandGeometry::hole(c);
        const QRect column = view.toWidget(RectF { hole.midX() - 1, 0, 2, IslandGeometry::panelSize(c).height });
        const QImage image = view.drawnOrdinarily(column);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += qAlpha(image.pixel(image.width() / 2, y)) > 128;
        return rows;
    };
    std::vector<int> heights;
    int painted = view.paintTally().ordinary;
    view.resetPaintTally();
    painted = 0;
    // Every frame from the moment the notice starts to go until it has gone.
    while (c.notices().notice()) {
        if (!ProgramFixture::turnUntil(
                [&] { return view.paintTally().ordinary > painted || !c.notices().notice(); }, 30000))
            break;
        painted = view.paintTally().ordinary;
        if (c.notices().notice() && c.notices().widening().to == 0)
            heights.push_back(drawnHeight());
    }
    ASSERT_GE(heights.size(), 2u) << "too few frames on the way out";
    std::string all;
    for (int h : heights)
        all += std::to_string(h) + " ";
    for (std::size_t i = 1; i < heights.size(); ++i)
        EXPECT_LE(heights[i], heights[i - 1]) << "frame " << i << " of " << all;
}

// A notice asks the notice stage of the frames it moves in: its widening, the end of its hold and its fade.
// Once it has gone and the frame that shows it gone has run, nothing asks that stage any more. The outline's
// pulse that comes with it keeps the look stage of its frames.
TEST(ProgramNoticeFrames, TheNoticeAsksForItsFramesUntilItHasGone)
{
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& area = c.inspect().sessions();
    const std::string id = "7d0e-notice-asks";
    ProgramFixture::writeRunningSession(id, "Tidy the changelog");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.terminals().empty(); }, 30000))
        << "the session has no row";
    // The session file as the hook rewrites it when the agent stops.
    ProgramFixture::writeSession(id, "Tidy the changelog", SessionState::done);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.notices().notice().has_value(); }, 30000)) << "no notice";
    EXPECT_TRUE(
        ProgramFixture::turnUntil([&] { return c.notices().notice() && c.lastNeeds().has(Need::notice); }, 30000))
        << "no frame of the shown notice asked for the notice stage";
    const IslandChromeDriver& chrome = c.inspect().chrome();
    EXPECT_DOUBLE_EQ(chrome.pulseSpan().start, c.notices().presentedAt()) << "the notice pulses the outline";
    EXPECT_GT(chrome.pulseSpan().duration, 0.95);
    EXPECT_TRUE(ProgramFixture::turnUntil(
        [&] { return c.now() < chrome.pulseSpan().start + chrome.pulseSpan().duration && c.lastNeeds().has(Need::look); },
        30000))
        << "no frame of the pulse asked for the look stage";

    bool fadeAsked = false;
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            fadeAsked = fadeAsked || (c.notices().widening().to == 0 && c.lastNeeds().has(Need::notice));
            return !c.notices().notice();
        },
        30000))
        << "the notice never went";
    EXPECT_TRUE(fadeAsked) << "no frame of the fade asked for the notice stage";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !c.lastNeeds().has(Need::notice); }, 30000))
        << "the frames still ask for the notice stage after it has gone";
    EXPECT_FALSE(c.requests().asked().has(Need::notice));
}
