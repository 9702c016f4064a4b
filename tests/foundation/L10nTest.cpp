#include "foundation/L10n.h"

#include <gtest/gtest.h>

TEST(L10n, LooksUpTheChosenLanguage)
{
    L10n::set(AppLanguage::de);
    EXPECT_EQ(L10n::resolved(), AppLanguage::de);
    EXPECT_EQ(L(QStringLiteral("设置…")), QStringLiteral("Einstellungen …"));
    L10n::set(AppLanguage::zhHans);
    EXPECT_EQ(L(QStringLiteral("设置…")), QStringLiteral("设置…"));
}
