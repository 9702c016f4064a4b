// The wizard window comes up at launch, so its first show must feel instant (budget: 150 ms), and a step
// change rebuilds the page while the user waits on a key press (budget: 5 ms).
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"
#include "support/TempDir.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Takes the standard services and swaps in the benchmark's own defaults and center. Both are held
// by plain pointer, so they must outlive the controller.
OnboardWizardModel::Services services(UserDefaults& defaults, NotificationCenter& center)
{
    OnboardWizardModel::Services s = OnboardWizardModel::Services::standard();
    s.defaults = &defaults;
    s.center = &center;
    return s;
}

// Each iteration builds a new controller, so its construction and destruction are timed along with
// the show.
void BM_FirstShow(benchmark::State& state)
{
    testsupport::TempDir home;
    setenv("TARNLIGHT_AGENT_HOME", home.path().c_str(), 1);
    UserDefaults defaults(home.file("defaults.json"));
    NotificationCenter center;
    for (auto _ : state) {
        OnboardWizardController controller(services(defaults, center));
        controller.show(std::nullopt);
        // Handles the events the show has queued, so their work falls inside the measured time.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(controller.window());
    }
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

// The window is shown and its events handled before the loop, which leaves only the step change in
// the timing.
void BM_StepChange(benchmark::State& state)
{
    testsupport::TempDir home;
    setenv("TARNLIGHT_AGENT_HOME", home.path().c_str(), 1);
    UserDefaults defaults(home.file("defaults.json"));
    NotificationCenter center;
    OnboardWizardController controller(services(defaults, center));
    controller.show(OnboardStep::automation);
    QCoreApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The wizard opens on automation and the first flip picks location, so every iteration
        // moves to a different step.
        controller.model().setStep(flip ? OnboardStep::location : OnboardStep::automation);
        controller.view()->rebuildNow();
    }
}
BENCHMARK(BM_StepChange)->Unit(benchmark::kMicrosecond);

}

// The platform is set before QApplication, which reads it when constructed.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
