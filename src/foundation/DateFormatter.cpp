/*
 * Formats moments through an ICU SimpleDateFormat that the constructor prepares once, with
 * pattern, locale and time zone fixed from then on.
 */
#include "foundation/DateFormatter.h"

#include "foundation/IcuText.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

DateFormatter::DateFormatter(const QString& pattern, const QString& localeName)
    : m_pattern(pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(localeName.toStdString(), status);
    // ICU calls do nothing when handed a failed status, so an unreadable locale name must not
    // block making the format.
    status = U_ZERO_ERROR;
    m_format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
    if (U_FAILURE(status)) {
        // A pattern ICU refuses still formats something readable rather than nothing.
        status = U_ZERO_ERROR;
        m_format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd HH:mm"), locale, status);
    }
    if (m_format)
        m_format->adoptTimeZone(icu::TimeZone::createDefault());
}

// Defined here because unique_ptr needs the complete SimpleDateFormat, which the header only
// declares.
DateFormatter::~DateFormatter() = default;

QString DateFormatter::format(qint64 msecsSinceEpoch) const
{
    if (!m_format)
        return {};
    icu::UnicodeString out;
    // UDate also counts milliseconds since the epoch, so no scaling is needed.
    m_format->format(static_cast<UDate>(msecsSinceEpoch), out);
    return fromIcu(out);
}

QString DateFormatter::format(const QDateTime& moment) const
{
    return format(moment.toMSecsSinceEpoch());
}
