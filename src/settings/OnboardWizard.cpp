/*
 * Decides at launch whether the first-run wizard comes up, with the quiet variable checked before
 * the stored completion flag.
 */
#include "settings/OnboardWizard.h"

#include "platform/UserDefaults.h"
#include "settings/OnboardWizardModel.h"

namespace OnboardWizard {

bool presentIfNeeded(const Environment& environment)
{
    // Done ahead of the early returns, so the model has both providers even if the wizard is only
    // opened later.
    if (environment.presenter) {
        environment.presenter->model().island = environment.island;
        environment.presenter->model().claudeSetup = environment.claudeSetup;
    }
    if (environment.environment && environment.environment("TARNLIGHT_QUIET") == std::optional<std::string>("1"))
        return false;
    // A flag that was never stored counts as not completed.
    if (environment.defaults->boolean(OnboardWizardModel::doneKey).value_or(false))
        return false;
    if (environment.presenter)
        environment.presenter->show(std::nullopt);
    return true;
}

}
