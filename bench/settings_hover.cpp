/*
 * Times two settings widgets without a screen: a hover card that follows the pointer, and a
 * scrolling tab whose content switches between one column and two. Each benchmark builds its
 * widgets once and then repeats one small change. The hover case paints into an image itself,
 * while the tab case drains the event loop after each resize, so that the relayout falls inside
 * the measured step.
 */
#include "settings/kit/HoverLift.h"
#include "settings/kit/TabScroll.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// A pointer move over a 320 × 120 card with the repaint of the card's rectangle at scale 2.
void BM_HoverLiftMove(benchmark::State& state)
{
    QWidget host;
    auto* card = new QWidget();
    auto* lift = new HoverLift(card, 14, &host);
    lift->setGeometry(0, 0, 336, 128);
    host.resize(400, 200);
    lift->setPointer(QPointF(10, 10));
    QImage target(672, 256, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    double x = 0;
    for (auto _ : state) {
        // Runs 3, 6 and so on up to 303, then back to 0, so each step moves the pointer.
        x = x > 300 ? 0 : x + 3;
        lift->setPointer(QPointF(x, 60));
        lift->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_HoverLiftMove)->Unit(benchmark::kMicrosecond);

// Cards that move between one column and two, as the Island tab's do.
class Columns final : public WideContent {
public:
    std::vector<QWidget*> cards;
    QWidget* left = new QWidget(this);
    QWidget* right = new QWidget(this);

    Columns()
    {
        new QVBoxLayout(left);
        new QVBoxLayout(right);
        for (int i = 0; i < 14; ++i) {
            auto* card = new QWidget();
            card->setMinimumHeight(90);
            cards.push_back(card);
        }
        setWide(false);
    }
    void setWide(bool wide) override
    {
        // A widget takes no second layout while it has one, so the old box goes first; on the
        // constructor's call there is none and the delete does nothing. The columns outlive their
        // box, because they are children of this widget.
        delete layout();
        QBoxLayout* box = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(left);
        box->addWidget(right);
        // Cards 0 to 6 go left and 7 to 13 right in both modes; adding a card again takes it out
        // of its old place first.
        for (size_t i = 0; i < cards.size(); ++i)
            (i < 7 ? left : right)->layout()->addWidget(cards[i]);
    }
};

// A flip between two columns and one, with the relayout it causes.
void BM_TabScrollFlip(benchmark::State& state)
{
    QWidget window;
    auto* scroll = new TabScroll(1100, 800, new Columns(), &window);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    int width = 900;
    for (auto _ : state) {
        width = width == 900 ? 700 : 900;
        scroll->resize(width, 700);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TabScrollFlip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
