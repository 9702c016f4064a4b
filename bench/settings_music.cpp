/*
 * Times building the music settings page and repainting one of its player rows. Stage sets up a
 * real MusicCenter over fake players, apps and icons, ticks it once, and puts the MusicSettings
 * that the page shows on top. The repaint benchmark draws the row once before it takes its
 * baselines, then reports how many process queries and icon reads the later repaints caused. Those
 * numbers are counters in the result and do not fail the run.
 */
#include "foundation/L10n.h"
#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/MusicPane.h"
#include "settings/MusicSettings.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicReaders.h"

#include <QApplication>
#include <QImage>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

// Counts every question about running processes; a repaint must ask none.
class CountingRunningApps final : public FakeRunningApps {
public:
    // Mutable because processIDs is const, atomic so that calls from different threads are all
    // counted.
    mutable std::atomic<long> asked { 0 };
    std::vector<qint64> processIDs(const QString& bundleID) const override
    {
        ++asked;
        return FakeRunningApps::processIDs(bundleID);
    }
};

// Readers that do nothing: the page only reads what the centre holds.
class QuietReaders final : public MusicReaders {
public:
    // Answers at once, on the caller's stack. The centre is updated before done runs, so the
    // callback already finds the new state there; an empty done is allowed.
    void checkAutomation(MusicCenter& center, MusicPlayerID player, bool, std::function<void(AutomationStatus)> done) override
    {
        center.setAutomation(player, AutomationStatus::allowed);
        if (done)
            done(AutomationStatus::allowed);
    }
};

// Member order matters: the defaults file lies in dir, and music refers to center, notifications
// and defaults. Destruction runs in reverse, so each user goes before what it uses.
struct Stage {
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter notifications;
    // Kept under its own type and shared with the centre, so a benchmark can read the count while
    // the centre does the asking.
    std::shared_ptr<CountingRunningApps> running = std::make_shared<CountingRunningApps>();
    std::shared_ptr<FakeInstalledApps> installed = std::make_shared<FakeInstalledApps>();
    std::shared_ptr<FakeAppIcons> icons = std::make_shared<FakeAppIcons>();
    std::unique_ptr<MusicCenter> center;
    std::unique_ptr<MusicSettings> music;
    double clock = 1000;

    Stage()
    {
        MusicCenter::Services services;
        services.mpris = std::make_shared<FakeMprisPlayers>();
        services.runningApps = running;
        services.installedApps = installed;
        services.icons = icons;
        services.readers = std::make_shared<QuietReaders>();
        services.defaults = &defaults;
        services.notifications = &notifications;
        // Reads the member through this, so a Stage must stay at its address once built.
        services.uptime = [this] { return clock; };
        services.launch = [](const QString&, const QStringList&) {};
        center = std::make_unique<MusicCenter>(services);
        // Every player installed, with an icon, half of them running.
        int pid = 100;
        for (const MusicPlayer& player : MusicCenter::players()) {
            const QString bundle = player.bundleIDs.first();
            installed->install(bundle);
            QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
            // The pid also picks the hue and the running state: 100 gives 3700 % 360 = 100 and is
            // even, so it is launched; 101 gives 137 and is just installed.
            icon.fill(QColor::fromHsv((pid * 37) % 360, 200, 220));
            icons->icons.insert(bundle, icon);
            if (pid % 2 == 0)
                running->launch(bundle, pid);
            ++pid;
        }
        // Ticks after every player is installed or launched, so the centre looks at the full set
        // before the settings are made from it.
        center->tick();
        music = std::make_unique<MusicSettings>(*center, notifications, defaults);
    }
};

// Builds the music page with its eleven player rows and lays it out at the window's width.
void BM_BuildMusicPage(benchmark::State& state)
{
    Stage stage;
    QWidget host;
    // Set on the host before the pane is built, so the context is there during construction. The
    // null leaves out the settings model.
    setSettingsContext(&host, { ColorScheme::light, true, nullptr });
    for (auto _ : state) {
        auto* pane = new MusicPane(*stage.music, &host);
        pane->resize(980, pane->sizeHint().height());
        state.PauseTiming();
        // Deleted with the clock stopped, so the figure covers building and sizing alone. It also
        // takes the pane off the host, which would otherwise collect one per iteration.
        delete pane;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildMusicPage)->Unit(benchmark::kMillisecond);

// Repaints one player row at scale 2: it draws what the last render left and asks nothing.
void BM_RepaintPlayerRow(benchmark::State& state)
{
    Stage stage;
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, nullptr });
    auto* pane = new MusicPane(*stage.music, &host);
    pane->resize(980, pane->sizeHint().height());
    host.resize(pane->size());
    host.show();
    // Handles the pending show and layout events before the row's size is read.
    QCoreApplication::processEvents();
    MusicPlayerRow* row = pane->rows()[1];
    // Twice the pixels with a ratio of 2: a row of 900 by 50 points would get 1800 by 100 pixels.
    QImage image(row->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The first render happens before the baselines, so its one-off work is not counted.
    row->render(&image);
    long askedBefore = stage.running->asked;
    int iconsBefore = stage.icons->requests;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        row->render(&image);
    }
    // Totals over the whole loop, not averages per iteration, so even a single query shows.
    state.counters["process_queries"] = double(stage.running->asked - askedBefore);
    state.counters["icon_reads"] = double(stage.icons->requests - iconsBefore);
}
BENCHMARK(BM_RepaintPlayerRow)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Set before any benchmark runs, so the page is built with Chinese text.
    L10n::set(AppLanguage::zhHans);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
