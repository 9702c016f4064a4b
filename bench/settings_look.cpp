// The Island tab's look section: building its three cards, one strength step end to end, and one
// style card paint.
#include "../tests/settings/FakeSettingsIsland.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/BackgroundCard.h"
#include "settings/IslandLookCard.h"
#include "settings/IslandStyleCard.h"
#include "settings/SettingsModel.h"
#include "settings/StyleCard.h"
#include "settings/kit/ValueSlider.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace {

// An island that renders a canned open image, as a real render would hand one over.
class CannedIsland : public FakeSettingsIsland {
public:
    CannedIsland()
    {
        // Two pixels to each point of the size below: 1500 × 600 for 750 × 300.
        canned.image = QImage(1500, 600, QImage::Format_ARGB32_Premultiplied);
        canned.image.fill(QColor(20, 20, 24));
        canned.size = { 750, 300 };
    }
    std::optional<IslandSnapshot> snapshotOpenIsland(double) override
    {
        // A new signature each time marks every render as different from the one before, although
        // the pixels stay the same. Returning the snapshot by value doesn't copy them, as QImage
        // shares its data.
        canned.signature = ++renderCount;
        return canned;
    }
    IslandSnapshot canned;
};

// Everything a look card needs: preferences in a temporary folder, the model over them and the
// canned island. The island is shared with the model, so a benchmark can read its render count
// from here.
struct Scratch {
    Scratch()
    {
        // A TMPDIR that is set but empty counts as unset.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnlight-bench-XXXXXX";
        if (mkdtemp(pattern.data()))
            folder = pattern;
        defaults = std::make_unique<UserDefaults>(folder + "/defaults.json");
        prefs = std::make_unique<Prefs>(*defaults, center,
            Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } });
        // Stored before the model is built, so the model starts with an image background. No file
        // of that name is written here; the model is given a plain thumbnail further down.
        BackgroundConfig background;
        background.kind = BackgroundKind::image;
        background.imageFile = QStringLiteral("image-1.png");
        background.imageName = QStringLiteral("Beach at sunset.png");
        prefs->setBackground(background);
        SettingsModel::Services s;
        s.prefs = prefs.get();
        s.island = island;
        // The clock stands still and refreshing the islands does nothing, so neither adds to a
        // measured step.
        s.uptime = [] { return 1000.0; };
        s.refreshIslands = [] {};
        model = std::make_unique<SettingsModel>(s);
        model->addPreviewViewers(1);
        model->setWindowVisible(true);
        model->refresh();
        QImage thumb(320, 180, QImage::Format_ARGB32_Premultiplied);
        thumb.fill(QColor(240, 150, 90));
        model->setBackgroundThumb(thumb);
        model->setPreviewState(IslandPreviewState::expanded);
    }
    ~Scratch()
    {
        // Reverse order of construction: the model points to the preferences, which refer to the
        // defaults.
        model.reset();
        prefs.reset();
        defaults.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder = "/tmp";
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Prefs> prefs;
    std::shared_ptr<CannedIsland> island = std::make_shared<CannedIsland>();
    std::unique_ptr<SettingsModel> model;
};

void BM_BuildLookCards(benchmark::State& state)
{
    Scratch scratch;
    for (auto _ : state) {
        // Owns the three cards and deletes them at the end of each pass, so the time covers
        // building and destroying them. They are never shown or painted.
        QWidget section;
        new IslandLookCard(*scratch.model, &section);
        new IslandStyleCard(*scratch.model, &section);
        new BackgroundCard(*scratch.model, &section);
        benchmark::DoNotOptimize(section.children().size());
    }
}
BENCHMARK(BM_BuildLookCards)->Unit(benchmark::kMillisecond);

// One step of the strength slider: stored, published, the open island rendered again (a canned image)
// and the card painted again at scale 2.
void BM_StrengthStepEndToEnd(benchmark::State& state)
{
    Scratch scratch;
    BackgroundCard card(*scratch.model);
    card.resize(560, card.sizeHint().height());
    QImage target(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    // Paints once before the loop, so first-time work stays out of the measurement.
    card.render(&target);
    double strength = 0.45;
    // Taken after the setup, so renders made while the model was prepared can't hide a loop that
    // causes none.
    const auto renders = scratch.island->renderCount;
    for (auto _ : state) {
        // Climbs by 0.05 and drops to 0.1 once past 0.9, so every step brings a changed value.
        strength = strength > 0.9 ? 0.1 : strength + 0.05;
        card.strengthSlider()->valueRule(strength);
        card.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    // Without a render the time would cover only the card's paint, so the run is reported as an
    // error instead of a misleadingly quick result.
    if (scratch.island->renderCount == renders)
        state.SkipWithError("no render happened");
}
BENCHMARK(BM_StrengthStepEndToEnd)->Unit(benchmark::kMillisecond);

void BM_StyleCardPaint(benchmark::State& state)
{
    QImage target(220, 180, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    const QRectF bounds(0, 0, 110, 90);
    int i = 0;
    for (auto _ : state) {
        // Clears the previous style's pixels. The painter below ends with each pass, so none is
        // active on the image at this point.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        // Braced initialisers are evaluated from left to right, so the second field already sees
        // the incremented i. Starting at i = 1, the style is 1 and the test 2 % 4 == 2 holds; for
        // styles 0, 2 and 3 it is false.
        StyleCard::Look look { IslandStyle(i++ % 4), i % 4 == 2, 0, false, ColorScheme::light };
        StyleCard::paint(painter, bounds, look);
    }
}
BENCHMARK(BM_StyleCardPaint)->Unit(benchmark::kMicrosecond);

} // namespace

// The environment is set first because QApplication reads it when constructed; values already
// present are kept.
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
