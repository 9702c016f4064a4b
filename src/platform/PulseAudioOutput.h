#pragma once

#include "platform/AudioOutput.h"

#include <memory>

// The sound server's default sink through libpulse (PulseAudio, or PipeWire's pulse server), on a
// threaded main loop of its own. Sink index i is device i + 1. The loop keeps each sink's volume and
// mute in a cache and posts change notices to the main thread, so reads never wait on the server;
// writes go out without waiting, one volume write in flight, the latest value winning. A lost
// connection reads as device 0 and is made again with a growing pause, its first answers priming the
// cache silently.
class PulseAudioOutput : public AudioOutput {
public:
    PulseAudioOutput();
    ~PulseAudioOutput() override;

    // The first call waits up to this long for the server's first answer, so a start-up line names the
    // real device; without a server to connect to it does not wait.
    static constexpr int firstAnswerMilliseconds = 250;

    std::optional<std::uint32_t> defaultDevice() override;
    bool hasVolume(std::uint32_t device, Volume volume) override;
    bool hasMute(std::uint32_t device) override;
    std::optional<float> volume(std::uint32_t device, Volume volume) override;
    std::optional<bool> muted(std::uint32_t device) override;
    void setVolume(std::uint32_t device, Volume volume, float value) override;
    void setMuted(std::uint32_t device, bool muted) override;
    void setSystemListener(std::function<void()> listener) override;
    void watchDevice(std::uint32_t device, std::function<void()> listener) override;
    void unwatchDevice(std::uint32_t device) override;
    std::vector<std::int64_t> soundingProcesses() override;

    struct Loop;

private:
    std::shared_ptr<Loop> m_loop;
};
