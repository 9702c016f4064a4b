#include "platform/CameraSource.h"
#include "platform/FakeCameraSource.h"
#include "widgets/OverlayPicture.h"
#include "widgets/mirror/MirrorCamera.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

// The mirror: converting and mirroring a 640 × 480 camera frame, which runs on the camera's side
// (within 5 ms), for the formats V4L2 cameras deliver; and the main thread's part of each frame, handing
// the image to the overlay's picture.

namespace {

QVideoFrame cameraFrame(QVideoFrameFormat::PixelFormat pixelFormat)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(640, 480), pixelFormat));
    frame.map(QVideoFrame::WriteOnly);
    for (int plane = 0; plane < frame.planeCount(); ++plane)
        std::memset(frame.bits(plane), 0x80 + plane * 16, size_t(frame.mappedBytes(plane)));
    frame.unmap();
    return frame;
}

void BM_ConvertAndMirror(benchmark::State& state, QVideoFrameFormat::PixelFormat pixelFormat)
{
    const QVideoFrame frame = cameraFrame(pixelFormat);
    for (auto _ : state) {
        QImage image = CameraSource::mirroredImage(frame);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK_CAPTURE(BM_ConvertAndMirror, YUYV, QVideoFrameFormat::Format_YUYV)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertAndMirror, NV12, QVideoFrameFormat::Format_NV12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertAndMirror, YUV420P, QVideoFrameFormat::Format_YUV420P)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertAndMirror, BGRA, QVideoFrameFormat::Format_BGRA8888)->Unit(benchmark::kMillisecond);

void BM_MainThreadPerFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
    auto source = std::make_shared<FakeCameraSource>();
    source->answerStarts = true;
    MirrorCamera::Environment env;
    env.source = source;
    env.save = [](const MirrorFile&) {};
    env.post = [] {};
    env.log = [](const QString&) {};
    MirrorCamera camera(env);
    camera.setWantRunning(true);
    camera.start();
    int repaints = 0;
    QObject::connect(&camera.preview(), &OverlayPicture::changed, [&repaints] { ++repaints; });
    const QImage image = CameraSource::mirroredImage(cameraFrame(QVideoFrameFormat::Format_YUYV));
    for (auto _ : state)
        source->sendFrame(image);
    state.counters["repaint_signals"] = repaints;
}
BENCHMARK(BM_MainThreadPerFrame)->Unit(benchmark::kNanosecond);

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
