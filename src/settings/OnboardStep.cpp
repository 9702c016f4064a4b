/*
 * Turns wizard steps into text names and back. named() keeps no table but compares against name()
 * for each entry of allCases, so a new step must be added to both.
 */
#include "settings/OnboardStep.h"

namespace OnboardSteps {

QString name(OnboardStep step)
{
    switch (step) {
    case OnboardStep::welcome:
        return QStringLiteral("welcome");
    case OnboardStep::screen:
        return QStringLiteral("screen");
    case OnboardStep::agents:
        return QStringLiteral("agents");
    case OnboardStep::automation:
        return QStringLiteral("automation");
    case OnboardStep::location:
        return QStringLiteral("location");
    case OnboardStep::finish:
        return QStringLiteral("finish");
    }
    // Reached only by a value outside the enumerators, such as a cast number.
    return QStringLiteral("welcome");
}

std::optional<OnboardStep> named(const QString& text)
{
    for (OnboardStep step : allCases) {
        if (name(step) == text)
            return step;
    }
    return std::nullopt;
}

}
