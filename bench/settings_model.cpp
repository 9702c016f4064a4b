// The settings model's once-a-second work when nothing changed: a full refresh over fake neighbours, and
// the preview's signature check that keeps the island from drawing.
#include "../tests/settings/FakeSettingsIsland.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"

#include <QCoreApplication>
#include <QImage>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace {

// Wires a real settings model to a fake island and fixed answers, over preferences in a temporary
// folder. The constructor ends with one preview viewer, a visible window and one forced snapshot,
// so a benchmark starts from a settled state. The services return constants, so a later refresh
// meets the same input again.
struct Scratch {
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; without the second test the pattern would begin at the
        // filesystem root.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnlight-bench-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // buffer, and pattern then holds the real path.
        if (mkdtemp(pattern.data()))
            folder = pattern;
        defaults = std::make_unique<UserDefaults>(folder + "/defaults.json");
        prefs = std::make_unique<Prefs>(*defaults, center,
            Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } });
        prefs->setChatApps({ ChatApp::wechat, ChatApp::whatsapp });
        island->layoutModel = LayoutModel::standard();
        island->lines.resize(3);

        SettingsModel::Services s;
        // A plain pointer: Scratch keeps ownership, so prefs must outlive the model.
        s.prefs = prefs.get();
        s.island = island;
        s.hookStatus = [] { return HookStatus::installed(); };
        s.claudeHookStatus = [] { return HookStatus::installed(); };
        s.localizationRevision = [] { return quint64(1); };
        s.installs = [] {
            return SettingsModel::ProviderInstalls { { ProviderID::codex,
                { true, QStringLiteral("/usr/bin/codex") } } };
        };
        s.claudeBridgeInstalled = [] { return true; };
        s.claudeOtherStatusLine = [] { return std::nullopt; };
        s.chatStatus = [](ChatApp) {
            return SettingsModel::ChatStatus { QStringLiteral("3.8"), QStringLiteral("2 unread") };
        };
        s.uptime = [] { return 1000.0; };
        s.setCompactPreviewVisible = [](bool) {};
        // Signature and revision stay constant, so an unforced snapshot check finds the values the
        // constructor's forced one found.
        s.compactSignature = [] { return std::string("weather|system|left:clock|right:battery"); };
        s.compactRevision = [] { return std::int64_t(3); };
        model = std::make_unique<SettingsModel>(s);
        model->addPreviewViewers(1);
        model->setWindowVisible(true);
        // Runs before a benchmark reads renders.size(), so whatever this first pass draws is
        // already in the baseline.
        model->refreshSnapshot(SettingsModel::Force::yes);
    }
    ~Scratch()
    {
        // Users go before what they use: the model holds a pointer to prefs, and prefs were built
        // over defaults.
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
    // Made by its initialiser, before the constructor body runs, since the body already fills in
    // its layout and lines.
    std::shared_ptr<FakeSettingsIsland> island = std::make_shared<FakeSettingsIsland>();
    std::unique_ptr<SettingsModel> model;
};

void BM_RefreshUnchanged(benchmark::State& state)
{
    Scratch scratch;
    int emitted = 0;
    // Three signals share one counter, because a single emission of any of them is enough to fail
    // the run.
    QObject::connect(scratch.model.get(), &SettingsModel::layoutChanged, [&emitted] { ++emitted; });
    QObject::connect(scratch.model.get(), &SettingsModel::wechatLineChanged, [&emitted] { ++emitted; });
    QObject::connect(scratch.model.get(), &SettingsModel::quotaLinesChanged, [&emitted] { ++emitted; });
    auto renders = scratch.island->renders.size();
    for (auto _ : state)
        scratch.model->refresh();
    // Checked once after the loop, outside the timing: one emission or one added render in any
    // iteration turns the result into an error.
    if (emitted != 0 || scratch.island->renders.size() != renders)
        state.SkipWithError("an unchanged refresh changed something");
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

void BM_RefreshSnapshotUnchanged(benchmark::State& state)
{
    Scratch scratch;
    auto renders = scratch.island->renders.size();
    for (auto _ : state)
        scratch.model->refreshSnapshot(SettingsModel::Force::no);
    if (scratch.island->renders.size() != renders)
        state.SkipWithError("an unchanged signature rendered");
}
BENCHMARK(BM_RefreshSnapshotUnchanged)->Unit(benchmark::kMicrosecond);

// A move among every widget of the body: the ordering, the cell swap and the apply.
void BM_MoveBody19Widgets(benchmark::State& state)
{
    Scratch scratch;
    LayoutModel layout;
    int i = 0;
    for (WidgetKind kind : WidgetKinds::allCases) {
        layout.body.push_back(kind);
        // Four cells to a row, spaced 4 by 2: for i = 6 the position is { (6 % 4) * 4, (6 / 4) * 2
        // } = { 8, 2 }. Each kind gets its own cell and also enters the body order.
        layout.cells[kind] = GridPos { (i % 4) * 4, (i / 4) * 2 };
        ++i;
    }
    // The island gets the layout first; the refresh after it then runs against that layout, before
    // timing starts.
    scratch.island->layoutModel = layout;
    scratch.model->refresh();
    int delta = 1;
    for (auto _ : state) {
        scratch.model->moveBody(WidgetKind::clock, delta);
        // The requested moves cancel in pairs, +1 then -1, so the clock is not pushed further one
        // way on each pass.
        delta = -delta;
    }
}
BENCHMARK(BM_MoveBody19Widgets)->Unit(benchmark::kMicrosecond);

// What loadThumb costs the main thread for a 4000-pixel JPEG: the decode runs on a worker.
void BM_LoadThumbMainThread(benchmark::State& state)
{
    Scratch scratch;
    std::string folder = scratch.folder + "/background";
    std::filesystem::create_directories(folder);
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    big.save(QString::fromStdString(folder + "/photo.jpg"), "JPEG");
    // Points the data root at the scratch folder, where the photo lies under background/; the
    // config below carries just the file name.
    qputenv("TARNLIGHT_DATA_ROOT", QByteArray::fromStdString(scratch.folder));
    auto thumbnail = backgroundThumbnailService();
    BackgroundConfig background;
    background.kind = BackgroundKind::image;
    background.imageFile = QStringLiteral("photo.jpg");
    for (auto _ : state) {
        thumbnail(background, [](std::optional<QImage>, QString) {});
    }
    // Lets tasks on the global pool finish, then handles the events they posted, while the scratch
    // folder and the photo still exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}
// A fixed count keeps the run at 50 load requests, instead of letting the library pick a number to
// fill its time.
BENCHMARK(BM_LoadThumbMainThread)->Unit(benchmark::kMicrosecond)->Iterations(50);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the benchmarks run, as one of them processes events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
