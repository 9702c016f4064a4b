#pragma once

#include "widgets/IslandWidget.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class Pomodoro;

// The pomodoro timer in the island: one line (symbol, clock, bar) in an ear, or a face in the body
// grid with its start/pause button, a skip/reset button while a block is under way, the preset chip
// (medium, idle) and the minute steps (large, idle). It keeps nothing: drawing, hover and clicks read
// the timer and the skin choice at the moment of the call, and a click recomputes the regions the
// drawing used. Main thread only.
//
// Regions are widget-local (origin top-left, y down, widget points) and depend on the frame size and
// the timer's phase alone, never on the skin.
class PomodoroWidget final : public IslandWidget {
public:
    // Where the widget reads the timer and the skin choice.
    struct Sources {
        std::function<Pomodoro&()> timer;
        // The id of the skin in use for the pomodoro kind.
        std::function<QString()> skin;
        // Rises whenever a skin choice is stored.
        std::function<std::int64_t()> skinRevision;

        static Sources standard();
    };

    enum class SizeClass { small, medium, large };
    // The region ids hoverRegion() names.
    enum Region { none = 0, play = 1, skip = 2, chip = 3, minus = 4, plus = 5 };

    struct Buttons {
        RectF play;
        std::optional<RectF> skip;
    };
    struct Steps {
        RectF minus;
        RectF plus;
    };

    explicit PomodoroWidget(const WidgetFields& fields, Sources sources = Sources::standard());

    // Makes the registry build this widget for the pomodoro kind; false once the registry is built.
    static bool install();

    // Large when higher than 136, otherwise medium when wider than 136, otherwise small.
    static SizeClass sizeClass(SizeF size);

    Buttons buttons(SizeF size) const;
    // Medium only, in every phase (it is drawn and clicked only while idle).
    std::optional<RectF> chipRect(SizeF size) const;
    // Large and idle only.
    std::optional<Steps> stepButtons(SizeF size) const;
    // The preset's title and its minutes, as the chip shows them.
    QString chipText() const;

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

private:
    Pomodoro& timer() const { return m_sources.timer(); }

    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    // The tomato, tide or digits face; false (nothing drawn) for "classic" and unknown ids.
    bool drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawLarge(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawButtons(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawSteps(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawTomato(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawTide(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawDigits(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    // What the medium classic face says while a block is under way, cut to `maxWidth`.
    QString statusLine(double maxWidth) const;
    // Idle: the preset and its minutes; paused: "paused"; running: the block's name.
    QString skinCaption() const;

    Sources m_sources;
};
