#include "platform/DateGrammar.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <optional>
#include <span>
#include <string_view>
#include <unicode/uchar.h>

// The grammar, as the matcher below reads it:
//
//   EXPR  = DAY [_ TIME] | TIME [_ DAY]
//   TIME  = [("at" | "@" | "um") _] CLOCK
//   CLOCK = H ":" MIN [_ AMPM] | H12 _ AMPM | "noon"
//         | [PART _] H _ (点|點|时|時) [_ (N [分] | 半 | 一刻 | 三刻 | 整)]
//         | PART _ H ":" MIN
//         | [(오전|오후) _] H _ 시 [_ (N _ 분 | 반)]
//         | H [(":" | ".") MIN] _ "uhr"
//   DAY   = 今天|今日|heute|오늘|today | tonight | 明天|明日|morgen|내일|tomorrow | 后天|後天|明後日|übermorgen|모레
//         | (周|週|星期|礼拜|禮拜|下周|下週|下星期) WZ | WJ 曜日 | WK 요일
//         | ["on" _] ["next" _] WEN | ["am" _] WDE
//         | MON 月 _ DD (日|号|號) | MON 월 _ DD 일
//         | MEN _ DD [st|nd|rd|th] | DD _ MEN | DD "." _ MDE | YYYY "-" MM "-" DD2
//
// `_` is up to three white-space characters. A Latin word needs a non-letter on each side, a number a
// non-digit, so a token never starts or ends inside a longer word or number. Every alternative is tried at
// a position and the longest wins (the first as written among equal lengths). Each token is bounded (a
// number is at most four digits, a gap three characters), so a position costs a fixed amount of work and
// a text is scanned in linear time.

namespace {

// Word lists, in the order their index means something (weekday, month, part of the day).
constexpr std::u16string_view todayWords[] = { u"今天", u"今日", u"heute", u"오늘", u"today" };
constexpr std::u16string_view tonightWords[] = { u"tonight" };
constexpr std::u16string_view tomorrowWords[] = { u"明天", u"明日", u"morgen", u"내일", u"tomorrow" };
constexpr std::u16string_view dayAfterTomorrowWords[] = { u"后天", u"後天", u"明後日", u"übermorgen", u"모레" };
constexpr std::u16string_view weekWords[] = { u"周", u"週", u"星期", u"礼拜", u"禮拜", u"下周", u"下週", u"下星期" };
constexpr std::u16string_view chineseWeekdays[] = { u"一", u"二", u"三", u"四", u"五", u"六", u"日", u"天" };
constexpr std::u16string_view japaneseWeekdays[] = { u"月", u"火", u"水", u"木", u"金", u"土", u"日" };
constexpr std::u16string_view koreanWeekdays[] = { u"월", u"화", u"수", u"목", u"금", u"토", u"일" };
constexpr std::u16string_view englishWeekdays[]
    = { u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday", u"sunday" };
constexpr std::u16string_view nextWords[] = { u"next" };
constexpr std::u16string_view onWords[] = { u"on" };
constexpr std::u16string_view germanWeekdays[]
    = { u"montag", u"dienstag", u"mittwoch", u"donnerstag", u"freitag", u"samstag", u"sonntag" };
constexpr std::u16string_view amWords[] = { u"am" };
constexpr std::u16string_view chineseDayMarks[] = { u"日", u"号", u"號" };
constexpr std::u16string_view ordinalSuffixes[] = { u"st", u"nd", u"rd", u"th" };
constexpr std::u16string_view atWords[] = { u"at", u"@", u"um" };
constexpr std::u16string_view noonWords[] = { u"noon" };
constexpr std::u16string_view koreanParts[] = { u"오전", u"오후" };
constexpr std::u16string_view uhrWords[] = { u"uhr" };
constexpr std::u16string_view germanSeparators[] = { u":", u"." };
constexpr std::u16string_view chineseHourMarks[] = { u"点", u"點", u"时", u"時" };
constexpr std::u16string_view chineseMinuteWords[] = { u"半", u"一刻", u"三刻", u"整" };
constexpr std::u16string_view amPmWords[] = { u"am", u"pm", u"a.m.", u"p.m." };
constexpr std::u16string_view englishMonths[] = { u"january", u"february", u"march", u"april", u"may", u"june", u"july",
    u"august", u"september", u"october", u"november", u"december" };
constexpr std::u16string_view germanMonths[] = { u"januar", u"februar", u"märz", u"april", u"mai", u"juni", u"juli",
    u"august", u"september", u"oktober", u"november", u"dezember", u"maerz" };
constexpr std::u16string_view dayParts[] = { u"凌晨", u"早上", u"早晨", u"上午", u"午前", u"中午", u"正午", u"下午",
    u"傍晚", u"晚上", u"夜里", u"夜裡", u"午後", u"今晚" };

// The UTF-16 units an expression can start with: a digit, or the first unit of a word that can open a
// day or a time.
const std::bitset<0x10000>& startUnits()
{
    static const std::bitset<0x10000> units = [] {
        std::bitset<0x10000> set;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            set.set(digit);
        using Words = std::span<const std::u16string_view>;
        const Words openers[] = { todayWords, tonightWords, tomorrowWords, dayAfterTomorrowWords, weekWords,
            japaneseWeekdays, koreanWeekdays, onWords, nextWords, englishWeekdays, amWords, germanWeekdays,
            englishMonths, atWords, noonWords, dayParts, koreanParts };
        for (Words words : openers) {
            for (std::u16string_view word : words)
                set.set(word.front());
        }
        return set;
    }();
    return units;
}

constexpr int maxGap = 3;
constexpr int defaultHour = 9;
constexpr int tonightHour = 20;

long long daysFromCivil(CivilDate date)
{
    const long long y = date.year - (date.month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long month = date.month;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(long long days)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return { int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day };
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Checks the day against its month instead of letting a calendar carry 2月30日 into March.
bool isRealDate(CivilDate date)
{
    static constexpr int monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (date.month < 1 || date.month > 12 || date.day < 1)
        return false;
    const int days = monthDays[date.month - 1] + (date.month == 2 && isLeapYear(date.year) ? 1 : 0);
    return date.day <= days;
}

CivilDate addDays(CivilDate date, int days)
{
    return civilFromDays(daysFromCivil(date) + days);
}

// 1 = Monday … 7 = Sunday. 1970-01-01 was a Thursday.
int isoWeekday(CivilDate date)
{
    const long long days = daysFromCivil(date);
    return int(((days % 7) + 7 + 3) % 7) + 1;
}

bool isAsciiDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

// Hangul and CJK words stand anywhere; only words in Latin script need a word boundary.
bool isLatinWord(std::u16string_view word)
{
    const char16_t first = word.front();
    return (first >= u'a' && first <= u'z') || (first >= 0xC0 && first <= 0x24F);
}

enum class Part {
    Morning, // 12 becomes 0
    Noon, // the hour becomes 12
    Evening, // 1–11 gain 12
    Tonight, // as Evening, and the day is today
};

int applyPart(Part part, int hour)
{
    switch (part) {
    case Part::Morning:
        return hour == 12 ? 0 : hour;
    case Part::Noon:
        return 12;
    case Part::Evening:
    case Part::Tonight:
        return hour >= 1 && hour <= 11 ? hour + 12 : hour;
    }
    return hour;
}

struct Day {
    CivilDate date;
    int hour = defaultHour; // when no clock time is given
};

struct Clock {
    int hour = 0;
    int minute = 0;
    bool fixesToday = false;
};

struct Word {
    int index = 0;
    int end = 0;
};

struct Number {
    int value = 0;
    int end = 0;
};

class Scanner {
public:
    Scanner(std::u16string_view text, CivilDate today)
        : m_text(text)
        , m_size(int(text.size()))
        , m_today(today)
        , m_weekday(isoWeekday(today))
    {
    }

    std::vector<WallDateMatch> run() const
    {
        std::vector<WallDateMatch> found;
        for (int p = 0; p < m_size;) {
            if (const std::optional<WallDateMatch> match = longestAt(p)) {
                found.push_back(*match);
                p = int(match->start + match->length);
            } else {
                ++p;
            }
        }
        return found;
    }

private:
    std::optional<WallDateMatch> longestAt(int p) const
    {
        if (!canStartAt(p))
            return std::nullopt;
        std::optional<WallDateMatch> best;
        auto offer = [&](int end, const Day& day, const Clock* clock) {
            if (best && end <= best->start + best->length)
                return;
            WallDateMatch match { p, end - p, day.date, day.hour, 0 };
            if (clock) {
                match.day = clock->fixesToday ? m_today : day.date;
                match.hour = clock->hour;
                match.minute = clock->minute;
            }
            best = match;
        };
        dayAt(p, [&](int end, const Day& day) {
            offer(end, day, nullptr);
            timeAt(gap(end), [&](int timeEnd, const Clock& clock) { offer(timeEnd, day, &clock); });
        });
        timeAt(p, [&](int end, const Clock& clock) {
            offer(end, Day { m_today }, &clock);
            dayAt(gap(end), [&](int dayEnd, const Day& day) { offer(dayEnd, day, &clock); });
        });
        return best;
    }

    // A cheap test that settles most positions of a text before any word list is tried.
    bool canStartAt(int p) const
    {
        const char16_t unit = m_text[p];
        if (!startUnits()[unit])
            return false;
        // A number or a Latin word never starts inside another.
        if (isAsciiDigit(unit))
            return !isDigit(codePointBefore(p));
        if (unit >= u'a' && unit <= u'z')
            return !isLetter(codePointBefore(p));
        return true;
    }

    // DAY: calls yield(end, Day) for every way a day expression can start at p.
    template <class Yield> void dayAt(int p, Yield&& yield) const
    {
        if (const auto w = oneOf(p, todayWords))
            yield(w->end, Day { m_today });
        if (const auto w = oneOf(p, tonightWords))
            yield(w->end, Day { m_today, tonightHour });
        if (const auto w = oneOf(p, tomorrowWords))
            yield(w->end, Day { addDays(m_today, 1) });
        if (const auto w = oneOf(p, dayAfterTomorrowWords))
            yield(w->end, Day { addDays(m_today, 2) });

        if (const auto week = oneOf(p, weekWords)) {
            if (const auto w = oneOf(week->end, chineseWeekdays)) {
                const int weekday = std::min(w->index + 1, 7);
                const bool nextWeek = week->index >= 5;
                yield(w->end, Day { nextWeek ? inNextWeek(weekday) : comingWeekday(weekday) });
            }
        }
        if (const auto w = oneOf(p, japaneseWeekdays)) {
            if (const int end = literal(w->end, u"曜日"); end >= 0)
                yield(end, Day { comingWeekday(w->index + 1) });
        }
        if (const auto w = oneOf(p, koreanWeekdays)) {
            if (const int end = literal(w->end, u"요일"); end >= 0)
                yield(end, Day { comingWeekday(w->index + 1) });
        }

        // ["on" _] ["next" _] WEN: "next friday" is the same day as "friday".
        auto english = [&](int q) {
            if (const auto w = oneOf(q, englishWeekdays))
                yield(w->end, Day { comingWeekday(w->index + 1) });
        };
        auto afterNext = [&](int q) {
            english(q);
            if (const auto next = oneOf(q, nextWords))
                english(gap(next->end));
        };
        afterNext(p);
        if (const auto on = oneOf(p, onWords))
            afterNext(gap(on->end));

        // ["am" _] WDE
        auto german = [&](int q) {
            if (const auto w = oneOf(q, germanWeekdays))
                yield(w->end, Day { comingWeekday(w->index + 1) });
        };
        german(p);
        if (const auto am = oneOf(p, amWords))
            german(gap(am->end));

        numericDayAt(p, yield);
    }

    template <class Yield> void numericDayAt(int p, Yield&& yield) const
    {
        if (const auto month = number(p, 1, 2, 1, 12)) {
            // MON 月 _ DD (日|号|號) and MON 월 _ DD 일
            if (const int mark = literal(month->end, u"月"); mark >= 0) {
                if (const auto day = number(gap(mark), 1, 2, 1, 31)) {
                    if (const auto w = oneOf(day->end, chineseDayMarks))
                        yieldMonthDay(w->end, month->value, day->value, yield);
                }
            }
            if (const int mark = literal(month->end, u"월"); mark >= 0) {
                if (const auto day = number(gap(mark), 1, 2, 1, 31)) {
                    if (const int end = literal(day->end, u"일"); end >= 0)
                        yieldMonthDay(end, month->value, day->value, yield);
                }
            }
        }

        // MEN _ DD [st|nd|rd|th]
        if (const auto month = englishMonth(p)) {
            if (const auto day = number(gap(month->end), 1, 2, 1, 31)) {
                yieldMonthDay(day->end, month->index + 1, day->value, yield);
                if (const auto suffix = oneOf(day->end, ordinalSuffixes))
                    yieldMonthDay(suffix->end, month->index + 1, day->value, yield);
            }
        }

        if (const auto day = number(p, 1, 2, 1, 31)) {
            // DD _ MEN
            if (const auto month = englishMonth(gap(day->end)))
                yieldMonthDay(month->end, month->index + 1, day->value, yield);
            // DD "." _ MDE
            if (const int dot = literal(day->end, u"."); dot >= 0) {
                if (const auto month = germanMonth(gap(dot)))
                    yieldMonthDay(month->end, month->index + 1, day->value, yield);
            }
        }

        // YYYY "-" MM "-" DD2
        if (const auto year = number(p, 4, 4, 1, 9999)) {
            if (const int dash = literal(year->end, u"-"); dash >= 0) {
                if (const auto month = number(dash, 2, 2, 1, 12)) {
                    if (const int secondDash = literal(month->end, u"-"); secondDash >= 0) {
                        if (const auto day = number(secondDash, 2, 2, 1, 31)) {
                            const CivilDate date { year->value, month->value, day->value };
                            if (isRealDate(date))
                                yield(day->end, Day { date });
                        }
                    }
                }
            }
        }
    }

    // A month and day without a year: this year from today on, else next year. A day the chosen year
    // lacks (2月30日, or 2月29日 outside a leap year) reads as nothing.
    template <class Yield> void yieldMonthDay(int end, int month, int day, Yield&& yield) const
    {
        const bool passed = month < m_today.month || (month == m_today.month && day < m_today.day);
        const CivilDate date { m_today.year + (passed ? 1 : 0), month, day };
        if (isRealDate(date))
            yield(end, Day { date });
    }

    std::optional<Word> englishMonth(int p) const { return oneOf(p, englishMonths); }

    std::optional<Word> germanMonth(int p) const
    {
        const auto w = oneOf(p, germanMonths);
        if (w && w->index == 12)
            return Word { 2, w->end };
        return w;
    }

    // TIME: calls yield(end, Clock).
    template <class Yield> void timeAt(int p, Yield&& yield) const
    {
        clockAt(p, yield);
        if (const auto w = oneOf(p, atWords))
            clockAt(gap(w->end), yield);
    }

    // CLOCK: calls yield(end, Clock).
    template <class Yield> void clockAt(int p, Yield&& yield) const
    {
        // H ":" MIN [_ AMPM]
        if (const auto hour = number(p, 1, 2, 0, 23)) {
            if (const int colon = literal(hour->end, u":"); colon >= 0) {
                if (const auto minute = number(colon, 2, 2, 0, 59)) {
                    yield(minute->end, Clock { hour->value, minute->value });
                    if (hour->value >= 1 && hour->value <= 12) {
                        if (const auto half = amPm(gap(minute->end)))
                            yield(half->end, Clock { twelveHour(hour->value, half->index), minute->value });
                    }
                }
            }
        }
        // H12 _ AMPM
        if (const auto hour = number(p, 1, 2, 1, 12)) {
            if (const auto half = amPm(gap(hour->end)))
                yield(half->end, Clock { twelveHour(hour->value, half->index), 0 });
        }
        if (const auto noon = oneOf(p, noonWords))
            yield(noon->end, Clock { 12, 0 });

        // [PART _] H _ 点 …
        chineseHourAt(p, std::nullopt, yield);
        if (const auto part = partAt(p)) {
            chineseHourAt(gap(part->end), part->part, yield);
            // PART _ H ":" MIN
            if (const auto hour = number(gap(part->end), 1, 2, 0, 23)) {
                if (const int colon = literal(hour->end, u":"); colon >= 0) {
                    if (const auto minute = number(colon, 2, 2, 0, 59))
                        yield(minute->end, withPart(part->part, hour->value, minute->value));
                }
            }
        }

        // [(오전|오후) _] H _ 시 …: morning and afternoon as the Chinese parts read them.
        koreanHourAt(p, std::nullopt, yield);
        if (const auto w = oneOf(p, koreanParts))
            koreanHourAt(gap(w->end), w->index == 0 ? Part::Morning : Part::Evening, yield);

        // H [(":" | ".") MIN] _ "uhr"
        if (const auto hour = number(p, 1, 2, 0, 23)) {
            if (const auto uhr = oneOf(gap(hour->end), uhrWords))
                yield(uhr->end, Clock { hour->value, 0 });
            if (const auto separator = oneOf(hour->end, germanSeparators)) {
                if (const auto minute = number(separator->end, 2, 2, 0, 59)) {
                    if (const auto uhr = oneOf(gap(minute->end), uhrWords))
                        yield(uhr->end, Clock { hour->value, minute->value });
                }
            }
        }
    }

    template <class Yield> void chineseHourAt(int p, std::optional<Part> part, Yield&& yield) const
    {
        const auto hour = number(p, 1, 2, 0, 23);
        if (!hour)
            return;
        const auto mark = oneOf(gap(hour->end), chineseHourMarks);
        if (!mark)
            return;
        yield(mark->end, withPart(part, hour->value, 0));
        const int q = gap(mark->end);
        if (const auto minute = number(q, 1, 2, 0, 59)) {
            yield(minute->end, withPart(part, hour->value, minute->value));
            if (const int end = literal(minute->end, u"分"); end >= 0)
                yield(end, withPart(part, hour->value, minute->value));
        }
        static constexpr int quarterMinutes[] = { 30, 15, 45, 0 };
        if (const auto w = oneOf(q, chineseMinuteWords))
            yield(w->end, withPart(part, hour->value, quarterMinutes[w->index]));
    }

    template <class Yield> void koreanHourAt(int p, std::optional<Part> part, Yield&& yield) const
    {
        const auto hour = number(p, 1, 2, 0, 23);
        if (!hour)
            return;
        const int mark = literal(gap(hour->end), u"시");
        if (mark < 0)
            return;
        yield(mark, withPart(part, hour->value, 0));
        const int q = gap(mark);
        if (const auto minute = number(q, 1, 2, 0, 59)) {
            if (const int end = literal(gap(minute->end), u"분"); end >= 0)
                yield(end, withPart(part, hour->value, minute->value));
        }
        if (const int end = literal(q, u"반"); end >= 0)
            yield(end, withPart(part, hour->value, 30));
    }

    struct PartWord {
        Part part;
        int end;
    };

    std::optional<PartWord> partAt(int p) const
    {
        const auto w = oneOf(p, dayParts);
        if (!w)
            return std::nullopt;
        const Part part = w->index < 5 ? Part::Morning
            : w->index < 7             ? Part::Noon
            : w->index < 13            ? Part::Evening
                                       : Part::Tonight;
        return PartWord { part, w->end };
    }

    static Clock withPart(std::optional<Part> part, int hour, int minute)
    {
        if (!part)
            return Clock { hour, minute };
        return Clock { applyPart(*part, hour), minute, *part == Part::Tonight };
    }

    // index 0, 2: before noon; 1, 3: after.
    std::optional<Word> amPm(int p) const { return oneOf(p, amPmWords); }

    static int twelveHour(int hour, int amPmIndex)
    {
        const bool afternoon = amPmIndex % 2 == 1;
        if (hour == 12)
            return afternoon ? 12 : 0;
        return afternoon ? hour + 12 : hour;
    }

    CivilDate comingWeekday(int weekday) const
    {
        const int ahead = (weekday - m_weekday + 7) % 7;
        return addDays(m_today, ahead == 0 ? 7 : ahead);
    }

    // That weekday in the Monday-based week after this one.
    CivilDate inNextWeek(int weekday) const { return addDays(m_today, 7 - m_weekday + weekday); }

    // Up to three white-space characters. Taking all of them is the only choice that can succeed: no token
    // starts with white space.
    int gap(int p) const
    {
        int end = p;
        while (end < m_size && end - p < maxGap && u_isUWhiteSpace(m_text[end]))
            ++end;
        return end;
    }

    // The end of `word` at p, or -1.
    int literal(int p, std::u16string_view word) const
    {
        if (p < 0 || p + int(word.size()) > m_size || m_text[p] != word.front()
            || m_text.substr(size_t(p), word.size()) != word)
            return -1;
        return p + int(word.size());
    }

    // The longest of `words` at p (the first of equal lengths), a Latin one only on word boundaries.
    std::optional<Word> oneOf(int p, std::span<const std::u16string_view> words) const
    {
        std::optional<Word> best;
        int index = 0;
        for (std::u16string_view word : words) {
            const int end = literal(p, word);
            if (end >= 0 && (!best || end > best->end)) {
                if (!isLatinWord(word) || (!isLetter(codePointBefore(p)) && !isLetter(codePointAt(end))))
                    best = Word { index, end };
            }
            ++index;
        }
        return best;
    }

    // A whole run of ASCII digits at p, of minDigits…maxDigits, valued low…high.
    std::optional<Number> number(int p, int minDigits, int maxDigits, int low, int high) const
    {
        if (p >= m_size || !isAsciiDigit(m_text[p]) || isDigit(codePointBefore(p)))
            return std::nullopt;
        int end = p;
        int value = 0;
        while (end < m_size && end - p < maxDigits && isAsciiDigit(m_text[end]))
            value = value * 10 + (m_text[end++] - u'0');
        if (end - p < minDigits || isDigit(codePointAt(end)) || value < low || value > high)
            return std::nullopt;
        return Number { value, end };
    }

    static bool isLetter(std::optional<char32_t> c) { return c && u_isalpha(UChar32(*c)); }
    static bool isDigit(std::optional<char32_t> c) { return c && u_isdigit(UChar32(*c)); }

    // Unpaired surrogates stand for themselves: they are neither letters nor digits.
    std::optional<char32_t> codePointAt(int p) const
    {
        if (p < 0 || p >= m_size)
            return std::nullopt;
        const char16_t unit = m_text[p];
        if (QChar::isHighSurrogate(unit) && p + 1 < m_size && QChar::isLowSurrogate(m_text[p + 1]))
            return QChar::surrogateToUcs4(unit, m_text[p + 1]);
        return unit;
    }

    std::optional<char32_t> codePointBefore(int p) const
    {
        if (p <= 0 || p > m_size)
            return std::nullopt;
        const char16_t unit = m_text[p - 1];
        if (QChar::isLowSurrogate(unit) && p >= 2 && QChar::isHighSurrogate(m_text[p - 2]))
            return QChar::surrogateToUcs4(m_text[p - 2], unit);
        return unit;
    }

    std::u16string_view m_text;
    int m_size;
    CivilDate m_today;
    int m_weekday;
};

// Full-width forms and the ideographic space as their ASCII counterparts, ASCII letters in lower case.
// Every change keeps one UTF-16 unit one unit, so ranges found in the copy hold for the original.
std::u16string matchingCopy(const QString& text)
{
    std::u16string copy(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    for (char16_t& unit : copy) {
        if (unit >= 0xFF01 && unit <= 0xFF5E)
            unit = char16_t(unit - 0xFF01 + 0x21);
        else if (unit == 0x3000)
            unit = u' ';
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit - u'A' + u'a');
    }
    return copy;
}

}

std::vector<WallDateMatch> scanWallDates(const QString& text, CivilDate today)
{
    // Positions are ints; a text of two thousand million units is no note anyone typed.
    if (text.isEmpty() || text.size() >= INT_MAX || !isRealDate(today))
        return {};
    const std::u16string copy = matchingCopy(text);
    return Scanner(copy, today).run();
}
