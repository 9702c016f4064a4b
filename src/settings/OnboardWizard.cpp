#include "settings/OnboardWizard.h"

#include "platform/UserDefaults.h"
#include "settings/OnboardWizardModel.h"

namespace OnboardWizard {

void migrateOldScreenWizard(UserDefaults& defaults)
{
    if (!defaults.boolean(OnboardWizardModel::doneKey).value_or(false)
        && defaults.boolean(OnboardWizardModel::screenKey).value_or(false))
        defaults.setBool(OnboardWizardModel::doneKey, true);
}

bool presentIfNeeded(const Environment& environment)
{
    if (environment.presenter)
        environment.presenter->model().island = environment.island;
    migrateOldScreenWizard(*environment.defaults);
    if (environment.environment && environment.environment("TARNLIGHT_QUIET") == std::optional<std::string>("1"))
        return false;
    if (environment.defaults->boolean(OnboardWizardModel::doneKey).value_or(false))
        return false;
    if (environment.presenter)
        environment.presenter->show(std::nullopt);
    return true;
}

}
