#pragma once

#include "island/IslandInput.h"
#include "island/SettingsWindowLink.h"

#include <memory>

namespace testsupport {

// The settings window as the island reaches it: the pages asked for (nothing for the page it was left
// at) and how often its model was refreshed.
class RecordingSettingsLink : public SettingsWindowLink {
public:
    std::vector<std::optional<SettingsPane>> shown;
    int refreshes = 0;

    void show(std::optional<SettingsPane> pane) override { shown.push_back(pane); }
    void refresh() override { ++refreshes; }
    SettingsController* controller() const override { return nullptr; }
};

// What the input of an island a test or benchmark builds for something else reaches: no music, no
// pomodoro, widgets that take no click, an awake screen and no display-wide pointer monitor.
class QuietInputSources : public IslandInputSources {
public:
    NowPlayingSource* music() override { return nullptr; }
    void musicCommand(MusicCommand, MusicPlayerID) override { }
    std::vector<MusicControl> musicControls(SizeF) override { return {}; }
    void togglePomodoro() override { }
    bool widgetClick(WidgetKind, PointF, Placement, SizeF, const WidgetContext&) override { return false; }
    bool screenUnavailable() override { return false; }
    bool applicationActive() override { return false; }
    std::unique_ptr<PointerMonitor> makeMonitor(PointerMonitor::Handler) override { return nullptr; }
};

// The island's real input over those.
inline std::shared_ptr<IslandInput> quietInput()
{
    return std::make_shared<IslandInput>(std::make_shared<RecordingSettingsLink>(), std::make_shared<QuietInputSources>());
}

}
