#include "app/UrlIntake.h"

#include "sessions/ExternalNotice.h"

#include <gtest/gtest.h>

namespace {

class UrlIntakeTest : public testing::Test {
protected:
    UrlIntake::Island island { [this](const ExternalNotice& n) { titles << QString::fromStdString(n.title); },
        [this](const QString& line) { log << line; } };
    QStringList titles;
    QStringList log;
};

TEST_F(UrlIntakeTest, OnlyTheFirstThreeLinksOfAnEventCount)
{
    QStringList urls;
    for (int i = 1; i <= 5; ++i)
        urls << QStringLiteral("tarnlight://notify?title=n%1").arg(i);
    UrlIntake::open(urls, &island);
    EXPECT_EQ(titles, (QStringList { "n1", "n2", "n3" }));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(UrlIntakeTest, RefusedLinksCountTowardsTheThreeAndAreLogged)
{
    UrlIntake::open({ "tarnlight://notify?app=x", "tarnlight://notify?title=ok", "https://example.org",
                        "tarnlight://notify?title=late" },
        &island);
    EXPECT_EQ(titles, QStringList { "ok" });
    EXPECT_EQ(log, (QStringList { "url refused: title is required", "url refused: bad URL: scheme is not tarnlight" }));
}

TEST_F(UrlIntakeTest, WithoutAnIslandLinksAreDroppedWithoutATrace)
{
    UrlIntake::open({ "tarnlight://notify?title=x", "tarnlight://notify" }, nullptr);
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(UrlIntakeTest, NonAsciiLinksArriveWhole)
{
    UrlIntake::open({ QStringLiteral("tarnlight://notify?title=%E6%9E%84%E5%BB%BA&status=done"),
                        QStringLiteral("tarnlight://notify?title=完成") },
        &island);
    EXPECT_EQ(titles, (QStringList { "构建", "完成" }));
}

}
