#pragma once

#include "foundation/Prefs.h"
#include "island/IslandActivityPrefs.h"
#include "island/IslandBand.h"
#include "island/IslandInput.h"
#include "island/IslandGeometry.h"
#include "island/IslandMotion.h"
#include "island/IslandLayout.h"
#include "island/IslandPreferences.h"
#include "island/SettingsWindowLink.h"
#include "island/ShelfFakes.h"
#include "island/PagelessSources.h"
#include "platform/FakeWindowServer.h"
#include "platform/ScreenState.h"
#include "support/NoSessionArea.h"
#include "support/NoWidgetArea.h"
#include "support/QuietChrome.h"
#include "support/QuietInput.h"
#include "NotedLayoutSources.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/music/NowPlayingSource.h"

#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Music that plays what the test says.
class FakeMusic final : public NowPlayingSource {
public:
    bool playing = false;
    std::optional<MusicChoice> choice;
    int asked = 0;

    std::optional<MusicChoice> current() override
    {
        ++asked;
        return choice;
    }
    bool isPlaying() const override { return playing; }
    qint64 revision() const override { return 0; }
    QImage icon(MusicPlayerID) override { return {}; }
    void activate(MusicPlayerID) override { }

    // A playing track of `duration` seconds at `position`, read at `at` (system uptime).
    void play(double duration, double position, double at)
    {
        playing = true;
        NowPlaying record;
        record.state = PlayState::playing;
        record.duration = duration;
        record.position = position;
        record.positionAt = at;
        record.updated = at;
        choice = MusicChoice { MusicPlayerID::appleMusic, record };
    }
};

// A widget that animates when told to, over a fixed part of its face unless a test gives other parts,
// and shows the ticking texts a test gives.
class AnimatingWidget final : public IslandWidget {
public:
    explicit AnimatingWidget(const WidgetFields& fields)
        : IslandWidget(fields)
    {
    }
    static inline bool animating = false;
    static inline std::vector<RectF> rects { { 4, 6, 20, 10 } };
    static inline std::vector<TickingText> texts;
    static inline std::vector<std::pair<WidgetKind, bool>> visibility;

    QString title() const override { return QStringLiteral("t"); }
    double bodyHeight(double, double, const WidgetContext&) override { return 10; }
    void draw(Surface&, const WidgetCanvas&, Placement, SizeF, const WidgetContext&) override { }
    bool isAnimating(Placement, const WidgetContext&) override { return animating; }
    std::vector<RectF> animatedRects(Placement, SizeF, const WidgetContext&) override { return rects; }
    std::vector<TickingText> tickingTexts(Placement, SizeF, const WidgetContext&) override { return texts; }
    void setVisible(bool visible) override { visibility.emplace_back(kind(), visible); }
};

inline WidgetSet::Factories animatingFactories()
{
    WidgetSet::Factories factories;
    for (auto& factory : factories)
        factory = [](const WidgetFields& fields) { return std::make_unique<AnimatingWidget>(fields); };
    return factories;
}

// Everything the motion reads of its neighbours, in the test's hands.
class FakeMotionSources final : public IslandMotionSources {
public:
    FakeMusic musicSource;
    bool hasMusic = true;
    bool pomodoro = false;
    std::vector<bool> compactCalls;
    ScreenState screen;
    std::shared_ptr<FakeWindowServer> server = std::make_shared<FakeWindowServer>();
    WidgetSet widgetSet { animatingFactories() };
    std::int64_t pid = 4242;
    double uptime = 0;

    NowPlayingSource* music() override { return hasMusic ? &musicSource : nullptr; }
    bool pomodoroRunning() override { return pomodoro; }
    void setCompactVisible(bool visible) override { compactCalls.push_back(visible); }
    const ScreenState& screenState() override { return screen; }
    const WindowServer& windowServer() override { return *server; }
    const WidgetSet& widgets() override { return widgetSet; }
    std::int64_t ownPID() override { return pid; }
    double systemUptime() override { return uptime; }
};

// The band's neighbours in a motion test: the test's own live-activity settings when it gives them, and
// a player.
class MotionBandSources final : public LoneBandSources {
public:
    IslandActivityPrefs* prefs = nullptr;
    FakeMusic musicSource;
    IslandActivityPrefs& activityPrefs() override { return prefs ? *prefs : LoneBandSources::activityPrefs(); }
    NowPlayingSource* music() override { return &musicSource; }
};

// The settings window as the island's input reaches it, writing its refreshes into a call list.
class CallsSettingsLink final : public SettingsWindowLink {
public:
    explicit CallsSettingsLink(std::vector<std::string>& calls)
        : m_calls(calls)
    {
    }
    void show(std::optional<SettingsPane>) override { }
    void refresh() override { m_calls.emplace_back("refreshSettings"); }
    SettingsController* controller() const override { return nullptr; }

private:
    std::vector<std::string>& m_calls;
};

// The neighbours of the island that take part through its parts: the band, the layout, the geometry
// (the real ones; the geometry's closed island is at (650, 1015, 212, 38)), the shelf, the input and the
// chrome (the real ones too) and the widget area (the real one over a stored layout of the test's). Each
// fake records what it was asked to do, the layout its refreshes. The notices are the island's own.
class FakeNeighbours final : public testsupport::NoSessionArea,
                             public DevToolsPort {
public:
    std::vector<std::string> calls;

    // Geometry: the real one over the closed island a test may move.
    std::shared_ptr<PlacedGeometrySources> geometrySources = [] {
        auto sources = std::make_shared<PlacedGeometrySources>();
        sources->closed = RectF { 650, 1015, 212, 38 };
        return sources;
    }();
    std::shared_ptr<IslandGeometry> geometry = std::make_shared<IslandGeometry>(geometrySources);

    // The band: the real one, whose live-activity settings a test may give.
    std::shared_ptr<MotionBandSources> bandSources = std::make_shared<MotionBandSources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(bandSources);

    // Shelf: the real one over a runtime of its own.
    std::shared_ptr<shelffakes::TestShelf> shelf = std::make_shared<shelffakes::TestShelf>();

    // Input: the real one, its settings window writing into the calls.
    std::shared_ptr<IslandInput> input = std::make_shared<IslandInput>(
        std::make_shared<CallsSettingsLink>(calls), std::make_shared<testsupport::QuietInputSources>());

    // Chrome: the real one over a quiet window system.
    std::shared_ptr<IslandChromeDriver> chrome = testsupport::quietChrome();

    // The widget area: the real one over a stored layout the test gives.
    std::shared_ptr<testsupport::FixedStoredLayout> stored = std::make_shared<testsupport::FixedStoredLayout>();
    std::shared_ptr<IslandEditorPart> widgets = std::make_shared<IslandEditorPart>(stored);

    // The layout: the real one, whose refreshes are written down.
    std::shared_ptr<IslandLayout> layout = std::make_shared<IslandLayout>(
        std::make_shared<NotedLayoutSources>([this](const char* call) { calls.emplace_back(call); }));

    // Sessions, tooling, settings window.
    void copyFromPrimary(IslandController&, IslandController&) override { calls.emplace_back("copyRows"); }
    void forgetAnswer(IslandController&) override { calls.emplace_back("forgetAnswer"); }
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { calls.emplace_back("publishGeometry"); }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }

    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

// Parts for an island whose motion and preferences are the real ones and whose neighbours are fakes.
inline IslandController::Environment motionParts(IslandController::Environment parts,
    const std::shared_ptr<FakeNeighbours>& n, const std::shared_ptr<IslandMotion>& motion,
    const std::shared_ptr<IslandPreferences>& prefs = std::make_shared<IslandPreferences>())
{
    parts.geometry = n->geometry;
    parts.band = n->band;
    parts.shelf = n->shelf->shelf;
    parts.chrome = n->chrome;
    parts.widgets = n->widgets;
    parts.layout = n->layout;
    parts.sessions = n;
    parts.devtools = n;
    parts.input = n->input;
    parts.motion = motion;
    parts.preferences = prefs;
    return parts;
}
