// The program-level rows run every island under the frame witness, a further screen's too; the
// program itself, given no such variable, runs without it. What moves outside the frames asks for them.

#include "island/FrameRequests.h"
#include "island/IslandController.h"
#include "island/IslandLayout.h"
#include "platform/NotificationCenter.h"
#include "program/ProgramFixture.h"
#include "widgets/WidgetSkins.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/system/SystemStats.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

TEST(ProgramFrameWitness, TheFixturesIslandsRunUnderTheWitness)
{
    ProgramFixture program;
    EXPECT_TRUE(program.island().frameWitnessOn());
    std::shared_ptr<IslandController> further = program.furtherIsland();
    ASSERT_TRUE(further);
    EXPECT_TRUE(further->frameWitnessOn());

    auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(ProgramFixture::withFrameWitness(none)("TARNLIGHT_FRAME_WITNESS"), std::optional<std::string>("1"));
    EXPECT_EQ(ProgramFixture::withFrameWitness(none)("HOME"), std::nullopt) << "the rest is the program's own";
}

// What a placed widget shows moving outside the island's frames asks for the frame that draws it: the
// pomodoro started from its store, a skin chosen as the settings window chooses it, a new system sample
// for the readouts beside the notch.
TEST(ProgramFrameWitness, AShownWidgetsChangeOutsideTheFramesAsksForItsFrame)
{
    ProgramFixture program;
    IslandController& island = program.island();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return island.layout().result().placements.contains(WidgetKind::pomodoro)
            && island.layout().result().placements.contains(WidgetKind::clock);
    })) << "the standard layout places both";

    struct Case {
        const char* name;
        std::function<void()> change;
        Need need;
    };
    const Case cases[] = {
        { "the pomodoro started", [] { Pomodoro::shared().start(); }, Need::widgets },
        { "the pomodoro reset", [] { Pomodoro::shared().reset(); }, Need::widgets },
        { "the clock's skin chosen", [] { WidgetSkinStore::choose(WidgetKind::clock, QStringLiteral("bigtime")); },
            Need::widgets },
        { "a system sample", [] { NotificationCenter::defaultCenter().post(QString::fromLatin1(SystemStats::didChange)); },
            Need::band },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame takes what was asked before the change.
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !island.requests().asked().has(c.need); }));
        c.change();
        EXPECT_TRUE(island.requests().asked().has(c.need));
    }
}
