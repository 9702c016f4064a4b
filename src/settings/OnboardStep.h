#pragma once

#include <QString>
#include <array>
#include <optional>

// The first-run wizard's pages, in the order they are shown. The raw values are the page numbers.
enum class OnboardStep {
    welcome = 0,
    screen = 1,
    agents = 2,
    automation = 3,
    location = 4,
    finish = 5,
};

namespace OnboardSteps {

inline constexpr std::array<OnboardStep, 6> allCases = {
    OnboardStep::welcome,
    OnboardStep::screen,
    OnboardStep::agents,
    OnboardStep::automation,
    OnboardStep::location,
    OnboardStep::finish,
};

QString name(OnboardStep step);
// The step whose case name equals `text` exactly ("agents"); nothing for any other text ("Agents").
std::optional<OnboardStep> named(const QString& text);

}
