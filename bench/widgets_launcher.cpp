#include "foundation/WidgetCanvas.h"
#include "platform/DesktopEntryFile.h"
#include "platform/FakeAppLauncher.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/launcher/LauncherStore.h"
#include "widgets/launcher/LauncherWidget.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

// The launcher: a tall card of 12 cells at scale 2 with warm caches within 1.5 ms, asking neither the
// window server nor the file system (both counted); reading and splitting 300 desktop entries.

namespace {

struct Bench {
    QTemporaryDir dir;
    FakeAppLauncher launcher;
    std::unique_ptr<LauncherStore> store;
    std::unique_ptr<LauncherWidget> widget;
    WidgetContext ctx;
    int stats = 0;

    Bench()
    {
        ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        LauncherStore::Environment env;
        env.save = [](const LauncherFile&) {};
        env.post = [] {};
        env.uptime = [] { return 1.0; };
        env.exists = [this](const QString&) {
            ++stats;
            return true;
        };
        env.icon = [](const QString&) {
            QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(40, 120, 220));
            return image;
        };
        env.localeName = [] { return QStringLiteral("en_US"); };
        env.launcher = [this]() -> AppLauncher& { return launcher; };
        env.applicationFolders = [] { return QStringList(); };
        env.log = [](const QString&) {};
        store = std::make_unique<LauncherStore>(env);
        widget = std::make_unique<LauncherWidget>(
            WidgetRegistry::fields(WidgetKind::launcher), [this]() -> LauncherStore& { return *store; });
        ctx.menuBar = 24;
        QStringList paths;
        for (int i = 0; i < 12; ++i)
            paths << QStringLiteral("/apps/application-%1.desktop").arg(i);
        store->add(paths);
        store->setRunning({ { paths[2], 7 }, { paths[5], 9 } });
    }
};

void BM_TallCard12(benchmark::State& state)
{
    Bench bench;
    const SizeF size { 220, 220 };
    QImage image(440, 440, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    canvas.pointer = PointF { 40, 40 };
    canvas.hoverAmount = 1;
    QPainter painter(&image);
    QPainterSurface surface(painter, size.height);
    bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
    const int warm = bench.stats;
    for (auto _ : state)
        bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
    state.counters["stats_after_warm"] = double(bench.stats - warm);
}
BENCHMARK(BM_TallCard12)->Unit(benchmark::kMicrosecond);

void BM_ReadAndSplit300(benchmark::State& state)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 300; ++i) {
        const QString path = dir.filePath(QStringLiteral("app-%1.desktop").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\nName[de]=Anwendung %1\n"
                                  "Comment=Does things\\nwell\nExec=\"/opt/app %1/bin/run\" --flag %U\nIcon=app-%1\n"
                                  "StartupWMClass=App%1\nCategories=Utility;\n\n[Desktop Action new]\nName=New\nExec=run --new\n")
                       .arg(i)
                       .toUtf8());
        files << path;
    }
    for (auto _ : state) {
        int args = 0;
        for (const QString& path : files)
            if (std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(path))
                args += int(entry->command(QStringLiteral("de_DE")).value_or(QStringList()).size());
        benchmark::DoNotOptimize(args);
    }
}
BENCHMARK(BM_ReadAndSplit300)->Unit(benchmark::kMillisecond);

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
