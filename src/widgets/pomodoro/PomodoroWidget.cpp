#include "widgets/pomodoro/PomodoroWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/pomodoro/PomodoroLook.h"

#include <cmath>

namespace {

// Every region answers the pointer a little beyond its drawn edge.
constexpr double grow = 3;

bool inside(const RectF& rect, PointF point)
{
    return rect.insetBy(-grow, -grow).contains(point);
}

}

namespace PomodoroLook {

QColor phaseColor(const Pomodoro& timer)
{
    return PomodoroPhases::isBreak(timer.phase()) ? Pomodoro::breakColor() : Pomodoro::focusColor();
}

QString presetCaption(const QString& name, const Pomodoro& timer)
{
    return L10n::format(QStringLiteral("%@ · %d 分钟"), { name, timer.focusMinutes() });
}

QString presetSymbol(PomodoroPreset preset)
{
    switch (preset) {
    case PomodoroPreset::focus:
        return QStringLiteral("scope");
    case PomodoroPreset::study:
        return QStringLiteral("graduationcap.fill");
    case PomodoroPreset::reading:
        return QStringLiteral("book.fill");
    case PomodoroPreset::exercise:
        return QStringLiteral("figure.run");
    case PomodoroPreset::writing:
        return QStringLiteral("pencil.line");
    case PomodoroPreset::custom:
        return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

QFont subFont()
{
    return systemFont(11, FontWeight::regular);
}

QFont chipFont()
{
    return systemFont(11, FontWeight::semibold);
}

QFont earFont()
{
    return systemFont(12, FontWeight::medium);
}

QFont clockFont(double size, FontWeight weight)
{
    // A frame too small for its face still gets a real font; the canvas draws nothing below 4 pt anyway.
    return systemFont(std::isfinite(size) ? std::max(size, 4.0) : 4.0, weight);
}

}

PomodoroWidget::Sources PomodoroWidget::Sources::standard()
{
    Sources sources;
    sources.timer = []() -> Pomodoro& { return Pomodoro::shared(); };
    // Through the skin store, so a thumbnail's forced skin shows and a stale id reads as classic.
    sources.skin = [] { return WidgetSkinStore::current(WidgetKind::pomodoro); };
    sources.skinRevision = [] { return WidgetKinds::skinRevision(); };
    return sources;
}

PomodoroWidget::PomodoroWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
}

bool PomodoroWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::pomodoro, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<PomodoroWidget>(fields);
        });
}

PomodoroWidget::SizeClass PomodoroWidget::sizeClass(SizeF size)
{
    if (size.height > 136)
        return SizeClass::large;
    if (size.width > 136)
        return SizeClass::medium;
    return SizeClass::small;
}

PomodoroWidget::Buttons PomodoroWidget::buttons(SizeF size) const
{
    const double w = size.width;
    const double h = size.height;
    const bool idle = timer().phase() == PomodoroPhase::idle;
    Buttons b;
    switch (sizeClass(size)) {
    case SizeClass::small:
        b.play = { w - 40, 12, 28, 28 };
        break;
    case SizeClass::medium:
        b.play = idle ? RectF { w - 40, h - 40, 28, 28 } : RectF { w - 72, h - 40, 28, 28 };
        if (!idle)
            b.skip = RectF { w - 40, h - 40, 28, 28 };
        break;
    case SizeClass::large:
        b.play = { w / 2 - 14, h - 42, 28, 28 };
        if (!idle)
            b.skip = RectF { w / 2 + 28, h - 42, 28, 28 };
        break;
    }
    return b;
}

QString PomodoroWidget::chipText() const
{
    return PomodoroLook::presetCaption(PomodoroPresets::title(timer().file().preset), timer());
}

std::optional<RectF> PomodoroWidget::chipRect(SizeF size) const
{
    if (sizeClass(size) != SizeClass::medium)
        return std::nullopt;
    const double textWidth = std::ceil(measureText(chipText(), PomodoroLook::chipFont()).width);
    const double width = std::min(textWidth + 24, buttons(size).play.minX() - 18);
    return RectF { 12, size.height - 35, std::max(width, 0.0), 18 };
}

std::optional<PomodoroWidget::Steps> PomodoroWidget::stepButtons(SizeF size) const
{
    if (sizeClass(size) != SizeClass::large || timer().phase() != PomodoroPhase::idle)
        return std::nullopt;
    const RectF play = buttons(size).play;
    return Steps { { play.minX() - 46, play.minY(), 28, 28 }, { play.maxX() + 18, play.minY(), 28, 28 } };
}

QString PomodoroWidget::title() const
{
    return L(QStringLiteral("番茄钟"));
}

double PomodoroWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 64;
}

std::int64_t PomodoroWidget::revision() const
{
    return m_sources.skinRevision() + timer().revision();
}

std::vector<QString> PomodoroWidget::changeNotices() const
{
    return { Pomodoro::didChange };
}

int PomodoroWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body)
        return Region::none;
    const bool idle = timer().phase() == PomodoroPhase::idle;
    const Buttons b = buttons(size);
    if (inside(b.play, point))
        return Region::play;
    if (!idle && b.skip && inside(*b.skip, point))
        return Region::skip;
    if (idle) {
        if (std::optional<RectF> chip = chipRect(size); chip && inside(*chip, point))
            return Region::chip;
    }
    if (std::optional<Steps> steps = stepButtons(size)) {
        if (inside(steps->minus, point))
            return Region::minus;
        if (inside(steps->plus, point))
            return Region::plus;
    }
    return Region::none;
}

bool PomodoroWidget::click(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    Pomodoro& t = timer();
    if (placement != Placement::body) {
        t.toggle();
        return true;
    }
    const bool idle = t.phase() == PomodoroPhase::idle;
    const Buttons b = buttons(size);
    if (inside(b.play, point)) {
        t.toggle();
        return true;
    }
    if (!idle && b.skip && inside(*b.skip, point)) {
        if (!t.file().endAt)
            t.reset();
        else
            t.next(t.phase(), Pomodoro::Counted::no);
        return true;
    }
    if (idle) {
        if (std::optional<RectF> chip = chipRect(size); chip && inside(*chip, point)) {
            const int index = PomodoroPresets::index(t.file().preset);
            t.update([index](PomodoroFile& file) {
                const auto& all = PomodoroPresets::allCases;
                file.preset = all[static_cast<std::size_t>(index + 1) % all.size()];
            });
            return true;
        }
    }
    if (std::optional<Steps> steps = stepButtons(size)) {
        if (inside(steps->minus, point)) {
            t.stepMinutes(-1);
            return true;
        }
        if (inside(steps->plus, point)) {
            t.stepMinutes(1);
            return true;
        }
    }
    if (idle) {
        WidgetHost::openSettings(SettingsPane::pomodoro);
        return true;
    }
    return false;
}

void PomodoroWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement != Placement::body) {
        drawEar(surface, canvas, size, ctx);
        return;
    }
    if (!drawSkin(surface, canvas, size))
        drawBody(surface, canvas, size, ctx);
}

void PomodoroWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const Pomodoro& t = timer();
    const double m = ctx.menuBar * 0.5;
    const bool idle = t.phase() == PomodoroPhase::idle;
    const bool onBreak = PomodoroPhases::isBreak(t.phase());
    const QColor c = PomodoroLook::phaseColor(t);
    if (canvas.alpha > DrawCutoff::image) {
        drawSymbol(surface, onBreak ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("timer"),
            canvas.rect({ 8, m - 7, 14, 14 }), idle ? Ink::title() : c, canvas.alpha, FontWeight::semibold);
    }
    const QString clock = Pomodoro::clock(t.remaining());
    const QFont font = PomodoroLook::earFont();
    canvas.text(surface, clock, font, idle ? Ink::title() : Ink::percent(), 26, m, std::nullopt, t.paused() ? 0.55 : 1);
    const double x0 = std::ceil(measureText(clock, font).width) + 26 + 10;
    const double length = size.width - 8 - x0;
    if (length >= 28)
        drawProgress(surface, canvas.rect({ x0, m - 2.5, length, 5 }), t.progress(), c, canvas.alpha);
}
