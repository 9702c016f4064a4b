#pragma once

#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandDrawing.h"
#include "island/IslandEditorPart.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/PagelessSources.h"
#include "island/SettingsWindowLink.h"
#include "island/ShelfFakes.h"
#include "support/NoSessionArea.h"
#include "support/NoWidgetArea.h"
#include "support/QuietInput.h"
#include "widgets/music/NowPlayingSource.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

// Stand-ins for the neighbours the island's input calls, each recording what reached it.
namespace inputfakes {

class RecordingSessions final : public testsupport::NoSessionArea {
public:
    std::vector<std::pair<RectF, IslandButton>> buttons;
    std::vector<std::pair<RectF, std::uint32_t>> rows;
    std::map<std::uint32_t, SessionState> rowStates;
    // The rows that have sessions, in row order, as the island reads them.
    std::map<std::uint32_t, std::vector<AgentSession>> sessionsByRow;
    std::vector<IslandButton> pressed;
    std::vector<std::uint32_t> details;
    std::vector<std::uint32_t> jumps;
    int approvalJumps = 0;
    int rowReleases = 0;
    std::vector<std::uint32_t> rowPresses;
    std::vector<std::pair<PointF, double>> scrolls;
    // Every point asked for a button.
    std::vector<PointF> asked;
    // The row whose detail page is shown, and how often a close let the page's hold go.
    std::optional<std::uint32_t> page;
    int holdReleases = 0;

    std::optional<std::uint32_t> detailRow() const override { return page; }
    void releaseDetailHold(IslandController&) override { ++holdReleases; }
    // The button held down, and where each held button was let go (nothing: its release never came).
    std::optional<IslandButton> held;
    std::vector<std::optional<PointF>> released;

    const std::map<std::uint32_t, std::vector<AgentSession>>& rowSessions() const override { return sessionsByRow; }
    std::optional<IslandButton> buttonAt(IslandController&, PointF p) override
    {
        asked.push_back(p);
        for (const auto& [rect, button] : buttons) {
            if (rect.contains(p))
                return button;
        }
        return std::nullopt;
    }
    std::optional<std::uint32_t> rowAt(IslandController&, PointF p) override
    {
        for (const auto& [rect, row] : rows) {
            if (rect.contains(p))
                return row;
        }
        return std::nullopt;
    }
    void press(IslandController&, const IslandButton& b) override { pressed.push_back(b); }
    void holdButton(IslandController&, const IslandButton& b) override { held = b; }
    bool buttonHeld() const override { return held.has_value(); }
    bool releaseButton(IslandController&, std::optional<PointF> at) override
    {
        if (!std::exchange(held, std::nullopt))
            return false;
        released.push_back(at);
        return true;
    }
    void openDetail(IslandController&, std::uint32_t row) override { details.push_back(row); }
    void jumpRow(IslandController&, std::uint32_t row) override { jumps.push_back(row); }
    void jumpToApproval(IslandController&) override { ++approvalJumps; }
    void releaseRowPress(IslandController&) override { ++rowReleases; }
    void pressRow(IslandController&, std::uint32_t row) override { rowPresses.push_back(row); }
    void scrollBy(IslandController&, PointF p, double dy) override { scrolls.push_back({ p, dy }); }
    std::optional<AgentSession> topSession(IslandController&, std::uint32_t row) override
    {
        auto it = rowStates.find(row);
        if (it == rowStates.end())
            return std::nullopt;
        AgentSession session;
        session.state = it->second;
        return session;
    }
};

class FakeNowPlaying final : public NowPlayingSource {
public:
    std::optional<MusicChoice> choice;
    std::vector<MusicPlayerID> activated;
    std::optional<MusicChoice> current() override { return choice; }
    bool isPlaying() const override { return choice.has_value(); }
    qint64 revision() const override { return 0; }
    QImage icon(MusicPlayerID) override { return {}; }
    void activate(MusicPlayerID player) override { activated.push_back(player); }
};

class FakeInputSources final : public IslandInputSources {
public:
    FakeNowPlaying musicSource;
    std::vector<MusicControl> controls;
    std::vector<std::pair<MusicCommand, MusicPlayerID>> commands;
    int pomodoroToggles = 0;
    struct Click {
        WidgetKind kind;
        PointF local;
        Placement placement;
    };
    std::vector<Click> clicks;
    bool locked = false;
    FakePointerMonitor* monitor = nullptr;
    int monitorsMade = 0;

    NowPlayingSource* music() override { return &musicSource; }
    void musicCommand(MusicCommand command, MusicPlayerID player) override { commands.push_back({ command, player }); }
    std::vector<MusicControl> musicControls(SizeF) override { return controls; }
    void togglePomodoro() override { ++pomodoroToggles; }
    bool widgetClick(WidgetKind kind, PointF local, Placement placement, SizeF, const WidgetContext&) override
    {
        clicks.push_back({ kind, local, placement });
        return true;
    }
    std::map<WidgetKind, std::vector<WidgetSize>> sizes;
    std::vector<WidgetSize> widgetSizes(WidgetKind kind) override
    {
        auto it = sizes.find(kind);
        return it == sizes.end() ? IslandInputSources::widgetSizes(kind) : it->second;
    }
    bool screenUnavailable() override { return locked; }
    bool applicationActive() override { return false; }
    std::unique_ptr<PointerMonitor> makeMonitor(PointerMonitor::Handler handler) override
    {
        ++monitorsMade;
        auto made = std::make_unique<FakePointerMonitor>(std::move(handler));
        monitor = made.get();
        return made;
    }
};

using testsupport::RecordingSettingsLink;

// The program's own sources for everything but the music widget, which such a test does not place.
class StandardInputSources final : public IslandInputSources {
public:
    std::vector<MusicControl> musicControls(SizeF) override { return {}; }
};

// The parts an input test runs with, shared so a test can reach each one.
struct InputParts {
    // The real geometry over a closed island at (656, 1015, 200, 38); a test opens it with openShapeAt and
    // places widgets with placeCanvas.
    std::shared_ptr<PlacedGeometrySources> geometrySources = [] {
        auto sources = std::make_shared<PlacedGeometrySources>();
        sources->closed = RectF { 656, 1015, 200, 38 };
        return sources;
    }();
    std::shared_ptr<IslandGeometry> geometry = std::make_shared<IslandGeometry>(geometrySources);
    std::shared_ptr<RecordingSessions> sessions = std::make_shared<RecordingSessions>();
    // The real widget area over an empty stored layout: a test places its widgets with placeCanvas.
    std::shared_ptr<IslandEditorPart> widgets = testsupport::noWidgetArea();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(std::make_shared<LoneBandSources>());
    // The real drawing, whose activity drops follow the band's drops and split.
    std::shared_ptr<IslandDrawing> drawing = std::make_shared<IslandDrawing>();
    std::shared_ptr<shelffakes::TestShelf> shelf = std::make_shared<shelffakes::TestShelf>();
    std::shared_ptr<FakeInputSources> sources = std::make_shared<FakeInputSources>();
    std::shared_ptr<RecordingSettingsLink> settings = std::make_shared<RecordingSettingsLink>();
    std::shared_ptr<IslandInput> input = std::make_shared<IslandInput>(settings, sources);

    // The environment given with these fakes in place of its owners.
    IslandController::Environment parts(IslandController::Environment p) const
    {
        p.geometry = geometry;
        p.sessions = sessions;
        p.widgets = widgets;
        p.band = band;
        p.drawing = drawing;
        p.shelf = shelf->shelf;
        p.input = input;
        return p;
    }
};

}

using namespace inputfakes;
