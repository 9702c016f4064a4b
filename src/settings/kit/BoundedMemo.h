#pragma once

#include <QHash>

// The value kept for `key` in `all`, measured and kept when missing. Bounded by `limit`: keys that come
// with window sizes would otherwise grow the table without end, so a full table starts over.
template <typename Key, typename Value, typename Measure>
Value remembered(QHash<Key, Value>& all, Key key, qsizetype limit, Measure measure)
{
    auto found = all.constFind(key);
    if (found != all.constEnd())
        return *found;
    if (all.size() >= limit)
        all.clear();
    Value value = measure();
    all.insert(std::move(key), value);
    return value;
}
