/*
 * Measures repaints of a settings card and the cost of a slider drag, and replaces the global
 * allocation operators so that the drag can also report how often it allocates. Paints are counted
 * by an event filter on the watched widget, allocations by one process-wide counter that is read
 * before and after a run. The benchmarks that replace the kit's services do so through a scope
 * object declared before the widgets, so the replacements are in place when the widgets are built
 * and outlast them.
 */
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {

// Shared by all threads and never reset, so only the difference between two readings means
// anything.
std::atomic<long> allocations { 0 };

}

// The default array and nothrow forms end up here too, so they are counted, but memory that a
// library takes straight from malloc is not. Relaxed order is enough because nothing else is
// synchronised through the counter.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Memory from the operator above comes from malloc, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched)
    {
        watched->installEventFilter(this);
    }
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget, which still paints itself.
        return false;
    }
};

// Repaints a card of six rows (toggles, labelled values, dividers) at scale 2, caches warm.
void BM_RepaintSixRowCard(benchmark::State& state)
{
    QWidget host;
    setSettingsContext(&host, { ColorScheme::dark });
    auto* card = new SettingsCard({ QString("通知"), QString("star.fill"), QString("说明文字"), nullptr }, &host);
    std::vector<bool> values(6, false);
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0) {
            card->addRow(new RowToggle(new RowText("提示音", QString("有新会话时")),
                { [&values, i] { return bool(values[size_t(i)]); }, [&values, i](bool v) { values[size_t(i)] = v; } }));
        } else {
            card->addRow(new RowLabeled(new RowText("版本", std::nullopt), "1.0.0"));
        }
    }
    host.resize(520, 420);
    card->setGeometry(10, 10, 500, 400);
    host.show();
    QCoreApplication::processEvents();
    QImage image(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // This unmeasured first render fills the caches, so the loop doesn't pay for them.
    host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (auto _ : state) {
        host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::ClobberMemory();
    }
    state.counters["shadows"] = double(ShadowCache::count());
}
BENCHMARK(BM_RepaintSixRowCard)->Unit(benchmark::kMicrosecond);

// One switch of a six-row card flips (motion reduced, so it lands at once) and the window repaints
// through Qt's own repaint path at scale 2: only what the flip marked dirty is painted again.
void BM_RepaintFlippedToggle(benchmark::State& state)
{
    KitServices services = KitServices::standard();
    services.sound = [](const QString&, float, double) {};
    services.reduceMotion = [] { return true; };
    services.hapticsOn = [] { return false; };
    KitServices::Scope scope(services);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::dark });
    auto* card = new SettingsCard({ QString("通知"), QString("star.fill"), QString("说明文字"), nullptr }, &host);
    std::vector<bool> values(6, false);
    BrandSwitch* flipped = nullptr;
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0) {
            auto* row = new RowToggle(new RowText("提示音", QString("有新会话时")),
                { [&values, i] { return bool(values[size_t(i)]); }, [&values, i](bool v) { values[size_t(i)] = v; } });
            card->addRow(row);
            // Row 2 is a toggle because its index is even, and it reads values[2], the entry the
            // loop flips.
            if (i == 2)
                flipped = row->toggle();
        } else {
            card->addRow(new RowLabeled(new RowText("版本", std::nullopt), "1.0.0"));
        }
    }
    host.resize(520, 420);
    card->setGeometry(10, 10, 500, 400);
    host.show();
    QCoreApplication::processEvents();
    // Installed after the window's first events have run, so the opening paint is not counted.
    PaintCounter switchPaints(flipped);
    long flips = 0;
    for (auto _ : state) {
        ++flips;
        // The value changes behind the switch's back, without its setter; refresh() then makes the
        // switch take it up.
        values[2] = !values[2];
        flipped->refresh();
        // Delivers the pending repaint now, inside the measured step. A paintsPerFlip of 1 means
        // that each flip painted the switch once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    state.counters["scale"] = host.devicePixelRatioF();
    state.counters["paintsPerFlip"] = double(switchPaints.paints) / double(std::max(flips, 1L));
}
BENCHMARK(BM_RepaintFlippedToggle)->Unit(benchmark::kMicrosecond);

// 200 moves of one drag across a slider with ticks, through the value rule; counts allocations.
void BM_SliderDrag200Moves(benchmark::State& state)
{
    double uptime = 0;
    KitServices services = KitServices::standard();
    services.sound = [](const QString&, float, double) {};
    services.uptime = [&uptime] { return uptime; };
    services.hapticsOn = [] { return false; };
    KitServices::Scope scope(services);
    // The callback needs the slider's address before the slider exists. It captures this variable
    // by reference, so it sees the address assigned after construction; the callback must not run
    // before that.
    ValueSlider* slider = nullptr;
    ValueSlider::Fields f;
    f.value = 0;
    f.range = { 0, 100 };
    f.text = "0";
    f.onChange = [&slider](double v) { slider->setValue(v); };
    ValueSlider s(f);
    slider = &s;
    long perRun = 0;
    for (auto _ : state) {
        long before = allocations.load();
        s.editingChanged(true);
        for (int i = 1; i <= 200; ++i) {
            // The clock moves only here, 0.03 s a move, so a drag of 200 moves spans 6 s however
            // fast the loop runs. The values go from 0.5 to 100, the top of the range.
            uptime += 0.03;
            s.valueRule(i * 0.5);
        }
        s.editingChanged(false);
        // Back to 0 so that every run starts alike; this reset is part of both the time and the
        // count.
        s.setValue(0);
        // Overwritten on each run, so the counter reports the last one, not a sum.
        perRun = allocations.load() - before;
    }
    state.counters["allocations"] = double(perRun);
}
BENCHMARK(BM_SliderDrag200Moves)->Unit(benchmark::kMicrosecond);

}

// Both variables have to be set before QApplication is constructed. The final 0 keeps a value that
// is already in the environment, so a caller can choose another platform or scale.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window's own repaints land at scale 2, as on the screens the budgets are set for.
    ::setenv("QT_SCALE_FACTOR", "2", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
