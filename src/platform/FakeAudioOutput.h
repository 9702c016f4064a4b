#pragma once

#include "platform/AudioOutput.h"

#include <map>

// Devices held in memory. Tests change a device and call `notify` to deliver its notice the way the
// real output does; writes are recorded.
class FakeAudioOutput : public AudioOutput {
public:
    struct Device {
        bool hasMain = true;
        bool hasMute = true;
        std::optional<float> volume = 0.5f;
        std::optional<bool> muted = false;
        int volumeWrites = 0;
        int muteWrites = 0;
    };

    std::optional<std::uint32_t> defaultID = 0;
    std::map<std::uint32_t, Device> devices;
    std::function<void()> systemListener;
    std::map<std::uint32_t, std::function<void()>> deviceListeners;

    void notifySystem()
    {
        if (systemListener)
            systemListener();
    }
    void notifyDevice(std::uint32_t id)
    {
        if (auto it = deviceListeners.find(id); it != deviceListeners.end())
            it->second();
    }

    std::optional<std::uint32_t> defaultDevice() override { return defaultID; }
    bool hasVolume(std::uint32_t id, Volume volume) override
    {
        auto it = devices.find(id);
        return it != devices.end() && (volume == Volume::scalar || it->second.hasMain);
    }
    bool hasMute(std::uint32_t id) override
    {
        auto it = devices.find(id);
        return it != devices.end() && it->second.hasMute;
    }
    std::optional<float> volume(std::uint32_t id, Volume volume) override
    {
        if (!hasVolume(id, volume))
            return std::nullopt;
        return devices[id].volume;
    }
    std::optional<bool> muted(std::uint32_t id) override
    {
        if (!hasMute(id))
            return std::nullopt;
        return devices[id].muted;
    }
    void setVolume(std::uint32_t id, Volume volume, float value) override
    {
        if (!hasVolume(id, volume))
            return;
        devices[id].volume = value;
        ++devices[id].volumeWrites;
    }
    void setMuted(std::uint32_t id, bool value) override
    {
        if (!hasMute(id))
            return;
        devices[id].muted = value;
        ++devices[id].muteWrites;
    }
    void setSystemListener(std::function<void()> listener) override { systemListener = std::move(listener); }
    void watchDevice(std::uint32_t id, std::function<void()> listener) override
    {
        deviceListeners[id] = std::move(listener);
    }
    void unwatchDevice(std::uint32_t id) override { deviceListeners.erase(id); }
    std::vector<std::int64_t> soundingProcesses() override { return sounding; }

    std::vector<std::int64_t> sounding;
};
