#pragma once

#include "platform/AudioOutput.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Backlight;

enum class LevelKind {
    volume,
    brightness,
};

struct LevelChange {
    LevelKind kind = LevelKind::volume;
    float value = 0;
    bool muted = false; // always false for brightness
    // For volume the last stored volume; for brightness the anchor of the change window.
    float previous = 0;

    bool operator==(const LevelChange&) const = default;
};

// Watches the output volume (with mute) of the default sound device and the built-in display's
// brightness, reports every noticeable change to one receiver, and writes both when the user drags
// the level display. Everything runs on the main thread.
class SystemLevels {
public:
    // Own writes echo back from the system for a moment; readings then only update what is stored.
    static constexpr double echoWindow = 0.35;
    // Smaller steps are not worth showing; a slow creep is reported once it adds up to this.
    static constexpr float volumeStep = 0.04f;
    static constexpr float brightnessStep = 0.03f;
    // A brightness change spread over polls counts as one move while it keeps within this time.
    static constexpr double brightnessWindow = 0.45;

    SystemLevels(AudioOutput& audio, Backlight& backlight, std::function<double()> uptime);
    SystemLevels(const SystemLevels&) = delete;
    SystemLevels& operator=(const SystemLevels&) = delete;

    // Over the machine's sound server and backlight; lives for the whole run.
    static SystemLevels& shared();

    // The single receiver, called on the main thread.
    std::function<void(const LevelChange&)> onChange;

    // E.g. "levels ready device=1 volume=0.50 mute=0 brightness=0.80".
    const std::string& readyLine() const { return m_readyLine; }
    std::uint32_t deviceID() const { return m_deviceID; }

    // Binds the default output device, installs the listeners once and rebuilds `readyLine`. Safe to
    // call again.
    void start();
    // The default device may have changed.
    void handleSystemChange();
    // The bound device's volume or mute changed.
    void handleDeviceChange();
    // Reads the brightness and reports a change; called from the frame loop.
    void pollBrightness();
    // The brightness without changing any stored level.
    std::optional<float> currentBrightness();
    // The bound device's volume (0…1) and mute state without changing any stored level; nothing
    // without a device or when its volume cannot be read. A mute that cannot be read counts as off.
    struct VolumeReading {
        float value = 0;
        bool muted = false;
    };
    std::optional<VolumeReading> currentVolume();
    void writeVolume(float value);
    void writeBrightness(float value);

private:
    void bind(std::uint32_t device);
    std::optional<std::uint32_t> builtinDisplay();
    std::optional<float> readBrightness();

    AudioOutput& m_audio;
    Backlight& m_backlight;
    std::function<double()> m_uptime;

    std::string m_readyLine = "levels ready volume=none brightness=none";
    bool m_listening = false;
    std::uint32_t m_deviceID = 0;
    AudioOutput::Volume m_volumeControl = AudioOutput::Volume::main;
    bool m_volumePrimed = false;
    float m_lastVolume = 0;
    bool m_lastMute = false;
    bool m_brightnessPrimed = false;
    float m_brightnessAnchor = 0;
    double m_brightnessAnchorAt = 0;
    float m_lastBrightness = 0;
    std::uint32_t m_displayID = 0;
    bool m_backlightLoaded = false;
    double m_suppressWritesUntil = 0;
};
