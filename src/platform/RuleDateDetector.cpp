#include "platform/RuleDateDetector.h"

#include "platform/DateGrammar.h"

#include <memory>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace {

// Wall-clock days and times in one time zone.
class WallCalendar {
public:
    explicit WallCalendar(const QByteArray& timeZoneID)
    {
        std::unique_ptr<icu::TimeZone> zone;
        if (timeZoneID.isEmpty()) {
            zone.reset(icu::TimeZone::createDefault());
        } else {
            zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID.toStdString())));
            // ICU answers an unknown id with a stand-in zone at UTC; a wrong zone would shift every date.
            if (!zone || *zone == icu::TimeZone::getUnknown())
                return;
        }
        if (!zone)
            return;
        UErrorCode status = U_ZERO_ERROR;
        auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
        // Proleptic Gregorian, as the grammar counts days; no switch to the Julian calendar in 1582.
        calendar->setGregorianChange(U_DATE_MIN, status);
        calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        if (U_SUCCESS(status))
            m_calendar = std::move(calendar);
    }

    std::optional<CivilDate> day(const QDateTime& moment)
    {
        if (!m_calendar)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(UDate(moment.toMSecsSinceEpoch()), status);
        const CivilDate date { m_calendar->get(UCAL_EXTENDED_YEAR, status), m_calendar->get(UCAL_MONTH, status) + 1,
            m_calendar->get(UCAL_DATE, status) };
        if (U_FAILURE(status))
            return std::nullopt;
        return date;
    }

    std::optional<QDateTime> instant(CivilDate date, int hour, int minute)
    {
        if (!m_calendar)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->clear();
        m_calendar->set(UCAL_EXTENDED_YEAR, date.year);
        m_calendar->set(UCAL_MONTH, date.month - 1);
        m_calendar->set(UCAL_DATE, date.day);
        m_calendar->set(UCAL_HOUR_OF_DAY, hour);
        m_calendar->set(UCAL_MINUTE, minute);
        const UDate moment = m_calendar->getTime(status);
        const int offset = m_calendar->get(UCAL_ZONE_OFFSET, status) + m_calendar->get(UCAL_DST_OFFSET, status);
        if (U_FAILURE(status))
            return std::nullopt;
        // A fixed offset, not a zone: cheaper to make, and the instant shows which side of a clock change it is.
        return QDateTime::fromMSecsSinceEpoch(qint64(moment), Qt::OffsetFromUTC, offset / 1000);
    }

private:
    std::unique_ptr<icu::GregorianCalendar> m_calendar;
};

}

RuleDateDetector::RuleDateDetector(QByteArray timeZoneID)
    : m_timeZoneID(std::move(timeZoneID))
{
}

std::vector<DetectedDate> RuleDateDetector::matches(const QString& text, const QDateTime& now) const
{
    if (text.isEmpty() || !now.isValid())
        return {};
    WallCalendar calendar(m_timeZoneID);
    const std::optional<CivilDate> today = calendar.day(now);
    if (!today)
        return {};
    std::vector<DetectedDate> found;
    for (const WallDateMatch& match : scanWallDates(text, *today))
        found.push_back({ match.start, match.length, calendar.instant(match.day, match.hour, match.minute) });
    return found;
}
