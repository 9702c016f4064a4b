#pragma once

#include "widgets/WidgetKind.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>

// A map from widget kind to a small value, held in one slot per kind. There are only 19 kinds, so a
// lookup is an index, iteration runs in kind order (the same on every run), and copying a model that
// holds these never allocates: the layout reads them for every body widget on every frame.
template <typename T> class KindMap {
public:
    KindMap() = default;
    KindMap(std::initializer_list<std::pair<WidgetKind, T>> entries)
    {
        for (const auto& [kind, value] : entries)
            m_slots[index(kind)] = value;
    }

    bool contains(WidgetKind kind) const { return m_slots[index(kind)].has_value(); }
    std::size_t count(WidgetKind kind) const { return contains(kind) ? 1 : 0; }
    // The value of the kind, or nothing.
    const T* get(WidgetKind kind) const
    {
        const std::optional<T>& slot = m_slots[index(kind)];
        return slot ? &*slot : nullptr;
    }
    // The kind's value, default-made when it had none (as std::map does).
    T& operator[](WidgetKind kind)
    {
        std::optional<T>& slot = m_slots[index(kind)];
        if (!slot)
            slot.emplace();
        return *slot;
    }
    void set(WidgetKind kind, T value) { m_slots[index(kind)] = std::move(value); }
    void erase(WidgetKind kind) { m_slots[index(kind)].reset(); }
    void clear() { m_slots = {}; }

    bool empty() const { return size() == 0; }
    std::size_t size() const
    {
        std::size_t n = 0;
        for (const std::optional<T>& slot : m_slots)
            n += slot ? 1 : 0;
        return n;
    }

    // Iterates the kinds that have a value, in kind order, as (kind, value) pairs.
    class const_iterator {
    public:
        const_iterator(const KindMap* map, std::size_t at)
            : m_map(map)
            , m_at(at)
        {
            skip();
        }
        std::pair<WidgetKind, T> operator*() const { return { static_cast<WidgetKind>(m_at), *m_map->m_slots[m_at] }; }
        const_iterator& operator++()
        {
            ++m_at;
            skip();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        void skip()
        {
            while (m_at < m_map->m_slots.size() && !m_map->m_slots[m_at])
                ++m_at;
        }
        const KindMap* m_map;
        std::size_t m_at;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, m_slots.size() }; }

    bool operator==(const KindMap&) const = default;

private:
    static std::size_t index(WidgetKind kind) { return static_cast<std::size_t>(kind); }

    std::array<std::optional<T>, WidgetKinds::allCases.size()> m_slots {};
};
