#include "agents/DetailDrawing.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/LayoutResult.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace DetailKinds;

// A full page: a step card, twelve timeline rows, a diff, five files, an output box and the summary.
static void BM_FullDetailPage(benchmark::State& state)
{
    std::vector<DetailDrawRow> rows;
    double y = 0;
    auto add = [&](DetailKind kind, double h) {
        rows.push_back({ std::move(kind), y, h, int(std::min<std::size_t>(rows.size(), 7)) });
        y += h + 8;
    };
    add(Step { "pencil", "Edit", "4s", { "src/agents/DetailDrawing.cpp", "replace 12 lines" }, false, false, false,
            QString("git diff") },
        72);
    add(Heading { "Timeline", "12 steps" }, 16);
    for (int i = 0; i < 12; ++i)
        add(Timeline { "Edit", QStringLiteral("src/file%1.cpp").arg(i), "3s", false, i == 11, i, 1,
                i == 11 ? std::nullopt : std::optional<double>(y + 32 + 12) },
            24);
    Diff diff { "DetailDrawing.cpp", 3, 2, {}, true };
    for (int i = 0; i < 6; ++i)
        diff.lines.push_back(DiffRow { 10 + i, i % 3 == 0 ? '-' : '+', "    x = std::min(room, width);" });
    add(diff, 15 * 7 + 28);
    for (int i = 0; i < 5; ++i)
        add(File { QStringLiteral("file%1.cpp").arg(i), "src/agents", 4, 1, "/p", i }, 22);
    add(Output { { "100% tests passed, 0 tests failed", "Total Test time (real) = 1.20 sec" }, 0 }, 46);

    DetailPlace page;
    page.backRect = RectF(0, 3, 70, 26);
    page.project = "tarnlight";
    page.projectX = 78;
    page.projectW = 120;
    page.projectY = 16;
    page.pill = "Running";
    page.pillFrame = RectF(206, 7, 60, 18);
    page.state = SessionState::running;
    page.elapsed = "3:12";
    page.elapsedX = 380;
    page.summaryBefore = "Claude · Opus · default";
    page.summaryContext = 64;
    page.summaryAfter = "48k tokens";
    page.summaryFrame = RectF(0, 32, 420, 28);
    page.viewport = RectF(0, 68, 420, 700);
    page.contentHeight = y;
    page.maxScroll = std::max(0.0, y - 700);
    page.rows = rows;
    page.bottomRect = RectF(98, 784, 224, 48);
    TerminalsInput input;
    input.breath = 0.7;
    const double height = 840;
    QImage image(440 * 2, int(height) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.originX = 10;
    canvas.topY = height - 4;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, height);
        drawTerminalDetail(surface, canvas, page, input);
    }
}
BENCHMARK(BM_FullDetailPage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
