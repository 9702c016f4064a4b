// The level watch's two costs: reading the brightness, done every other frame of every island, and the
// way from a volume change on the sound server to the receiver.

#include "island/SystemLevels.h"
#include "platform/FakeAudioOutput.h"
#include "platform/PulseAudioOutput.h"
#include "platform/SysfsBacklight.h"
#include "support/PulseServer.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <pulse/pulseaudio.h>

namespace {

void BM_PollBrightness(benchmark::State& state)
{
    testsupport::TempDir dir;
    dir.write("bl/intel_backlight/type", "firmware\n");
    dir.write("bl/intel_backlight/max_brightness", "19200\n");
    dir.write("bl/intel_backlight/actual_brightness", "9600\n");
    FakeAudioOutput audio;
    SysfsBacklight backlight(dir.file("bl"), QDBusConnection("none"));
    double now = 0;
    SystemLevels levels(audio, backlight, [&] { return now; });
    levels.start();
    for (auto _ : state) {
        levels.pollBrightness();
        now += 1.0 / 60;
    }
}
BENCHMARK(BM_PollBrightness)->Unit(benchmark::kMicrosecond);

// A second client of the server, in this process, that changes a sink's volume: the change then
// costs one round trip, not a process start.
class VolumeSetter {
public:
    VolumeSetter()
    {
        m_loop = pa_threaded_mainloop_new();
        pa_threaded_mainloop_start(m_loop);
        pa_threaded_mainloop_lock(m_loop);
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "bench");
        pa_context_set_state_callback(
            m_context,
            [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            m_loop);
        pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        for (;;) {
            auto state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(m_loop);
        }
        pa_threaded_mainloop_unlock(m_loop);
    }
    ~VolumeSetter()
    {
        pa_threaded_mainloop_stop(m_loop);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }
    bool ready() { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    void set(const char* sink, double fraction)
    {
        pa_cvolume volume;
        pa_cvolume_set(&volume, 2, static_cast<pa_volume_t>(fraction * PA_VOLUME_NORM));
        pa_threaded_mainloop_lock(m_loop);
        if (pa_operation* op = pa_context_set_sink_volume_by_name(m_context, sink, &volume, nullptr, nullptr))
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(m_loop);
    }

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

// From another client asking the server for a change to the receiver hearing of it.
void BM_ServerEventToReceiver(benchmark::State& state)
{
    testsupport::PulseServer server;
    if (!server.running()) {
        state.SkipWithError("no pulseaudio here");
        return;
    }
    PulseAudioOutput audio;
    testsupport::TempDir dir;
    SysfsBacklight backlight(dir.file("none"), QDBusConnection("none"));
    double now = 100;
    SystemLevels levels(audio, backlight, [&] { return now; });
    int heard = 0;
    levels.onChange = [&](const LevelChange&) { ++heard; };
    levels.start();
    VolumeSetter setter;
    if (!setter.ready()) {
        state.SkipWithError("the second client did not connect");
        return;
    }
    bool high = false;
    for (auto _ : state) {
        high = !high;
        int before = heard;
        auto start = std::chrono::steady_clock::now();
        setter.set("tl_one", high ? 0.7 : 0.3);
        QDeadlineTimer deadline(2000);
        while (heard == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (heard == before)
            state.SkipWithError("the change never arrived");
    }
}
BENCHMARK(BM_ServerEventToReceiver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
