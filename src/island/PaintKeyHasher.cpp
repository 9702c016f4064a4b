#include "island/PaintKeyHasher.h"

#include <cmath>
#include <cstring>

namespace {

std::uint64_t mix64(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t combine(std::uint64_t state, std::uint64_t word)
{
    return mix64(state ^ (word + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2)));
}

}

void PaintKeyHasher::mixWord(std::uint64_t word)
{
    m_state = combine(m_state, word);
    if (m_group)
        m_groupState = combine(m_groupState, word);
}

void PaintKeyHasher::group(const char* name)
{
    if (m_group)
        m_closed.push_back({ m_group, std::int64_t(mix64(m_groupState)) });
    m_group = name;
    m_groupState = seed;
}

std::vector<PaintKey::Group> PaintKeyHasher::groups() const
{
    std::vector<PaintKey::Group> out = m_closed;
    if (m_group)
        out.push_back({ m_group, std::int64_t(mix64(m_groupState)) });
    return out;
}

void PaintKeyHasher::add(double v)
{
    if (v == 0)
        v = 0; // −0 and 0 are one value
    std::uint64_t bits = 0;
    if (std::isnan(v)) {
        bits = 0x7ff8000000000000ULL;
    } else {
        std::memcpy(&bits, &v, sizeof bits);
    }
    mixWord(bits);
}

void PaintKeyHasher::add(const QString& text)
{
    mixWord(std::uint64_t(text.size()));
    // constData(): utf16() would copy a literal to give it a terminating zero, which is not read here.
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    std::uint64_t word = 0;
    int filled = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        word = (word << 16) | data[i];
        if (++filled == 4) {
            mixWord(word);
            word = 0;
            filled = 0;
        }
    }
    if (filled)
        mixWord(word);
}

double PaintKeyHasher::nextStep(double v, double factor)
{
    const double step = std::floor(v * factor);
    double next = (step + 1) / factor;
    if (!std::isfinite(next))
        return next;
    // Division and the product round: step to the first value that reads as the next step.
    while (std::floor(next * factor) < step + 1)
        next = std::nextafter(next, INFINITY);
    for (double before = std::nextafter(next, -INFINITY); std::floor(before * factor) >= step + 1;
        before = std::nextafter(next, -INFINITY))
        next = before;
    return next;
}

std::int64_t PaintKeyHasher::quantised(double v, double factor)
{
    double q = std::floor(v * factor);
    // 2^63 itself does not fit; everything strictly inside the range converts exactly.
    if (!std::isfinite(q) || q >= 9223372036854775808.0 || q < -9223372036854775808.0)
        return sentinel;
    return std::int64_t(q);
}

std::int64_t PaintKeyHasher::value() const
{
    return std::int64_t(mix64(m_state));
}
