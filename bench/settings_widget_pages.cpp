/*
 * Times the in-place refresh of two settings pages, pomodoro and notes, each built once in a host
 * widget and then refreshed by a direct call. Home supplies the stores behind them, with a clock
 * that moves only when a benchmark changes wall and with callbacks that save, post and notify
 * nothing. Each loop changes the store's clock or data before refreshing, so the page has
 * something new to show.
 */
#include "foundation/L10n.h"
#include "settings/NotesSettingsPane.h"
#include "settings/PomodoroSettingsPane.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"
#include "widgets/WidgetStore.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

// A private home, so the stores and the settings model write nothing of the user's.
struct Home {
    // The folder comes first because the two guards build their paths from it while the members
    // are initialised.
    testsupport::TempDir dir;
    testsupport::EnvGuard data { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard config { "XDG_CONFIG_HOME", dir.file("config") };
    double wall = 1'773'000'000;
    std::function<void()> tick;

    // The callbacks capture this, so the Home must outlive the timer made here. Starting the timer
    // only stores its callback and returns a non-null handle; no real timer runs.
    std::unique_ptr<Pomodoro> pomodoro()
    {
        Pomodoro::Environment env;
        env.now = [this] { return wall; };
        env.startTimer = [this](std::function<void()> t) -> std::shared_ptr<void> {
            tick = std::move(t);
            return std::make_shared<int>(0);
        };
        env.notify = [](const QString&, const QString&, const QString&) {};
        env.log = [](const QString&) {};
        env.sound = [](const QString&) {};
        env.save = [](const PomodoroFile&) {};
        // The page refreshes by hand in the loop; no post.
        env.post = [] {};
        return std::make_unique<Pomodoro>(env);
    }

    std::unique_ptr<NotesStore> notes(int count)
    {
        NotesFile file;
        for (int i = 0; i < count; ++i) {
            QuickNote note = QuickNote::fresh(wall);
            note.text = QStringLiteral("note %1: milk, eggs, bread and a line long enough to wrap once").arg(i);
            file.notes.push_back(note);
        }
        // The notes go to disk before the store is made, since they are not passed to its
        // constructor. Later edits go to the empty save callback.
        WidgetStore::save(file, NotesStore::fileName);
        NotesStore::Environment env;
        env.now = [this] { return wall; };
        env.later = [](double, std::function<void()>) {};
        env.cancel = [] {};
        env.save = [](const NotesFile&) {};
        env.post = [] {};
        return std::make_unique<NotesStore>(env);
    }
};

// One in-place refresh of the pomodoro page while a block runs, as each second of the timer makes.
// Budget: 2 ms.
void BM_RefreshPomodoroPage(benchmark::State& state)
{
    Home home;
    auto pomodoro = home.pomodoro();
    SettingsModel model(nullptr);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    auto* page = new PomodoroSettingsPane(model, *pomodoro, &host);
    host.resize(640, 900);
    // Starts the block, so that each added second of wall changes the time left.
    pomodoro->toggle();
    for (auto _ : state) {
        home.wall += 1;
        page->refresh();
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_RefreshPomodoroPage)->Unit(benchmark::kMicrosecond);

// One in-place refresh of the notes page with 50 notes, one of whose text changed. Budget: 2 ms.
void BM_RefreshNotesPage(benchmark::State& state)
{
    Home home;
    auto notes = home.notes(50);
    SettingsModel model(nullptr);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    auto* page = new NotesSettingsPane(model, *notes, &host);
    host.resize(640, 900);
    // Index 7 needs at least eight notes in the store; 50 were written. The id is copied, so it
    // does not depend on the list staying put.
    const QString id = notes->file().notes[7].id;
    int typed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The growing number makes each text differ from the last; the edit itself is kept out of
        // the timing.
        notes->setText(QStringLiteral("typed %1").arg(++typed), id, NotesStore::SaveNow::no);
        state.ResumeTiming();
        page->refresh();
    }
    state.counters["rows"] = double(page->rows().size());
}
BENCHMARK(BM_RefreshNotesPage)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable is read during this construction, so it is set above; the 0 there
    // keeps a value the caller already set.
    QApplication app(argc, argv);
    L10n::set(AppLanguage::zhHans);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
