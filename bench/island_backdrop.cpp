#include "island/BackdropFakes.h"
#include "island/BackdropMedia.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// A photograph-like picture: gradients with noise, so the PNG does not compress to nothing.
QString writePicture(const testsupport::TempDir& dir, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(24));
            line[x] = qRgb((x * 255 / width + n) & 0xFF, (y * 255 / height + n) & 0xFF, (x + y + n) & 0xFF);
        }
    }
    const QString path = QString::fromStdString(dir.file("still.png"));
    image.save(path, "PNG");
    return path;
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Loading a 3000 × 2000 picture as the backdrop's worker does it: decode, and the blur of 12 points
// at scale 2 (radius 24 pixels). Target: at most 300 ms, on the worker.
void BM_LoadAndBlurStill(benchmark::State& state)
{
    testsupport::TempDir dir;
    const QString path = writePicture(dir, 3000, 2000);
    const double radius = double(state.range(0));
    for (auto _ : state) {
        auto decoded = BackdropMedia::decode(path, radius);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_LoadAndBlurStill)->Arg(0)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(5);

// The blur part alone, on the decoded 3000 × 2000 picture: radius 24 pixels (12 points at scale 2).
void BM_BlurDecodedStill(benchmark::State& state)
{
    testsupport::TempDir dir;
    const QString path = writePicture(dir, 3000, 2000);
    auto decoded = BackdropMedia::decode(path, 0);
    const QImage image = decoded->frames.front();
    for (auto _ : state) {
        QImage out = BackdropMedia::blurredFrame(image, 24);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BlurDecodedStill)->Unit(benchmark::kMillisecond);

// A 240-frame GIF whose frames are w × h, loaded for an island whose largest cover is 3024 × 740
// pixels (a 1512-point panel at scale 2), with the 256 MB decoded budget. Counters: frames kept,
// decoded megabytes, and the process's peak resident megabytes so far.
void BM_LoadGif240(benchmark::State& state)
{
    testsupport::TempDir dir;
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const QString path = QString::fromStdString(dir.file("anim.gif"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(tinyGif(std::vector<std::optional<int>>(240, 4), w, h));
    file.close();
    BackdropMedia::Limits limits;
    limits.largestCover = QSize(3024, 740);
    double frames = 0;
    double megabytes = 0;
    for (auto _ : state) {
        auto decoded = BackdropMedia::decode(path, 0, limits);
        frames = decoded ? double(decoded->frames.size()) : 0;
        megabytes = 0;
        if (decoded)
            for (const QImage& f : decoded->frames)
                megabytes += double(f.sizeInBytes()) / (1 << 20);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["frames"] = frames;
    state.counters["decodedMB"] = megabytes;
    state.counters["peakRssMB"] = peakMegabytes();
}
BENCHMARK(BM_LoadGif240)->Args({ 480, 270 })->Args({ 3000, 2000 })->Unit(benchmark::kMillisecond)->Iterations(2);

// One 1080p film frame blurred by 6 points for a 700 × 300-point cover grown by its bleed, at reduced
// size. Target: at most 10 ms.
void BM_BlurVideoFrame(benchmark::State& state)
{
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&frame);
        QLinearGradient g(0, 0, 1920, 1080);
        g.setColorAt(0, Qt::darkBlue);
        g.setColorAt(1, Qt::yellow);
        p.fillRect(frame.rect(), g);
    }
    const double blur = 6;
    const QSizeF cover(700 + 36, 300 + 36);
    for (auto _ : state) {
        QImage out = BackdropMedia::blurredVideoFrame(frame, blur, cover);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BlurVideoFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
