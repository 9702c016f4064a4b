#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/chat/WeChatWidget.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <new>

// The chat card: the grid and the list at scale 2 with warm caches (within 1 ms each), and the hover
// test the island makes on every pointer move, which must allocate nothing (counted).

namespace {
std::atomic<long> allocations { 0 };
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

QImage appIcon(int hue)
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv(hue, 180, 220));
    return image;
}

struct Bench {
    std::unique_ptr<WeChatWatcher> watcher;
    std::unique_ptr<WeChatWidget> widget;
    WidgetContext ctx;
    double clock = 0;

    Bench()
    {
        WeChatWatcher::Sources s;
        s.nativeEntry = [](const QString& id) { return QStringLiteral("/apps/") + id + QStringLiteral(".desktop"); };
        s.processes = [](const QString&, bool) { return std::vector<qint64> {}; };
        s.readBadge = [](qint64, const QString&) -> std::optional<QString> { return std::nullopt; };
        s.findWeb = [](const QStringList&) -> std::optional<WebHit> {
            return WebHit { QStringLiteral("/apps/web.desktop"), QStringLiteral("web"), QString() };
        };
        s.icon = [](const QString& entry) { return appIcon(int(qHash(entry) % 360)); };
        s.uptime = [] { return 1.0; };
        s.background = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        s.open = [](const QString&) {};
        watcher = std::make_unique<WeChatWatcher>(s);
        watcher->checkInstall();
        watcher->publish(ChatApp::wechat, { WeChatStatus::State::running, 12, QStringLiteral("12") });
        watcher->publish(ChatApp::whatsapp, { WeChatStatus::State::running, 0, QString() });
        watcher->publish(ChatApp::telegram, { WeChatStatus::State::notRunning, 0, QString() });
        WeChatWidget::Environment env;
        env.watcher = [this]() -> WeChatWatcher& { return *watcher; };
        env.chatApps = [] { return std::vector<ChatApp>(ChatApps::allCases.begin(), ChatApps::allCases.end()); };
        env.uptime = [this] { return clock; };
        widget = std::make_unique<WeChatWidget>(WidgetRegistry::fields(WidgetKind::wechat), env);
        ctx.menuBar = 24;
        ctx.chats = watcher->readings();
    }
};

void drawCard(benchmark::State& state, SizeF size)
{
    Bench bench;
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterSurface surface(painter, size.height);
    bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
    for (auto _ : state)
        bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
}

void BM_Grid(benchmark::State& state)
{
    drawCard(state, { 220, 120 });
}
BENCHMARK(BM_Grid)->Unit(benchmark::kMicrosecond);

void BM_List(benchmark::State& state)
{
    drawCard(state, { 220, 220 });
}
BENCHMARK(BM_List)->Unit(benchmark::kMicrosecond);

void BM_HoverRegion(benchmark::State& state)
{
    Bench bench;
    const SizeF size { 220, 120 };
    benchmark::DoNotOptimize(bench.widget->hoverRegion({ 60, 40 }, Placement::body, size, bench.ctx));
    const long before = allocations.load();
    double x = 0;
    for (auto _ : state) {
        x = x > 220 ? 0 : x + 1;
        benchmark::DoNotOptimize(bench.widget->hoverRegion({ x, 40 }, Placement::body, size, bench.ctx));
    }
    state.counters["allocations"] = double(allocations.load() - before);
}
BENCHMARK(BM_HoverRegion)->Unit(benchmark::kNanosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
