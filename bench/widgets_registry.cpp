#include "support/TempDir.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetStore.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

// The island asks the registry for widgets many times in every frame (layout, hit tests, repaint key,
// drawing): one look-up must cost tens of nanoseconds at most. A widget file is saved after a user's
// change and loaded once at start: a 100 KB record should save and load in a few milliseconds.

namespace {

void lookUpEveryKind(benchmark::State& state)
{
    (void)WidgetRegistry::all();
    for (auto _ : state) {
        for (WidgetKind kind : WidgetKinds::allCases)
            benchmark::DoNotOptimize(&WidgetRegistry::widget(kind));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(WidgetKinds::allCases.size()));
}
BENCHMARK(lookUpEveryKind);

// About 100 KB of JSON: 530 to-do-like entries.
struct LargeRecord {
    nlohmann::json json;

    static std::optional<LargeRecord> fromJson(const nlohmann::json& json)
    {
        if (!json.is_object() || !json.contains("items") || !json["items"].is_array())
            return std::nullopt;
        return LargeRecord { json };
    }
    nlohmann::json toJson() const { return json; }
};

LargeRecord largeRecord()
{
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 530; ++i) {
        items.push_back({ { "id", "2C1F7A1E-0000-4000-8000-" + std::to_string(100000000000 + i) },
            { "text", "Buy milk and call the plumber about the kitchen sink #" + std::to_string(i) },
            { "done", i % 3 == 0 }, { "created", 787000000.5 + i } });
    }
    return { nlohmann::json { { "items", items }, { "version", 1 } } };
}

void saveAndLoad100KB(benchmark::State& state)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg("XDG_DATA_HOME", dir.path());
    LargeRecord record = largeRecord();
    WidgetStore::save(record, "todo.json");
    state.counters["bytes"] = static_cast<double>(testsupport::readFile(WidgetStore::folder() + "/todo.json")->size());
    for (auto _ : state) {
        WidgetStore::save(record, "todo.json");
        auto loaded = WidgetStore::load<LargeRecord>("todo.json");
        if (!loaded)
            state.SkipWithError("the record did not load back");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(saveAndLoad100KB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
