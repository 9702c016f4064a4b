// Linked into the test programs of the layers that show text: every test starts in the interface
// language the program started in (the system's), whatever language the test before it left set.
// Without it a test that reads English texts passes or fails by the tests that happen to run before it.
#include "foundation/L10n.h"

#include <gtest/gtest.h>

namespace {

class LanguageEachTest final : public testing::EmptyTestEventListener {
    // Programs start with the system's language. Until something asks, the language is not settled,
    // and asking here would settle it before the test can choose the system's languages.
    void OnTestStart(const testing::TestInfo&) override
    {
        if (L10n::resolvedIfSettled() && L10n::choice() != AppLanguage::system)
            L10n::set(AppLanguage::system);
    }
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new LanguageEachTest);
    return true;
}();

}
