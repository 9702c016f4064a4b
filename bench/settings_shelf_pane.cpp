/*
 * Times how the shelf settings pane follows two changes: the list of shortcuts growing or
 * shrinking by one, and the store's message coming and going. Shown builds the pane in a shown
 * host and keeps the shortcut list itself, so a benchmark changes the list and then posts the
 * notification. Both benchmarks report the net number of widgets added during the loop.
 */
#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/FileShelfSettingsPane.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitContext.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfStore.h"
#include "support/TempDir.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The shelf pane shown in a host, over preferences and a store in a private folder, the Shortcuts
// widget's list held here.
struct Shown {
    // Declared first because the guards and files below take their paths from it. The host comes
    // after the model, preferences and store, so it and its pane are destroyed before them.
    testsupport::TempDir dir;
    testsupport::EnvGuard data { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard config { "XDG_CONFIG_HOME", dir.file("config") };
    UserDefaults defaults { dir.file("defaults.json") };
    FileShelfPrefs prefs { defaults };
    FileShelfStore store { dir.file("data/file-shelf.json"), storeEnvironment() };
    std::vector<QString> picked;
    SettingsModel model { nullptr };
    QWidget host;
    FileShelfSettingsPane* pane = nullptr;

    // Static because it runs while the members are still being initialised and needs none of them.
    static FileShelfStore::Environment storeEnvironment()
    {
        FileShelfStore::Environment env;
        // A fixed time, so the store's clock reads the same in each run.
        env.now = [] { return 1'773'000'000.0; };
        env.post = [](FileShelfStore&) {};
        return env;
    }

    Shown()
    {
        prefs.setEnabled(true);
        prefs.setActions(true);
        for (int i = 0; i < 12; ++i)
            picked.push_back(QStringLiteral("Shortcut %1").arg(i));
        setSettingsContext(&host, { ColorScheme::light, true, &model });
        // The callback returns a copy of picked as it is at the time of the call, so later edits
        // to the list are seen. It holds this, so a Shown must not move.
        pane = new FileShelfSettingsPane(
            model, prefs, store, {}, [this] { return picked; }, &host);
        host.resize(620, 900);
        host.show();
        // Handles the events from showing the host before a benchmark counts widgets.
        QCoreApplication::processEvents();
    }
};

// The pane's update after "ShortcutsDidChange" with one shortcut added or taken away. Budget: 1 ms,
// no widget made.
void BM_ShelfPaneFollowsShortcuts(benchmark::State& state)
{
    Shown shown;
    // Taken after the pane exists, so its own widgets are part of the baseline.
    const qsizetype widgets = QApplication::allWidgets().size();
    bool added = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Alternates between 13 names and 12. The added name is the last one, so pop_back removes
        // exactly that and the list does not grow over the run.
        added = !added;
        if (added)
            shown.picked.push_back(QStringLiteral("Added"));
        else
            shown.picked.pop_back();
        state.ResumeTiming();
        // The list edit above is made with the clock stopped; from here the post and what it
        // triggers are timed.
        NotificationCenter::defaultCenter().post(ShortcutsStore::didChange);
    }
    // A net difference: a widget both made and deleted within the loop does not show.
    state.counters["widgetsMade"] = double(QApplication::allWidgets().size() - widgets);
    state.counters["choices"] = double(shown.pane->shortcuts().size() + 1);
}
BENCHMARK(BM_ShelfPaneFollowsShortcuts)->Unit(benchmark::kMicrosecond);

// The pane's update after the store's message changes (a failure shown, then cleared). Budget: 1 ms,
// no widget made.
void BM_ShelfPaneFollowsTheStore(benchmark::State& state)
{
    Shown shown;
    const qsizetype widgets = QApplication::allWidgets().size();
    bool failing = false;
    for (auto _ : state) {
        // Flips on each pass, so setMessage never gets the same value twice running and each
        // iteration is a real change.
        failing = !failing;
        shown.store.setMessage(
            failing ? std::optional<QString>(QStringLiteral("无法保存暂存列表：磁盘已满")) : std::nullopt);
    }
    state.counters["widgetsMade"] = double(QApplication::allWidgets().size() - widgets);
}
BENCHMARK(BM_ShelfPaneFollowsTheStore)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Set before the pane is built, so its text is Chinese like the message the store benchmark
    // shows.
    L10n::set(AppLanguage::zhHans);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
