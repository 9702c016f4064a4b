#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

// The newest of many times, some of them taken back later: the times kept and the times taken back in
// two heaps, so that a time costs eight bytes and no allocation of its own (a token scan keeps one per
// Claude Code message). A time taken back leaves both heaps once it is the newest; when the taken-back
// ones come to half of all, both heaps are rebuilt without them.
class NewestTimes {
public:
    void insert(double time)
    {
        m_kept.push_back(time);
        std::push_heap(m_kept.begin(), m_kept.end());
    }

    // Takes back one of the times inserted and not yet taken back.
    void erase(double time)
    {
        m_gone.push_back(time);
        std::push_heap(m_gone.begin(), m_gone.end());
        settle();
        if (m_gone.size() >= compactAfter && 2 * m_gone.size() >= m_kept.size())
            compact();
    }

    bool empty() const { return m_kept.size() == m_gone.size(); }
    std::size_t size() const { return m_kept.size() - m_gone.size(); }
    // The newest time kept, if any.
    std::optional<double> newest() const
    {
        if (empty())
            return std::nullopt;
        return m_kept.front();
    }

private:
    static constexpr std::size_t compactAfter = 1024;

    // Every taken-back time is also kept, so the newest taken back is never newer than the newest kept;
    // while the two are equal, it is gone.
    void settle()
    {
        while (!m_gone.empty() && m_gone.front() == m_kept.front()) {
            std::pop_heap(m_gone.begin(), m_gone.end());
            m_gone.pop_back();
            std::pop_heap(m_kept.begin(), m_kept.end());
            m_kept.pop_back();
        }
    }

    void compact()
    {
        std::sort(m_kept.begin(), m_kept.end());
        std::sort(m_gone.begin(), m_gone.end());
        std::vector<double> left;
        left.reserve(m_kept.size() - m_gone.size());
        std::set_difference(m_kept.begin(), m_kept.end(), m_gone.begin(), m_gone.end(), std::back_inserter(left));
        m_kept = std::move(left);
        std::make_heap(m_kept.begin(), m_kept.end());
        m_gone.clear();
        m_gone.shrink_to_fit();
    }

    std::vector<double> m_kept;
    std::vector<double> m_gone;
};
