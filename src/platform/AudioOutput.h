#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The system's sound output as the level display sees it: a default device, its volume and mute,
// and notices when either changes. Device ids are 1 and up; 0 means no device.
class AudioOutput {
public:
    // The two volume controls a device may have: its main volume, and the plain scalar volume used when
    // the main one is missing.
    enum class Volume {
        main,
        scalar,
    };

    virtual ~AudioOutput() = default;

    // Nothing when the question could not be asked; 0 when there is no default device.
    virtual std::optional<std::uint32_t> defaultDevice() = 0;
    virtual bool hasVolume(std::uint32_t device, Volume volume) = 0;
    virtual bool hasMute(std::uint32_t device) = 0;
    // 0…1; nothing when the device cannot tell.
    virtual std::optional<float> volume(std::uint32_t device, Volume volume) = 0;
    virtual std::optional<bool> muted(std::uint32_t device) = 0;
    // Writes never wait; failures are ignored.
    virtual void setVolume(std::uint32_t device, Volume volume, float value) = 0;
    virtual void setMuted(std::uint32_t device, bool muted) = 0;

    // Change notices, always delivered on the main thread: the system's (the default device may have
    // changed) and those of the devices being watched (volume or mute).
    virtual void setSystemListener(std::function<void()> listener) = 0;
    virtual void watchDevice(std::uint32_t device, std::function<void()> listener) = 0;
    virtual void unwatchDevice(std::uint32_t device) = 0;

    // The processes sending sound to an output right now (their streams not paused), from a cache the
    // sound server's notices keep current, so asking costs no round trip.
    virtual std::vector<std::int64_t> soundingProcesses() { return {}; }
};
