#include "island/SystemLevels.h"

#include "platform/Backlight.h"
#include "platform/PulseAudioOutput.h"
#include "platform/SysfsBacklight.h"
#include "records/MonotonicClock.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

float clamped(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// "%.2f" whatever the locale: the line goes to a log that is read by machines too.
std::string twoDecimals(float value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

}

SystemLevels::SystemLevels(AudioOutput& audio, Backlight& backlight, std::function<double()> uptime)
    : m_audio(audio)
    , m_backlight(backlight)
    , m_uptime(std::move(uptime))
{
}

SystemLevels& SystemLevels::shared()
{
    static PulseAudioOutput audio;
    static SysfsBacklight backlight;
    static SystemLevels levels(audio, backlight, monotonicNow);
    return levels;
}

void SystemLevels::start()
{
    if (!m_backlightLoaded && m_backlight.available()) {
        m_backlightLoaded = true;
        m_displayID = builtinDisplay().value_or(0);
    }
    std::optional<float> brightness = currentBrightness();

    if (!m_listening) {
        m_listening = true;
        m_audio.setSystemListener([this] { handleSystemChange(); });
        if (auto device = m_audio.defaultDevice(); device && *device != 0)
            bind(*device);
    }

    m_readyLine = "levels ready device=" + std::to_string(m_deviceID)
        + " volume=" + (m_volumePrimed ? twoDecimals(m_lastVolume) : std::string("none"))
        + " mute=" + (m_volumePrimed ? (m_lastMute ? "1" : "0") : "-")
        + " brightness=" + (brightness ? twoDecimals(*brightness) : std::string("none"));
}

void SystemLevels::bind(std::uint32_t device)
{
    if (m_deviceID != 0)
        m_audio.unwatchDevice(m_deviceID);
    m_deviceID = device;
    m_volumeControl = m_audio.hasVolume(device, AudioOutput::Volume::main) ? AudioOutput::Volume::main
                                                                           : AudioOutput::Volume::scalar;
    m_audio.watchDevice(device, [this] { handleDeviceChange(); });
    if (m_deviceID == 0)
        return;
    // The first reading of a device is stored, never reported.
    if (auto volume = m_audio.volume(m_deviceID, m_volumeControl)) {
        m_volumePrimed = true;
        m_lastVolume = clamped(*volume);
        m_lastMute = m_audio.muted(m_deviceID).value_or(false);
    }
}

void SystemLevels::handleSystemChange()
{
    auto device = m_audio.defaultDevice();
    if (device && *device != 0 && *device != m_deviceID)
        bind(*device);
}

void SystemLevels::handleDeviceChange()
{
    if (m_deviceID == 0)
        return;
    auto reading = m_audio.volume(m_deviceID, m_volumeControl);
    if (!reading)
        return;
    float volume = clamped(*reading);
    bool muted = m_audio.muted(m_deviceID).value_or(false);

    if (m_suppressWritesUntil > m_uptime()) {
        m_lastVolume = volume;
        m_lastMute = muted;
        return;
    }
    if (!m_volumePrimed) {
        m_volumePrimed = true;
        m_lastVolume = volume;
        m_lastMute = muted;
        return;
    }
    // The stored values stay below the step, so a slow creep is reported once it adds up.
    if (muted == m_lastMute && std::fabs(volume - m_lastVolume) < volumeStep)
        return;
    float previous = m_lastVolume;
    m_lastVolume = volume;
    m_lastMute = muted;
    if (onChange)
        onChange({ LevelKind::volume, volume, muted, previous });
}

std::optional<std::uint32_t> SystemLevels::builtinDisplay()
{
    if (auto builtin = m_backlight.builtinDisplay())
        return builtin;
    auto displays = m_backlight.displays();
    if (displays.empty())
        return std::nullopt;
    return displays.front();
}

std::optional<float> SystemLevels::readBrightness()
{
    if (!m_backlightLoaded)
        return std::nullopt;
    if (m_displayID == 0) {
        m_displayID = builtinDisplay().value_or(0);
        if (m_displayID == 0)
            return std::nullopt;
    }
    auto level = m_backlight.level(m_displayID);
    if (!level || !std::isfinite(*level))
        return std::nullopt;
    return clamped(*level);
}

std::optional<float> SystemLevels::currentBrightness()
{
    return readBrightness();
}

void SystemLevels::pollBrightness()
{
    auto reading = readBrightness();
    if (!reading)
        return;
    float value = *reading;
    double now = m_uptime();
    if (now < m_suppressWritesUntil || !m_brightnessPrimed) {
        // Inside the echo window the reading is the island's own write; the very first one primes.
        if (now >= m_suppressWritesUntil)
            m_brightnessPrimed = true;
        m_lastBrightness = value;
        m_brightnessAnchor = value;
        m_brightnessAnchorAt = now;
        return;
    }
    float step = std::fabs(value - m_lastBrightness);
    m_lastBrightness = value;
    bool withinWindow = now - m_brightnessAnchorAt <= brightnessWindow;
    if (step >= brightnessStep || (std::fabs(value - m_brightnessAnchor) >= brightnessStep && withinWindow)) {
        float previous = m_brightnessAnchor;
        m_brightnessAnchor = value;
        m_brightnessAnchorAt = now;
        if (onChange)
            onChange({ LevelKind::brightness, value, false, previous });
    } else if (!withinWindow) {
        m_brightnessAnchor = value;
        m_brightnessAnchorAt = now;
    }
}

void SystemLevels::writeVolume(float value)
{
    if (m_deviceID == 0 || std::isnan(value))
        return;
    value = clamped(value);
    m_audio.setVolume(m_deviceID, m_volumeControl, value);
    if (value > 0.001f && m_audio.muted(m_deviceID).value_or(false)) {
        m_audio.setMuted(m_deviceID, false);
        m_lastMute = false;
    }
    m_lastVolume = value;
    m_suppressWritesUntil = m_uptime() + echoWindow;
}

void SystemLevels::writeBrightness(float value)
{
    if (!m_backlightLoaded || std::isnan(value))
        return;
    if (m_displayID == 0) {
        m_displayID = builtinDisplay().value_or(0);
        if (m_displayID == 0)
            return;
    }
    value = clamped(value);
    m_backlight.setLevel(m_displayID, value);
    double now = m_uptime();
    m_lastBrightness = value;
    m_brightnessAnchor = value;
    m_brightnessAnchorAt = now;
    m_suppressWritesUntil = now + echoWindow;
}

std::optional<SystemLevels::VolumeReading> SystemLevels::currentVolume()
{
    if (m_deviceID == 0)
        return std::nullopt;
    std::optional<float> volume = m_audio.volume(m_deviceID, m_volumeControl);
    if (!volume || !std::isfinite(*volume))
        return std::nullopt;
    return VolumeReading { std::clamp(*volume, 0.0f, 1.0f), m_audio.muted(m_deviceID).value_or(false) };
}
