#include "island/CompactReadings.h"

#include "foundation/IcuText.h"
#include "foundation/L10n.h"
#include "shelf/FileShelfStore.h"
#include "widgets/clock/Lunar.h"
#include "widgets/system/SystemStats.h"

#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

std::shared_ptr<CompactSources>& sharedSources()
{
    static std::shared_ptr<CompactSources> sources = std::make_shared<CompactSources>();
    return sources;
}

icu::Locale formattingLocale()
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(L10n::localeName().toStdString(), status);
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

// The formats of the current locale, made again after the locale changes.
struct Formats {
    quint64 revision = 0;
    std::unique_ptr<icu::NumberFormat> percent;
    std::unique_ptr<icu::NumberFormat> number;
};

Formats& formats()
{
    static Formats f;
    quint64 revision = L10n::revision();
    if (!f.percent || f.revision != revision) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = formattingLocale();
        f.percent.reset(icu::NumberFormat::createPercentInstance(locale, status));
        if (f.percent)
            f.percent->setMaximumFractionDigits(0);
        status = U_ZERO_ERROR;
        f.number.reset(icu::NumberFormat::createInstance(locale, status));
        if (f.number) {
            f.number->setMinimumFractionDigits(0);
            f.number->setMaximumFractionDigits(1);
        }
        f.revision = revision;
    }
    return f;
}

// A Gregorian calendar of the formatting locale (its first weekday) in the current time zone.
std::unique_ptr<icu::Calendar> calendarAt(const QDateTime& at)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::createDefault(), formattingLocale(), status));
    if (U_FAILURE(status) || !cal)
        return nullptr;
    cal->setTime(UDate(at.toMSecsSinceEpoch()), status);
    return U_SUCCESS(status) ? std::move(cal) : nullptr;
}

void startOfDay(icu::Calendar& cal)
{
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
}

enum class Period { day, week, month, quarter, year };

// (at − start) ÷ (end − start) of the calendar period holding `at`; nothing when it cannot be built.
std::optional<double> periodFraction(Period period, const QDateTime& at)
{
    std::unique_ptr<icu::Calendar> cal = calendarAt(at);
    if (!cal)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    switch (period) {
    case Period::day:
        startOfDay(*cal);
        break;
    case Period::week: {
        int back = (cal->get(UCAL_DAY_OF_WEEK, status) - cal->getFirstDayOfWeek(status) + 7) % 7;
        startOfDay(*cal);
        cal->add(UCAL_DATE, -back, status);
        break;
    }
    case Period::month:
        cal->set(UCAL_DATE, 1);
        startOfDay(*cal);
        break;
    case Period::quarter: {
        int month = cal->get(UCAL_MONTH, status);
        cal->set(UCAL_MONTH, month / 3 * 3);
        cal->set(UCAL_DATE, 1);
        startOfDay(*cal);
        break;
    }
    case Period::year:
        cal->set(UCAL_DAY_OF_YEAR, 1);
        startOfDay(*cal);
        break;
    }
    UDate start = cal->getTime(status);
    switch (period) {
    case Period::day:
        cal->add(UCAL_DATE, 1, status);
        break;
    case Period::week:
        cal->add(UCAL_DATE, 7, status);
        break;
    case Period::month:
        cal->add(UCAL_MONTH, 1, status);
        break;
    case Period::quarter:
        cal->add(UCAL_MONTH, 3, status);
        break;
    case Period::year:
        cal->add(UCAL_YEAR, 1, status);
        break;
    }
    UDate end = cal->getTime(status);
    if (U_FAILURE(status) || !(end > start))
        return std::nullopt;
    return (double(at.toMSecsSinceEpoch()) - start) / (end - start);
}

std::optional<Period> periodOf(CompactStyle style)
{
    switch (style) {
    case CompactStyle::dayProgress:
        return Period::day;
    case CompactStyle::weekProgress:
        return Period::week;
    case CompactStyle::monthProgress:
        return Period::month;
    case CompactStyle::quarterProgress:
        return Period::quarter;
    case CompactStyle::yearProgress:
        return Period::year;
    default:
        return std::nullopt;
    }
}

std::optional<double> ratio(std::optional<double> used, std::optional<double> total, double minimumTotal)
{
    if (!used || !total)
        return std::nullopt;
    double t = *total < minimumTotal ? 1 : *total;
    return *used / t;
}

std::optional<double> memoryFraction(const SystemFigures& stats)
{
    if (!stats.memoryUsed)
        return std::nullopt;
    // A total of 0 (or none) divides by 1.
    double total = stats.memoryTotal.value_or(0);
    return *stats.memoryUsed / (total == 0 ? 1 : total);
}

std::optional<double> scaled(std::optional<double> v, double by)
{
    return v ? std::optional(*v * by) : std::nullopt;
}

// The date in the Chinese calendar, abbreviated, when no lunar text is known. A Chinese interface takes
// the locale's own abbreviated date; elsewhere that form names the month by number beside the Gregorian
// year ("Mo11 11, 2026" in English), so the month's name and the day are asked for instead ("Eleventh
// Month 11", "十一月11日").
QString chineseDate(const QDateTime& at)
{
    icu::Locale locale = formattingLocale();
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "chinese", status);
    std::unique_ptr<icu::DateFormat> format;
    const AppLanguage language = L10n::resolved();
    if (language == AppLanguage::zhHans || language == AppLanguage::zhHant) {
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    } else {
        status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> patterns(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_SUCCESS(status) && patterns) {
            const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString(u"MMMMd"), status);
            if (U_SUCCESS(status))
                format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
            if (U_FAILURE(status))
                format.reset();
        }
    }
    if (!format)
        return QStringLiteral("--");
    format->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    format->format(UDate(at.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

}

std::optional<QString> CompactSources::lunarText(const QDateTime& at)
{
    return Lunar::text(at);
}

SystemFigures CompactSources::systemStats()
{
    const SystemStats& sampler = SystemStats::shared();
    SystemFigures f;
    f.cpu = sampler.cpu();
    if (sampler.memoryUsed())
        f.memoryUsed = double(*sampler.memoryUsed());
    f.memoryTotal = double(sampler.memoryTotal());
    if (sampler.diskUsed())
        f.diskUsed = double(*sampler.diskUsed());
    if (sampler.diskTotal())
        f.diskTotal = double(*sampler.diskTotal());
    f.down = sampler.down();
    f.up = sampler.up();
    return f;
}

QString CompactSources::degrees(double celsius)
{
    return QString::number(std::lround(celsius)) + QStringLiteral("°");
}

std::optional<CompactWeather> CompactSources::compactNow(const QDateTime& now)
{
    std::optional<CompactWeather> w = weather();
    if (!w || !w->fetchedAt.isValid() || w->fetchedAt.secsTo(now) >= 7200)
        return std::nullopt;
    return w;
}

CompactSources& CompactSources::shared()
{
    return *sharedSources();
}

int CompactSources::shelfCount()
{
    return static_cast<int>(FileShelfStore::shared().items().size());
}

void CompactSources::setShared(std::shared_ptr<CompactSources> sources)
{
    sharedSources() = sources ? std::move(sources) : std::make_shared<CompactSources>();
}

namespace CompactReadings {

QString percentText(std::optional<double> fraction)
{
    if (!fraction || !std::isfinite(*fraction))
        return QStringLiteral("--");
    Formats& f = formats();
    if (!f.percent)
        return QString::number(std::lround(*fraction * 100)) + QLatin1Char('%');
    icu::UnicodeString text;
    f.percent->format(*fraction, text);
    return fromIcu(text);
}

QString numberText(std::optional<double> value, const QString& unit)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("--");
    Formats& f = formats();
    if (!f.number)
        return QString::number(*value, 'f', 1) + unit;
    icu::UnicodeString text;
    f.number->format(*value, text);
    return fromIcu(text) + unit;
}

QString reading(
    CompactStyle style, const QDateTime& at, const std::optional<BatteryStatus>& battery, CompactSources& sources)
{
    using S = CompactStyle;
    const QString none = QStringLiteral("--");
    if (std::optional<Period> period = periodOf(style))
        return percentText(periodFraction(*period, at));
    switch (style) {
    case S::lunar:
        if (std::optional<QString> text = sources.lunarText(at))
            return *text;
        return chineseDate(at);
    case S::weekday:
        return L10n::formatter(QStringLiteral("EEE"))->format(at);
    case S::time:
        return L10n::formatter(QStringLiteral("jm"))->format(at);
    case S::charge:
        return percentText(battery ? std::optional(battery->fraction) : std::nullopt);
    case S::cpu:
        return percentText(sources.systemStats().cpu);
    case S::memory:
        return percentText(memoryFraction(sources.systemStats()));
    case S::disk: {
        SystemFigures stats = sources.systemStats();
        return percentText(ratio(stats.diskUsed, stats.diskTotal, 1));
    }
    case S::cpuMemory: {
        SystemFigures stats = sources.systemStats();
        return percentText(stats.cpu) + QStringLiteral(" / ") + percentText(memoryFraction(stats));
    }
    case S::fileShelf:
        return QString::number(sources.shelfCount());
    case S::calendar:
    case S::date:
    case S::battery:
    case S::network:
        // Drawn from their own parts; the text is a plain fallback.
        return none;
    default:
        break;
    }

    std::optional<CompactWeather> w = sources.compactNow(at);
    if (!w)
        return none;
    auto degrees = [&](std::optional<double> v) { return v && std::isfinite(*v) ? sources.degrees(*v) : none; };
    switch (style) {
    case S::condition:
        return sources.conditionText(w->code);
    case S::range:
        if (!w->low || !w->high)
            return none;
        return degrees(w->low) + QChar(0x2013) + degrees(w->high);
    case S::humidity:
        return percentText(scaled(w->humidity, 0.01));
    case S::wind: {
        QString speed = sources.mph() ? numberText(scaled(w->windSpeed, 0.621371), QStringLiteral(" mph"))
                                      : numberText(w->windSpeed, QStringLiteral(" km/h"));
        if (w->windDirection)
            speed += QStringLiteral(" · ") + numberText(w->windDirection, QStringLiteral("°"));
        return speed;
    }
    case S::direction:
        return numberText(w->windDirection, QStringLiteral("°"));
    case S::uv:
        return numberText(w->uv, QString());
    case S::sunriseSunset:
        if (!w->sunrise || !w->sunset)
            return none;
        return *w->sunrise + QStringLiteral(" / ") + *w->sunset;
    case S::pressure:
        return numberText(w->pressure, QStringLiteral(" hPa"));
    case S::temperature:
        return degrees(w->temperature);
    case S::visibility:
        return numberText(scaled(w->visibility, 0.001), QStringLiteral(" km"));
    case S::apparent:
        return degrees(w->apparent);
    case S::precipitation:
        return percentText(scaled(w->precipitation, 0.01));
    default:
        return none;
    }
}

std::optional<double> fraction(
    CompactStyle style, const QDateTime& at, const std::optional<BatteryStatus>& battery, CompactSources& sources)
{
    if (std::optional<Period> period = periodOf(style))
        return periodFraction(*period, at);
    switch (style) {
    case CompactStyle::battery:
    case CompactStyle::charge:
        return battery ? std::optional(battery->fraction) : std::nullopt;
    case CompactStyle::cpu:
        return sources.systemStats().cpu;
    case CompactStyle::memory:
        return memoryFraction(sources.systemStats());
    case CompactStyle::disk: {
        SystemFigures stats = sources.systemStats();
        return ratio(stats.diskUsed, stats.diskTotal, 1);
    }
    case CompactStyle::humidity:
    case CompactStyle::precipitation: {
        std::optional<CompactWeather> w = sources.compactNow(at);
        if (!w)
            return std::nullopt;
        return scaled(style == CompactStyle::humidity ? w->humidity : w->precipitation, 0.01);
    }
    default:
        return std::nullopt;
    }
}

QString liveSymbol(CompactStyle style, const QDateTime& now, CompactSources& sources)
{
    if (style == CompactStyle::condition)
        if (std::optional<CompactWeather> w = sources.compactNow(now))
            return sources.conditionSymbol(w->code, w->isDay);
    return CompactStyles::symbol(style);
}

}
