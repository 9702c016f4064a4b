/*
 * Measures the to-do and stickies settings pages over generated lists: an in-place refresh with
 * 200 items and a full opening with 10,000. A temporary home writes the items to a file and then
 * builds the store with its saving and posting turned off, so nothing but the benchmark loop sets
 * off a refresh. The stores' clock is a field of that home, which the stickies benchmarks also
 * give to the page. The home has to outlive the stores, because their callbacks point back into
 * it.
 */
#include "foundation/L10n.h"
#include "settings/SettingsModel.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"
#include "widgets/WidgetStore.h"
#include "widgets/stickies/StickyBoard.h"
#include "widgets/todo/TodoStore.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

// A private home, so the stores and the settings model write nothing of the user's.
struct Home {
    // Must stay the first member: the two guards below take their paths from it, and members are
    // initialised in the order of declaration.
    testsupport::TempDir dir;
    testsupport::EnvGuard data { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard config { "XDG_CONFIG_HOME", dir.file("config") };
    double wall = 1'773'000'000;

    // Pads the number to twelve digits, so id(7) ends in 000000000007. Fixed ids let a benchmark
    // name an item without searching for it.
    static QString id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

    // Every third one done; the page lists the open ones first.
    std::unique_ptr<TodoStore> todo(int count)
    {
        TodoFile file;
        for (int i = 0; i < count; ++i) {
            TodoItem item;
            item.id = id(i);
            item.title = QStringLiteral("to-do %1: call the bank about the card").arg(i);
            // Of 200 items, 67 are done (0, 3, up to 198) and 133 are open.
            item.done = i % 3 == 0;
            item.priority = i % 4;
            // Odd items get a due date 0 to 8 days ahead, even ones none, so both kinds of row
            // appear.
            if (i % 2)
                item.due = wall + 86400 * (i % 9);
            item.created = item.updated = wall - i;
            file.items.push_back(item);
        }
        // The environment below carries no items; they reach the store only through this file, so
        // it has to be written before the store is built.
        WidgetStore::save(file, TodoStore::fileName);
        TodoStore::Environment env;
        env.now = [this] { return wall; };
        // Drops delayed work instead of queueing it, so nothing runs later in the middle of a
        // measurement.
        env.later = [](double, std::function<void()>) {};
        env.cancel = [] {};
        env.save = [](const TodoFile&) {};
        // The page refreshes by hand in the loop; no post.
        env.post = [] {};
        env.makeEventStore = [] { return std::shared_ptr<ReminderStore>(); };
        return std::make_unique<TodoStore>(env);
    }

    std::unique_ptr<StickyBoard> stickies(int count)
    {
        StickiesFile file;
        for (int i = 0; i < count; ++i) {
            StickyItem item;
            item.id = id(i);
            item.title = QStringLiteral("sticky %1: pick up the parcel").arg(i);
            item.done = i % 3 == 0;
            // Odd items fall due ten minutes apart per index: item 1 after 10 minutes, item 199
            // after 1,990.
            if (i % 2)
                item.due = wall + 600 * i;
            item.created = wall - i;
            file.items.push_back(item);
        }
        WidgetStore::save(file, StickyBoard::fileName);
        StickyBoard::Environment env;
        env.now = [this] { return wall; };
        env.save = [](const StickiesFile&) {};
        env.post = [] {};
        env.detector = []() -> const DateDetector& { return StickyBoard::standardDetector(); };
        return std::make_unique<StickyBoard>(env);
    }
};

// One in-place refresh of the to-do page with 200 items, one of which was ticked off. Budget: 5 ms.
void BM_RefreshTodoPage(benchmark::State& state)
{
    Home home;
    auto todo = home.todo(200);
    SettingsModel model(nullptr);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    auto* page = new TodoSettingsPane(model, *todo, &host);
    host.resize(640, 900);
    // Item 7 starts out open, since 7 % 3 is 1.
    const QString id = Home::id(7);
    for (auto _ : state) {
        // The toggle is kept out of the time, so only the page's refresh is measured.
        state.PauseTiming();
        todo->toggle(id);
        state.ResumeTiming();
        page->refresh();
    }
    state.counters["rows"] = double(page->rows().size());
}
BENCHMARK(BM_RefreshTodoPage)->Unit(benchmark::kMicrosecond);

// One in-place refresh of the stickies page with 200 items, as the board's minute post makes.
// Budget: 5 ms.
void BM_RefreshStickiesPage(benchmark::State& state)
{
    Home home;
    auto board = home.stickies(200);
    SettingsModel model(nullptr);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    auto* page = new StickiesSettingsPane(
        model, *board, [&home] { return home.wall; }, &host);
    host.resize(640, 900);
    for (auto _ : state) {
        // Board and page read the same clock, so both see the minute pass. After ten steps it
        // reaches the due time of item 1, so the share of items past due grows during a long run.
        home.wall += 60;
        page->refresh();
    }
    state.counters["rows"] = double(page->rows().size());
}
BENCHMARK(BM_RefreshStickiesPage)->Unit(benchmark::kMicrosecond);

// Resident memory now, in bytes.
double residentBytes()
{
    // The first two numbers in statm are the total and the resident size, both in pages, hence the
    // multiplication by the page size. If the file can't be opened or read, the result is 0.
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Opening a page over 10,000 items as the widgets tab does: made in a scrolling window 900 points
// high, shown and laid out. Budget: 100 ms and 50 MB added resident memory (counter "addedMB", the
// growth over the first opening, when every later one reuses what the first left free).
template <typename Page, typename MakePage> void openPage(benchmark::State& state, MakePage makePage)
{
    // Read after the caller has built its store, so the memory of the 10,000 items themselves is
    // not part of the growth.
    double before = residentBytes();
    // Below zero means not measured yet.
    double added = -1;
    double rows = 0;
    for (auto _ : state) {
        SettingsModel model(nullptr);
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto* host = new QWidget;
        setSettingsContext(host, { ColorScheme::light, true, &model });
        auto* column = new QVBoxLayout(host);
        Page* page = makePage(model, host);
        column->addWidget(page);
        scroll.setWidget(host);
        scroll.resize(640, 900);
        scroll.show();
        // Showing only queues part of the work; layout and paint events are handled here, within
        // the measured time.
        QApplication::processEvents();
        rows = double(page->rows().size());
        if (added < 0)
            added = residentBytes() - before;
        state.PauseTiming();
        scroll.hide();
        // takeWidget() gives up the scroll area's ownership, so the host and the page in it have
        // to be deleted by hand. This happens while the model they use still exists.
        delete scroll.takeWidget();
        // Objects released with deleteLater() wait for an event loop, and none is running here, so
        // they are flushed explicitly before the next opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["addedMB"] = added / (1024.0 * 1024.0);
}

void BM_OpenTodoPage10000(benchmark::State& state)
{
    Home home;
    // Built once, outside the loop: each opening makes a new page over the same store.
    auto todo = home.todo(10000);
    openPage<TodoSettingsPane>(
        state, [&](SettingsModel& model, QWidget* host) { return new TodoSettingsPane(model, *todo, host); });
}
BENCHMARK(BM_OpenTodoPage10000)->Unit(benchmark::kMillisecond);

void BM_OpenStickiesPage10000(benchmark::State& state)
{
    Home home;
    auto board = home.stickies(10000);
    openPage<StickiesSettingsPane>(state, [&](SettingsModel& model, QWidget* host) {
        return new StickiesSettingsPane(
            model, *board, [&home] { return home.wall; }, host);
    });
}
BENCHMARK(BM_OpenStickiesPage10000)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Fixes the language before any page is built, so text widths don't depend on the machine's
    // locale.
    L10n::set(AppLanguage::zhHans);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
