/*
 * A widget whose drawing shows which skin it was asked to wear, so thumbnail code can be checked
 * by looking at pixels. Each call to draw() notes the skin, time and menu bar value it was given
 * and then acts on the mode the test has chosen.
 */
#pragma once

#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetSkins.h"

#include <QFont>
#include <stdexcept>

// A skinnable widget for thumbnail tests: it paints its top 20 points in the colour of the skin it is
// asked to wear (WidgetSkinStore::current), and counts its drawings. It can throw, draw nothing, or add
// a line of text and a gradient so rasterising has something to get wrong.
class FakeSkinWidget final : public IslandWidget {
public:
    enum class Mode { paint, nothing, throws, rich };

    explicit FakeSkinWidget(WidgetKind kind = WidgetKind::clock, WidgetSize defaultSize = WidgetSize::small,
        std::vector<WidgetSize> sizes = { WidgetSize::small, WidgetSize::medium, WidgetSize::large })
        : IslandWidget(WidgetFields { kind, QStringLiteral("clock"), defaultSize, std::move(sizes), true,
            QStringLiteral("时间") })
    {
    }

    // Flip is red and neon is green; any other name, classic included, gives the blue.
    static QColor colorOf(const QString& skin)
    {
        if (skin == QLatin1String("flip"))
            return QColor(220, 30, 30);
        if (skin == QLatin1String("neon"))
            return QColor(30, 200, 60);
        return QColor(30, 60, 220);
    }

    QString title() const override { return QStringLiteral("Fake"); }
    double bodyHeight(double, double, const WidgetContext&) override { return 88; }
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement, SizeF size, const WidgetContext& ctx) override
    {
        // Counted and recorded before the mode is looked at, so a drawing that paints nothing or
        // throws still shows up.
        ++draws;
        lastSkin = WidgetSkinStore::current(kind());
        lastNow = ctx.now;
        lastMenuBar = ctx.menuBar;
        switch (mode) {
        case Mode::nothing:
            return;
        case Mode::throws:
            // The exception leaves with this save() not yet restored and the strip already
            // painted, so the caller is handed a surface in the middle of a drawing.
            surface.save();
            canvas.fill(surface, { 0, 0, size.width, 20 }, colorOf(lastSkin), 0);
            throw std::runtime_error("drawing failed");
        case Mode::rich:
            // The gradient's ends have originX added by hand, running from the widget's left edge
            // to its right, while the path gets its place through canvas.rect().
            surface.fillPath(roundedRectPath(canvas.rect({ 0, 30, size.width, 40 }), 6),
                LinearGradient { { canvas.originX, 0 }, { canvas.originX + size.width, 0 },
                    { { 0, QColor(255, 140, 0) }, { 1, QColor(40, 0, 160) } } });
            canvas.line(surface, QStringLiteral("12:34 Flip"), QFont(QStringLiteral("Noto Sans"), 14), Qt::black, 6,
                80, std::nullopt);
            // Rich goes on to paint the skin strip too, so its colour can be checked in that mode
            // as well.
            [[fallthrough]];
        case Mode::paint:
            canvas.fill(surface, { 0, 0, size.width, 20 }, colorOf(lastSkin), 0);
            return;
        }
    }
    // Changes when the test sets rev, not when the widget draws.
    std::int64_t revision() const override { return rev; }

    Mode mode = Mode::paint;
    int draws = 0;
    std::int64_t rev = 0;
    QString lastSkin;
    QDateTime lastNow;
    double lastMenuBar = 0;
};
