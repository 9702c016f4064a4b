#include "devtools/FrameCountsFile.h"

#include "devtools/DeveloperFolder.h"
#include "records/JsonFile.h"
#include "records/UniqueFd.h"

#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>

// Copied byte for byte into the file and read back by another process.
static_assert(std::is_trivially_copyable_v<PerfProbe::Counts>);
static_assert(std::is_standard_layout_v<PerfProbe::Counts>);

bool FrameCountsFile::askedFor(const std::function<std::optional<std::string>(const char*)>& environment)
{
    return environment("TARNLIGHT_FRAME_COUNTS") == std::optional<std::string>("1");
}

std::string FrameCountsFile::path(const std::string& home)
{
    return DeveloperFolder::selftest(home) + "/perf/frame-counts";
}

std::unique_ptr<FrameCountsFile> FrameCountsFile::open(const std::string& path, PerfProbe& probe)
{
    const PerfProbe::Counts sofar = probe.counts();
    // Made whole first, so the benchmark never reads a file shorter than the counts.
    if (!writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(&sofar), sizeof sofar)))
        return nullptr;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    struct stat st { };
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)
        || std::uint64_t(st.st_size) != sizeof(PerfProbe::Counts))
        return nullptr;
    void* mapped = ::mmap(nullptr, sizeof(PerfProbe::Counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // The mapping outlives the descriptor.
    return std::unique_ptr<FrameCountsFile>(new FrameCountsFile(probe, static_cast<PerfProbe::Counts*>(mapped)));
}

FrameCountsFile::FrameCountsFile(PerfProbe& probe, PerfProbe::Counts* mapped)
    : m_probe(probe)
    , m_mapped(mapped)
{
    m_probe.keepCountsIn(m_mapped);
}

FrameCountsFile::~FrameCountsFile()
{
    m_probe.keepCountsIn(nullptr);
    ::munmap(m_mapped, sizeof(PerfProbe::Counts));
}
