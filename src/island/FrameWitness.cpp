/*
 * Compares each frame nobody asked for with the frame before it and reports the first group that
 * differs. observe() holds the previous frame and passes both to difference(), which checks the
 * paint key's content, its animated values, the animation frame and then the layout. The helpers
 * above only turn a found difference into a group name for the report text.
 */
#include "island/FrameWitness.h"

#include <algorithm>

namespace {

std::string moved(const std::string& group, const char* stage)
{
    return "frame witness: the " + group + " group moved with nothing asked (" + stage + ")";
}

// Equal, or both not a number.
bool same(double a, double b)
{
    // Only NaN differs from itself; with plain equality a value that stays NaN would count as
    // moved on every frame.
    return a == b || (a != a && b != b);
}

// Where the values first differ; the size of the shorter list when one is the start of the other, and
// nothing when they are the same.
std::optional<std::size_t> firstDifference(const std::vector<double>& last, const std::vector<double>& now)
{
    const std::size_t common = std::min(last.size(), now.size());
    for (std::size_t i = 0; i < common; ++i)
        if (!same(last[i], now[i]))
            return i;
    // With 5 old values and 7 new ones that agree on the first 5, the answer is 5, the first added
    // value.
    if (last.size() != now.size())
        return common;
    return std::nullopt;
}

// The group of the value at `first`; the key's runs name them.
std::string valueGroup(const PaintKey& now, std::size_t first)
{
    std::string name = "animated values";
    // The last run starting at or before the value wins, so runs must be in ascending order: with
    // starts 0, 4 and 9, value 6 belongs to the run at 4.
    for (const PaintKey::Run& run : now.valueRuns)
        if (run.start <= first)
            name = run.name;
    return name;
}

std::string contentGroup(const PaintKey& last, const PaintKey& now)
{
    const std::size_t common = std::min(last.groups.size(), now.groups.size());
    for (std::size_t i = 0; i < common; ++i)
        if (std::string(last.groups[i].name) != now.groups[i].name || last.groups[i].hash != now.groups[i].hash)
            return now.groups[i].name;
    // Reached when the groups both keys have agree, for example when only their number changed.
    return "content";
}

std::string layoutGroup(const LayoutResult& last, const LayoutResult& now)
{
    if (last.width != now.width || last.height != now.height || last.contentHeight != now.contentHeight)
        return "layout size";
    if (last.frames != now.frames || last.placements != now.placements || last.positions != now.positions)
        return "widget places";
    if (last.terminals != now.terminals)
        return "terminals";
    // The layouts differ in something not compared above.
    return "layout";
}

}

FrameWitness::FrameWitness(std::function<void(const std::string&)> failed)
    : m_failed(std::move(failed))
{
}

bool FrameWitness::wanted(const std::function<std::optional<std::string>(const char*)>& environment)
{
    // Only the exact value 1 turns it on; an unset variable or an empty function leaves it off.
    return environment && environment("TARNLIGHT_FRAME_WITNESS") == std::optional<std::string>("1");
}

std::optional<std::string> FrameWitness::difference(const Frame& last, const Frame& now)
{
    if (last.key.content != now.key.content)
        return moved(contentGroup(last.key, now.key), "paint key");
    if (const std::optional<std::size_t> first = firstDifference(last.key.values, now.key.values))
        return moved(valueGroup(now.key, *first), "paint key, animated values");
    if (last.animation.frame != now.animation.frame || last.animation.rects != now.animation.rects)
        return moved("animated widgets", "animation frame");
    if (last.animation.texts != now.animation.texts)
        return moved("ticking texts", "animation frame");
    if (!(last.layout == now.layout))
        return moved(layoutGroup(last.layout, now.layout), "layout");
    return std::nullopt;
}

void FrameWitness::observe(bool asked, Frame frame)
{
    // The first frame has nothing to be compared with.
    if (!asked && m_last) {
        if (std::optional<std::string> report = difference(*m_last, frame); report && m_reported.insert(*report).second)
            m_failed(*report);
    }
    // Kept for asked frames too, so the next comparison is with the frame directly before and an
    // old change isn't blamed on a later frame.
    m_last = std::move(frame);
}
