#include "settings/SystemSettingsPane.h"

#include "PageLook.h"
#include "WidgetPaneFixture.h"
#include "platform/FakeSystemCounters.h"
#include "platform/UserDefaults.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "widgets/system/SystemStats.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace {

using M = SystemMetric;
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// The system page over a sampler of its own: fake counters, private defaults, queues and delayed steps
// the test runs, announcements on the default notification centre. English texts.
class SystemSettingsPaneTest : public WidgetPaneFixture {
protected:
    SystemSettingsPaneTest()
    {
        L10n::set(AppLanguage::en);
        counters->cpuTicks = CpuTicks { 100, 1000 };
        counters->memoryFigures = MemoryFigures { 16 * GiB, 6 * GiB };
        counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", 1000, 500 } };
        counters->capacity = VolumeCapacity { 500 * GiB, 200 * GiB };
        SystemStats::Environment env;
        env.defaults = &defaults;
        env.center = &NotificationCenter::defaultCenter();
        env.counters = counters;
        env.uptime = [this] { return uptime; };
        env.statsQueue = [this](std::function<void()> w) { work.push_back(std::move(w)); };
        env.diskQueue = [this](std::function<void()> w) { work.push_back(std::move(w)); };
        env.after = [](double, QObject*, std::function<void()>) {};
        stats = std::make_unique<SystemStats>(env);
    }
    ~SystemSettingsPaneTest() override
    {
        window.reset();
        stats.reset();
    }

    SystemSettingsPane& open()
    {
        // Made under the embedded context the widgets tab gives, as the page table makes it.
        QWidget staging;
        setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, model.get() });
        page = host(new SystemSettingsPane(*model, *stats, NotificationCenter::defaultCenter(), &staging));
        return *page;
    }

    // One sample: the reads run and their result reaches the main thread.
    void sample(double dt, CpuTicks cpu, std::vector<InterfaceBytes> net)
    {
        uptime += dt;
        counters->cpuTicks = cpu;
        counters->interfaceBytes = std::move(net);
        stats->sample();
        runWork();
    }
    void runWork()
    {
        while (!work.empty()) {
            auto w = std::move(work.front());
            work.erase(work.begin());
            w();
        }
        QCoreApplication::sendPostedEvents();
    }

    void setSelection(std::vector<SystemMetric> metrics) { stats->setMetrics(metrics); }
    BrandSwitch* toggle(SystemMetric metric) const { return page->metricToggle(metric)->toggle(); }

    testsupport::TempDir statsHome;
    UserDefaults defaults { statsHome.file("defaults.json") };
    std::shared_ptr<FakeSystemCounters> counters = std::make_shared<FakeSystemCounters>();
    double uptime = 1000;
    std::vector<std::function<void()>> work;
    std::unique_ptr<SystemStats> stats;
    SystemSettingsPane* page = nullptr;
};

TEST_F(SystemSettingsPaneTest, TurningOffTheOnlyMetricKeepsItOnAndSavesNothingNew)
{
    setSelection({ M::network });
    const auto stored = defaults.value(SystemStats::metricsKey);
    SystemSettingsPane& p = open();
    std::size_t before = delayed.size();

    toggle(M::network)->click();

    EXPECT_TRUE(toggle(M::network)->isOn());
    EXPECT_EQ(stats->metrics(), std::vector<SystemMetric> { M::network });
    EXPECT_EQ(defaults.value(SystemStats::metricsKey), stored);
    EXPECT_EQ(delayed.size(), before + 1) << "the page cheers for every switch";
    (void)p;
}

TEST_F(SystemSettingsPaneTest, TurningMetricsOnKeepsTheCanonicalOrderAndAllFourDropTheKey)
{
    setSelection({ M::network });
    open();

    toggle(M::cpu)->click();
    EXPECT_EQ(stats->metrics(), (std::vector<SystemMetric> { M::cpu, M::network }));
    EXPECT_TRUE(toggle(M::cpu)->isOn());
    EXPECT_FALSE(toggle(M::memory)->isOn());

    toggle(M::disk)->click();
    toggle(M::memory)->click();
    EXPECT_FALSE(defaults.contains(SystemStats::metricsKey)) << "all four are the default";

    toggle(M::cpu)->click();
    EXPECT_EQ(stats->metrics(), (std::vector<SystemMetric> { M::memory, M::disk, M::network }));
    EXPECT_FALSE(toggle(M::cpu)->isOn());
}

TEST_F(SystemSettingsPaneTest, EachRowShowsItsValueNowAndFollowsEverySample)
{
    SystemSettingsPane& p = open();
    ASSERT_TRUE(showActive());
    runWork();
    // The first sample gives memory and disk; load and rates need a second.
    EXPECT_EQ(p.detailLabel(M::cpu)->text(), QStringLiteral("Now — · Average of all cores"));
    EXPECT_EQ(p.detailLabel(M::memory)->text(), QStringLiteral("Now 63% · 10.0 GB / 16.0 GB"));
    EXPECT_EQ(p.detailLabel(M::disk)->text(), QStringLiteral("Now 60% · 200 GB free"));
    EXPECT_EQ(p.detailLabel(M::network)->text(), QStringLiteral("Now ↓ —  ↑ —"));

    sample(1, CpuTicks { 137, 1100 }, { { "wlp2s0", 1000 + 1'258'291, 500 + 150'000 } });

    EXPECT_EQ(p.detailLabel(M::cpu)->text(), QStringLiteral("Now 37% · Average of all cores"));
    EXPECT_EQ(p.detailLabel(M::network)->text(), QStringLiteral("Now ↓ 1.2 MB/s  ↑ 146 KB/s"));
    EXPECT_GT(p.live()->tick(), 0);
}

TEST_F(SystemSettingsPaneTest, ShowingAndHidingThePageAddsAndRemovesExactlyOneViewer)
{
    stats->addViewer(); // the widget's own
    SystemSettingsPane& p = open();
    EXPECT_EQ(stats->viewers(), 1) << "made but not shown";

    ASSERT_TRUE(showActive());
    EXPECT_EQ(stats->viewers(), 2);
    // Shown again while shown (a second show event, as a restored window gives): still one.
    p.show();
    EXPECT_EQ(stats->viewers(), 2);

    window->hide();
    EXPECT_EQ(stats->viewers(), 1);
    window->show();
    EXPECT_EQ(stats->viewers(), 2);

    // Dropped while on screen, as the widget detail drops its page on every rebuild.
    window.reset();
    EXPECT_EQ(stats->viewers(), 1);
    stats->removeViewer();
    EXPECT_FALSE(stats->sampling());
}

TEST_F(SystemSettingsPaneTest, TheIntervalPickerStoresThreeAndDropsTheKeyAtOnePointFive)
{
    SystemSettingsPane& p = open();
    EXPECT_EQ(p.intervalPicker()->selectedIndex(), 0);

    p.intervalPicker()->segment(1)->click();
    EXPECT_EQ(defaults.number(SystemStats::intervalKey), 3.0);
    EXPECT_EQ(p.intervalPicker()->selectedIndex(), 1);

    p.intervalPicker()->segment(0)->click();
    EXPECT_FALSE(defaults.contains(SystemStats::intervalKey));
    EXPECT_EQ(p.intervalPicker()->selectedIndex(), 0);
}

TEST_F(SystemSettingsPaneTest, OpeningThePageChangesAndWritesNothing)
{
    setSelection({ M::cpu, M::disk });
    stats->setInterval(3);
    const std::string before = testsupport::readFile(statsHome.file("defaults.json")).value_or("");
    std::int64_t revision = stats->revision();
    std::size_t cheered = delayed.size();

    SystemSettingsPane& p = open();

    EXPECT_EQ(stats->revision(), revision);
    EXPECT_EQ(delayed.size(), cheered);
    EXPECT_EQ(testsupport::readFile(statsHome.file("defaults.json")).value_or(""), before);
    EXPECT_TRUE(toggle(M::cpu)->isOn());
    EXPECT_FALSE(toggle(M::memory)->isOn());
    EXPECT_EQ(p.intervalPicker()->selectedIndex(), 1);
}

}

namespace {

TEST_F(SystemSettingsPaneTest, ThePageKeepsItsControlsWhole)
{
    open();
    ASSERT_TRUE(showActive());
    runWork();
    sample(1, CpuTicks { 137, 1100 }, { { "wlp2s0", 1000 + 1'200'000, 500 + 35'000 } });
    for (int width : { 640, 460 }) {
        const QStringList faults = pageLook(*window, *page, QStringLiteral("system-page"), width);
        EXPECT_TRUE(faults.isEmpty()) << width << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
    }
}

}
