#include "settings/kit/Spinner.h"

#include "foundation/ReduceMotion.h"

#include <QTest>
#include <gtest/gtest.h>

// The spinner turns only while shown, and stands still with motion reduced.
TEST(Spinner, TurnsWhileShownUnlessMotionIsReduced)
{
    for (bool reduced : { false, true }) {
        SCOPED_TRACE(reduced ? "reduced" : "moving");
        ReduceMotion::setForced(reduced);
        Spinner spinner(14);
        EXPECT_EQ(spinner.size(), QSize(14, 14));
        EXPECT_EQ(spinner.focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(spinner.turning());
        spinner.show();
        EXPECT_EQ(spinner.turning(), !reduced);
        int start = spinner.phase();
        QTest::qWait(200);
        EXPECT_EQ(spinner.phase() != start, !reduced);
        spinner.hide();
        EXPECT_FALSE(spinner.turning());
    }
    ReduceMotion::setForced(std::nullopt);
}
