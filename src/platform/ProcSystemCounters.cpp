#include "platform/ProcSystemCounters.h"

#include "records/JsonFile.h"
#include "records/UniqueFd.h"

#include <charconv>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// The processor line sits at the top of /proc/stat; the rest of the file (interrupt counts) can run to
// tens of kilobytes on a large machine and is never read.
constexpr std::size_t statHead = 4096;
constexpr std::size_t meminfoCap = 64 * 1024;
constexpr std::size_t flagsCap = 64;

// Interface flags of <linux/if.h>.
constexpr std::uint64_t flagUp = 0x1;
constexpr std::uint64_t flagLoopback = 0x8;

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits on runs of spaces and tabs.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::optional<std::uint64_t> unsignedNumber(std::string_view text, int base = 10)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool addTo(std::uint64_t& sum, std::uint64_t value)
{
    return !__builtin_add_overflow(sum, value, &sum);
}

// An interface name as a single path component of /sys/class/net.
bool plainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

}

namespace ProcText {

std::optional<CpuTicks> cpu(std::string_view stat)
{
    std::size_t end = stat.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view line = stat.substr(0, end);
    std::vector<std::string_view> f = fields(line);
    if (f.size() < 5 || f[0] != "cpu")
        return std::nullopt;
    // user nice system idle iowait irq softirq steal guest guest_nice; guest time is inside user.
    std::uint64_t column[8] = {};
    for (std::size_t i = 1; i < f.size() && i <= 10; ++i) {
        std::optional<std::uint64_t> v = unsignedNumber(f[i]);
        if (!v)
            return std::nullopt;
        if (i <= 8)
            column[i - 1] = *v;
    }
    const auto [user, nice, system, idle, iowait, irq, softirq, steal] = column;
    CpuTicks t;
    for (std::uint64_t v : { user, nice, system, irq, softirq, steal })
        if (!addTo(t.busy, v))
            return std::nullopt;
    t.total = t.busy;
    if (!addTo(t.total, idle) || !addTo(t.total, iowait))
        return std::nullopt;
    return t;
}

std::optional<MemoryFigures> memory(std::string_view meminfo)
{
    std::optional<std::uint64_t> total, available;
    std::size_t start = 0;
    while (start < meminfo.size()) {
        // The kernel ends every line; a line without its end was cut off and may hold a cut number.
        std::size_t end = meminfo.find('\n', start);
        if (end == std::string_view::npos)
            break;
        std::string_view line = meminfo.substr(start, end - start);
        start = end + 1;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, colon);
        if (key != "MemTotal" && key != "MemAvailable")
            continue;
        std::vector<std::string_view> f = fields(line.substr(colon + 1));
        if (f.empty() || f.size() > 2 || (f.size() == 2 && f[1] != "kB"))
            return std::nullopt;
        std::optional<std::uint64_t> kb = unsignedNumber(f[0]);
        std::uint64_t bytes = 0;
        if (!kb || __builtin_mul_overflow(*kb, std::uint64_t(1024), &bytes))
            return std::nullopt;
        (key == "MemTotal" ? total : available) = bytes;
    }
    if (!total || !available || *available > *total)
        return std::nullopt;
    return MemoryFigures { *total, *available };
}

std::optional<std::vector<InterfaceBytes>> interfaces(std::string_view netDev)
{
    std::vector<InterfaceBytes> out;
    std::size_t start = 0;
    bool header = true;
    while (start < netDev.size()) {
        std::size_t end = netDev.find('\n', start);
        // A line cut off may hold a cut counter.
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view line = netDev.substr(start, end - start);
        start = end + 1;
        std::size_t colon = line.find(':');
        // The two header lines hold '|' and no colon.
        if (colon == std::string_view::npos) {
            if (!header && !trimmed(line).empty())
                return std::nullopt;
            continue;
        }
        header = false;
        std::string_view name = trimmed(line.substr(0, colon));
        std::vector<std::string_view> f = fields(line.substr(colon + 1));
        if (name.empty() || f.size() < 16)
            return std::nullopt;
        std::optional<std::uint64_t> rx = unsignedNumber(f[0]), tx = unsignedNumber(f[8]);
        if (!rx || !tx)
            return std::nullopt;
        out.push_back({ std::string(name), *rx, *tx });
    }
    // Every machine lists at least its loopback; a list of none is a cut-off file.
    if (out.empty())
        return std::nullopt;
    return out;
}

}

ProcSystemCounters::ProcSystemCounters(std::string root, std::string volume)
    : m_root(std::move(root))
    , m_volume(std::move(volume))
{
}

std::optional<CpuTicks> ProcSystemCounters::cpu()
{
    UniqueFd fd = openRegularFile(m_root + "/proc/stat");
    if (!fd.valid())
        return std::nullopt;
    std::optional<std::string> head = readAt(fd.get(), 0, statHead);
    return head ? ProcText::cpu(*head) : std::nullopt;
}

std::optional<MemoryFigures> ProcSystemCounters::memory()
{
    std::optional<std::string> text = readWholeFile(m_root + "/proc/meminfo", meminfoCap);
    return text ? ProcText::memory(*text) : std::nullopt;
}

std::optional<std::vector<InterfaceBytes>> ProcSystemCounters::network()
{
    std::optional<std::string> text = readWholeFile(m_root + "/proc/net/dev");
    if (!text)
        return std::nullopt;
    std::optional<std::vector<InterfaceBytes>> all = ProcText::interfaces(*text);
    if (!all)
        return std::nullopt;
    std::vector<InterfaceBytes> counted;
    for (InterfaceBytes& i : *all) {
        if (!plainName(i.name) || i.name == "lo")
            continue;
        const std::string folder = m_root + "/sys/class/net/" + i.name;
        std::optional<std::string> flagsText = readWholeFile(folder + "/flags", flagsCap);
        std::string_view flags = flagsText ? trimmed(*flagsText) : std::string_view();
        if (flags.substr(0, 2) == "0x")
            flags.remove_prefix(2);
        std::optional<std::uint64_t> f = unsignedNumber(flags, 16);
        if (!f || !(*f & flagUp) || (*f & flagLoopback))
            continue;
        struct stat st { };
        if (::stat((folder + "/device").c_str(), &st) != 0)
            continue;
        counted.push_back(std::move(i));
    }
    return counted;
}

std::optional<VolumeCapacity> ProcSystemCounters::volume()
{
    struct statvfs st { };
    if (::statvfs(m_volume.c_str(), &st) != 0)
        return std::nullopt;
    VolumeCapacity c;
    if (__builtin_mul_overflow(std::uint64_t(st.f_blocks), std::uint64_t(st.f_frsize), &c.total)
        || __builtin_mul_overflow(std::uint64_t(st.f_bavail), std::uint64_t(st.f_frsize), &c.available)
        || c.available > c.total || c.total == 0)
        return std::nullopt;
    return c;
}
