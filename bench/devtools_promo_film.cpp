#include "devtools/Encoder.h"
#include "devtools/PromoFilm.h"

#include "support/TempDir.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long maxResidentKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An open island of 700 × 180 points captured at scale 2 with its margins, as the film grabs it.
QImage islandCapture()
{
    QImage image(2 * 756, 2 * 224, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(56, 44, 1400, 360), 60, 60);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Noto Sans"), 40));
    p.drawText(QPointF(120, 160), QStringLiteral("demo-app  Refactor auth module"));
    return image;
}

}

// One 1920 × 1080 frame composed on one core (the raster engine's pool holds one thread), across the
// film's layers: sweep, title typing, terminal line, caption, end card. At most 10 ms.
static void BM_RenderFrame(benchmark::State& state)
{
    PromoFilm film;
    film.displayScale = 1.1; // the film's scale is rarely whole: the plate is resampled
    const QImage image = islandCapture();
    const RectF plate { 0, 0, 756, 224 };
    const RectF island { 28, 22, 700, 180 };
    const double t = state.range(0) / 100.0;
    const auto& shots = PromoFilm::shotScript();
    std::size_t a = 0;
    for (std::size_t i = 0; i < shots.size(); ++i)
        if (shots[i].t <= t)
            a = i;
    for (auto _ : state) {
        // Every frame's grab is a new image: nothing resampled before can be reused.
        QImage grab = image.copy();
        film.render(grab, plate, t, shots[a], island);
        benchmark::DoNotOptimize(film.frameBytes());
    }
}
BENCHMARK(BM_RenderFrame)->Arg(100)->Arg(500)->Arg(800)->Arg(1000)->Arg(2660)->Unit(benchmark::kMillisecond);

// 600 frames written from the frame buffer, no copy, into an ffmpeg that decodes them and throws them
// away: bounded by ffmpeg. The peak resident size must not grow with the frames written.
static void BM_EncodeSixHundredFrames(benchmark::State& state)
{
    if (::access("/usr/bin/ffmpeg", X_OK) != 0) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    testsupport::TempDir dir;
    // The encoder's own arguments write an MP4; this stand-in reads the same raw frames into the null muxer.
    dir.write("ffmpeg", "#!/bin/sh\nexec /usr/bin/ffmpeg -v error -f rawvideo -pix_fmt bgra -s 1920x1080 -r 60 -i - -f null -\n");
    ::chmod(dir.file("ffmpeg").c_str(), 0755);
    PromoFilm film;
    film.displayScale = 1.0;
    const QImage image = islandCapture();
    film.render(image, { 0, 0, 756, 224 }, 3.0, PromoFilm::shotScript()[3], { 28, 22, 700, 180 });
    long before = 0, after = 0;
    for (auto _ : state) {
        auto encoder = Encoder::start(dir.file("out.mp4"), "", 600, 60, dir.file("ffmpeg.log"), { dir.file("ffmpeg") });
        if (!encoder) {
            state.SkipWithError("the encoder did not start");
            return;
        }
        before = maxResidentKiB();
        for (int i = 0; i < 600 && encoder->isOpen(); ++i)
            encoder->writeFrame(film.frameBytes(), PromoFilm::frameByteCount);
        after = maxResidentKiB();
        if (encoder->finish() != 0)
            state.SkipWithError("ffmpeg failed");
    }
    state.counters["peak_rss_growth_MiB"] = double(after - before) / 1024;
    state.SetBytesProcessed(int64_t(state.iterations()) * 600 * int64_t(PromoFilm::frameByteCount));
}
BENCHMARK(BM_EncodeSixHundredFrames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
