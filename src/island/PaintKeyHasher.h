#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The content hash of the island's repaint key: a deterministic 64-bit combine of typed fields, equal
// for equal inputs in every run. Floating-point values enter by their bits, with −0 taken as 0 and every
// NaN as one value; an optional enters a presence flag before its value.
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

    std::int64_t value() const;

private:
    void mixWord(std::uint64_t word);

    std::uint64_t m_state = 0xcbf29ce484222325ULL;
};
