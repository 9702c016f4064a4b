/*
 * Checks the saved form of the desktop pet's settings and the arithmetic that places its panel on
 * a screen. Nothing here opens a window: files, screens and frames go in as plain values and the
 * results are compared with worked numbers. Positions are stored relative to the origin of their
 * screen, while frames are in the space shared by both screens, so most placement tests cross from
 * one to the other.
 */
#include "cat/DesktopPetFile.h"
#include "cat/DesktopPetGeometry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace DesktopPetGeometry;

// Two screens side by side (y up): a laptop panel with a 30-point bar at the top, and DP-1 to its right.
const std::vector<PetScreen> screens = {
    { QStringLiteral("eDP-1"), { 0, 0, 1512, 982 }, { 0, 0, 1512, 952 } },
    { QStringLiteral("DP-1"), { 1512, 0, 2560, 1440 }, { 1512, 0, 2560, 1410 } },
};

// Compares side by side with a small tolerance, because panel sizes are products of decimals such
// as 1.64 and need not be exact in a double. The name tells which table row failed.
void expectRect(const RectF& a, const RectF& b, const char* name)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << name;
    EXPECT_NEAR(a.y, b.y, 1e-9) << name;
    EXPECT_NEAR(a.width, b.width, 1e-9) << name;
    EXPECT_NEAR(a.height, b.height, 1e-9) << name;
}

TEST(DesktopPetFile, ReadsWhatItWritesAndRefusesWhatItCannotTrust)
{
    DesktopPetFile file;
    file.enabled = true;
    file.size = DesktopPetSize::large;
    file.positions[QStringLiteral("DP-1")] = { 1200, 48 };
    file.lastScreen = QStringLiteral("DP-1");
    // fromJson gives an optional, and an empty one is unequal to any file, so a refusal fails here
    // as well.
    EXPECT_EQ(DesktopPetFile::fromJson(file.toJson()), file);
    // Without a last screen the key is left out altogether, not written as null or as empty text.
    EXPECT_FALSE(DesktopPetFile {}.toJson().contains("lastScreen"));

    struct Row {
        const char* name;
        const char* json;
        bool reads;
    };
    // A missing key, a wrong type or an unknown word refuses the whole file. The bad position
    // entries tested further down are treated more gently.
    const std::vector<Row> rows = {
        { "all keys", R"({"enabled":false,"size":"small","clickThrough":true,"positions":{}})", true },
        { "an unknown size word", R"({"enabled":false,"size":"huge","clickThrough":true,"positions":{}})", false },
        { "no positions", R"({"enabled":false,"size":"small","clickThrough":true})", false },
        { "a flag of the wrong type", R"({"enabled":1,"size":"small","clickThrough":true,"positions":{}})", false },
        { "a last screen that is not text",
            R"({"enabled":true,"size":"small","clickThrough":false,"positions":{},"lastScreen":3})", false },
        { "not an object", R"([1,2])", false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(DesktopPetFile::fromJson(nlohmann::json::parse(row.json)).has_value(), row.reads) << row.name;

    // Position entries that are not exactly two numbers are dropped, the rest kept.
    auto read = DesktopPetFile::fromJson(nlohmann::json::parse(
        R"({"enabled":true,"size":"medium","clickThrough":false,
            "positions":{"a":[1,2],"b":[1],"c":[1,2,3],"d":["1",2],"e":{"x":1}}})"));
    // Has to stop the test on failure, since the next lines read through the optional.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->positions.size(), 1u);
    EXPECT_EQ(read->positions.at(QStringLiteral("a")), (std::array<double, 2> { 1, 2 }));
}

TEST(DesktopPetGeometry, SizesAndTheCatRectangle)
{
    EXPECT_EQ(DesktopPetSizes::height(DesktopPetSize::small), 56);
    EXPECT_EQ(DesktopPetSizes::height(DesktopPetSize::medium), 84);
    EXPECT_EQ(DesktopPetSizes::height(DesktopPetSize::large), 120);
    // The panel is 1.64 times the cat's height wide and 1.32 times high: 84 gives 137.76 by
    // 110.88.
    const SizeF medium = panelSize(84);
    EXPECT_NEAR(medium.width, 137.76, 1e-9);
    EXPECT_NEAR(medium.height, 110.88, 1e-9);
    // h = 100: the root at (82, 70), so the design box spans x 12 … 152 and y 20 … 120; its part x 4 … 96,
    // y −1 … 92.5 is (16, 19, 92, 93.5), grown by 4 and 2.
    expectRect(catRect(100), { 16 - 4, 19 - 2, 92 + 8, 93.5 + 4 }, "h 100");
}

TEST(DesktopPetGeometry, RestoresOntoTheRightScreen)
{
    const SizeF panel = panelSize(84);
    struct Row {
        const char* name;
        DesktopPetFile file;
        RectF expected;
    };
    DesktopPetFile onDP;
    onDP.positions[QStringLiteral("DP-1")] = { 300, 200 };
    onDP.lastScreen = QStringLiteral("DP-1");
    DesktopPetFile gone = onDP;
    // The stored place on DP-1 is still in this file, yet it must not be used: the last screen is
    // unknown, so the main screen decides, and that has no stored place.
    gone.lastScreen = QStringLiteral("HDMI-9");
    DesktopPetFile offScreen;
    // 1500 plus the width of 137.76 would end at 1637.76, past the edge at 1512, so x comes back
    // to 1374.24 and y rises from -40 to 0.
    offScreen.positions[QStringLiteral("eDP-1")] = { 1500, -40 };
    DesktopPetFile huge;
    huge.positions[QStringLiteral("eDP-1")] = { 1e300, -1e300 };
    const std::vector<Row> rows = {
        { "a first start: the default corner", {}, { 1512 - panel.width - 48, 48, panel.width, panel.height } },
        { "the last screen first", onDP, { 1512 + 300, 200, panel.width, panel.height } },
        { "the main screen when the last one is gone", gone,
            { 1512 - panel.width - 48, 48, panel.width, panel.height } },
        { "partly off screen: pulled inside", offScreen, { 1512 - panel.width, 0, panel.width, panel.height } },
        { "absurd coordinates: clamped, not overflowed", huge, { 1512 - panel.width, 0, panel.width, panel.height } },
    };
    for (const Row& row : rows) {
        // The 0 is the index of the main screen in the list, here eDP-1.
        std::optional<RectF> frame = restoredFrame(row.file, screens, 0, panel);
        ASSERT_TRUE(frame) << row.name;
        expectRect(*frame, row.expected, row.name);
    }
    // With no screen at all there is no frame, rather than an invented one.
    EXPECT_FALSE(restoredFrame({}, {}, std::nullopt, panel));
}

TEST(DesktopPetGeometry, RemembersThePlaceOnItsScreen)
{
    const SizeF panel = panelSize(84);
    // The panel's x of 2712 less the screen's origin at 1512 gives the stored 1200. The log line
    // keeps the shared coordinates.
    Remembered r = remember({}, screens[1], { 2712, 48, panel.width, panel.height });
    EXPECT_EQ(r.logLine, QStringLiteral("pet remember DP-1 2712,48"));
    EXPECT_EQ(r.file.positions.at(QStringLiteral("DP-1")), (std::array<double, 2> { 1200, 48 }));
    EXPECT_EQ(r.file.lastScreen, QStringLiteral("DP-1"));

    // Dragged past the top: clamped before it is stored.
    r = remember({}, screens[0], { 100, 2000, panel.width, panel.height });
    // The limit is the visible height of 952, below the bar, and not the full 982: 952 - 110.88 =
    // 841.12. The returned frame is clamped like the stored place, so the two agree.
    EXPECT_NEAR(r.frame.y, 952 - panel.height, 1e-9);
    EXPECT_NEAR(r.file.positions.at(QStringLiteral("eDP-1"))[1], 952 - panel.height, 1e-9);
}

TEST(DesktopPetGeometry, ResizingKeepsTheMiddleAndTheBottom)
{
    const SizeF medium = panelSize(84);
    const SizeF large = panelSize(120);
    // The middle lies at 600 + 68.88 = 668.88. The large panel is 196.8 wide, so its x must move
    // left to 570.48 to keep it.
    const RectF before { 600, 100, medium.width, medium.height };
    RectF after = resized(before, large, screens[0].visible);
    EXPECT_NEAR(after.midX(), before.midX(), 1e-9);
    EXPECT_NEAR(after.minY(), 100, 1e-9);
    EXPECT_NEAR(after.width, large.width, 1e-9);
    // At the right edge the larger panel is pulled back inside.
    after = resized({ 1512 - medium.width, 0, medium.width, medium.height }, large, screens[0].visible);
    // Keeping the middle at 1443.12 would put the right edge at 1541.52, so here the clamp wins
    // over the middle.
    EXPECT_NEAR(after.maxX(), 1512, 1e-9);
    // Without a screen there is nothing to clamp to.
    after = resized({ 1512 - medium.width, 0, medium.width, medium.height }, large, std::nullopt);
    EXPECT_GT(after.maxX(), 1512);
}

}
