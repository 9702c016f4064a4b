#pragma once

#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandPreferences.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/IslandGeometry.h"
#include "island/LayoutEditor.h"
#include "island/PagelessSources.h"
#include "island/WidgetPalette.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "platform/layers/MediaClock.h"
#include "sessions/SessionStore.h"
#include "support/NoSessionArea.h"
#include "support/QuietChrome.h"
#include "support/QuietOwners.h"
#include "support/TempDir.h"
#include "widgets/LayoutStore.h"
#include "PagelessSources.h"

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Makes the shared services and counts how often; the store it makes reads nothing from disk.
class CountingServices final : public IslandServiceFactory {
public:
    int quotas = 0;
    int boards = 0;
    int stores = 0;
    int bridges = 0;

    std::shared_ptr<QuotaClientService> makeQuota(ProviderID provider) override
    {
        ++quotas;
        return IslandServiceFactory::makeQuota(provider);
    }
    std::shared_ptr<QuotaBoardService> makeQuotaBoard(
        const std::shared_ptr<QuotaClientService>& q, Prefs& prefs) override
    {
        ++boards;
        return IslandServiceFactory::makeQuotaBoard(q, prefs);
    }
    std::shared_ptr<SessionStore> makeStore() override
    {
        ++stores;
        return IslandServiceFactory::makeStore();
    }
    std::shared_ptr<TerminalBridgeService> makeBridge() override
    {
        ++bridges;
        return IslandServiceFactory::makeBridge();
    }
};

// The edit mode entered as the menu enters it.
inline void enterEditMode(LayoutEditor& editor)
{
    editor.enterEdit(true, QStringLiteral("test"));
}

// A widget drag pending from the palette, through the editor's own verbs: the edit mode, then a press
// on the palette's first tile. A drag always comes with the edit mode.
inline void pressAPaletteTile(LayoutEditor& editor)
{
    if (!editor.editing())
        enterEditMode(editor);
    editor.stepEdit(0);
    const WidgetPalette& palette = editor.palette();
    RectF tile = WidgetPalette::toView(palette.card(), palette.paletteTileTarget(0));
    editor.editMouseDown({ tile.midX(), tile.midY() });
}

// Whether the island asked for a repaint in full (or a wider clear) since the last look; the look
// forgets what was asked.
inline bool askedRepaint(IslandController& c)
{
    return c.requests().take(c.now()).has(Need::paint);
}

// Leaves a picture of the widgets in the island's snapshot, as the start of a motion does; whether one
// is kept.
inline bool keepSnapshotPicture(IslandController& c)
{
    c.widgetSnapshot().fresh(c);
    return c.widgetSnapshot().cache().has_value();
}

// Changes an island's behaviour field by field, as the island's preferences take a new one.
inline void changeBehavior(IslandController& c, const std::function<void(IslandBehavior&)>& change)
{
    IslandBehavior behavior = c.preferences().behavior();
    change(behavior);
    c.preferences().useBehavior(c, behavior);
}

// An island's surroundings in a temporary folder: its own defaults file, notification centre,
// preferences, input log (on), fake clocks and a fake pointer.
class IslandFixture {
public:
    testsupport::TempDir dir;
    testsupport::EnvGuard dataRoot { "TARNLIGHT_DATA_ROOT", dir.file("data") };
    // Every island has its layout editor, whose leaving the edit mode saves the layout file.
    testsupport::EnvGuard dataHome { "XDG_DATA_HOME", dir.file("share") };
    // The layout store's last save and revision are the process's: each test starts without them.
    struct LayoutStoreReset {
        LayoutStoreReset() { LayoutStore::reset(); }
        ~LayoutStoreReset() { LayoutStore::reset(); }
    } layoutStoreReset;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { logHome() };
    std::shared_ptr<FakePointerSource> pointer = std::make_shared<FakePointerSource>();
    std::shared_ptr<CountingServices> services = std::make_shared<CountingServices>();
    std::map<std::string, std::string> environment;
    double uptime = 1000;
    std::shared_ptr<layers::ManualMediaClock> media = std::make_shared<layers::ManualMediaClock>(500);
    layers::ScopedMediaClock mediaScope { media };

    std::string logHome()
    {
        std::filesystem::create_directories(dir.file("home/bright-moor/selftest"));
        return dir.file("home");
    }

    // The island's surroundings here, and every owner: a test sets the ones it is about in their place.
    IslandController::Environment env()
    {
        IslandController::Environment e;
        e.defaults = &defaults;
        e.center = &center;
        e.prefs = &prefs;
        e.environment = [this](const char* name) -> std::optional<std::string> {
            auto it = environment.find(name);
            if (it != environment.end())
                return it->second;
            // The frame witness is the run's: CI runs the island rows under it.
            if (std::string_view(name) == "TARNLIGHT_FRAME_WITNESS")
                if (const char* witness = std::getenv(name))
                    return std::string(witness);
            return std::nullopt;
        };
        e.frameWitnessFailed = [](const std::string& report) { ADD_FAILURE() << report; };
        e.uptime = [this] { return uptime; };
        e.pointer = pointer;
        e.services = services;
        e.inputLogPlace = &logPlace;
        // A test about something else gets a still layout, a chrome over a quiet window system that posts
        // to the fixture's centre, and the quiet owners.
        e.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        e.layout = std::make_shared<IslandLayout>(std::make_shared<StillLayoutSources>());
        e.chrome = testsupport::quietChrome(&center);
        testsupport::giveQuietOwners(e);
        return e;
    }

    // The stand-in session area of an island built with one: every fake here starts from NoSessionArea,
    // whose request and card a test sets to show them.
    static testsupport::NoSessionArea& sessionsOf(IslandController& c)
    {
        return dynamic_cast<testsupport::NoSessionArea&>(c.sessionArea());
    }

    static NotchScreen screen(double height = 1117, double x = 0, const QString& id = QStringLiteral("eDP-1"))
    {
        NotchScreen n;
        n.frame = { x, 0, 1512, height };
        n.holeScreen = { x + 654, 0, 204, 38 };
        n.safeTop = 38;
        n.menuBar = 38;
        n.scale = 2;
        n.displayID = id;
        return n;
    }

    std::unique_ptr<IslandController> island(IslandController* primary = nullptr, const NotchScreen& notch = screen())
    {
        return island(env(), primary, notch);
    }
    std::unique_ptr<IslandController> island(
        IslandController::Environment e, IslandController* primary = nullptr, const NotchScreen& notch = screen())
    {
        return std::make_unique<IslandController>(notch, primary, std::move(e));
    }

    std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        std::optional<std::string> text = testsupport::readFile(dir.file("home/bright-moor/selftest/input.log"));
        if (!text)
            return lines;
        size_t start = 0;
        while (start < text->size()) {
            size_t end = text->find('\n', start);
            if (end == std::string::npos)
                end = text->size();
            // Past the "HH:mm:ss.SSS " stamp.
            std::string line = text->substr(start, end - start);
            lines.push_back(line.size() > 13 ? line.substr(13) : line);
            start = end + 1;
        }
        return lines;
    }
};
