/*
 * Draws the cat card from what the centre holds. draw() picks a layout from the card's size,
 * paints the still unless the live cat is showing, then adds the state in a form that fits: a dot
 * on the small card, a title and reasons on the medium one, and also an age and a timeline bar on
 * the large one. The centre's revision and its didChange notice tell the host that the card is out
 * of date. Text goes through line(), which applies the card's fade.
 */
#include "cat/CatWidget.h"

#include "cat/CatMood.h"
#include "cat/CatWidgetCenter.h"
#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/TextWrap.h"
#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

// Texts go at the canvas alpha (capped at 1) in place of their colour's own; nothing at all when the
// widget has faded out.
constexpr double textCutoff = 0.01;
constexpr double stillCutoff = 0.02;
constexpr double timelineWindow = 1800;

double line(Surface& surface, const WidgetCanvas& canvas, const QString& text, const QFont& font, const QColor& color,
    double x, double midY, std::optional<double> maxWidth, WidgetCanvas::Align align = WidgetCanvas::Align::left)
{
    // Written as a negation so that an alpha that is not a number also draws nothing.
    if (!(canvas.alpha > textCutoff))
        return 0;
    // The text colour alone carries the fade, so the copy handed on has an alpha of 1.
    WidgetCanvas opaque = canvas;
    opaque.alpha = 1;
    QColor shown = color;
    shown.setAlphaF(float(std::min(1.0, canvas.alpha)));
    return opaque.line(surface, text, font, shown, x, midY, maxWidth, align);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

bool finiteSize(SizeF size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

WidgetSize boxSize(CatWidget::Layout layout)
{
    switch (layout) {
    case CatWidget::Layout::small:
        return WidgetSize::small;
    case CatWidget::Layout::medium:
        return WidgetSize::medium;
    case CatWidget::Layout::large:
        break;
    }
    return WidgetSize::large;
}

} // namespace

CatWidget::CatWidget(WidgetFields fields)
    : CatWidget(std::move(fields), Environment {})
{
}

CatWidget::CatWidget(WidgetFields fields, Environment environment)
    : IslandWidget(std::move(fields))
    , m_env(std::move(environment))
{
}

bool CatWidget::install()
{
    // Widgets made here get an empty Environment, so they use the shared centre and the system
    // clock.
    return WidgetRegistry::installFactory(
        WidgetKind::cat, [](const WidgetFields& fields) { return std::make_unique<CatWidget>(fields); });
}

CatWidgetCenter& CatWidget::center() const
{
    return m_env.center ? *m_env.center : CatWidgetCenter::shared();
}

// The age is this minus the centre's since(), so an injected clock must count from the same origin
// as the centre's.
double CatWidget::wallNow() const
{
    return m_env.wallNow ? m_env.wallNow() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Height is tested first, so a narrow 100 × 137 card is still large; 137 × 136 is medium and 136 ×
// 136 is small.
CatWidget::Layout CatWidget::layout(SizeF card)
{
    if (card.height > 136)
        return Layout::large;
    if (card.width > 136)
        return Layout::medium;
    return Layout::small;
}

double CatWidget::margin(double width)
{
    return width < 120 ? 12 : 14;
}

QString CatWidget::ageText(double seconds)
{
    // Clamping first keeps the later conversion to int in range. 150 seconds floor to 2 minutes; a
    // time that is not a number, or a negative one after the clock was set back, ends up as "just
    // now".
    const double minutes = std::isfinite(seconds) ? std::floor(std::clamp(seconds, -1e9, 1e9) / 60) : 0;
    if (minutes <= 0)
        return L(QStringLiteral("刚刚"));
    return L10n::format(QStringLiteral("%d 分钟"), { int(minutes) });
}

QString CatWidget::title() const
{
    return L(QStringLiteral("小猫组件"));
}

double CatWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 88;
}

std::optional<WidgetAnchor> CatWidget::anchor(Placement, SizeF, const WidgetContext&)
{
    return std::nullopt;
}

int CatWidget::hoverRegion(PointF, Placement, SizeF, const WidgetContext&)
{
    return 0;
}

std::vector<RectF> CatWidget::animatedRects(Placement, SizeF size, const WidgetContext&)
{
    return { RectF(0, 0, size.width, size.height) };
}

std::int64_t CatWidget::revision() const
{
    return center().revision();
}

std::vector<QString> CatWidget::changeNotices() const
{
    return { CatWidgetCenter::didChange };
}

void CatWidget::setVisible(bool visible)
{
    // Hiding drops the live flag, so the next draw falls back to the still. Showing does not raise
    // it again.
    if (!visible)
        center().setLive(false, false);
}

void CatWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    // Rejecting empty and non-finite sizes here keeps them out of the box and margin arithmetic
    // below.
    if (placement != Placement::body || !finiteSize(size))
        return;
    CatWidgetCenter& c = center();
    const Layout shape = layout(size);
    const RectF box = CatWidgetCenter::catBox(boxSize(shape), size);

    // The live cat covers the card while the island shows it; the editor draws the card from pixels.
    if (!c.liveShown() || ctx.editing) {
        if (canvas.alpha > stillCutoff) {
            // A still that cannot be made leaves out only the cat; the dot or texts are drawn all
            // the same.
            if (std::optional<QImage> still = c.still(box.height); still && !still->isNull() && box.width > 0) {
                // The small card's box reaches past the card's right edge (it is the rig's design box,
                // not the cat's outline): only the part inside the card is drawn.
                const RectF inside = box.intersected({ 0, 0, size.width, size.height });
                // Pixels of the still per point of the box. On a small card 88 wide the box runs
                // from 7 to 93.8, so the columns for its first 81 points are kept.
                const double perPoint = still->width() / box.width;
                const int left = int(std::floor((inside.x - box.x) * perPoint));
                const int right = std::min(still->width(), int(std::floor((inside.maxX() - box.x) * perPoint)));
                if (right > left) {
                    const QImage part = left == 0 && right == still->width()
                        ? *still
                        : still->copy(left, 0, right - left, still->height());
                    // Worked back from the whole pixel columns chosen above, so rounding them does
                    // not stretch the image.
                    const RectF shown { box.x + left / perPoint, box.y, (right - left) / perPoint, box.height };
                    surface.save();
                    surface.drawImage(part, canvas.rect(shown), std::min(1.0, canvas.alpha));
                    surface.restore();
                }
            }
        }
    }

    const CatState state = c.state();
    const bool accented = state == CatState::waiting || state == CatState::happy || state == CatState::error
        || state == CatState::focusing;
    const QColor accent = accented ? CatWidgetCenter::color(state) : Ink::percent();
    const double m = margin(size.width);

    switch (shape) {
    case Layout::small:
        // The dot sits 9 points from the top and right edges; fishing and sleeping go without it.
        if (state != CatState::fishing && state != CatState::sleeping)
            canvas.fill(surface, { size.width - 17, 9, 8, 8 }, CatWidgetCenter::color(state), 4);
        return;
    case Layout::medium: {
        // The cat's box ends at 86, so the texts start at 92. A medium card is wider than 136 and
        // has a margin of 14, which leaves them more than 30 points.
        const double w = size.width - 92 - m;
        line(surface, canvas, CatStates::title(state), DS::title(), accent, 92, 22, std::max(0.0, w));
        drawLines(surface, canvas, 92, 40, w, 3);
        return;
    }
    case Layout::large:
        drawLarge(surface, canvas, size, accent, m);
        return;
    }
}

void CatWidget::drawLarge(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& accent, double m) const
{
    CatWidgetCenter& c = center();
    const double now = wallNow();

    // The age at the top right, then the title in the room it leaves.
    const QString age = ageText(now - c.since());
    // The age is measured before the title is drawn, because the title gives way to it. On a
    // 250-point card with an age 40 wide, the title gets 222 − 40 − 8 = 174.
    const double ageWidth = std::ceil(measureText(age, DS::micro()).width);
    line(surface, canvas, age, DS::micro(), DS::ink3(), size.width - m, 112, std::nullopt, WidgetCanvas::Align::right);
    const double w = size.width - 2 * m;
    line(surface, canvas, CatStates::title(c.state()), systemFont(17, FontWeight::semibold), accent, m, 111,
        std::max(0.0, w - ageWidth - 8));

    // With fewer than two segments there is no bar, and the reasons may use its room as a third
    // row.
    const std::optional<std::vector<CatSegment>> segments = c.timeline(timelineWindow, now);
    if (!segments) {
        drawLines(surface, canvas, m, 128, w, 3);
        return;
    }
    // Two rows of 15 from 128 end at 158, just above the bar at 160.
    drawLines(surface, canvas, m, 128, w, 2);

    // The bar: a track with each state's share of the last half hour.
    const RectF bar = canvas.rect({ m, 160, w, 4 });
    if (canvas.alpha > textCutoff && bar.width > 0 && bar.height > 0) {
        const QPainterPath track = roundedRectPath(bar, bar.height / 2);
        surface.fillPath(track, withAlpha(DS::track(), DS::track().alphaF() * canvas.alpha));
        // The clip rounds the outer ends of the square segments. It has to be undone by restore(),
        // or the labels below the bar would be clipped away too.
        surface.save();
        surface.clip(track);
        for (const CatSegment& segment : *segments) {
            const double x = bar.x + segment.from * bar.width;
            // One unit is given up as a gap before the next segment. On a bar 222 wide, half the
            // window takes 110, while a state of two seconds would come out negative and gets the
            // minimum of 1.5.
            const double width = std::max(1.5, (segment.to - segment.from) * bar.width - 1);
            surface.fillPath(roundedRectPath({ x, bar.y, width, bar.height }, 0),
                withAlpha(CatWidgetCenter::color(segment.state), 0.9 * canvas.alpha));
        }
        surface.restore();
    }

    // Under the bar: where the window starts (or when the oldest span in it began), and now.
    QString from = L(QStringLiteral("30 分钟前"));
    const std::vector<CatSpan>& history = c.history();
    // A history that begins inside the window cannot fill the bar from its left end, so the label
    // gives the clock time of its first span.
    if (!history.empty() && history.front().start > now - timelineWindow) {
        // Seconds become milliseconds, clamped first because converting an out-of-range double to
        // an integer is undefined.
        const auto msecs = static_cast<qint64>(std::clamp(history.front().start * 1000, -8.6e15, 8.6e15));
        from = L10n::formatter(QStringLiteral("jm"), L10n::DayPeriod::keep)->format(msecs);
    }
    line(surface, canvas, from, DS::micro(), DS::ink3(), m, 173, std::nullopt);
    line(surface, canvas, L(QStringLiteral("现在")), DS::micro(), DS::ink3(), size.width - m, 173, std::nullopt,
        WidgetCanvas::Align::right);
}

void CatWidget::drawLines(
    Surface& surface, const WidgetCanvas& canvas, double x, double top, double width, int rows) const
{
    CatWidgetCenter& c = center();
    QStringList lines;
    for (const QString& part : c.reasonParts()) {
        // Blank parts are dropped before rows are given out, so they leave no gaps.
        if (!part.isEmpty())
            lines << DS::plain(part);
    }
    if (lines.isEmpty())
        return;
    // The first line is the mood's own sentence: too long for the width, it takes the rows it needs
    // before the reasons below it, never cut.
    std::vector<QString> first { lines.front() };
    if (measureText(lines.front(), DS::micro()).width > width && rows > 1)
        first = wrapLines(lines.front(), DS::micro(), std::max(0.0, width), rows);
    // Rows are 15 high and the text is placed by its middle, hence the 7.5.
    for (std::size_t i = 0; i < first.size(); ++i)
        line(surface, canvas, first[i], DS::micro(), DS::ink2(), x, top + 7.5 + 15 * double(i), std::max(0.0, width));
    // Extra rows the wrapped first line used, beyond its own.
    const int taken = static_cast<int>(first.size()) - 1;
    const QColor bullet = CatWidgetCenter::color(c.state());
    // k picks the reason and k + taken its row. With three rows and a first line wrapped onto two,
    // reason 1 lands on the last row and reason 2 is left out.
    for (int k = 1; k + taken < rows && k < lines.size(); ++k) {
        const double mid = (k + taken + 0.5) * 15 + top;
        canvas.fill(surface, { x + 0.5, mid - 2.5, 5, 5 }, bullet, 2.5);
        line(surface, canvas, lines[k], DS::body(), DS::ink1(), x + 10, mid, std::max(0.0, width - 10));
    }
}
