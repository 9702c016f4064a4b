#include "agents/ApprovalCard.h"
#include "agents/RowDrawing.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

Piece benchPiece(int i)
{
    Piece p;
    p.id = std::uint32_t(i + 1);
    p.project = QStringLiteral("project-%1").arg(i);
    p.agent = i % 3 ? AgentKind::claude : AgentKind::terminal;
    p.state = static_cast<SessionState>(i % 5);
    p.pill = p.state;
    p.step = "Editing src/agents/RowDrawing.cpp";
    p.stepSymbol = "pencil";
    p.elapsed = 60 + i;
    p.add = 12;
    p.del = 3;
    p.contextPercent = 40 + i * 5;
    p.hostName = i % 2 ? "kitty" : "";
    return p;
}

WidgetCanvas canvasAt(double x, double top)
{
    WidgetCanvas c;
    c.originX = x;
    c.topY = top;
    return c;
}

}

// Twelve two-line rows into a 2× bitmap, one of them hovered and one pressed.
static void BM_TwelveRows(benchmark::State& state)
{
    std::vector<BarPlace> bars;
    double top = 0;
    for (int i = 0; i < 12; ++i) {
        Piece p = benchPiece(i);
        BarPlace bar;
        bar.id = p.id;
        bar.state = p.state;
        bar.row = layoutTerminalRow(p, top, 420, false);
        bar.replyW = 372;
        bars.push_back(bar);
        top += 52;
    }
    TerminalsInput input;
    input.breath = 0.7;
    input.rowHover[3] = 1;
    input.rowPress = 0.5;
    input.rowPressID = 5;
    QImage image(440 * 2, int(top + 20) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const WidgetCanvas canvas = canvasAt(10, top + 10);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, top + 20);
        for (const BarPlace& bar : bars)
            drawRow(surface, canvas, bar, input);
    }
}
BENCHMARK(BM_TwelveRows)->Unit(benchmark::kMillisecond);

// The same rows onto a recording surface: the rows' own work without the rasteriser's.
static void BM_TwelveRowsRecorded(benchmark::State& state)
{
    std::vector<BarPlace> bars;
    double top = 0;
    for (int i = 0; i < 12; ++i) {
        Piece p = benchPiece(i);
        BarPlace bar;
        bar.id = p.id;
        bar.state = p.state;
        bar.row = layoutTerminalRow(p, top, 420, false);
        bar.replyW = 372;
        bars.push_back(bar);
        top += 52;
    }
    TerminalsInput input;
    input.breath = 0.7;
    const WidgetCanvas canvas = canvasAt(10, top + 10);
    RecordingSurface surface;
    for (auto _ : state) {
        surface.clear();
        for (const BarPlace& bar : bars)
            drawRow(surface, canvas, bar, input);
    }
}
BENCHMARK(BM_TwelveRowsRecorded)->Unit(benchmark::kMillisecond);

// Only clearing the 2× bitmap the rows are drawn into, for reference.
static void BM_ClearBitmap(benchmark::State& state)
{
    QImage image(440 * 2, int(12 * 52 + 20) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterSurface surface(painter, 12 * 52 + 20);
    }
}
BENCHMARK(BM_ClearBitmap)->Unit(benchmark::kMillisecond);

// A card showing twelve diff lines of forty, scrolled.
static void BM_TwelveLineCard(benchmark::State& state)
{
    ApprovalView view;
    view.id = "r";
    view.title = "Claude wants to edit RowDrawing.cpp";
    view.meta = "~/src/tarnlight";
    for (int i = 0; i < 40; ++i)
        view.lines.push_back({ static_cast<DiffLine::Kind>(i % 3), QStringLiteral("    const double x%1 = %2;").arg(i).arg(i * 7), 100 + i });
    TerminalsInput input;
    input.approvalScroll = 45;
    input.hover = IslandButton::of(IslandButton::Kind::approve);
    const ApprovalPlace card = placeApproval(view, 0, 420, 1000, false, input);
    QImage image(440 * 2, int(card.rect.height + 20) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const WidgetCanvas canvas = canvasAt(10, card.rect.height + 10);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, card.rect.height + 20);
        drawApproval(surface, canvas, card, input);
    }
}
BENCHMARK(BM_TwelveLineCard)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
