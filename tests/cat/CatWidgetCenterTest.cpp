#include "cat/CatWidgetCenter.h"

#include "platform/NotificationCenter.h"
#include "support/TempDir.h"
#include "widgets/WidgetStore.h"

#include <QObject>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace {

class CatWidgetCenterTest : public testing::Test {
protected:
    double wall = 1'700'000'000;
    NotificationCenter center;
    QObject owner;
    int posts = 0;
    int renders = 0;
    bool renderFails = false;
    std::unique_ptr<CatWidgetCenter> centre = make();

    std::unique_ptr<CatWidgetCenter> make()
    {
        center.addObserver(CatWidgetCenter::didChange, &owner, [this](const auto&) { ++posts; });
        CatWidgetCenter::Environment env;
        env.wallNow = [this] { return wall; };
        env.center = &center;
        env.render = [this](CatState, double height) -> std::optional<QImage> {
            ++renders;
            if (renderFails)
                return std::nullopt;
            const int side = static_cast<int>(height);
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        };
        return std::make_unique<CatWidgetCenter>(env);
    }

    std::vector<CatState> historyStates() const
    {
        std::vector<CatState> states;
        for (const CatSpan& span : centre->history())
            states.push_back(span.state);
        return states;
    }
};

TEST_F(CatWidgetCenterTest, TheHistoryKeepsTheLastHourBeyondTheFirstTwo)
{
    centre->update(CatState::fishing, { QStringLiteral("a") }, false);
    wall += 600;
    centre->update(CatState::working, {}, false);
    wall += 600;
    centre->update(CatState::busy, {}, false);
    EXPECT_EQ(historyStates(), (std::vector<CatState> { CatState::fishing, CatState::working, CatState::busy }));

    // The fishing span ended (working began) over an hour before the next change: dropped, while more
    // than two remain.
    wall += 3100;
    centre->update(CatState::happy, {}, false);
    EXPECT_EQ(historyStates(), (std::vector<CatState> { CatState::working, CatState::busy, CatState::happy }));
    wall += 7200;
    centre->update(CatState::fishing, {}, false);
    EXPECT_EQ(historyStates(), (std::vector<CatState> { CatState::happy, CatState::fishing }));
    EXPECT_EQ(centre->revision(), 5);
    EXPECT_EQ(posts, 5);
}

TEST_F(CatWidgetCenterTest, AHundredQuickChangesLeaveTheLastEighty)
{
    for (int i = 0; i < 100; ++i) {
        wall += 1;
        centre->update(i % 2 ? CatState::working : CatState::busy, {}, false);
    }
    ASSERT_EQ(centre->history().size(), 80u);
    EXPECT_EQ(centre->history().front().start, 1'700'000'000 + 21);
    EXPECT_EQ(centre->history().back().start, wall);
}

TEST_F(CatWidgetCenterTest, TheSameStateOnlyReplacesTheLines)
{
    centre->update(CatState::working, { QStringLiteral("one") }, false);
    const double since = centre->since();
    wall += 30;
    centre->update(CatState::working, { QStringLiteral("two") }, false);
    EXPECT_EQ(centre->reasonParts(), QStringList { QStringLiteral("two") });
    EXPECT_EQ(centre->since(), since);
    EXPECT_EQ(centre->history().size(), 1u);
    EXPECT_EQ(centre->revision(), 2);
}

TEST_F(CatWidgetCenterTest, APreviewLeavesNoSpanButRestartsSince)
{
    centre->update(CatState::busy, {}, false);
    wall += 10;
    centre->update(CatState::music, { QStringLiteral("preview") }, true);
    EXPECT_EQ(centre->state(), CatState::music);
    EXPECT_EQ(centre->since(), wall);
    wall += 8;
    centre->update(CatState::busy, {}, false);
    EXPECT_EQ(centre->since(), wall);
    EXPECT_EQ(historyStates(), (std::vector<CatState> { CatState::busy, CatState::busy }));

    // A preview as the very first update records nothing; the first real one still does.
    auto fresh = make();
    fresh->update(CatState::fishing, {}, true);
    EXPECT_TRUE(fresh->history().empty());
    fresh->update(CatState::fishing, {}, false);
    EXPECT_EQ(fresh->history().size(), 1u);
}

TEST_F(CatWidgetCenterTest, RefreshPostsOncePerTwentySecondsUnlessTheLinesChange)
{
    wall = 1000;
    centre->refresh({ QStringLiteral("a") });
    EXPECT_EQ(posts, 1);
    wall = 1019.9;
    centre->refresh({ QStringLiteral("a") });
    EXPECT_EQ(posts, 1);
    centre->refresh({ QStringLiteral("b") });
    EXPECT_EQ(posts, 2);
    wall = 1020;
    centre->refresh({ QStringLiteral("b") });
    EXPECT_EQ(posts, 3);
    // A clock that is not a number never reaches an integer conversion.
    wall = std::numeric_limits<double>::quiet_NaN();
    centre->refresh({ QStringLiteral("b") });
    EXPECT_EQ(posts, 4);
}

TEST_F(CatWidgetCenterTest, SetLivePostsOnlyOnAChange)
{
    centre->setLive(false, true);
    EXPECT_EQ(posts, 0);
    centre->setLive(true, false);
    EXPECT_TRUE(centre->liveShown());
    EXPECT_EQ(posts, 1);
    centre->setLive(true, true);
    EXPECT_EQ(posts, 1);
}

TEST_F(CatWidgetCenterTest, TheTimelineCoversTheWindow)
{
    struct Row {
        const char* name;
        std::vector<std::pair<CatState, double>> spans; // state, seconds before now
        std::optional<std::vector<CatSegment>> expected;
    };
    const std::vector<Row> rows = {
        { "one span over the whole window", { { CatState::busy, 4000 } }, std::nullopt },
        { "a span that began before the window starts at 0",
            { { CatState::fishing, 2000 }, { CatState::working, 900 } },
            std::vector<CatSegment> { { CatState::fishing, 0, 0.5 }, { CatState::working, 0.5, 1 } } },
        { "a span that ended before the window is skipped",
            { { CatState::music, 5000 }, { CatState::fishing, 1800 }, { CatState::busy, 450 } },
            std::vector<CatSegment> { { CatState::fishing, 0, 0.75 }, { CatState::busy, 0.75, 1 } } },
        { "a span that just began adds no segment", { { CatState::fishing, 900 }, { CatState::waiting, 0 } },
            std::nullopt },
    };
    for (const Row& row : rows) {
        auto fresh = make();
        const double now = wall;
        for (const auto& [state, ago] : row.spans) {
            wall = now - ago;
            fresh->update(state, {}, false);
        }
        wall = now;
        EXPECT_EQ(fresh->timeline(1800, now), row.expected) << row.name;
    }
}

TEST_F(CatWidgetCenterTest, StillsAreCachedPerStateAndWholeHeight)
{
    centre->update(CatState::busy, {}, false);
    ASSERT_TRUE(centre->still(47.9));
    ASSERT_TRUE(centre->still(47.2));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(centre->stillCount(), 1u);
    centre->still(60);
    EXPECT_EQ(renders, 2);

    // A new state empties the cache; a failed render is not cached.
    centre->update(CatState::happy, {}, false);
    EXPECT_EQ(centre->stillCount(), 0u);
    renderFails = true;
    EXPECT_FALSE(centre->still(47));
    EXPECT_FALSE(centre->still(47));
    EXPECT_EQ(renders, 4);
    EXPECT_EQ(centre->stillCount(), 0u);
    // Heights no rig can have are refused before rendering.
    EXPECT_FALSE(centre->still(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(centre->still(0));
    EXPECT_EQ(renders, 4);
}

TEST(CatWidgetCenterFile, FollowIsStoredAndReadBack)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard root("TARNLIGHT_DATA_ROOT", dir.file("data"));
    WidgetStore::resetGuards();
    auto makeCentre = [] {
        CatWidgetCenter::Environment env = CatWidgetCenter::Environment::standard();
        env.center = nullptr;
        return std::make_unique<CatWidgetCenter>(env);
    };
    EXPECT_TRUE(makeCentre()->file().follow);
    makeCentre()->setFollow(false);
    const std::string path = WidgetStore::folder() + "/cat.json";
    // Pretty-printed with sorted keys, like every widget file.
    EXPECT_EQ(testsupport::readFile(path), WidgetStore::detail::encode(nlohmann::json { { "follow", false } }));
    EXPECT_FALSE(makeCentre()->file().follow);

    // A malformed file or one of the wrong type reads as follow on.
    for (const char* bytes : { "{ not json", "{\"follow\": \"no\"}", "[false]" }) {
        std::ofstream(path) << bytes;
        EXPECT_TRUE(makeCentre()->file().follow) << bytes;
    }
}

TEST(CatWidgetCenterLook, ColoursAndEyes)
{
    EXPECT_EQ(CatWidgetCenter::color(CatState::working), QColor::fromRgbF(0.40f, 0.68f, 1.0f));
    EXPECT_EQ(CatWidgetCenter::color(CatState::fishing), QColor::fromRgbF(1, 1, 1, 0.42f));
    EXPECT_EQ(CatWidgetCenter::color(CatState::message), QColor::fromRgbF(0.16f, 0.76f, 0.38f));

    struct Row {
        WidgetSize size;
        SizeF card;
        PointF eyes;
    };
    const std::vector<Row> rows = {
        { WidgetSize::small, { 130, 120 }, { 65 - 37 + 31, 13 + 50.3 * 0.62 } },
        { WidgetSize::medium, { 180, 120 }, { 2 + 30, 13 + 50.3 * 0.6 } },
        { WidgetSize::large, { 180, 180 }, { 90 - 50 + 50, 4 + 50.3 } },
        { WidgetSize::wide, { 300, 180 }, { 150, 4 + 50.3 } },
    };
    for (const Row& row : rows) {
        const PointF eyes = CatWidgetCenter::eyes(row.size, row.card);
        EXPECT_NEAR(eyes.x, row.eyes.x, 1e-9);
        EXPECT_NEAR(eyes.y, row.eyes.y, 1e-9);
    }
}

}
