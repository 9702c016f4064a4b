#pragma once

#include "island/IslandShelf.h"
#include "platform/UserDefaults.h"
#include "shelf/DragProbe.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"
#include "support/TempDir.h"

#include <QTimer>
#include <memory>
#include <optional>

namespace shelffakes {

// The shelf's panel at a frame the test chooses (screen points, y up); it shows once the shelf opens.
class FramedPanel final : public FileShelfPanelWindow {
public:
    RectF rect { 0, 0, 0, 0 };
    bool shown = false;

    void setOrigin(PointF) override { }
    RectF frame() const override { return rect; }
    bool isShown() const override { return shown; }
    void orderFront() override { shown = true; }
    void orderOut() override { shown = false; }
};

// A desktop where the shake could be felt, and where nothing is ever dragged.
class StillProbe final : public DragProbe {
public:
    bool available() const override { return true; }
    void refresh() override { }
    bool leftButtonHeld() const override { return false; }
    std::uint32_t pressNumber() const override { return 0; }
    PointF pointer() const override { return {}; }
    std::int64_t generation() const override { return 0; }
    bool holdsFiles(std::int64_t) override { return false; }
};

// The island's real shelf over a runtime of its own: the shelf and its shake switched on, a store in a
// temporary folder and no main screen. `shelf` goes into the island's parts. The shake is sampled only
// while some island may show the shelf, so `sampling()` tells whether the runtime last applied its
// preferences with a visible anchor.
struct TestShelf {
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    FileShelfPrefs prefs { defaults };
    FileShelfStore store { dir.file("data/file-shelf.json"), storeEnvironment() };
    FramedPanel* panel = nullptr;
    std::unique_ptr<FileShelfRuntime> runtime = makeRuntime();
    std::shared_ptr<IslandShelf> shelf
        = std::make_shared<IslandShelf>([this]() -> FileShelfRuntime& { return *runtime; });

    // Opens the pinned shelf for `island` (any island when none) with its panel at `frame`.
    void showAt(RectF frame, FileShelfIsland* island = nullptr)
    {
        runtime->open(island);
        if (panel)
            panel->rect = frame;
    }
    bool shown() const { return panel && panel->shown; }
    bool sampling() const { return runtime->activityTimer()->isActive(); }
    bool anchored(FileShelfIsland& island) const
    {
        for (FileShelfIsland* visible : runtime->anchors().visible())
            if (visible == &island)
                return true;
        return false;
    }

private:
    static FileShelfStore::Environment storeEnvironment()
    {
        FileShelfStore::Environment env;
        env.now = [] { return 1'700'000'000.0; };
        env.post = [](FileShelfStore&) {};
        return env;
    }

    std::unique_ptr<FileShelfRuntime> makeRuntime()
    {
        prefs.setEnabled(true);
        prefs.setShake(true);
        FileShelfRuntime::Environment env;
        env.prefs = &prefs;
        env.store = &store;
        env.probe = std::make_shared<StillProbe>();
        env.uptime = [] { return 1000.0; };
        env.wallNow = [] { return 1'700'000'000.0; };
        env.screenUnavailable = [] { return false; };
        env.mainScreen = [] { return std::optional<FileShelfRuntime::Screen>(); };
        env.pickedShortcuts = [] { return QStringList(); };
        env.makePanel = [this](FileShelfRuntime&) {
            auto made = std::make_unique<FramedPanel>();
            panel = made.get();
            return made;
        };
        env.perform = [](const FileShelfTarget&, FileShelfRuntime::Accesses) {};
        return std::make_unique<FileShelfRuntime>(env);
    }
};

}
