/*
 * Runs SystemLevels over PulseAudioOutput against a private sound server and checks which volume
 * changes reach onChange. The tests act on the server through pactl, as another program would, and
 * wait in the event loop for the news to arrive. The level's own writes, a switch of the default
 * sink and a server restart must stay silent, while a later change from outside must be reported.
 */
#include "island/SystemLevels.h"
#include "platform/FakeBacklight.h"
#include "platform/PulseAudioOutput.h"
#include "support/PulseServer.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Two null sinks on a private server: the first is the default (device 1), the second device 2.
class PulseLevels : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test's body from running, so output is not used while
        // null.
        if (!server.running())
            GTEST_SKIP() << "no pulseaudio here";
        output = std::make_unique<PulseAudioOutput>();
        // The default device becomes known only after the event loop has run; no value or 0 means
        // not yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return output->defaultDevice().value_or(0) != 0; }, 30000));
    }

    // The percent pactl shows for `sink`'s first channel.
    int percentOf(const std::string& sink)
    {
        auto text = server.pactl({ "get-sink-volume", sink });
        if (!text)
            return -1;
        // In a line such as "front-left: 45875 /  70% / -9.29 dB" the text between the first slash
        // and the next percent sign is "  70", and stoi skips the spaces. Unexpected text gives
        // -1.
        auto slash = text->find('/');
        auto percent = text->find('%', slash);
        if (slash == std::string::npos || percent == std::string::npos)
            return -1;
        return std::stoi(text->substr(slash + 1, percent - slash - 1));
    }

    // Declared before output, so the output is destroyed while the server still exists.
    testsupport::PulseServer server;
    std::unique_ptr<PulseAudioOutput> output;
};

TEST_F(PulseLevels, OwnWriteIsNotEchoed)
{
    FakeBacklight backlight;
    double now = 0;
    SystemLevels levels(*output, backlight, [&] { return now; });
    std::vector<LevelChange> changes;
    levels.onChange = [&](const LevelChange& c) { changes.push_back(c); };
    levels.start();
    ASSERT_NE(levels.deviceID(), 0u);
    levels.writeVolume(0.7f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return percentOf("tl_one") == 70; }, 30000));
    // The server already has the 70 %, but its notification may still be on the way; without this
    // pause an echo could arrive unseen.
    QTest::qWait(200);
    EXPECT_TRUE(changes.empty());

    // Someone else moves it after the echo window: reported.
    now += 1;
    ASSERT_TRUE(server.pactl({ "set-sink-volume", "tl_one", "40%" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }, 30000));
    EXPECT_NEAR(changes.back().value, 0.40, 0.01);
    // The silent write still became the known level: 0.70 is reported as the previous value.
    EXPECT_NEAR(changes.back().previous, 0.70, 0.01);
}

TEST_F(PulseLevels, DefaultSinkSwitchRebindsSilently)
{
    FakeBacklight backlight;
    SystemLevels levels(*output, backlight, [] { return 100.0; });
    std::vector<LevelChange> changes;
    levels.onChange = [&](const LevelChange& c) { changes.push_back(c); };
    levels.start();
    std::uint32_t first = levels.deviceID();
    ASSERT_TRUE(server.pactl({ "set-default-sink", "tl_two" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.deviceID() != first; }, 30000));
    EXPECT_TRUE(changes.empty());
    // Shows that the new sink is really followed, and that the silence before was not a lost
    // connection.
    ASSERT_TRUE(server.pactl({ "set-sink-volume", "tl_two", "15%" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }, 30000));
    EXPECT_NEAR(changes.back().value, 0.15, 0.01);
}

TEST_F(PulseLevels, ServerRestartIsFollowedQuietly)
{
    FakeBacklight backlight;
    double now = 100;
    SystemLevels levels(*output, backlight, [&] { return now; });
    std::vector<LevelChange> changes;
    levels.onChange = [&](const LevelChange& c) { changes.push_back(c); };
    levels.start();
    ASSERT_TRUE(server.restart());
    // Back: the device reads again, and the reconnection itself reported nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->defaultDevice().value_or(0) != 0; }, 15000));
    // Leaves time for late reports from the reconnection before the list is checked.
    QTest::qWait(200);
    EXPECT_TRUE(changes.empty());
    ASSERT_TRUE(server.pactl({ "set-sink-volume", "tl_one", "20%" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }, 30000));
    EXPECT_NEAR(changes.back().value, 0.20, 0.01);
}

}
