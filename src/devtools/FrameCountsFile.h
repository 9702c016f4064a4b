#pragma once

#include "island/PerfProbe.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The frame loop's counts where the idle benchmark reads them. While the environment asks for it, the
// probe keeps its counts in "perf/frame-counts" of the self-test folder, mapped into memory: a frame still
// only adds to a few numbers, with no call into the kernel, and the benchmark reads the file at each end
// of its measuring window. The file holds `PerfProbe::Counts` as it lies in memory, in the machine's byte
// order: the frames, the stages and the part calls as three unsigned 64-bit numbers, then each stage's
// runs in the stages' order. Without the switch nothing is made. Main thread only.
class FrameCountsFile {
public:
    // Whether an environment asks for the file: TARNLIGHT_FRAME_COUNTS exactly "1".
    static bool askedFor(const std::function<std::optional<std::string>(const char*)>& environment);
    // The file's place under a home folder.
    static std::string path(const std::string& home);

    // Makes the file at `path` (0600, its folders 0700) with the counts so far and moves the probe's
    // counting into it; nothing when it cannot be made, and the probe goes on counting in itself.
    static std::unique_ptr<FrameCountsFile> open(const std::string& path, PerfProbe& probe);
    // The probe counts in itself again, from where the file's counts stand.
    ~FrameCountsFile();
    FrameCountsFile(const FrameCountsFile&) = delete;
    FrameCountsFile& operator=(const FrameCountsFile&) = delete;

private:
    FrameCountsFile(PerfProbe& probe, PerfProbe::Counts* mapped);

    PerfProbe& m_probe;
    PerfProbe::Counts* m_mapped;
};
