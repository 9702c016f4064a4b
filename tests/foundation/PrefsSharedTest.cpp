#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

// The only test in this program that touches the standard defaults and the shared instance.
TEST(PrefsShared, CreationAppliesTheStoredLanguage)
{
    TempDir dir;
    EnvGuard config("XDG_CONFIG_HOME", dir.path());
    dir.write("tarnlight/defaults.json", R"({"language": "ko"})");
    Prefs& prefs = Prefs::shared();
    EXPECT_EQ(&prefs, &Prefs::shared());
    EXPECT_EQ(&prefs.defaults(), &UserDefaults::standard());
    EXPECT_EQ(L10n::choice(), AppLanguage::ko);
    EXPECT_EQ(L10n::resolved(), AppLanguage::ko);
    L10n::set(AppLanguage::system);
}
