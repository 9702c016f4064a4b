#include "IslandFixture.h"
#include "island/IslandBand.h"
#include "island/IslandDrawing.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/PagelessSources.h"
#include "island/SystemLevels.h"
#include "platform/FakeAudioOutput.h"
#include "platform/FakeBacklight.h"
#include "platform/RecordingSurface.h"

#include <gtest/gtest.h>

namespace {

// Counts the backlight readings, so the brightness poll shows on which frames it ran.
class CountingBacklight final : public FakeBacklight {
public:
    int reads = 0;
    std::optional<float> level(std::uint32_t display) override
    {
        ++reads;
        return FakeBacklight::level(display);
    }
};

class LevelSources final : public LoneBandSources {
public:
    SystemLevels* levels = nullptr;
    SystemLevels* systemLevels(IslandController&) override { return levels; }
};

class LevelDisplayTest : public ::testing::Test, public IslandFixture {
protected:
    FakeAudioOutput audio;
    CountingBacklight backlight;
    std::unique_ptr<SystemLevels> levels;
    std::shared_ptr<LevelSources> sources = std::make_shared<LevelSources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(sources);
    std::shared_ptr<IslandGeometry> geometry
        = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    std::unique_ptr<IslandController> c;

    void SetUp() override
    {
        audio.defaultID = 1;
        audio.devices[1] = {};
        levels = std::make_unique<SystemLevels>(audio, backlight, [this] { return uptime; });
        levels->start();
        sources->levels = levels.get();
        IslandController::Environment parts = env();
        parts.geometry = geometry;
        parts.band = band;
        c = island(parts);
    }

    const LevelHUD& hud() { return band->levelDisplay(); }
    double panelHeight() { return IslandGeometry::panelSize(*c).height; }
    RectF track() { return levelTrackFrame(IslandBand::levelFrame(*c), hud().heat.value(uptime)); }
    bool logged(const std::string& line)
    {
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(LevelDisplayTest, ASystemChangeShowsTheDisplayLogsItAndGrowsTheWindowOnly)
{
    geometry->setWindowHeight(*c, 200);
    ASSERT_EQ(panelHeight(), 200);
    band->noteSystemLevel(*c, { LevelKind::volume, 0.5f, false, 0.4f });
    EXPECT_EQ(hud().target, 0.5);
    EXPECT_TRUE(band->levelShown(*c) || hud().presence.to > 0.02);
    EXPECT_TRUE(logged("level volume 0.50 mute=0"));
    // 1117-point screen, ratio 0.88: B = min(floor(982.96), 1053) = 982.
    EXPECT_EQ(panelHeight(), 982);

    // Never shrinks.
    geometry->setWindowHeight(*c, 1000);
    band->noteSystemLevel(*c, { LevelKind::volume, 0.6f, false, 0.5f });
    EXPECT_EQ(panelHeight(), 1000);

    // An approval card asks for 30 more.
    geometry->setWindowHeight(*c, 200);
    sessionsOf(*c).card = ApprovalView {};
    band->noteSystemLevel(*c, { LevelKind::volume, 0.7f, false, 0.6f });
    EXPECT_EQ(panelHeight(), 1012);
}

TEST_F(LevelDisplayTest, TheLayoutEditorKeepsTheWindowAndADragIgnoresSystemChanges)
{
    enterEditMode(c->editor());
    // Entering spans the panel over the screen; the test's own height stands in for that one.
    geometry->setWindowHeight(*c, 200);
    band->noteSystemLevel(*c, { LevelKind::brightness, 0.3f, false, 0.2f });
    EXPECT_EQ(hud().kind, LevelKind::brightness) << "the display still shows";
    EXPECT_EQ(panelHeight(), 200);
    // Left half way through its fade-in: it fades out from there.
    uptime += 0.1;
    c->editor().endEdit(QStringLiteral("test"));
    geometry->setWindowHeight(*c, 200);
    ASSERT_GE(c->editor().editT().value(uptime), 0.01);
    band->noteSystemLevel(*c, { LevelKind::brightness, 0.4f, false, 0.3f });
    EXPECT_EQ(panelHeight(), 200) << "nor while the editor is leaving";

    uptime += 1;
    band->beginLevelDrag(*c, LevelKind::volume, 0.2, false, uptime);
    band->noteSystemLevel(*c, { LevelKind::brightness, 0.9f, false, 0.4f });
    EXPECT_EQ(hud().kind, LevelKind::volume);
    EXPECT_EQ(hud().target, 0.2);
}

// The backlight tells no one of a change. While the level display shows, its brightness is read 30 times a
// second (every other frame at 60, the fastest rate) at every frame rate; between displays the frames read
// nothing and ask nothing for it (the island's own timer reads it then).
TEST_F(LevelDisplayTest, TheBrightnessIsPolledThirtyTimesASecondWhileTheDisplayShows)
{
    for (double rate : { 10.0, 15.0, 60.0 }) {
        SCOPED_TRACE(std::to_string(int(rate)) + " frames a second");
        uptime += 100;
        band->noteSystemLevel(*c, { LevelKind::brightness, 0.5f, false, 0.4f });
        uptime += 0.05;
        ASSERT_TRUE(band->levelBusy(*c));
        const int before = backlight.reads;
        // Half a second of frames.
        for (int frame = 0; frame < int(rate / 2); ++frame) {
            c->requests().take(uptime);
            band->stepLevelHUD(*c, 1 / rate);
            uptime += 1 / rate;
        }
        ASSERT_TRUE(band->levelBusy(*c)) << "the display still shows half a second on";
        EXPECT_NEAR(backlight.reads - before, int(rate / 2) / rate * std::min(rate, 30.0), 1);
        // Long after: the display has gone, and frames read nothing.
        uptime += 30;
        for (int frame = 0; frame < 600 && band->levelBusy(*c); ++frame) {
            band->stepLevelHUD(*c, 1 / rate);
            uptime += 1 / rate;
        }
        ASSERT_FALSE(band->levelBusy(*c));
        const int idle = backlight.reads;
        c->requests().take(uptime);
        band->stepLevelHUD(*c, 1 / rate);
        EXPECT_EQ(backlight.reads, idle);
        EXPECT_FALSE(c->requests().asked().has(Need::readings));
    }
}

TEST_F(LevelDisplayTest, APressAtTheLeftEndWritesZeroAndADragPastItStretches)
{
    band->noteSystemLevel(*c, { LevelKind::volume, 0.5f, false, 0.4f });
    uptime += 0.3;
    const RectF t = track();
    ASSERT_GT(t.width, 1);
    // Outside the capsule: not taken.
    EXPECT_FALSE(band->levelMouseDown(*c, { t.minX(), t.midY() + 200 }));
    EXPECT_FALSE(band->levelMouseDown(*c, { std::nan(""), t.midY() }));

    const int writes = audio.devices[1].volumeWrites;
    ASSERT_TRUE(band->levelMouseDown(*c, { t.minX(), t.midY() }));
    EXPECT_TRUE(hud().dragging);
    EXPECT_EQ(hud().target, 0);
    EXPECT_GT(audio.devices[1].volumeWrites, writes);
    EXPECT_EQ(audio.devices[1].volume, 0.0f);
    EXPECT_TRUE(logged("level scrub begin volume"));

    uptime += 0.05;
    band->levelScrub(*c, t.minX() - 60);
    EXPECT_EQ(hud().target, 0);
    EXPECT_EQ(hud().region, -1);
    band->levelMouseUp(*c, t.minX() - 60);
    EXPECT_FALSE(hud().dragging);
    EXPECT_TRUE(logged("level scrub end volume 0.00"));
}

TEST_F(LevelDisplayTest, APressTakesTheSystemsLevelAndAScrubUnmutes)
{
    audio.devices[1].volume = 0.8f;
    audio.devices[1].muted = true;
    band->noteSystemLevel(*c, { LevelKind::volume, 0.5f, false, 0.4f });
    const RectF t = track();
    ASSERT_TRUE(band->levelMouseDown(*c, { t.midX(), t.midY() }));
    // The press itself moves the level to the pointer, and setting a level lifts the mute.
    EXPECT_NEAR(hud().target, 0.5, 0.02);
    EXPECT_FALSE(hud().muted);
    EXPECT_NEAR(*audio.devices[1].volume, 0.5, 0.02);
    band->levelMouseUp(*c, t.midX());
    EXPECT_FALSE(hud().dragging);
}

TEST_F(LevelDisplayTest, TheIslandDrawsTheDisplayOnlyWhileItShows)
{
    IslandDrawingSources drawing;
    const RectF island = geometry->currentIsland(*c);
    RecordingSurface hidden;
    drawing.drawLevelHUD(*c, hidden, island);
    EXPECT_TRUE(hidden.calls().empty());

    band->noteSystemLevel(*c, { LevelKind::volume, 0.5f, false, 0.4f });
    uptime += 0.3;
    RecordingSurface shown;
    drawing.drawLevelHUD(*c, shown, island);
    EXPECT_FALSE(shown.callsOf(RecordingSurface::Kind::fill).empty());
    EXPECT_FALSE(shown.callsOf(RecordingSurface::Kind::text).empty());
    // The geometry's hit test and window floor follow the display.
    EXPECT_GT(geometry->levelWindowFloor(*c), 60);
}

}
