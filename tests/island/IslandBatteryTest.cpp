/*
 * Takes the island's battery part through whole refreshes: a fake supply list goes in, a read
 * turns it into a status and time estimates, and the tests check what the island stores, whether
 * its canvas was asked to redraw and which battery sounds were logged. The fixture holds reads in
 * a queue until settle() runs them, so the supply list, stored reading and override have to be in
 * place before refresh(). A table covers single steps from one reading to the next, and the
 * sequences cover outcomes that depend on earlier refreshes. The last test uses the part's own
 * queue instead.
 */
#include "island/IslandBattery.h"

#include "IslandFixture.h"
#include "foundation/SoundCenter.h"
#include "island/IslandView.h"
#include "platform/FakeAudioPlayer.h"
#include "platform/FakePowerSupplies.h"
#include "platform/ScreenState.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

namespace {

enum class Mains { offline, online };

// A supply list that reads as one internal battery, or as none. With mains online a battery that does
// not charge is held at a charge limit.
std::vector<PowerSupply> batteryList(
    std::optional<BatteryStatus> status, std::optional<int> secondsLeft = {}, Mains mains = Mains::offline)
{
    std::vector<PowerSupply> list;
    if (mains == Mains::online) {
        PowerSupply ac;
        ac.name = "AC";
        ac.attributes = { { "type", "Mains" }, { "online", "1" } };
        list.push_back(ac);
    }
    if (!status)
        return list;
    PowerSupply b;
    b.name = "BAT0";
    // Charging is decided before mains, so a charging status reads "Charging" even with no AC
    // entry in the list, as in the PluggingInAtFifteen row. Mains alters the word only for a
    // battery that is not charging.
    const char* state = status->charging ? "Charging" : mains == Mains::online ? "Not charging" : "Discharging";
    // Rounded rather than cut: 0.29 * 100 comes out just under 29 in floating point and would
    // otherwise become 28. Capacity is a whole percentage, so the tests use fractions that survive
    // the trip.
    b.attributes = { { "type", "Battery" }, { "present", "1" },
        { "capacity", std::to_string(int(std::lround(status->fraction * 100))) }, { "status", state } };
    // The estimate is in seconds and goes under one key only, chosen by direction. Without it
    // neither key exists.
    if (secondsLeft)
        b.attributes[status->charging ? "time_to_full_now" : "time_to_empty_now"] = std::to_string(*secondsLeft);
    list.push_back(b);
    return list;
}

// An island whose battery part reads a fake list on a queue the test runs, and sounds through a sound
// centre over fake players whose log the test reads.
class BatteryFixture : public IslandFixture {
public:
    std::shared_ptr<FakePowerSupplies> supplies = std::make_shared<FakePowerSupplies>();
    std::vector<std::function<void()>> queued;
    UserDefaults soundDefaults { dir.file("sound-defaults.json") };
    ScreenState screen;
    FakeAudioPlayerFactory players;
    // Stands still unless a test moves it.
    double soundClock = 5000;
    QStringList soundLog;
    // Declared after the defaults, screen and players it points to, and before the part that gets
    // its raw pointer. Members are destroyed in reverse order, so the sound centre goes before the
    // things it uses.
    std::unique_ptr<SoundCenter> sounds;
    std::shared_ptr<IslandBattery> part;
    std::unique_ptr<IslandController> controller;

    BatteryFixture()
    {
        SoundCenter::Environment env;
        env.defaults = &soundDefaults;
        env.screen = &screen;
        env.players = &players;
        env.uptime = [this] { return soundClock; };
        // A fixed noon keeps the results independent of when the tests run.
        env.localHour = [] { return 12; };
        env.promoOn = [] { return false; };
        // Delayed work is thrown away, so nothing the sound centre schedules runs later in a test.
        env.after = [](int, QObject*, std::function<void()>) {};
        sounds = std::make_unique<SoundCenter>(env);
        sounds->setLog([this](const QString& line) { soundLog << line; });

        IslandBattery::Environment be;
        be.supplies = supplies;
        be.sounds = sounds.get();
        be.offMain = [this](std::function<void()> work) { queued.push_back(std::move(work)); };
        part = std::make_shared<IslandBattery>(be);
        // The local env above hides the inherited env() method, hence the this->.
        IslandController::Environment parts = this->env();
        parts.battery = part;
        controller = island(parts);
    }
    IslandReadings& readings() { return controller->readings(); }

    // Runs the queued reads, then lets their results reach the main thread.
    void settle()
    {
        // The batch is moved out first, so work queued by a running read waits for the next
        // settle() and cannot invalidate this loop. The clear() gives the moved-from vector a
        // known empty state.
        auto work = std::move(queued);
        queued.clear();
        for (auto& w : work)
            w();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void refresh()
    {
        controller->refreshBattery();
        settle();
    }

    QStringList batteryLines() const { return soundLog.filter(QStringLiteral("sound battery")); }
};

struct Transition {
    const char* name;
    std::optional<BatteryStatus> stored;
    std::optional<BatteryStatus> read;
    // When set, it takes the place of read as the expected result.
    std::optional<BatteryStatus> override;
    const char* alert; // the note of the one alert, or none
    bool redraw;
    Mains mains;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const Transition& t, std::ostream* os)
{
    *os << t.name;
}

using B = BatteryStatus;

// An alert is expected when the level starts above a mark and ends on or below it, discharging on
// both sides: 0.21 to 0.20 sounds, 0.20 to 0.19 does not. A fall from 0.25 to 0.05 passes both
// marks but gives one alert, with the final level.
const Transition transitions[] = {
    { "FallAcrossTwenty", B { 0.25, false }, B { 0.15, false }, {}, "15%", true, Mains::offline },
    { "FallAcrossBothInOneStep", B { 0.25, false }, B { 0.05, false }, {}, "5%", true, Mains::offline },
    { "FallOntoTwentyExactly", B { 0.21, false }, B { 0.20, false }, {}, "20%", true, Mains::offline },
    { "FromTwentyIsNotAcross", B { 0.20, false }, B { 0.19, false }, {}, nullptr, true, Mains::offline },
    { "FallAcrossTen", B { 0.12, false }, B { 0.10, false }, {}, "10%", true, Mains::offline },
    { "RiseNeverAlerts", B { 0.15, false }, B { 0.25, false }, {}, nullptr, true, Mains::offline },
    { "PluggingInAtFifteen", B { 0.25, false }, B { 0.15, true }, {}, nullptr, true, Mains::offline },
    { "UnpluggingAtFifteen", B { 0.25, true }, B { 0.15, false }, {}, nullptr, true, Mains::offline },
    { "FirstReadingAfterNone", std::nullopt, B { 0.05, false }, {}, nullptr, true, Mains::offline },
    { "BatteryGone", B { 0.5, false }, std::nullopt, {}, nullptr, true, Mains::offline },
    { "NoBatteryEitherSide", std::nullopt, std::nullopt, {}, nullptr, false, Mains::offline },
    { "Unchanged", B { 0.5, false }, B { 0.5, false }, {}, nullptr, false, Mains::offline },
    { "ChargingAloneChanges", B { 0.5, false }, B { 0.5, true }, {}, nullptr, true, Mains::offline },
    { "OverrideHidesTheReading", B { 0.3, false }, B { 0.3, false }, B { 0.5, true }, nullptr, true, Mains::offline },
    { "SimulatedFallIsMarked", B { 0.25, false }, B { 0.9, true }, B { 0.09, false }, "9% simulated", true, Mains::offline },
    // Held at a charge limit on mains, a level that drifts across a mark is no reason to warn.
    { "HeldOnMainsAcrossTwentyIsQuiet", B { 0.21, false }, B { 0.20, false }, {}, nullptr, true, Mains::online },
    // A simulated reading stands for a battery of its own: the real mains does not quiet it.
    { "SimulatedFallOnMainsStillSounds", B { 0.25, false }, B { 0.8, false }, B { 0.15, false }, "15% simulated", true,
        Mains::online },
};

class BatteryRefresh : public testing::TestWithParam<Transition> { };

TEST_P(BatteryRefresh, AlertsStoresAndRedraws)
{
    const Transition& t = GetParam();
    BatteryFixture f;
    f.readings().setBattery(t.stored);
    f.part->simulate(t.override);
    f.supplies->list = batteryList(t.read, std::nullopt, t.mains);
    // Dropped after the setup, so that only requests made by the refresh are counted.
    f.controller->canvas()->forgetRequests();
    f.refresh();

    // The supplies are read even when an override hides the result.
    EXPECT_EQ(f.supplies->reads, 1);
    std::optional<BatteryStatus> expected = t.override ? t.override : t.read;
    if (t.redraw) {
        // Asserted, because the lines below dereference the stored reading.
        ASSERT_EQ(f.readings().battery().has_value(), expected.has_value());
        if (expected) {
            EXPECT_NEAR(f.readings().battery()->fraction, expected->fraction, 1e-9);
            EXPECT_EQ(f.readings().battery()->charging, expected->charging);
        }
        EXPECT_GT(f.controller->canvas()->requestCount(), 0);
    } else {
        EXPECT_EQ(f.readings().battery(), t.stored);
        EXPECT_EQ(f.controller->canvas()->requestCount(), 0);
    }
    QStringList lines = f.batteryLines();
    if (t.alert) {
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        // The closing bracket is part of the prefix, so "15%" does not match a line marked "15%
        // simulated".
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("sound battery [%1] ").arg(t.alert))) << lines[0].toStdString();
    } else {
        EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    }
}

// Row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, BatteryRefresh, testing::ValuesIn(transitions),
    [](const testing::TestParamInfo<Transition>& info) { return info.param.name; });

TEST(BatteryRefreshSequence, ClearingTheOverrideComparesTheRealReadingWithTheSimulatedOne)
{
    BatteryFixture f;
    f.supplies->list = batteryList(B { 0.15, false });
    f.readings().setBattery(B { 0.5, false });
    f.part->simulate(B { 0.5, true });
    f.refresh();
    EXPECT_EQ(f.readings().battery(), (B { 0.5, true }));
    EXPECT_TRUE(f.batteryLines().isEmpty());

    // Charging on the simulated side: no sound, but the real reading is stored.
    f.part->simulate(std::nullopt);
    f.refresh();
    ASSERT_TRUE(f.readings().battery());
    EXPECT_NEAR(f.readings().battery()->fraction, 0.15, 1e-9);
    EXPECT_TRUE(f.batteryLines().isEmpty());

    // From a simulated 0.25 on battery, the real 0.15 crosses 20 % and is not marked simulated.
    f.part->simulate(B { 0.25, false });
    // This step goes from the stored 0.15 up to 0.25, which is silent. The single line counted
    // below therefore comes from the last refresh.
    f.refresh();
    f.part->simulate(std::nullopt);
    f.soundClock += 200;
    f.refresh();
    ASSERT_EQ(f.batteryLines().size(), 1);
    EXPECT_TRUE(f.batteryLines()[0].startsWith(QStringLiteral("sound battery [15%] ")));
}

// The fall from 0.5 to 0.05 would sound in an ordinary refresh, but the first read through
// startBattery() is only stored, and the simulated 0.9 is ignored.
TEST(BatteryRefreshSequence, StartupStoresTheFirstReadingWithoutOverrideOrSound)
{
    BatteryFixture f;
    f.supplies->list = batteryList(B { 0.05, false }, 600);
    f.readings().setBattery(B { 0.5, false });
    f.part->simulate(B { 0.9, true });
    f.part->startBattery(*f.controller);
    f.settle();
    ASSERT_TRUE(f.readings().battery());
    EXPECT_NEAR(f.readings().battery()->fraction, 0.05, 1e-9);
    EXPECT_TRUE(f.batteryLines().isEmpty());
    // The second field is the time to empty in minutes: 600 s gives 10.
    EXPECT_EQ(f.readings().batteryTimes(), (BatteryTimes { std::nullopt, 10 }));
}

TEST(BatteryRefreshSequence, EstimatesFollowEveryReadWithoutARedraw)
{
    BatteryFixture f;
    f.supplies->list = batteryList(B { 0.5, false }, 7500);
    f.refresh();
    EXPECT_EQ(f.readings().batteryTimes(), (BatteryTimes { std::nullopt, 125 }));
    f.controller->canvas()->forgetRequests();
    // Only the estimate differs, 7200 s or 120 minutes after 125. The level and charging state
    // stay the same, so no redraw is expected.
    f.supplies->list = batteryList(B { 0.5, false }, 7200);
    f.refresh();
    EXPECT_EQ(f.readings().batteryTimes(), (BatteryTimes { std::nullopt, 120 }));
    EXPECT_EQ(f.controller->canvas()->requestCount(), 0);
}

TEST(BatteryRefreshSequence, ASlowReadIsNotQueuedTwiceAndAGoneIslandGetsNothing)
{
    BatteryFixture f;
    f.supplies->list = batteryList(B { 0.5, false });
    f.controller->refreshBattery();
    f.controller->refreshBattery();
    EXPECT_EQ(f.queued.size(), 1u);
    f.settle();
    EXPECT_TRUE(f.readings().battery());
    // Once the first read has been settled, a new one can be queued.
    f.controller->refreshBattery();
    EXPECT_EQ(f.queued.size(), 1u);

    // The island goes while its read is on the queue: the result is dropped, nothing crashes.
    f.controller.reset();
    f.settle();
    // The second read still ran after the controller was gone; only its result had nowhere to go.
    EXPECT_EQ(f.supplies->reads, 2);
}

TEST(BatteryRefreshSequence, TheRealQueueReadsOffTheMainThread)
{
    BatteryFixture f;
    // offMain is left unset here, so the part falls back on its own queue.
    IslandBattery::Environment env;
    env.supplies = f.supplies;
    env.sounds = f.sounds.get();
    auto part = std::make_shared<IslandBattery>(env);
    IslandController::Environment parts = f.env();
    parts.battery = part;
    auto island = f.island(parts);
    // Filled before the refresh, since the read may run on another thread from then on.
    f.supplies->list = batteryList(B { 0.42, true });
    island->refreshBattery();
    // qWaitFor keeps the event loop running, which lets the result reach the main thread. It
    // returns as soon as a battery is stored; 30 seconds is only the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return island->readings().battery().has_value(); }, 30000));
    EXPECT_NEAR(island->readings().battery()->fraction, 0.42, 1e-9);
}

}
