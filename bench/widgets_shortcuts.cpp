#include "platform/ShortcutsTool.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/shortcuts/ShortcutsStore.h"
#include "widgets/shortcuts/ShortcutsWidget.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

// Shortcuts: the pill layout of 30 names, which runs on every draw, hover and click (within 50 µs);
// listing a folder of 500 scripts and sorting the names, which runs on a worker.

namespace {

void BM_PillLayout30(benchmark::State& state)
{
    QTemporaryDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
    ShortcutsStore::Environment env;
    env.tool = std::make_shared<FakeShortcutsTool>();
    env.save = [](const ShortcutsFile&) {};
    env.post = [] {};
    env.log = [](const QString&) {};
    env.after = [](double, std::function<void()>) {};
    ShortcutsStore store(env);
    for (int i = 0; i < 30; ++i)
        store.setPicked(QStringLiteral("Shortcut number %1").arg(i), true);
    ShortcutsWidget widget(WidgetRegistry::fields(WidgetKind::shortcuts), [&store]() -> ShortcutsStore& { return store; });
    const SizeF size { 320, 400 };
    benchmark::DoNotOptimize(widget.pills(size));
    for (auto _ : state)
        benchmark::DoNotOptimize(widget.pills(size));
    state.counters["pills"] = double(widget.pills(size).size());
}
BENCHMARK(BM_PillLayout30)->Unit(benchmark::kMicrosecond);

void BM_ListFolder500(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 500; ++i) {
        QFile file(dir.filePath(QStringLiteral("Script %1").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nexit 0\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    ScriptFolderShortcuts tool(dir.path());
    int count = 0;
    for (auto _ : state) {
        const ShortcutsTool::Result result = tool.run({ QStringLiteral("list") });
        count = int(ShortcutsStore::listedNames(result.output).size());
        benchmark::DoNotOptimize(count);
    }
    state.counters["names"] = count;
}
BENCHMARK(BM_ListFolder500)->Unit(benchmark::kMillisecond);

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
