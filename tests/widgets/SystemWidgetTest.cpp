#include "widgets/system/SystemWidget.h"

#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/FakeSystemCounters.h"
#include "platform/NotificationCenter.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/ViewImage.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/system/SystemStats.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using Kind = RecordingSurface::Kind;
using M = SystemMetric;
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// A widget over a sampler whose figures the test sets: the queues run at once, the 0.4 s step never.
class SystemWidgetTest : public testing::Test {
protected:
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    std::shared_ptr<FakeSystemCounters> counters = std::make_shared<FakeSystemCounters>();
    double uptime = 100;
    std::unique_ptr<SystemStats> stats;
    std::unique_ptr<SystemWidget> widget;

    void SetUp() override
    {
        SystemStats::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.counters = counters;
        env.uptime = [this] { return uptime; };
        env.statsQueue = [](std::function<void()> w) { w(); };
        env.diskQueue = [](std::function<void()> w) { w(); };
        env.after = [](double, QObject*, std::function<void()>) {};
        stats = std::make_unique<SystemStats>(env);
        widget = std::make_unique<SystemWidget>(WidgetRegistry::fields(WidgetKind::system), *stats);
    }

    // Two samples whose difference gives the load; memory, disk and rates as given.
    void figures(std::optional<double> cpu, std::optional<double> memory = std::nullopt,
        std::optional<double> disk = std::nullopt, std::optional<double> down = std::nullopt, double up = 0)
    {
        counters->cpuTicks = cpu ? std::optional(CpuTicks { 0, 0 }) : std::nullopt;
        counters->memoryFigures = memory
            ? std::optional(MemoryFigures { 100 * GiB, std::uint64_t((1 - *memory) * 100 * GiB) })
            : std::nullopt;
        counters->capacity = disk
            ? std::optional(VolumeCapacity { 1000 * GiB, std::uint64_t((1 - *disk) * 1000 * GiB) })
            : std::nullopt;
        if (down)
            counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", 0, 0 } };
        else
            counters->interfaceBytes.reset();
        stats->sample();
        QCoreApplication::sendPostedEvents();
        uptime += 1;
        if (cpu)
            counters->cpuTicks = CpuTicks { std::uint64_t(std::llround(*cpu * 10000)), 10000 };
        if (down)
            counters->interfaceBytes
                = std::vector<InterfaceBytes> { { "wlp2s0", std::uint64_t(*down), std::uint64_t(up) } };
        stats->sample();
        QCoreApplication::sendPostedEvents();
    }

    WidgetCanvas canvas(double height, double alpha = 1) const
    {
        return WidgetCanvas { 0, height, 1, 1, 1, alpha, std::nullopt, 0 };
    }

    RecordingSurface drawn(Placement placement, SizeF size, double menuBar = 38)
    {
        RecordingSurface s;
        WidgetContext ctx;
        ctx.menuBar = menuBar;
        widget->draw(s, canvas(size.height), placement, size, ctx);
        return s;
    }

    static std::optional<RecordingSurface::Call> text(const RecordingSurface& s, const QString& t)
    {
        for (const auto& c : s.callsOf(Kind::text))
            if (c.text == t)
                return c;
        return std::nullopt;
    }
};

TEST_F(SystemWidgetTest, Fields)
{
    EXPECT_EQ(widget->title(), L(QStringLiteral("系统面板")));
    EXPECT_EQ(widget->symbol(), QStringLiteral("gauge.medium"));
    EXPECT_EQ(widget->defaultSize(), WidgetSize::medium);
    WidgetContext ctx;
    EXPECT_EQ(widget->bodyHeight(10, 500, ctx), 64);
    std::int64_t before = widget->revision();
    stats->setMetrics({ M::cpu });
    EXPECT_EQ(widget->revision(), before + 1);
}

TEST_F(SystemWidgetTest, VisibilityAddsOneViewer)
{
    widget->setVisible(true);
    widget->setVisible(true);
    EXPECT_EQ(stats->viewers(), 1);
    EXPECT_TRUE(stats->sampling());
    widget->setVisible(false);
    widget->setVisible(false);
    EXPECT_EQ(stats->viewers(), 0);
    EXPECT_FALSE(stats->sampling());
}

TEST_F(SystemWidgetTest, LayoutsFollowTheFrame)
{
    using L = SystemWidget::Layout;
    EXPECT_EQ(SystemWidget::layout({ 100, 150 }), L::large);
    EXPECT_EQ(SystemWidget::layout({ 400, 150 }), L::large);
    EXPECT_EQ(SystemWidget::layout({ 300, 130 }), L::columns);
    EXPECT_EQ(SystemWidget::layout({ 130, 130 }), L::small);
    EXPECT_EQ(SystemWidget::largeRowHeight({ 300, 290 }, 4), 36);
    EXPECT_EQ(SystemWidget::largeRowHeight({ 300, 150 }, 4), 24);

    auto cols = SystemWidget::columns(300, { M::cpu, M::network });
    ASSERT_EQ(cols.size(), 2u);
    const double unit = 280 / 2.35;
    EXPECT_NEAR(cols[0].width, unit, 1e-9);
    EXPECT_NEAR(cols[0].width, 119.15, 0.01);
    EXPECT_NEAR(cols[1].start, 10 + unit, 1e-9);
    EXPECT_NEAR(cols[1].width, 1.35 * unit, 1e-9);
    EXPECT_NEAR(cols[1].width, 160.85, 0.01);
}

struct LoadCase {
    const char* name;
    double cpu;
    const char* text;
    QColor color;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SystemLoad : public SystemWidgetTest, public testing::WithParamInterface<LoadCase> { };

TEST_P(SystemLoad, TextAndColourInTheLargeCard)
{
    const LoadCase& c = GetParam();
    stats->setMetrics({ M::cpu });
    figures(c.cpu);
    EXPECT_EQ(widget->valueText(M::cpu), QString::fromUtf8(c.text));
    RecordingSurface s = drawn(Placement::body, { 300, 200 });
    auto value = text(s, QString::fromUtf8(c.text));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->color.rgba(), c.color.rgba());
    EXPECT_EQ(value->font.pointSizeF(), 13);
    // Right-aligned at w − pad.
    EXPECT_NEAR(
        value->bounds.x, 300 - 14 - std::ceil(measureText(value->text, SystemWidget::valueFont(13)).width), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, SystemLoad,
    testing::Values(LoadCase { "BelowEighty", 0.5, "50%", QColor::fromRgbF(1, 1, 1, 0.95f) },
        LoadCase { "EightyIsWaiting", 0.8, "80%", QColor(255, 176, 32) },
        LoadCase { "RoundsUpButColourUsesTheUnroundedLoad", 0.949, "95%", QColor(255, 176, 32) },
        LoadCase { "NinetyFiveIsError", 0.95, "95%", QColor(255, 69, 58) }),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST_F(SystemWidgetTest, AlmostIdleFillsTheMinimumBarButDrawsNoArc)
{
    stats->setMetrics({ M::cpu });
    figures(0.0005);
    EXPECT_EQ(SystemWidget::fillWidth(0.0005, 272, 4), 4);
    EXPECT_EQ(SystemWidget::fillWidth(0, 272, 4), 0);
    EXPECT_EQ(SystemWidget::fillWidth(std::nullopt, 272, 4), 0);
    EXPECT_EQ(SystemWidget::fillWidth(1.3, 272, 4), 272);
    EXPECT_EQ(SystemWidget::fillWidth(1, 2, 3), 3);

    RecordingSurface large = drawn(Placement::body, { 300, 200 });
    auto fills = large.callsOf(Kind::fill);
    ASSERT_GE(fills.size(), 2u);
    EXPECT_NEAR(fills.back().bounds.width, 4, 1e-9) << "a 4-wide bar";

    RecordingSurface medium = drawn(Placement::body, { 300, 120 });
    ASSERT_EQ(medium.callsOf(Kind::stroke).size(), 1u) << "the track only";
    EXPECT_EQ(medium.callsOf(Kind::stroke)[0].color, DS::track());

    figures(0);
    RecordingSurface none = drawn(Placement::body, { 300, 200 });
    EXPECT_EQ(none.callsOf(Kind::fill).size(), 1u) << "the track of the bar, no fill";
}

TEST_F(SystemWidgetTest, MissingReadingsShowDashes)
{
    figures(std::nullopt);
    RecordingSurface s = drawn(Placement::body, { 300, 250 });
    auto cpu = text(s, QStringLiteral("—"));
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->color, DS::ink1());
    EXPECT_TRUE(text(s, QStringLiteral("↓ —  ↑ —")));
    EXPECT_EQ(widget->valueText(M::network), QStringLiteral("↓—"));

    RecordingSurface medium = drawn(Placement::body, { 300, 120 });
    EXPECT_TRUE(text(medium, QStringLiteral("—")));
}

TEST_F(SystemWidgetTest, SmallCardLeavesNetworkOutAndKeepsThirds)
{
    stats->setMetrics({ M::memory });
    figures(std::nullopt, 0.25);
    RecordingSurface s = drawn(Placement::body, { 130, 130 });
    auto label = text(s, L(QStringLiteral("内存")));
    ASSERT_TRUE(label);
    // pad 14, the row's text centred on 21 (line box of the 10 pt font around it).
    EXPECT_NEAR(label->bounds.y, 130 - (14 + 7 + lineBox(DS::micro()) / 2), 1e-9);
    EXPECT_TRUE(text(s, QStringLiteral("25%")));

    stats->setMetrics({ M::network });
    EXPECT_TRUE(drawn(Placement::body, { 130, 130 }).drawings().empty());
}

TEST_F(SystemWidgetTest, RingArcRunsClockwiseFromTheTop)
{
    stats->setMetrics({ M::cpu });
    figures(0.26);
    testsupport::ViewImage view(300, 120);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        WidgetContext ctx;
        widget->draw(surface, canvas(120), Placement::body, { 300, 120 }, ctx);
    }
    // One column of 280: centre (150, 38) in the widget is view (150, 82); radius 18, line 4.
    EXPECT_GT(view.at(168, 82).alpha(), 200) << "right: within the quarter";
    EXPECT_GT(view.at(150, 100).alpha(), 200) << "top: the start";
    EXPECT_LT(view.at(132, 82).alpha(), 60) << "left: track only";
    EXPECT_LT(view.at(150, 64).alpha(), 60) << "bottom: track only";
}

TEST_F(SystemWidgetTest, EarGeometry)
{
    EXPECT_EQ(SystemWidget::earSlot(180, 2), 83);
    EXPECT_NEAR(SystemWidget::earSlot(180, 3), 160.0 / 3, 1e-12);
    auto pill = SystemWidget::earPill(24);
    EXPECT_EQ(pill.height, 22);
    EXPECT_EQ(pill.top, 1);
    pill = SystemWidget::earPill(44);
    EXPECT_EQ(pill.height, 30);
    EXPECT_EQ(pill.top, 7);
    pill = SystemWidget::earPill(33);
    EXPECT_EQ(pill.height, 26);
    EXPECT_EQ(pill.top, 3.5);
}

TEST_F(SystemWidgetTest, WideEarHasPillsAndTheNetworkShare)
{
    stats->setMetrics({ M::cpu, M::network });
    figures(0.5, std::nullopt, std::nullopt, 3000, 0);
    RecordingSurface s = drawn(Placement::leftEar, { 180, 44 }, 44);
    auto fills = s.callsOf(Kind::fill);
    // Per readout: the pill, the bar's track, the fill.
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_NEAR(fills[0].bounds.height, 30, 1e-9);
    EXPECT_NEAR(fills[3].bounds.x, 4 + 83 + 6, 1e-9);
    // No up rate: the download share fills the whole track.
    EXPECT_NEAR(fills[5].bounds.width, 83 - 18, 1e-9);
    EXPECT_EQ(fills[5].color, DS::running());
    bool down = false, up = false;
    for (const auto& c : s.callsOf(Kind::text)) {
        down = down || c.text.startsWith(QStringLiteral("↓ 2"));
        up = up || c.text == QStringLiteral("↑ 0B");
    }
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);
}

TEST_F(SystemWidgetTest, CompactEarHasNoNetworkLabel)
{
    stats->setMetrics({ M::cpu, M::memory, M::network });
    figures(std::nullopt, 0.5, std::nullopt, 1258291.2 + 0.5);
    EXPECT_LT(SystemWidget::earSlot(240, 3), 74);
    RecordingSurface s = drawn(Placement::rightEar, { 240, 38 });
    std::vector<QString> texts;
    for (const auto& c : s.callsOf(Kind::text))
        texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<QString> { "CPU", "—", L(QStringLiteral("内存")), "50%", "↓1.2M" }));
    EXPECT_TRUE(s.callsOf(Kind::fill).empty());
    EXPECT_EQ(text(s, "—")->color, DS::ink1());
}

TEST_F(SystemWidgetTest, FadedOutDrawsNothing)
{
    figures(0.5, 0.5, 0.5, 100);
    for (SizeF size : { SizeF { 300, 200 }, SizeF { 300, 120 }, SizeF { 120, 120 } }) {
        RecordingSurface s;
        WidgetContext ctx;
        widget->draw(s, canvas(size.height, 0.01), Placement::body, size, ctx);
        EXPECT_TRUE(s.drawings().empty()) << size.width << "x" << size.height;
    }
}

}
