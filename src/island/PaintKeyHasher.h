#pragma once

#include "widgets/PaintKey.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The content hash of the island's repaint key: a deterministic 64-bit combine of typed fields, equal
// for equal inputs in every run. Floating-point values enter by their bits, with −0 taken as 0 and every
// NaN as one value; an optional enters a presence flag before its value. The inputs may be marked off in
// named groups, each hashed on its own as well; the marks leave the whole hash as it is.
class PaintKeyHasher {
public:
    // What a quantised time enters when it is not finite or does not fit 64 bits.
    static constexpr std::int64_t sentinel = INT64_MIN;

    void add(bool v) { mixWord(v ? 0x9e37u : 0x51edu); }
    void add(int v) { mixWord(std::uint64_t(std::int64_t(v))); }
    void add(std::int64_t v) { mixWord(std::uint64_t(v)); }
    void add(std::uint64_t v) { mixWord(v); }
    void add(std::uint32_t v) { mixWord(v); }
    void add(double v);
    void add(const QString& text);
    template <typename T> void add(const std::optional<T>& v)
    {
        add(v.has_value());
        if (v)
            add(*v);
    }

    // ⌊v × factor⌋, or the sentinel when that is not finite or does not fit.
    static std::int64_t quantised(double v, double factor);
    // The first value after `v` whose quantised value differs from v's: when a time quantised so enters
    // the key anew. Not finite when `v` or the step is not.
    static double nextStep(double v, double factor);

    // What is added from here on belongs to the group `name` (a static string), up to the next mark.
    void group(const char* name);

    std::int64_t value() const;
    // Each marked group's own hash, in the order they were marked; inputs before the first mark are in
    // none.
    std::vector<PaintKey::Group> groups() const;

private:
    void mixWord(std::uint64_t word);

    static constexpr std::uint64_t seed = 0xcbf29ce484222325ULL;
    std::uint64_t m_state = seed;
    std::vector<PaintKey::Group> m_closed;
    const char* m_group = nullptr;
    std::uint64_t m_groupState = seed;
};
