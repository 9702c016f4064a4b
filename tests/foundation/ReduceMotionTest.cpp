#include "foundation/ReduceMotion.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct MotionCase {
    const char* name;
    std::optional<bool> forced;
    bool system;
    bool reduced;
};

TEST(ReduceMotion, AForcedValueDecidesElseTheDesktop)
{
    const MotionCase cases[] = {
        { "desktop animates", std::nullopt, false, false },
        { "desktop without animations", std::nullopt, true, true },
        { "forced off over the desktop", false, true, false },
        { "forced on over the desktop", true, false, true },
    };
    for (const MotionCase& c : cases) {
        ReduceMotion::setForced(c.forced);
        ReduceMotion::setSystemSetting(c.system);
        EXPECT_EQ(ReduceMotion::on(), c.reduced) << c.name;
    }
    ReduceMotion::setForced(std::nullopt);
    ReduceMotion::setSystemSetting(false);
}

} // namespace
