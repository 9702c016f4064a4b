#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

// A date format for one locale, in the time zone that was current when it was made. L10n::formatter()
// builds these from templates and keeps them until the next revision.
class DateFormatter {
public:
    // `pattern` is an ICU date pattern ("EEE", "h:mm a", …); `localeName` a BCP 47 name.
    DateFormatter(const QString& pattern, const QString& localeName);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    QString pattern() const { return m_pattern; }
    QString format(qint64 msecsSinceEpoch) const;
    QString format(const QDateTime& moment) const;

private:
    QString m_pattern;
    std::unique_ptr<icu::SimpleDateFormat> m_format;
};
