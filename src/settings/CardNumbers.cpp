/*
 * Turns values into locale-aware text for the cards, counting NaN and infinities as 0; the two
 * fixed-decimal forms share one rounding step.
 */
#include "settings/CardNumbers.h"

#include "foundation/L10n.h"

#include <cmath>

namespace {

double roundedAway(double value, int decimals)
{
    double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

}

namespace CardNumbers {

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    return L10n::locale().toString(roundedAway(value, decimals), 'f', decimals);
}

QString signedFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    double rounded = roundedAway(value, decimals);
    const QLocale& locale = L10n::locale();
    // The sign is picked after rounding: −0.04 at one decimal becomes −0.0, which is not below 0,
    // so it prints "+0.0".
    QString sign = rounded < 0 ? locale.negativeSign() : locale.positiveSign();
    return sign + locale.toString(std::abs(rounded), 'f', decimals);
}

QString cutPoints(double value)
{
    double whole = std::isfinite(value) ? std::trunc(value) : 0;
    return QString::number(qint64(whole)) + QStringLiteral(" pt");
}

}
