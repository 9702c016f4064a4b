#pragma once

#include "settings/OnboardStep.h"

#include <functional>
#include <optional>
#include <string>

class OnboardWizardModel;
class UserDefaults;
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
    // None while the program has no wizard window: the decision and the migration still run.
    WizardPresenter* presenter = nullptr;
    // Handed to the model before anything else, so the wizard's notices and log lines reach the island.
    std::function<WizardIsland*()> island;
};

// A user who finished the earlier, screen-only wizard ("tarnlight.wizard.screen") counts as done.
void migrateOldScreenWizard(UserDefaults& defaults);

// Once at launch: migrates, then shows the wizard unless TARNLIGHT_QUIET is exactly "1" or it was
// completed. True when it asked the presenter to show (or would have, with no presenter).
bool presentIfNeeded(const Environment& environment);

}
