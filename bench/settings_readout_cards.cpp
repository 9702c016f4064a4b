// The readout and band cards of the Island tab: painting the 30-tile readout grid, and one band change
// end to end without the preview's render.
#include "foundation/Prefs.h"
#include "island/Band.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/BandSettingsCard.h"
#include "settings/CompactIconsCard.h"
#include "settings/SettingsModel.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace {

struct Scratch {
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnlight-bench-XXXXXX";
        if (mkdtemp(pattern.data()))
            folder = pattern;
        defaults = std::make_unique<UserDefaults>(folder + "/defaults.json");
        defaults->setBool("compact.enabled", true);
        defaults->setString("compact.style.left", "cpu");
        Band::useDefaults(defaults.get());
        prefs = std::make_unique<Prefs>(*defaults, center,
            Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } });
        SettingsModel::Services s;
        s.prefs = prefs.get();
        s.uptime = [] { return 1000.0; };
        s.refreshIslands = [] {};
        // No island: the preview's render is left out.
        model = std::make_unique<SettingsModel>(s);
    }
    ~Scratch()
    {
        model.reset();
        prefs.reset();
        Band::useDefaults(nullptr);
        defaults.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder = "/tmp";
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> model;
};

// Thirty tiles at scale 2 with their drawings made: what a repaint of the grid costs between redraws.
void BM_PaintReadoutGrid(benchmark::State& state)
{
    Scratch scratch;
    CompactIconsCard::Services services;
    services.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 41)); };
    CompactIconsCard card(*scratch.model, services);
    card.resize(560, card.sizeHint().height());
    QImage target(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    card.render(&target);
    for (auto _ : state) {
        card.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["tiles"] = double(card.styleTiles().size());

}
BENCHMARK(BM_PaintReadoutGrid)->Unit(benchmark::kMillisecond);

// One move of the band: stored, read back, the card's rows and chips rebuilt, the preview asked.
void BM_BandChangeEndToEnd(benchmark::State& state)
{
    Scratch scratch;
    BandSettingsCard card(*scratch.model);
    int by = 1;
    for (auto _ : state) {
        card.move(1, by);
        by = -by;
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_BandChangeEndToEnd)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_SCALE_FACTOR", "2", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
