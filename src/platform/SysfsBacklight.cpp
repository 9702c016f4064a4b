/*
 * Reads and sets backlight brightness through a folder of sysfs devices. Every query first goes
 * through list(), which fills the device table once and keeps it; a display id is a position in
 * that table plus one. Levels are read from descriptors kept open, as the ratio of actual to
 * maximum. Writes go to logind asynchronously while the system bus serves; the first error
 * switches this object to writing the brightness file directly, for good.
 */
#include "platform/SysfsBacklight.h"

#include "records/JsonFile.h"
#include "records/MonotonicClock.h"
#include "records/UniqueFd.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty backlight folder is listed again at most this often: the frame loop asks every other frame.
constexpr double relistInterval = 1.0;

// A whole non-negative number from the start of a small sysfs file; nothing for anything else.
std::optional<std::uint64_t> readNumber(int fd)
{
    // Reading at offset 0 lets the same open descriptor give a fresh value on each call. A full
    // buffer is refused because the number might be cut off. "255\n" loses its line end and gives
    // 255; "12a" fails because parsing stops before the end.
    char buffer[32];
    ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer))
        return std::nullopt;
    const char* end = buffer + n;
    while (end > buffer && (end[-1] == '\n' || end[-1] == ' '))
        --end;
    std::uint64_t value = 0;
    auto result = std::from_chars(buffer, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

int typeRank(const std::string& type)
{
    // The kernel's own preference: firmware interfaces first, then platform drivers, then raw ones.
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    if (type == "raw")
        return 2;
    return 3;
}

}

// The two descriptors stay open as long as the device does; rank 3 stands for an unknown type.
struct SysfsBacklight::Device {
    std::string name;
    std::string folder;
    int rank = 3;
    UniqueFd actual;
    UniqueFd maximum;
};

// m_calls is both the parent of the pending-call watchers and the context of their callbacks, so
// once it is destroyed no late answer can run a callback that uses this object.
SysfsBacklight::SysfsBacklight(std::string root, QDBusConnection systemBus, std::function<double()> uptime)
    : m_root(std::move(root))
    , m_bus(std::move(systemBus))
    , m_calls(std::make_unique<QObject>())
    , m_uptime(uptime ? std::move(uptime) : monotonicNow)
{
    m_useLogind = m_bus.isConnected();
}

// Defined here because destroying the devices needs the complete Device type.
SysfsBacklight::~SysfsBacklight() = default;

bool SysfsBacklight::available()
{
    struct stat st { };
    return ::stat(m_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SysfsBacklight::list()
{
    if (!m_devices.empty())
        return;
    double now = m_uptime();
    // After a listing at 10.0 that found nothing, a call at 10.4 returns at once and one at 11.0
    // looks again. The time is noted before the folder is opened, so a failed open counts too.
    if (now - m_listedAt < relistInterval)
        return;
    m_listedAt = now;
    DIR* dir = ::opendir(m_root.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir() promises no order; sorting makes the ids follow from the names.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        auto d = std::make_unique<Device>();
        d->name = name;
        d->folder = m_root + "/" + name;
        d->actual = openRegularFile(d->folder + "/actual_brightness");
        d->maximum = openRegularFile(d->folder + "/max_brightness");
        // Skipped devices take no id, so ids have no gaps.
        if (!d->actual.valid() || !d->maximum.valid())
            continue;
        std::string type = readWholeFile(d->folder + "/type", 64).value_or("");
        while (!type.empty() && (type.back() == '\n' || type.back() == ' '))
            type.pop_back();
        d->rank = typeRank(type);
        m_devices.push_back(std::move(d));
    }
}

std::vector<std::uint32_t> SysfsBacklight::displays()
{
    list();
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        ids.push_back(static_cast<std::uint32_t>(i + 1));
    return ids;
}

std::optional<std::uint32_t> SysfsBacklight::builtinDisplay()
{
    list();
    std::optional<std::uint32_t> best;
    // One above the worst rank, so any device beats it. The strict comparison keeps the first name
    // on a tie: ranks 2, 0, 0 give display 2.
    int bestRank = 4;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->rank < bestRank) {
            bestRank = m_devices[i]->rank;
            best = static_cast<std::uint32_t>(i + 1);
        }
    }
    return best;
}

const SysfsBacklight::Device* SysfsBacklight::device(std::uint32_t display)
{
    list();
    if (display == 0 || display > m_devices.size())
        return nullptr;
    return m_devices[display - 1].get();
}

std::optional<float> SysfsBacklight::level(std::uint32_t display)
{
    const Device* d = device(display);
    if (!d)
        return std::nullopt;
    auto maximum = readNumber(d->maximum.get());
    auto actual = readNumber(d->actual.get());
    if (!maximum || *maximum == 0 || !actual)
        return std::nullopt;
    // 300 of 1200 gives 0.25; the zero maximum was ruled out above.
    return std::clamp(static_cast<float>(static_cast<double>(*actual) / static_cast<double>(*maximum)), 0.0f, 1.0f);
}

void SysfsBacklight::setLevel(std::uint32_t display, float value)
{
    const Device* d = device(display);
    if (!d || !std::isfinite(value))
        return;
    auto maximum = readNumber(d->maximum.get());
    // The value is passed on as 32 bits, so a larger maximum could not be represented.
    if (!maximum || *maximum == 0 || *maximum > UINT32_MAX)
        return;
    // Rounds to the nearest step: 0.5 of 255 is 127.5, which becomes 128.
    auto raw = static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * static_cast<double>(*maximum)));
    if (!m_useLogind) {
        writeFile(*d, raw);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
        "org.freedesktop.login1.Session", "SetBrightness");
    call << QString("backlight") << QString::fromStdString(d->name) << raw;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_calls.get());
    // The callback keeps the name and looks the device up again when the answer comes, rather than
    // holding a pointer across the wait.
    std::string name = d->name;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_calls.get(), [this, watcher, name, raw] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        // No logind to ask (or it refused): the file, if this user may write it, from now on.
        m_useLogind = false;
        for (const auto& d : m_devices) {
            if (d->name == name)
                writeFile(*d, raw);
        }
    });
}

// Serves both the direct path and the retry after a logind error; a file that cannot be opened
// leaves the brightness as it was.
void SysfsBacklight::writeFile(const Device& device, std::uint32_t raw)
{
    UniqueFd fd(::open((device.folder + "/brightness").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return;
    std::string text = std::to_string(raw);
    [[maybe_unused]] auto written = ::write(fd.get(), text.data(), text.size());
}
