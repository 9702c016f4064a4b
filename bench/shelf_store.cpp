#include "shelf/FileShelfStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>

// Adding one file to a shelf of 200: every listed item's reference is resolved for the duplicate test
// (one stat each while the files stay in place), then the list of 201 is written. Must stay under 30 ms.

namespace {

std::string touch(const QTemporaryDir& dir, const std::string& name)
{
    std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path) << name;
    return path;
}

void addToShelfOf200(benchmark::State& state)
{
    QTemporaryDir dir;
    FileShelfStore::Environment env;
    env.now = [] { return 1773136800.0; };
    env.post = [](FileShelfStore&) {};
    FileShelfStore store(dir.path().toStdString() + "/data/file-shelf.json", env);
    std::vector<QUrl> urls;
    for (int i = 0; i < 200; ++i)
        urls.push_back(ShelfPaths::fileUrl(touch(dir, "file-" + std::to_string(i) + ".pdf")));
    if (!store.add(urls, 1773136800.0)) {
        state.SkipWithError("could not fill the shelf");
        return;
    }
    const auto base = store.items();
    const QUrl extra = ShelfPaths::fileUrl(touch(dir, "new.pdf"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.add({ extra }, 1773136801.0));
        state.PauseTiming();
        store.commit(base);
        state.ResumeTiming();
    }
}
BENCHMARK(addToShelfOf200)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
