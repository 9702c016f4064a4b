#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/reminders/FakeReminderStore.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetStore.h"
#include "widgets/todo/TodoStore.h"
#include "widgets/todo/TodoWidget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <memory>

// The to-do list on the main thread: a merge of 2,000 reminders with 2,000 to-dos within 30 ms (the
// steady one that finds both sides equal, and the first one that imports 2,000 and pushes 2,000); the
// shown list over 10,000 to-dos within 5 ms; a body of four rows at scale 2 within 0.5 ms; the hover
// test, run at every pointer move, over 10,000 to-dos within 50 µs.

namespace {

constexpr double clock = 1773136800.0;

struct Bench {
    QTemporaryDir dir;
    std::shared_ptr<FakeReminderStore> fake = std::make_shared<FakeReminderStore>();
    std::unique_ptr<TodoStore> store;
    std::unique_ptr<TodoWidget> widget;
    WidgetContext ctx;
    bool writes = false;

    Bench()
    {
        ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        fake->setAuthorizationStatus(ReminderAuthorization::FullAccess);
        fake->setNow(clock);
        TodoStore::Environment env;
        env.now = [] { return clock; };
        env.later = [](double, std::function<void()>) {};
        env.cancel = [] {};
        // Setting up thousands of to-dos one add at a time writes nothing; the merges write for real.
        env.save = [this](const TodoFile& file) {
            if (writes)
                WidgetStore::save(file, TodoStore::fileName);
        };
        env.post = [] {};
        env.makeEventStore = [this]() -> std::shared_ptr<ReminderStore> { return fake; };
        store = std::make_unique<TodoStore>(env);
        TodoWidget::Sources sources;
        sources.store = [this]() -> TodoStore& { return *store; };
        sources.now = [] { return clock; };
        widget = std::make_unique<TodoWidget>(WidgetRegistry::fields(WidgetKind::todo), sources);
        ctx.menuBar = 24;
    }

    void addItems(int n)
    {
        for (int i = 0; i < n; ++i)
            store->add(QStringLiteral("to-do number %1").arg(i), i % 4, i % 3 ? std::optional<double>(clock + i * 600) : std::nullopt);
    }
    void putReminders(int n)
    {
        for (int i = 0; i < n; ++i) {
            Reminder::Fields fields;
            fields.identifier = "remote-" + std::to_string(i);
            fields.title = "reminder " + std::to_string(i);
            fields.priority = i % 10;
            fields.creationDate = clock - 1000 + i;
            fields.lastModifiedDate = clock - 1000 + i;
            fake->put(fields);
        }
    }
    void merge()
    {
        store->sync();
        while (store->syncing())
            QCoreApplication::processEvents();
    }
};

void BM_MergeSteady(benchmark::State& state)
{
    // Half typed here, half from the other side: after the first merge 2,000 linked pairs.
    Bench bench;
    bench.addItems(1000);
    bench.store->setSync(true);
    bench.putReminders(1000);
    bench.merge();
    bench.writes = true;
    bench.merge();
    for (auto _ : state)
        bench.merge();
    state.counters["items"] = double(bench.store->file().items.size());
}
BENCHMARK(BM_MergeSteady)->Unit(benchmark::kMillisecond);

void BM_MergeFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<Bench>();
        bench->putReminders(2000);
        bench->addItems(2000);
        bench->fake->setAuthorizationStatus(ReminderAuthorization::Denied);
        bench->store->setSync(true);
        bench->fake->setAuthorizationStatus(ReminderAuthorization::FullAccess);
        bench->writes = true;
        state.ResumeTiming();
        bench->merge();
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeFirst)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Shown10000(benchmark::State& state)
{
    Bench bench;
    bench.addItems(10000);
    for (auto _ : state) {
        // A change in between, so the list is built anew each time.
        bench.store->changed();
        benchmark::DoNotOptimize(bench.store->shown().data());
    }
}
BENCHMARK(BM_Shown10000)->Unit(benchmark::kMillisecond);

void BM_BodyFourRows(benchmark::State& state)
{
    Bench bench;
    bench.addItems(4);
    bench.store->toggle(bench.store->file().items[3].id);
    const SizeF size { 220, 130 };
    QImage image(440, 260, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    canvas.pointer = PointF { 100, 62 };
    canvas.hoverAmount = 1;
    {
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
    }
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
    }
}
BENCHMARK(BM_BodyFourRows)->Unit(benchmark::kMicrosecond);

void BM_HoverRegion10000(benchmark::State& state)
{
    Bench bench;
    bench.addItems(10000);
    const SizeF size { 220, 130 };
    bench.widget->hoverRegion({ 100, 62 }, Placement::body, size, bench.ctx);
    double y = 31;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.widget->hoverRegion({ 100, y }, Placement::body, size, bench.ctx));
        y = y > 120 ? 31 : y + 3;
    }
}
BENCHMARK(BM_HoverRegion10000)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
