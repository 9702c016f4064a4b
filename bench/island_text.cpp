#include "island/WidgetEditor.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

// The island places the text editor every frame while an edit runs; with the widget standing still the
// call must do no geometry work: a few microseconds.

namespace {

void placeUnchanged(benchmark::State& state)
{
    QWidget view;
    view.resize(800, 600);
    WidgetEditor editor;
    editor.attach(&view);
    view.show();
    WidgetEditorRequest request;
    request.kind = WidgetKind::notes;
    request.local = { 0, 0, 200, 60 };
    request.text = QStringLiteral("a note");
    request.multiline = true;
    editor.begin(request);
    const RectF rect { 100, 300, 200, 60 };
    editor.place(rect);
    for (auto _ : state)
        editor.place(rect);
}
BENCHMARK(placeUnchanged)->Unit(benchmark::kMicrosecond);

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
