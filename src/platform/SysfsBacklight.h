#pragma once

#include "platform/Backlight.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

// Backlights under /sys/class/backlight (the root is an argument, so tests bring their own tree). Levels
// are read through descriptors kept open; writes go through logind's Session.SetBrightness, which needs
// no privileges, else to a writable "brightness" file, else nowhere. No program runs per move.
class SysfsBacklight : public Backlight {
public:
    explicit SysfsBacklight(std::string root = "/sys/class/backlight",
        QDBusConnection systemBus = QDBusConnection::systemBus(), std::function<double()> uptime = {});
    ~SysfsBacklight() override;

    bool available() override;
    std::vector<std::uint32_t> displays() override;
    std::optional<std::uint32_t> builtinDisplay() override;
    std::optional<float> level(std::uint32_t display) override;
    void setLevel(std::uint32_t display, float value) override;

private:
    struct Device;
    const Device* device(std::uint32_t display);
    void list();
    void writeFile(const Device& device, std::uint32_t raw);

    std::string m_root;
    QDBusConnection m_bus;
    // Owns the pending logind calls; their answers are dropped once this backlight is gone.
    std::unique_ptr<QObject> m_calls;
    std::function<double()> m_uptime;
    std::vector<std::unique_ptr<Device>> m_devices;
    double m_listedAt = -1e300;
    bool m_useLogind = true;
};
