/*
 * Times placing and drawing of the terminals widget separately, on generated rows. benchInput
 * builds the input and placeTerminals turns it into a place; the draw benchmark does both once
 * before its loop, so its figure holds no placement cost.
 */
#include "agents/TerminalsWidget.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

TerminalsInput benchInput(int rows)
{
    TerminalsInput in;
    in.count = rows;
    for (int i = 0; i < rows; ++i) {
        Piece p;
        p.id = std::uint32_t(i + 1);
        p.project = QStringLiteral("project-%1").arg(i);
        // Agents repeat every 3 rows and states every 5, so the mix recurs after 15: row 3 is
        // codex in state 3, row 4 claude in state 4.
        p.agent = i % 3 ? AgentKind::claude : AgentKind::codex;
        p.state = static_cast<SessionState>(i % 5);
        p.pill = p.state;
        p.step = "Running npm test";
        p.stepSymbol = "terminal";
        p.elapsed = 60 + i;
        p.add = 12;
        p.del = 3;
        p.contextPercent = 30 + i;
        in.pieces.push_back(p);
    }
    ApprovalView card;
    card.id = "r";
    card.title = "Claude wants to edit";
    card.meta = "~/src";
    for (int i = 0; i < 12; ++i)
        card.lines.push_back({ static_cast<DiffLine::Kind>(i % 3), QStringLiteral("line %1").arg(i), 10 + i });
    in.approval = card;
    in.breath = 0.8;
    return in;
}

}

// Runs two or three times a frame: thirty rows and a twelve-line card.
static void BM_PlaceThirtyRowsAndACard(benchmark::State& state)
{
    const TerminalsInput in = benchInput(30);
    for (auto _ : state)
        benchmark::DoNotOptimize(placeTerminals(420, 2000, true, in));
}
BENCHMARK(BM_PlaceThirtyRowsAndACard)->Unit(benchmark::kMicrosecond);

// The whole widget with twelve visible rows and a card, into a 2× bitmap.
static void BM_DrawWidget(benchmark::State& state)
{
    const TerminalsInput in = benchInput(12);
    const TerminalsPlace place = placeTerminals(420, 2000, true, in);
    const double height = place.height + 10;
    // 440 points leave 10 on each side of the 420-point widget; the height drops its fraction
    // before doubling, so 310.6 gives 620 pixel rows.
    QImage image(440 * 2, int(height) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.originX = 10;
    canvas.topY = height - 5;
    for (auto _ : state) {
        // Without clearing, translucent pixels would build up over the previous round's; the fill
        // counts towards the measured time.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, height);
        TerminalsWidget::draw(surface, canvas, place, in, false);
    }
}
BENCHMARK(BM_DrawWidget)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must precede the application object, which reads the variable when constructed; the 0 keeps
    // a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
