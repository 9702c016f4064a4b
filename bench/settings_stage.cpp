/*
 * Times three parts of the settings preview: a mouse move during a scrub, the painting of one
 * frame, and the rendering of the preview images by an island. The first two build a CannedStage,
 * whose model is handed ready images; the third builds an IslandController and has the model ask
 * it for images through a link. Setup stays ahead of each timed loop, and main picks the offscreen
 * platform before any widget exists.
 */
#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/IslandPreferences.h"
#include "island/IslandSnapshot.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "settings/IslandSettingsLink.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPreview.h"
#include "settings/kit/PillPicker.h"
#include "support/QuietOwners.h"
#include "support/WidgetAreaEdits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Makes a flat dark image, pixels wide, whose height keeps the proportion of w to h; as h is a
// double, the division is not an integer one. For 220 by 38 at 440 pixels the image is 440 by 76,
// two pixels to a point, and the hole starts at 220 / 2 - 30 = 80, which centres its 60 points.
IslandSnapshot shot(double w, double h, int pixels)
{
    IslandSnapshot s;
    s.size = { w, h };
    s.hole = { w / 2 - 30, 0, 60, 30 };
    s.islandBounds = { 0, 0, w, h * 0.9 };
    s.image = QImage(pixels, int(pixels * h / w), QImage::Format_ARGB32_Premultiplied);
    s.image.fill(QColor(20, 20, 24));
    return s;
}

// A model whose window is visible, holding images of the usual sizes, and no island.
struct CannedStage {
    // Members are destroyed in reverse order, so the stage goes before the model it was built on,
    // and the folder holding the defaults file goes last.
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<SettingsPreview> stage;

    CannedStage()
    {
        SettingsModel::Services services;
        services.prefs = &prefs;
        model = std::make_unique<SettingsModel>(services);
        model->setIntroPending(false);
        model->setWindowVisible(true);
        model->setCollapsedSnapshot(shot(220, 38, 440));
        model->setHoverSnapshot(shot(500, 60, 1000));
        model->setSnapshot(shot(750, 300, 1500));
        stage = std::make_unique<SettingsPreview>(*model, &center);
        stage->resize(980, stage->height());
        stage->show();
    }
};

// One mouse move of a scrub on the control bar: the event filter, the rubber band, the stage's layout
// and the preview view's new progress; no painting.
void BM_ScrubMove(benchmark::State& state)
{
    CannedStage bench;
    QAbstractButton* segment = bench.stage->statePicker()->segment(0);
    const QPointF local = QRectF(segment->rect()).center();
    const QPointF global = segment->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(segment, &press);
    quint64 time = 1;
    double dy = 3;
    for (auto _ : state) {
        // The offset creeps by 1.5 and wraps: the first move is at 4.5, the climb ends at 151.5,
        // and the next move jumps to -150. No release is sent, so the whole run is one long drag.
        dy = dy > 150 ? -150 : dy + 1.5;
        const QPointF to = local + QPointF(0, dy);
        QMouseEvent move(QEvent::MouseMove, to, global + QPointF(0, dy), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // Stamps are 8 ms apart however long an iteration takes, so a speed worked out from them
        // does not depend on the machine.
        move.setTimestamp(time += 8);
        QApplication::sendEvent(segment, &move);
    }
    benchmark::DoNotOptimize(bench.stage->progress());
}
BENCHMARK(BM_ScrubMove)->Unit(benchmark::kMicrosecond);

// One frame of a glide between hover and expanded: the whole stage painted 980 points wide at scale 2.
void BM_TransitionFramePaint(benchmark::State& state)
{
    CannedStage bench;
    bench.stage->scrubChanged(-0.4 * 156, -0.4 * 156);
    QImage target(bench.stage->size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    // One paint ahead of the loop keeps first-paint costs out of the timing. With a pixel ratio of
    // 2, the 980 points become 1960 pixels.
    bench.stage->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    for (auto _ : state) {
        bench.stage->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TransitionFramePaint)->Unit(benchmark::kMillisecond);

// The three preview images rendered by a real island with its own drawing, as a scrub's first move asks.
void BM_RenderAllStates(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    IslandController::Environment env;
    env.defaults = &defaults;
    env.center = &center;
    env.prefs = &prefs;
    env.environment = [](const char*) { return std::optional<std::string>(); };
    env.pointer = std::make_shared<FakePointerSource>();
    env.inputLogPlace = &logPlace;
    env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
    env.preferences = std::make_shared<IslandPreferences>();
    testsupport::giveQuietOwners(env);
    // The environment holds plain pointers to defaults, center, prefs and logPlace, so those are
    // declared earlier and outlive the island.
    IslandController island(benchLaptopNotch(), nullptr, env);
    island.cat().setCatOn(island, false);
    *testsupport::modelEdit(island) = LayoutModel::standard();
    island.layout().refreshLayout(island);

    SettingsModel::Services services;
    services.prefs = &prefs;
    // The link is given the island's address; the model that uses it is declared after the island
    // and so is destroyed first.
    services.island = IslandSettingsLink::make(&island);
    SettingsModel model(services);
    model.setWindowVisible(true);
    model.addPreviewViewers(1);
    for (auto _ : state) {
        model.refreshSnapshot(SettingsModel::Force::yes, SettingsModel::States::all);
        benchmark::DoNotOptimize(model.snapshot());
    }
    // A run that rendered nothing would still report a time, so a missing image turns the result
    // into an error.
    if (!model.collapsedSnapshot() || !model.hoverSnapshot() || !model.snapshot())
        state.SkipWithError("the island rendered no image");
}
BENCHMARK(BM_RenderAllStates)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
