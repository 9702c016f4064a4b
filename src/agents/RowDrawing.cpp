#include "agents/RowDrawing.h"

#include "agents/ContextGauge.h"
#include "agents/SessionUI.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/AgentBadge.h"
#include "foundation/ImageDrawing.h"
#include "foundation/Palette.h"
#include "foundation/ReduceMotion.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/ScaledSurface.h"
#include "platform/ViewPath.h"
#include "widgets/LayoutResult.h"

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(std::isfinite(alpha) ? alpha : 0.0, 0.0, 1.0)));
    return c;
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

const QColor& red()
{
    static const QColor c(255, 69, 58);
    return c;
}

void drawContent(Surface& surface, const WidgetCanvas& canvas, const BarPlace& bar, const TerminalsInput& input)
{
    const RowLayout& row = bar.row;
    const SessionState state = bar.state;
    const QColor& stateColor = SessionUI::color(state);

    const double dotAlpha = canvas.alpha * (state == SessionState::idle ? 0.9 : 1)
        * (state == SessionState::running ? finiteOr(input.breath, 1) : 1);
    surface.fillPath(ellipsePath(canvas.rect(RectF(bar.dotX, row.line1 - 3, 6, 6))), withAlpha(stateColor, dotAlpha));

    const RectF badge(14, row.line1 - 10, 20, 20);
    if (row.agent == AgentKind::terminal)
        drawSymbol(surface, row.symbol, canvas.rect(badge.insetBy(3, 3)), Ink::percent(), canvas.alpha,
            FontWeight::semibold);
    else
        drawAgentBadge(surface, AgentKinds::rawValue(row.agent), canvas.rect(badge), canvas.alpha,
            state == SessionState::running ? BadgeActivity::running : BadgeActivity::idle, finiteOr(input.breath, 1));

    canvas.text(
        surface, row.project, RowFont::name(), Ink::percent(), 42, row.line1, std::max(row.projectW, 0.0), 1);

    if (!row.pill.isEmpty() && row.pillFrame.width > 1) {
        const double fill = row.pillIdle ? 0.08 : 0.18 + 0.08 * finiteOr(input.clearness, 0);
        surface.fillPath(capsulePath(canvas.rect(row.pillFrame)),
            withAlpha(row.pillIdle ? QColor(Qt::white) : stateColor, fill * canvas.alpha));
        canvas.text(surface, row.pill, RowFont::pill(), row.pillIdle ? Ink::title() : stateColor, row.pillFrame.x + 7,
            row.line1, std::nullopt, 1);
    }

    if (!row.elapsed.isEmpty())
        canvas.text(surface, row.elapsed, RowFont::digit(), row.elapsedLive ? Ink::title() : Ink::meta(), row.elapsedX,
            row.line1, std::nullopt, 1);

    double x = row.diffX;
    if (!row.addLabel.isEmpty()) {
        canvas.text(surface, row.addLabel, RowFont::diff(), SessionUI::addText(), x, row.line1, std::nullopt, 1);
        x += std::ceil(measureText(row.addLabel, RowFont::diff()).width) + 4;
    }
    if (!row.delLabel.isEmpty())
        canvas.text(surface, row.delLabel, RowFont::diff(), SessionUI::delText(), x, row.line1, std::nullopt, 1);

    if (row.context) {
        drawContextGauge(surface, canvas, row.contextX, row.line1, *row.context);
        canvas.text(surface, QString::number(*row.context) + QLatin1Char('%'), RowFont::digit(), Ink::meta(),
            row.contextX + 14, row.line1, std::nullopt, 1);
    }

    if (!row.host.isEmpty() && row.hostFrame.width > 1) {
        surface.fillPath(roundedRectPath(canvas.rect(row.hostFrame), 4 * canvas.emphasis),
            withAlpha(Qt::white, 0.08 * canvas.alpha));
        canvas.text(
            surface, row.host, RowFont::host(), Ink::title(), row.hostFrame.x + 5, row.line1, std::nullopt, 1);
    }

    if (row.line2 && !row.step.isEmpty()) {
        const double line2 = *row.line2;
        drawSymbol(surface, row.stepSymbol, canvas.rect(RectF(stepSymbolX, line2 - 5, 10, 10)),
            row.stepError ? red() : Ink::meta(), canvas.alpha, FontWeight::medium);
        canvas.text(surface, row.step, RowFont::step(), row.stepError ? red() : Ink::title(), stepTextX, line2,
            std::max(finiteOr(bar.replyW, 0), 0.0), row.stepError ? 0.9 : 1);
    }
}

}

void drawRow(Surface& surface, const WidgetCanvas& canvas, const BarPlace& bar, const TerminalsInput& input)
{
    const RowLayout& row = bar.row;
    auto hovered = input.rowHover.find(bar.id);
    const double hover = std::clamp(finiteOr(hovered == input.rowHover.end() ? 0 : hovered->second, 0), 0.0, 1.0);
    const double press
        = input.rowPressID == bar.id ? std::clamp(finiteOr(input.rowPress, 0), 0.0, 1.0) : 0.0;

    const RectF plate = canvas.rect(row.plate);
    const double plateAlpha
        = (0.06 + 0.06 * finiteOr(input.clearness, 0)) * std::max(hover, press) * (1 + 0.6 * press);
    if (plateAlpha > 0.004)
        surface.fillPath(roundedRectPath(plate, 10 * canvas.emphasis), withAlpha(Qt::white, plateAlpha * canvas.alpha));

    const double scale = !ReduceMotion::on() && press > 0.001 ? 1 - 0.015 * press : 1;
    if (scale < 0.999) {
        surface.save();
        ScaledSurface shrunk(surface, scale, plate.center());
        drawContent(shrunk, canvas, bar, input);
        surface.restore();
        return;
    }
    drawContent(surface, canvas, bar, input);
}
