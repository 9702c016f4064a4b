#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/photos/PhotoListing.h"
#include "widgets/photos/PhotoThumbnail.h"
#include "widgets/photos/PhotoWall.h"
#include "widgets/photos/PhotosWidget.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <deque>
#include <memory>

// The photo wall: the thumbnail of a 24 MP JPEG (≤ 150 ms), listing a tree of 50,000 entries with
// subfolders (≤ 1.5 s), and the classic card in the middle of its cross-fade at scale 2 (≤ 2 ms).

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_Thumbnail24MP(benchmark::State& state)
{
    const QString path = scratch().filePath(QStringLiteral("big.jpg"));
    if (!QFile::exists(path)) {
        QImage image(6000, 4000, QImage::Format_RGB32);
        // A gradient with detail, so the file is not trivially small.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        QImageWriter(path, "jpeg").write(image);
    }
    for (auto _ : state) {
        QImage thumb = PhotoThumbnail::make(path);
        benchmark::DoNotOptimize(thumb);
    }
}
BENCHMARK(BM_Thumbnail24MP)->Unit(benchmark::kMillisecond);

// 50 folders of 1,000 entries each: 1 picture in 10, the rest other files.
void BM_Scan50000(benchmark::State& state)
{
    const QString root = scratch().filePath(QStringLiteral("tree"));
    if (!QDir(root).exists()) {
        for (int d = 0; d < 50; ++d) {
            const QString folder = root + QStringLiteral("/f%1").arg(d);
            QDir().mkpath(folder);
            for (int i = 0; i < 1000; ++i) {
                QFile file(folder + (i % 10 == 0 ? QStringLiteral("/IMG_%1.jpg") : QStringLiteral("/doc_%1.txt")).arg(i));
                file.open(QIODevice::WriteOnly);
            }
        }
    }
    std::size_t found = 0;
    for (auto _ : state)
        found = PhotoListing::scan(root, true, true, QLocale(QLocale::English), 1).size();
    state.counters["pictures"] = double(found);
}
BENCHMARK(BM_Scan50000)->Unit(benchmark::kMillisecond);

void BM_ClassicCardMidFade(benchmark::State& state)
{
    double uptime = 10;
    std::deque<std::function<void()>> tasks;
    PhotoWall::Environment env;
    env.uptime = [&uptime] { return uptime; };
    env.reduceMotion = [] { return false; };
    env.scanQueue = [&tasks](std::function<void()> work) { tasks.push_back(std::move(work)); };
    env.showQueue = env.scanQueue;
    env.toMain = [](std::function<void()> work) { work(); };
    env.locale = [] { return QLocale(QLocale::English); };
    env.thumbnail = [](const QString& path) {
        QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
        image.fill(path.endsWith(QLatin1String("1.png")) ? Qt::darkBlue : Qt::darkRed);
        return image;
    };
    const QString folder = scratch().filePath(QStringLiteral("two"));
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/p1.png")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("/p2.png")).open(QIODevice::WriteOnly);
    PhotoWall wall(env);
    wall.update([&](PhotosFile& f) {
        f.folder = folder;
        f.shuffle = false;
    });
    auto drain = [&] {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    };
    drain();
    wall.load(1, true);
    drain();
    uptime += 0.3;

    PhotosWidget widget(WidgetRegistry::fields(WidgetKind::photos), [&wall]() -> PhotoWall& { return wall; });
    const SizeF size { 300, 96 };
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    canvas.pointer = PointF { 250, 40 };
    canvas.hoverAmount = 1;
    WidgetContext ctx;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        widget.draw(surface, canvas, Placement::body, size, ctx);
    }
}
BENCHMARK(BM_ClassicCardMidFade)->Unit(benchmark::kMicrosecond);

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
