#include "IslandFixture.h"
#include "island/IslandEditorPart.h"
#include "island/IslandNotices.h"
#include "island/PagelessSources.h"
#include "island/IslandInput.h"
#include "island/IslandWidgetText.h"
#include "island/IslandLayout.h"
#include "sessions/Notice.h"
#include "sessions/WorkWatch.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetHost.h"

#include <gtest/gtest.h>

namespace {

// The settings pages the islands' inputs were asked for, in order.
struct HostCalls {
    std::vector<std::string> calls;
};

// One island's settings window as its input reaches it, writing the pages asked for into the calls.
class NamedSettingsLink final : public SettingsWindowLink {
public:
    NamedSettingsLink(HostCalls& calls, std::string name)
        : m_calls(calls)
        , m_name(std::move(name))
    {
    }
    void show(std::optional<SettingsPane> pane) override
    {
        m_calls.calls.push_back(m_name + " settings " + (pane ? std::to_string(int(*pane)) : "-"));
    }
    void refresh() override { }
    SettingsController* controller() const override { return nullptr; }

private:
    HostCalls& m_calls;
    std::string m_name;
};

// The kind of the entry running in an island's widget text editor, if one runs.
std::optional<WidgetKind> entry(IslandController& island)
{
    const WidgetEditor& editor = island.widgetArea().widgetText(island)->editor();
    const std::optional<WidgetEditorRequest>& request = editor.request();
    return editor.active() && request ? std::optional(request->kind) : std::nullopt;
}

class IslandWidgetHost : public ::testing::Test, public IslandFixture {
protected:
    HostCalls calls;
    // Each island's real chrome, which pulses its outline once for every presented notice.
    std::map<std::string, std::shared_ptr<IslandChromeDriver>> chromes;

    void SetUp() override { WidgetHost::reset(); }
    void TearDown() override { WidgetHost::reset(); }

    // The real input over a settings link named for the island; the widget area is the island's own.
    IslandController::Environment parts(const std::string& name = "primary")
    {
        IslandController::Environment p = env();
        p.input = std::make_shared<IslandInput>(
            std::make_shared<NamedSettingsLink>(calls, name), std::make_shared<testsupport::QuietInputSources>());
        chromes[name] = testsupport::quietChrome(&center);
        p.chrome = chromes[name];
        return p;
    }

    // When the island's outline last began to pulse; nothing before its first pulse.
    std::optional<double> pulsedAt(const std::string& name = "primary")
    {
        const Tween& pulse = chromes[name]->pulseSpan();
        return pulse.duration > 0 ? std::optional(pulse.start) : std::nullopt;
    }

    // Open with the stickies and the todo list laid out, so an entry can begin in either.
    static void open(IslandController& island)
    {
        island.open().snapTo(1);
        island.open().requestOpen(island.open().openIntent(), island.now());
        placeCanvas(island, WidgetKind::stickies, 500, 900, { 200, 120 });
        placeCanvas(island, WidgetKind::todo, 720, 900, { 200, 120 });
    }
};

} // namespace

TEST_F(IslandWidgetHost, ThePrimarysStartInstallsAllFourHooks)
{
    auto primary = island(parts());
    open(*primary);
    WidgetEditorRequest request;
    request.kind = WidgetKind::stickies;
    WidgetHost::beginText(request);
    WidgetHost::openSettings(SettingsPane::todo);
    WidgetHost::notify("t", "d", "timer");
    WidgetHost::log("before start");
    EXPECT_TRUE(calls.calls.empty());
    EXPECT_FALSE(primary->notices().notice());
    EXPECT_FALSE(pulsedAt());
    EXPECT_FALSE(entry(*primary));
    EXPECT_TRUE(primary->open().wantsOpen());

    primary->start();
    open(*primary);
    WidgetHost::beginText(request);
    EXPECT_EQ(entry(*primary), WidgetKind::stickies);
    WidgetHost::openSettings(SettingsPane::todo);
    WidgetHost::log("widget line");
    const std::string todo = std::to_string(int(SettingsPane::todo));
    // The settings close the island explicitly first, which ends the entry.
    EXPECT_FALSE(primary->open().wantsOpen());
    EXPECT_FALSE(entry(*primary));
    EXPECT_EQ(calls.calls, (std::vector<std::string> { "primary settings " + todo }));
    auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "widget line"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "before start"), lines.end());
}

TEST_F(IslandWidgetHost, APressRepointsEverythingButTheNotice)
{
    auto primary = island(parts());
    auto second = island(parts("second"), primary.get(), screen(1117, 1512, "HDMI-1"));
    primary->start();
    second->startSecondary(*primary);
    open(*primary);
    open(*second);
    second->activateWidgetHost();

    WidgetEditorRequest request;
    request.kind = WidgetKind::todo;
    WidgetHost::beginText(request);
    EXPECT_EQ(entry(*second), WidgetKind::todo);
    EXPECT_FALSE(entry(*primary));
    WidgetHost::openSettings(SettingsPane::notes);
    WidgetHost::notify("Break", "5 min", "cup.and.saucer.fill");
    // After a press the island stays open: no close before the settings.
    EXPECT_TRUE(second->open().wantsOpen());
    EXPECT_EQ(entry(*second), WidgetKind::todo);
    EXPECT_EQ(calls.calls, (std::vector<std::string> { "second settings " + std::to_string(int(SettingsPane::notes)) }));
    ASSERT_TRUE(primary->notices().notice());
    EXPECT_EQ(primary->notices().notice()->agent, "symbol:cup.and.saucer.fill");
    EXPECT_EQ(pulsedAt(), uptime) << "the notice is the primary's";
    EXPECT_FALSE(pulsedAt("second"));

    // The pressed island is gone: its hooks do nothing, the primary's notice hook still works.
    second.reset();
    calls.calls.clear();
    WidgetHost::beginText(request);
    WidgetHost::openSettings(SettingsPane::notes);
    WidgetHost::log("nobody");
    EXPECT_TRUE(calls.calls.empty());
    EXPECT_FALSE(entry(*primary));
    EXPECT_TRUE(primary->open().wantsOpen());
    uptime += 10;
    WidgetHost::notify("Focus", "done", "timer");
    EXPECT_EQ(primary->notices().notice()->agent, "symbol:timer");
    EXPECT_EQ(pulsedAt(), uptime);

    // Nobody is left to take a notice.
    primary.reset();
    WidgetHost::notify("Focus", "done", "timer");
}

TEST_F(IslandWidgetHost, WidgetNoticesWithNoticesOff)
{
    auto primary = island(parts());
    primary->start();
    uptime = 1234.56;
    prefs.setNotices(false);
    WidgetHost::notify("Focus over", "Take a break", "timer");
    ASSERT_TRUE(primary->notices().notice());
    const Notice first = *primary->notices().notice();
    EXPECT_EQ(first.id, "widget.timer.12345");
    EXPECT_EQ(first.tone, NoticeTone::done);
    EXPECT_EQ(first.agent, "symbol:timer");
    EXPECT_EQ(first.title, "Focus over");
    EXPECT_EQ(first.status, "Take a break");
    EXPECT_EQ(pulsedAt(), 1234.56);

    uptime += 1;
    WidgetHost::notify("Break over", "", "cup.and.saucer.fill");
    EXPECT_EQ(primary->notices().notice()->agent, "symbol:cup.and.saucer.fill");
    EXPECT_EQ(pulsedAt(), uptime);
    // With notices off only the timer's notices show, not the player's.
    uptime += 1;
    WidgetHost::notify("Player", "cannot control", "music.note");
    EXPECT_EQ(primary->notices().notice()->agent, "symbol:cup.and.saucer.fill");
    EXPECT_EQ(pulsedAt(), uptime - 1);

    prefs.setNotices(true);
    WidgetHost::notify("Player", "cannot control", "music.note");
    EXPECT_EQ(primary->notices().notice()->agent, "symbol:music.note");
    EXPECT_EQ(pulsedAt(), uptime);
}

TEST_F(IslandWidgetHost, VisibilityIsTheUnionOfTheLiveIslands)
{
    auto primary = island(parts());
    auto second = island(parts("second"), primary.get(), screen(1117, 1512, "HDMI-1"));
    primary->layout().showWidgets(primary->requests(), { WidgetKind::clock });
    second->layout().showWidgets(second->requests(), { WidgetKind::clock, WidgetKind::music });
    primary->publishWidgetVisibility();
    EXPECT_EQ(WidgetHost::visibleKinds(), (std::set<WidgetKind> { WidgetKind::clock, WidgetKind::music }));

    // A stopped island leaves the union.
    second->stopDrawing();
    EXPECT_EQ(WidgetHost::visibleKinds(), (std::set<WidgetKind> { WidgetKind::clock }));
}

TEST_F(IslandWidgetHost, WorkLinesReachTheIslandLogThroughTheWidgetHost)
{
    IslandController::Environment e = parts();
    e.installLogHooks = true;
    auto primary = std::make_unique<IslandController>(screen(), nullptr, e);
    primary->start();
    ASSERT_TRUE(WorkWatch::logHook);
    WorkWatch::logHook("work none");
    auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "work none"), lines.end());
    WorkWatch::logHook = nullptr;
}
