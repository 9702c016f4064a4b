#include "records/InternetTime.h"

#include <cstdint>

namespace InternetTime {

namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_text(text)
    {
    }

    bool digits(int count, int& value)
    {
        if (m_text.size() - m_at < static_cast<std::size_t>(count))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            char c = m_text[m_at + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        m_at += count;
        return true;
    }

    bool take(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    bool takeEither(char a, char b) { return take(a) || take(b); }

    bool peekDigit() const { return m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; }

    char next() { return m_at < m_text.size() ? m_text[m_at++] : '\0'; }

    bool atEnd() const { return m_at == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}

std::optional<double> read(std::string_view text, Fraction fraction)
{
    Cursor at(text);
    int year, month, day, hour, minute, second;
    if (!at.digits(4, year) || !at.take('-') || !at.digits(2, month) || !at.take('-') || !at.digits(2, day))
        return std::nullopt;
    if (!at.takeEither('T', 't'))
        return std::nullopt;
    if (!at.digits(2, hour) || !at.take(':') || !at.digits(2, minute) || !at.take(':') || !at.digits(2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;

    double part = 0;
    bool hasFraction = at.take('.');
    if (hasFraction) {
        if (!at.peekDigit())
            return std::nullopt;
        // Nanoseconds are the finest any writer stamps; a longer run of digits is not a time.
        std::int64_t digits = 0, scale = 1;
        while (at.peekDigit()) {
            if (scale == 1'000'000'000)
                return std::nullopt;
            digits = digits * 10 + (at.next() - '0');
            scale *= 10;
        }
        part = static_cast<double>(digits) / static_cast<double>(scale);
    }
    if ((fraction == Fraction::required && !hasFraction) || (fraction == Fraction::absent && hasFraction))
        return std::nullopt;

    int offsetMinutes = 0;
    if (!at.takeEither('Z', 'z')) {
        int sign = at.take('+') ? 1 : at.take('-') ? -1 : 0;
        int offsetHour, offsetMinute;
        if (sign == 0 || !at.digits(2, offsetHour) || !at.take(':') || !at.digits(2, offsetMinute) || offsetHour > 23
            || offsetMinute > 59)
            return std::nullopt;
        offsetMinutes = sign * (offsetHour * 60 + offsetMinute);
    }
    if (!at.atEnd())
        return std::nullopt;

    std::int64_t whole = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
        + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return static_cast<double>(whole) + part;
}

}
