#include "island/FakeEditorPort.h"
#include "support/TempDir.h"
#include "widgets/LayoutStore.h"
#include "support/WidgetAreaEdits.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// One move of a started drag beside a row boundary with 19 widgets: the base layout, the new-row trial and
// the cell trial, on every move. Budget: 0.5 ms.

namespace {

void dragMoveBesideARowBoundary(benchmark::State& state)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    FakePort port;
    LayoutEditor editor { port, port.requests };
    port.editor = &editor;
    port.drag = &editor.drag;
    port.canvasFromLayout = true;
    port.modelEdit()->body.assign(WidgetKinds::allCases.begin(), WidgetKinds::allCases.end());
    port.setModel(port.pinned(port.model()));
    editor.enterEdit(true, QStringLiteral("menu"));
    port.refreshLayout();
    double w = port.layout().width, h = port.layout().height;
    port.islandRect = { 700 - w / 2, 982 - h, w, h };

    // Pick up the clock and hold it near the first clean row boundary.
    LayoutModel base = port.model();
    base.remove(WidgetKind::clock);
    editor.drag = DragState { .kind = WidgetKind::clock,
        .pointer = {},
        .size = editor.previewSize(WidgetKind::clock),
        .started = true,
        .zone = port.islandRect,
        .base = base,
        .width = port.layout().width };
    port.refreshLayout();
    std::vector<int> rows
        = LayoutEditor::cleanRowBoundaries(port.computeLayout(base, true), base, port.ctx());
    if (rows.empty()) {
        state.SkipWithError("no row boundary");
        return;
    }
    double y = port.islandRect.maxY() - (port.layout().bodyTop + 48 * rows.front() - 4);
    double left = port.islandRect.midX() - port.layout().width / 2 + 22;
    PointF a { left + 48 * 0, y };
    PointF b { left + 48 * 8, y };
    bool flip = false;
    for (auto _ : state) {
        // Far enough apart that the cell hysteresis never holds: every move tries a cell.
        editor.editMouseDragged(flip ? a : b);
        flip = !flip;
    }
    if (!editor.newRowPending)
        state.SkipWithError("the pointer is not on a row boundary");
}
BENCHMARK(dragMoveBesideARowBoundary)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
