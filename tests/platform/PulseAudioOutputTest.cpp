#include "platform/PulseAudioOutput.h"

#include "support/PulseServer.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Two null sinks on a private server: the first is the default (device 1), the second device 2.
class PulseAudio : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.running())
            GTEST_SKIP() << "no pulseaudio here";
        output = std::make_unique<PulseAudioOutput>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return output->defaultDevice().value_or(0) != 0; }, 30000));
    }

    // The percents pactl shows for `sink`'s channels, in order.
    std::vector<int> percents(const std::string& sink)
    {
        std::vector<int> out;
        std::string text = server.pactl({ "get-sink-volume", sink }).value_or("");
        std::string firstLine = text.substr(0, text.find('\n'));
        for (std::size_t at = firstLine.find('%'); at != std::string::npos; at = firstLine.find('%', at + 1)) {
            std::size_t start = firstLine.find_last_of(' ', at - 1) + 1;
            out.push_back(std::stoi(firstLine.substr(start, at - start)));
        }
        return out;
    }

    testsupport::PulseServer server;
    std::unique_ptr<PulseAudioOutput> output;
};

TEST_F(PulseAudio, ReadsAndWatchesTheDefaultSink)
{
    std::uint32_t device = *output->defaultDevice();
    int notices = 0;
    output->watchDevice(device, [&] { ++notices; });
    ASSERT_TRUE(server.pactl({ "set-sink-volume", "tl_one", "30%" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 30000));
    EXPECT_NEAR(output->volume(device, AudioOutput::Volume::main).value_or(-1), 0.30, 0.01);

    notices = 0;
    ASSERT_TRUE(server.pactl({ "set-sink-mute", "tl_one", "1" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 30000));
    EXPECT_EQ(output->muted(device), true);

    // The other sink is not watched: its changes notify nobody.
    notices = 0;
    ASSERT_TRUE(server.pactl({ "set-sink-volume", "tl_two", "10%" }));
    QTest::qWait(300);
    EXPECT_EQ(notices, 0);
}

TEST_F(PulseAudio, WriteScalesEveryChannel)
{
    std::uint32_t device = *output->defaultDevice();
    int notices = 0;
    output->watchDevice(device, [&] { ++notices; });
    ASSERT_TRUE(server.pactl({ "set-sink-volume", "tl_one", "40%", "20%" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 30000));
    // The loudest channel reads as the volume and lands on the value written; the balance stays.
    EXPECT_NEAR(output->volume(device, AudioOutput::Volume::main).value_or(-1), 0.40, 0.01);
    output->setVolume(device, AudioOutput::Volume::main, 0.8f);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return percents("tl_one") == std::vector<int> { 80, 40 };
        },
        30000))
        << server.pactl({ "get-sink-volume", "tl_one" }).value_or("");
}

TEST(PulseAudioOutput, NoServerReadsAsNoDevice)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard server("PULSE_SERVER", "unix:" + dir.file("nobody"));
    PulseAudioOutput output;
    EXPECT_EQ(output.defaultDevice(), 0u);
    EXPECT_FALSE(output.volume(1, AudioOutput::Volume::main));
    output.setVolume(1, AudioOutput::Volume::main, 0.5f); // nothing to write to; must not block or crash
}

}
