#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "shelf/DragProbe.h"
#include "shelf/FileShelfPanelContent.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>

// The first showing of the shelf panel with 200 shelved files: the content is built, laid out and
// drawn once. Must stay under 50 ms.

namespace {

void firstShowOf200(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json").toStdString());
    FileShelfPrefs prefs(defaults);
    prefs.setEnabled(true);
    FileShelfStore store(dir.filePath("data/file-shelf.json").toStdString());
    std::vector<QUrl> urls;
    for (int i = 0; i < 200; ++i) {
        std::string path = dir.path().toStdString() + "/Quarterly report " + std::to_string(i) + ".pdf";
        std::ofstream(path) << i;
        urls.push_back(ShelfPaths::fileUrl(path));
    }
    store.add(urls, 1773136800.0);
    FileShelfRuntime::Environment env;
    env.prefs = &prefs;
    env.store = &store;
    env.probe = std::make_shared<FakeDragProbe>();
    env.pointer = std::make_shared<FakePointerSource>();
    env.uptime = [] { return 1.0; };
    env.wallNow = [] { return 1773136800.0; };
    FileShelfRuntime runtime(env);
    FileShelfPanelContent::Style style { QColor::fromRgbF(0.973f, 0.525f, 0.165f), QFont(), QFont(), QFont() };
    FileShelfRowDragView::Environment rows;
    rows.store = &store;
    rows.prefs = &prefs;
    QImage target(358 * 2, 258 * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        FileShelfPanelContent content(runtime, store, prefs, style, rows);
        content.resize(358, 258);
        content.show();
        // Layout requests only: the rows beyond the first screenful come on later turns.
        QApplication::sendPostedEvents();
        content.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(firstShowOf200)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
