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
        if (reduced) {
            // A while for a turn that must not come.
            QTest::qWait(200);
            EXPECT_EQ(spinner.phase(), start);
        } else {
            // A starved loop may not run the spinner's timer within a fixed pause: wait for the turn.
            EXPECT_TRUE(QTest::qWaitFor([&] { return spinner.phase() != start; }, 30000));
        }
        spinner.hide();
        EXPECT_FALSE(spinner.turning());
    }
    ReduceMotion::setForced(std::nullopt);
}
