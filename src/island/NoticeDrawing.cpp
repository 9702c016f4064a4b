#include "island/NoticeDrawing.h"

#include "foundation/AgentID.h"
#include "foundation/ChatApp.h"
#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"
#include "island/CubicBezier.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/NoticeMetrics.h"
#include "island/Tween.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "sessions/AgentName.h"
#include "sessions/Notice.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool isAgent(const QString& agent)
{
    return AgentIDs::fromRawValue(agent.toLower()).has_value();
}

double ease(double x)
{
    return CubicBezier::standard().value(std::clamp(x, 0.0, 1.0));
}

// The island's damping-0.6 spring on normalised time x: 0 before, 1 after, overshooting between.
double spring(double x)
{
    Tween t { .from = 0, .to = 1, .start = 0, .duration = 1, .springy = true, .damping = 0.6 };
    return x <= 0 ? 0 : t.value(x);
}

PointF lerp(PointF a, PointF b, double t)
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}

double distance(PointF a, PointF b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

void drawGlyph(Surface& surface, const NoticeDrawing::Badge& badge, const RectF& b, double g, double a)
{
    const double s = b.width / NoticeDrawing::badgeSize;
    const PointF c = b.center();
    const QColor colour = scaledAlpha(badge.color, a);
    // The pen stroke as a filled outline: round caps and round joins, which a Stroke cannot ask for.
    auto pen = [&](const QPainterPath& path) {
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        surface.fillPath(stroker.createStroke(path), colour);
    };
    switch (badge.glyph) {
    case NoticeDrawing::Badge::Glyph::check: {
        // Drawn on like a pen stroke: the short leg, then the long one.
        PointF p0 { c.x - 6 * s, c.y + 0.5 * s };
        PointF p1 { c.x - 1.6 * s, c.y - 4 * s };
        PointF p2 { c.x + 6.5 * s, c.y + 5 * s };
        double d1 = distance(p0, p1);
        double d2 = distance(p1, p2);
        double drawn = g * (d1 + d2);
        QPainterPath path;
        path.moveTo(p0.x, p0.y);
        if (drawn <= d1) {
            PointF end = lerp(p0, p1, drawn / d1);
            path.lineTo(end.x, end.y);
        } else {
            path.lineTo(p1.x, p1.y);
            PointF end = lerp(p1, p2, (drawn - d1) / d2);
            path.lineTo(end.x, end.y);
        }
        pen(path);
        return;
    }
    case NoticeDrawing::Badge::Glyph::cross: {
        double k = g * 5 * s;
        QPainterPath path;
        path.moveTo(c.x - k, c.y + k);
        path.lineTo(c.x + k, c.y - k);
        path.moveTo(c.x + k, c.y + k);
        path.lineTo(c.x - k, c.y - k);
        pen(path);
        return;
    }
    case NoticeDrawing::Badge::Glyph::symbol: {
        RectF area = b.insetBy(7 * s, 7 * s);
        if (!(g * a > 0.02) || !(area.width > 2))
            return;
        std::optional<QImage> image = SymbolCache::image(badge.symbol, area.height, FontWeight::semibold, badge.color);
        if (!image)
            return;
        QSizeF size = image->deviceIndependentSize();
        double f = std::min(area.width / std::max(size.width(), 1.0),
            size.height() >= 1 ? area.height / size.height() : area.height);
        double w = size.width() * f;
        double h = size.height() * f;
        surface.drawImage(*image, { area.midX() - w / 2, area.midY() - h / 2, w, h }, g * a);
        return;
    }
    }
}

// One line rising into its clip from a line height below, fading in at one and a half times its rise.
void drawLine(Surface& surface, const QString& line, const QFont& font, double tx, double tw, double centre,
    double rise, double a, double colourAlpha)
{
    FontExtents extents = fontExtents(font);
    double k = std::ceil(extents.ascent + extents.descent) + 2;
    surface.save();
    surface.clip(roundedRectPath({ tx - 2, centre - k / 2, tw + 4, k }, 0));
    QString text = truncateEllipsis(line, tw, font);
    double alpha = a * std::min(1.0, 1.5 * rise);
    if (!text.isEmpty() && alpha > 0.01) {
        PointF origin { tx, centre - (extents.ascent - extents.descent) / 2 - (1 - rise) * k };
        surface.drawText(text, font, replacedAlpha(Qt::white, colourAlpha * std::min(alpha, 1.0)), origin);
    }
    surface.restore();
}

}

NoticeDrawing::Lines NoticeDrawing::noticeLines(const Notice& notice)
{
    if (!isAgent(notice.agent))
        return { notice.title, notice.status };
    QString second = notice.title;
    if (notice.count >= 2)
        second += QStringLiteral("  ×") + QString::number(notice.count);
    return { agentName(notice.agent.toStdString()) + u' ' + notice.status, second };
}

double NoticeDrawing::linesWidth(const Lines& lines)
{
    return std::max(measureText(lines.first, NoticeMetrics::titleFont()).width,
        measureText(lines.second, NoticeMetrics::statusFont()).width);
}

NoticeDrawing::Badge NoticeDrawing::badge(const Notice& notice)
{
    switch (notice.tone) {
    case NoticeTone::done:
        // A widget's notice names its own symbol (the pomodoro's timer or cup); an agent's gets the check.
        if (notice.agent.startsWith(QStringLiteral("symbol:")))
            return { DS::done(), Badge::Glyph::symbol, notice.agent.mid(7) };
        return { DS::done(), Badge::Glyph::check, {} };
    case NoticeTone::waiting:
        return { DS::waiting(), Badge::Glyph::symbol, QStringLiteral("hand.raised.fill") };
    case NoticeTone::error:
        return { DS::error(), Badge::Glyph::cross, {} };
    case NoticeTone::message:
        return { QColor::fromRgbF(0.03f, 0.76f, 0.38f), Badge::Glyph::symbol, QStringLiteral("message.fill") };
    case NoticeTone::info:
        break;
    }
    if (notice.agent == u"notify")
        return { QColor::fromRgbF(1.0f, 0.62f, 0.27f), Badge::Glyph::symbol, QStringLiteral("bell.fill") };
    if (notice.agent == u"sticky")
        return { DS::running(), Badge::Glyph::symbol, QStringLiteral("bell.fill") };
    if (notice.agent.startsWith(QStringLiteral("symbol:")))
        return { DS::running(), Badge::Glyph::symbol, notice.agent.mid(7) };
    return { DS::running(), Badge::Glyph::symbol, QStringLiteral("info") };
}

RectF NoticeDrawing::withNotice(const IslandController& c, const RectF& closed)
{
    double v = c.notices().widening().value(c.now());
    if (!c.notices().notice() || !(v > 0.001))
        return closed;
    double w = linesWidth(noticeLines(*c.notices().notice()));
    double wanted = std::max(closed.width, std::min(textWidthCap, w) + badgeAndGap + sidePadding);
    double m = IslandGeometry::hole(c).midX();
    double left = std::min(closed.minX(), m - wanted / 2);
    double right = std::max(closed.maxX(), m + wanted / 2);
    double x0 = closed.minX() + v * (left - closed.minX());
    double x1 = closed.maxX() + v * (right - closed.maxX());
    double h = closed.height + growth * v;
    return { x0, closed.maxY() - h, x1 - x0, h };
}

NoticeDrawing::Progress NoticeDrawing::progress(double e, bool reduceMotion)
{
    if (reduceMotion)
        return {};
    return {
        .ring = ease((e - 0.08) / 0.42),
        .glyph = ease((e - 0.44) / 0.24),
        .line1 = spring((e - 0.16) / 0.6),
        .line2 = spring((e - 0.24) / 0.6),
    };
}

void NoticeDrawing::drawNotice(IslandController& c, Surface& surface, const RectF& island, bool reduceMotion)
{
    if (!c.notices().notice())
        return;
    const double now = c.now();
    double v = c.notices().widening().value(now);
    double a = std::min(v, 1.0) * std::max(0.0, 1 - 3 * IslandGeometry::visualT(c));
    if (!(a > 0.01))
        return;

    const Notice& notice = *c.notices().notice();
    Progress p = progress(now - c.notices().presentedAt(), reduceMotion);
    double cy = IslandGeometry::hole(c).minY() - rowDrop;
    Lines lines = noticeLines(notice);
    double content = std::min(textWidthCap, linesWidth(lines)) + badgeAndGap;
    double left = island.midX() - content / 2;
    RectF b { left, cy - badgeSize / 2, badgeSize, badgeSize };
    Badge look = badge(notice);

    double disc = 0.16 * a * p.ring;
    if (disc > 0)
        surface.fillPath(ellipsePath(b.insetBy(1.5, 1.5)), scaledAlpha(look.color, disc));
    if (p.ring > 0.01) {
        // Closes clockwise from the top.
        double top = std::numbers::pi / 2;
        surface.strokePath(arcPath(b.center(), b.width / 2 - 1.5, top, top - 2 * std::numbers::pi * p.ring,
                               ArcDirection::clockwise),
            Stroke { scaledAlpha(look.color, a), 2, LineCap::round });
    }
    if (p.glyph > 0.01)
        drawGlyph(surface, look, b, p.glyph, a);

    double tx = b.maxX() + 12;
    double tw = std::max(minimumTextWidth, island.maxX() - rightMargin - tx);
    drawLine(surface, lines.first, NoticeMetrics::titleFont(), tx, tw, cy + 9, p.line1, a, 1);
    drawLine(surface, lines.second, NoticeMetrics::statusFont(), tx, tw, cy - 10, p.line2, a, 0.55);
}

bool NoticeDrawing::overChatNotice(IslandController& c, PointF p)
{
    if (!c.notices().notice())
        return false;
    if (!(c.notices().widening().value(c.now()) > 0.5))
        return false;
    const QString& agent = c.notices().notice()->agent;
    bool clickable = ChatApps::fromRawValue(agent) || agent == u"sticky" || agent == u"symbol:arrow.down";
    if (!clickable)
        return false;
    return p.y < IslandGeometry::hole(c).minY() && c.geometry().contains(c, p);
}
