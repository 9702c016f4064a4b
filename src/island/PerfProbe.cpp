#include "island/PerfProbe.h"

#include "platform/FixedText.h"
#include "records/MonotonicClock.h"

#include <cmath>
#include <cstdlib>

PerfProbe& PerfProbe::shared()
{
    static PerfProbe probe = [] {
        PerfProbe p;
        p.on = switchedOn([](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
        return p;
    }();
    return probe;
}

bool PerfProbe::switchedOn(const std::function<std::optional<std::string>(const char*)>& environment)
{
    return environment("BRIGHTMOOR_PERF") == std::optional<std::string>("1")
        || environment("BRIGHTMOOR_DEBUG") == std::optional<std::string>("1");
}

PerfProbe::PerfProbe()
    : clock(monotonicNow)
{
    frames.reserve(maxFrames);
}

const char* frameStageName(FrameStage stage)
{
    switch (stage) {
    case FrameStage::clock:
        return "clock";
    case FrameStage::look:
        return "look";
    case FrameStage::pointer:
        return "pointer";
    case FrameStage::level:
        return "level";
    case FrameStage::open:
        return "open";
    case FrameStage::band:
        return "band";
    case FrameStage::layout:
        return "layout";
    case FrameStage::terminals:
        return "terminals";
    case FrameStage::widgets:
        return "widgets";
    case FrameStage::snapshot:
        return "snapshot";
    case FrameStage::editor:
        return "editor";
    case FrameStage::sessions:
        return "sessions";
    case FrameStage::overlays:
        return "overlays";
    case FrameStage::input:
        return "input";
    case FrameStage::cat:
        return "cat";
    case FrameStage::paint:
        return "paint";
    }
    return "";
}

void PerfProbe::keepCountsIn(Counts* place)
{
    if (place == m_countsPlace)
        return;
    const Counts sofar = counts();
    m_countsPlace = place;
    live() = sofar;
}

void PerfProbe::mark(const char* label)
{
    if (!on)
        return;
    const double t = now();
    const double ms = (t - lastMark) * 1000;
    if (ms > slowest.ms)
        slowest = { label, ms };
    lastMark = t;
}

void PerfProbe::note(const QString& text)
{
    if (!on || !active)
        return;
    notes.append(text + QLatin1Char('@') + QString::fromStdString(fixedText((now() - start) * 1000, 0))
        + QStringLiteral("ms"));
}

void PerfProbe::drawEnd(double drawStart)
{
    if (!(drawStart > 0) || frames.empty())
        return;
    const double t = now();
    Frame& last = frames.back();
    last.draw += (t - drawStart) * 1000;
    last.commit = t;
}

void PerfProbe::finish(bool cut)
{
    active = false;
    // Frames after the island came to rest that were not drawn tell nothing about the motion.
    auto same = [](const Frame& a, const Frame& b) {
        return std::fabs(a.progress - b.progress) < 0.0001 && std::fabs(a.width - b.width) < 0.0001
            && std::fabs(a.height - b.height) < 0.0001;
    };
    while (frames.size() >= 2 && frames.back().draw == 0 && same(frames.back(), frames[frames.size() - 2]))
        frames.pop_back();
    if (onFinish)
        onFinish(*this, cut);
}
