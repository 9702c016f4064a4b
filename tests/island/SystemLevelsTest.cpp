/*
 * Drives a SystemLevels object with fake sound devices, a fake display and a hand-moved clock, and
 * compares what it reports with exact lists. Outside changes are written straight into the fakes
 * and then noticed, through a device notice for volume and a poll for brightness, while the
 * object's own writes go through writeVolume and writeBrightness. Reports arrive through onChange
 * and are gathered in the changes vector. The order around start() matters: a change case acts
 * after it, a ready-line case sets the fakes up before it.
 */
#include "island/SystemLevels.h"

#include "platform/FakeAudioOutput.h"
#include "platform/FakeBacklight.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

// Two sound devices (1 with a main volume, 2 with only the scalar one) and one display, on a clock
// that moves only when told.
struct Levels {
    Levels()
    {
        audio.defaultID = 1;
        audio.devices[1] = {};
        audio.devices[2] = { .hasMain = false, .volume = 0.2f };
        levels.onChange = [this](const LevelChange& change) { changes.push_back(change); };
    }

    // Plays a change made outside the object: the device's state is set first, because the notice
    // makes the levels read it. A call that leaves out muted also unmutes the device.
    void setVolume(std::uint32_t device, float volume, bool muted = false)
    {
        audio.devices[device].volume = volume;
        audio.devices[device].muted = muted;
        audio.notifyDevice(device);
    }
    void setBrightness(float value)
    {
        backlight.levels[1] = value;
        levels.pollBrightness();
    }

    FakeAudioOutput audio;
    FakeBacklight backlight;
    double now = 100;
    // Declared after the fakes and the clock, since members are built in this order. The lambda
    // holds this, so a Levels must stay where it was built.
    SystemLevels levels { audio, backlight, [this] { return now; } };
    std::vector<LevelChange> changes;
};

struct LevelCase {
    const char* name;
    std::function<void(Levels&)> act;
    std::vector<LevelChange> expected;
};

// PrintToStringParamName makes the test's name from this output, so a case's name must be unique
// in its table and hold only letters, digits and underscores.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class SystemLevelsTable : public testing::TestWithParam<LevelCase> { };

TEST_P(SystemLevelsTable, ReportsWhatIsNoticeable)
{
    Levels l;
    l.levels.start();
    GetParam().act(l);
    EXPECT_EQ(l.changes, GetParam().expected);
}

LevelChange volume(float value, bool muted, float previous)
{
    return { LevelKind::volume, value, muted, previous };
}

LevelChange brightness(float value, float previous)
{
    return { LevelKind::brightness, value, false, previous };
}

INSTANTIATE_TEST_SUITE_P(Changes, SystemLevelsTable,
    testing::Values(LevelCase { "smallStepWaitsUntilItAddsUp",
                        [](Levels& l) {
                            // 0.53 is 0.03 from the starting 0.5 and stays silent; 0.56 is 0.06
                            // away and is reported with 0.5 as its previous value. If the silent
                            // step became the base, small steps would never add up.
                            l.setVolume(1, 0.53f);
                            l.setVolume(1, 0.56f);
                        },
                        { volume(0.56f, false, 0.5f) } },
        LevelCase {
            "muteToggleAloneIsReported", [](Levels& l) { l.setVolume(1, 0.5f, true); }, { volume(0.5f, true, 0.5f) } },
        LevelCase { "deviceSwitchIsSilentAndPrimesTheNewDevice",
            [](Levels& l) {
                // Going from 0.5 on device 1 to 0.2 on device 2 is not reported, but 0.2 becomes
                // the base that 0.3 is measured from.
                l.audio.defaultID = 2;
                l.audio.notifySystem();
                l.setVolume(1, 0.9f); // the old device is no longer watched
                l.setVolume(2, 0.3f);
            },
            { volume(0.3f, false, 0.2f) } },
        LevelCase { "ownWriteIsNotEchoed",
            [](Levels& l) {
                // The write happens at 100, and the notices at 100.2 fall inside its window: 0.8
                // and 0.7 are silent, yet 0.7 becomes the base. At 100.4 the 0.6 is therefore
                // reported against 0.7, not 0.8.
                l.levels.writeVolume(0.8f);
                l.now += 0.2;
                l.setVolume(1, 0.8f);
                l.setVolume(1, 0.7f);
                l.now += 0.2; // the window has closed
                l.setVolume(1, 0.6f);
            },
            { volume(0.6f, false, 0.7f) } },
        LevelCase { "brightnessJumpMeasuredFromTheAnchor",
            [](Levels& l) {
                l.levels.pollBrightness();
                l.now += 0.05;
                l.setBrightness(0.85f);
            },
            { brightness(0.85f, 0.8f) } },
        LevelCase { "quickDriftAddsUpWithinTheWindow",
            [](Levels& l) {
                // The anchor stays at 0.8 through these 0.1 s steps: 0.81 and 0.82 are still too
                // close to it, and 0.84 is reported 0.3 s after the first poll.
                l.levels.pollBrightness();
                for (float v : { 0.81f, 0.82f, 0.84f }) {
                    l.now += 0.1;
                    l.setBrightness(v);
                }
            },
            { brightness(0.84f, 0.8f) } },
        LevelCase { "slowDriftOnlyMovesTheAnchor",
            [](Levels& l) {
                // The same climb to 0.84, but 0.5 s apart: the anchor follows the readings, so
                // each is only 0.01 away from it.
                l.levels.pollBrightness();
                for (float v : { 0.81f, 0.82f, 0.83f, 0.84f }) {
                    l.now += 0.5;
                    l.setBrightness(v);
                }
            },
            {} },
        LevelCase { "ownBrightnessWriteIsNotEchoed",
            [](Levels& l) {
                // 0.35 comes 0.1 s after the write, so it is silent but moves the anchor. At 0.4 s
                // the 0.36 is only 0.01 from that; from the written 0.3 it would be 0.06.
                l.levels.pollBrightness();
                l.levels.writeBrightness(0.3f);
                l.now += 0.1;
                l.setBrightness(0.35f);
                l.now += 0.3;
                l.setBrightness(0.36f);
            },
            {} }),
    testing::PrintToStringParamName());

TEST(SystemLevels, WritingUnmutesOnlyAudibleVolumes)
{
    Levels l;
    l.audio.devices[1].muted = true;
    l.levels.start();
    l.levels.writeVolume(0.0005f);
    EXPECT_EQ(l.audio.devices[1].muted, true);
    l.levels.writeVolume(0.5f);
    EXPECT_EQ(l.audio.devices[1].muted, false);
    EXPECT_EQ(l.audio.devices[1].volume, 0.5f);
}

TEST(SystemLevels, DeviceWithoutMainVolumeUsesTheScalarOne)
{
    Levels l;
    l.audio.defaultID = 2;
    l.levels.start();
    l.levels.writeVolume(0.9f);
    EXPECT_EQ(l.audio.devices[2].volume, 0.9f);
    EXPECT_EQ(l.audio.devices[2].volumeWrites, 1);
    l.now += 1;
    l.setVolume(2, 0.4f);
    EXPECT_EQ(l.changes, (std::vector<LevelChange> { volume(0.4f, false, 0.9f) }));
}

struct ReadyCase {
    const char* name;
    std::function<void(Levels&)> setUp;
    std::string line;
};

void PrintTo(const ReadyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadyLine : public testing::TestWithParam<ReadyCase> { };

TEST_P(ReadyLine, NamesDeviceAndLevels)
{
    Levels l;
    GetParam().setUp(l);
    l.levels.start();
    EXPECT_EQ(l.levels.readyLine(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadyLine,
    testing::Values(ReadyCase { "both", [](Levels&) {}, "levels ready device=1 volume=0.50 mute=0 brightness=0.80" },
        ReadyCase { "muted",
            [](Levels& l) {
                l.audio.devices[1].muted = true;
                // 0.125 is exact in binary, so two decimals are a tie, which goes to the even
                // digit: 0.12.
                l.audio.devices[1].volume = 0.125f;
            },
            "levels ready device=1 volume=0.12 mute=1 brightness=0.80" },
        ReadyCase { "noDevice", [](Levels& l) { l.audio.defaultID = 0; },
            "levels ready device=0 volume=none mute=- brightness=0.80" },
        ReadyCase { "noServer", [](Levels& l) { l.audio.defaultID.reset(); },
            "levels ready device=0 volume=none mute=- brightness=0.80" },
        ReadyCase { "noBacklight", [](Levels& l) { l.backlight.present = false; },
            "levels ready device=1 volume=0.50 mute=0 brightness=none" },
        ReadyCase { "noDisplay",
            [](Levels& l) {
                l.backlight.levels.clear();
                l.backlight.builtin.reset();
            },
            "levels ready device=1 volume=0.50 mute=0 brightness=none" }),
    testing::PrintToStringParamName());

TEST(SystemLevels, BadReadingsAndWritesChangeNothing)
{
    Levels l;
    l.audio.devices[1].volume = std::nullopt;
    l.backlight.levels[1] = std::numeric_limits<float>::quiet_NaN();
    l.levels.start();
    EXPECT_EQ(l.levels.readyLine(), "levels ready device=1 volume=none mute=- brightness=none");
    l.audio.notifyDevice(1);
    l.levels.pollBrightness();
    l.levels.writeVolume(std::numeric_limits<float>::quiet_NaN());
    l.levels.writeBrightness(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(l.changes.empty());
    EXPECT_EQ(l.audio.devices[1].volumeWrites, 0);
    EXPECT_TRUE(l.backlight.writes.empty());
}

TEST(SystemLevels, ValuesAreClamped)
{
    Levels l;
    l.levels.start();
    l.levels.writeBrightness(1.7f);
    ASSERT_EQ(l.backlight.writes.size(), 1u);
    EXPECT_EQ(l.backlight.writes[0].second, 1.0f);
    l.now += 1;
    // The reading is clamped before it is reported, so 3.0 turns up as 1.0. The brightness write
    // above adds no report of its own.
    l.setVolume(1, 3.0f);
    ASSERT_EQ(l.changes.size(), 1u);
    EXPECT_EQ(l.changes[0].value, 1.0f);
}

}
