#include "settings/ResetLabel.h"

#include "foundation/IcuText.h"
#include "foundation/L10n.h"
#include "quota/QuotaLook.h"

#include <algorithm>
#include <cmath>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <vector>

namespace {

constexpr double day = 86400;
constexpr double week = 604800;

const QString dash = QStringLiteral("—");

// The short unit text of the interface's locale ("59 min", "1 hr, 5 min"); nothing when ICU has none.
QString durationText(double hours, double minutes)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(L10n::localeName().toStdString(), status);
    if (U_FAILURE(status))
        locale = icu::Locale::getRoot();
    status = U_ZERO_ERROR;
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_SHORT, status);
    std::vector<icu::Measure> measures;
    if (hours > 0)
        measures.emplace_back(icu::Formattable(hours), icu::MeasureUnit::createHour(status), status);
    // Zero minutes after whole hours are left out, as "2 hr".
    if (minutes > 0 || measures.empty())
        measures.emplace_back(icu::Formattable(minutes), icu::MeasureUnit::createMinute(status), status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), int32_t(measures.size()), text, position, status);
    if (U_FAILURE(status) || text.isEmpty())
        return {};
    return fromIcu(text);
}

}

QString resetLabel(const std::optional<QDateTime>& reset, const QDateTime& now)
{
    if (!reset || !reset->isValid() || !now.isValid())
        return dash;
    const double distance = (reset->toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000.0;
    if (!std::isfinite(distance))
        return dash;
    if (distance <= 0)
        return L(QStringLiteral("已重置"));
    if (distance < day) {
        // Whole minutes, cut down, so a reset 59 min 59 s away never reads as an hour. Within the last
        // minute the text stays "1 min": "0 min" would read as already reset while it has not.
        double minutes = std::floor(distance / 60);
        QString text;
        if (distance < 3600) {
            text = durationText(0, std::max(1.0, minutes));
        } else {
            double hours = std::floor(minutes / 60);
            text = durationText(hours, minutes - hours * 60);
        }
        return text.isEmpty() ? dash : text;
    }
    if (distance < week)
        return QuotaLook::date(*reset, QStringLiteral("EEEHHmm"));
    return QuotaLook::date(*reset, QStringLiteral("MMMdHHmm"));
}
