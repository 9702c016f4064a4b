#pragma once

#include "settings/OnboardStep.h"

#include <functional>
#include <optional>
#include <string>

class OnboardWizardModel;
class UserDefaults;
class WizardClaudeSetup;
class WizardIsland;

// Whatever shows the wizard window: the window's controller, which owns the model.
class WizardPresenter {
public:
    virtual ~WizardPresenter() = default;
    virtual OnboardWizardModel& model() = 0;
    // Brings the wizard up, at `step` when one is given, else at the page last shown.
    virtual void show(std::optional<OnboardStep> step) = 0;
};

// The launch-time decision whether the first-run wizard appears.
namespace OnboardWizard {

struct Environment {
    UserDefaults* defaults = nullptr;
    std::function<std::optional<std::string>(const char* name)> environment;
    // None while the program has no wizard window: the decision still runs.
    WizardPresenter* presenter = nullptr;
    // Handed to the model before anything else, so the wizard's notices and log lines reach the island.
    std::function<WizardIsland*()> island;
    // Handed to the model likewise: the settings' Claude Code roads, which the agents step connects through.
    std::function<WizardClaudeSetup*()> claudeSetup;
};

// Once at launch: shows the wizard unless TARNLIGHT_QUIET is exactly "1" or it was completed. True when
// it asked the presenter to show (or would have, with no presenter).
//
// "tarnlight.wizard.screen" alone is no sign of a finished wizard: this wizard stores it itself when its
// screen step is passed, and there never was an earlier, screen-only wizard to migrate from. A wizard
// closed after that step comes back, at welcome, on the next launch.
bool presentIfNeeded(const Environment& environment);

}
