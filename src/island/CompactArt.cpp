#include "island/CompactArt.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/CompactReadings.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace CompactArt {

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The drawing's alpha replaces the colour's own.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor systemWhite()
{
    return rgb(1, 1, 1);
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

double roundedUp(double width)
{
    return std::ceil(width);
}

bool present(std::optional<double> f)
{
    return f && std::isfinite(*f);
}

// Non-finite fractions count as absent.
std::optional<double> finite(std::optional<double> f)
{
    return present(f) ? f : std::nullopt;
}

QColor periodColor(CompactStyle style)
{
    switch (style) {
    case CompactStyle::dayProgress:
        return orange();
    case CompactStyle::weekProgress:
        return green();
    case CompactStyle::monthProgress:
        return blue();
    case CompactStyle::quarterProgress:
        return yellow();
    default:
        break;
    }
    return purple();
}

bool isPeriod(CompactStyle style)
{
    switch (style) {
    case CompactStyle::dayProgress:
    case CompactStyle::weekProgress:
    case CompactStyle::monthProgress:
    case CompactStyle::quarterProgress:
    case CompactStyle::yearProgress:
        return true;
    default:
        return false;
    }
}

// Draws a symbol image aspect-fitted and centred in `box`.
void drawSymbol(Surface& surface, const QString& name, double pointSize, FontWeight weight, const QColor& color,
    const RectF& box, double opacity)
{
    std::optional<QImage> image = SymbolCache::image(name, pointSize, weight, color);
    if (!image || image->isNull())
        return;
    double ratio = image->devicePixelRatio() > 0 ? image->devicePixelRatio() : 1;
    double w = image->width() / ratio;
    double h = image->height() / ratio;
    double scale = std::min(box.width / std::max(w, 1.0), box.height / std::max(h, 1.0));
    double dw = w * scale;
    double dh = h * scale;
    surface.drawImage(*image, { box.midX() - dw / 2, box.midY() - dh / 2, dw, dh }, opacity);
}

} // namespace

QColor green()
{
    return rgb(0.2, 0.84, 0.4);
}
QColor blue()
{
    return rgb(0.3, 0.6, 1.0);
}
QColor red()
{
    return rgb(1.0, 0.32, 0.3);
}
QColor yellow()
{
    return rgb(1.0, 0.8, 0.2);
}
QColor orange()
{
    return rgb(1.0, 0.58, 0.2);
}
QColor purple()
{
    return rgb(0.72, 0.42, 1.0);
}
// The platform's cyan as a fixed sRGB value.
QColor cyan()
{
    return rgb(100 / 255.0, 210 / 255.0, 1.0);
}
QColor white()
{
    return rgb(226 / 255.0, 226 / 255.0, 222 / 255.0);
}

QColor loadColor(std::optional<double> f)
{
    if (!present(f))
        return white();
    if (*f < 0.6)
        return green();
    return *f < 0.85 ? yellow() : red();
}

QColor chargeColor(std::optional<double> f)
{
    if (!present(f))
        return white();
    if (1 - *f < 0.6)
        return green();
    return 1 - *f < 0.85 ? yellow() : red();
}

QFont fittedFont(double size, FontWeight weight, double measuredWidth, double room)
{
    QFont font = systemFont(std::max(size, 6.0), weight);
    double limit = std::max(room - 10, 10.0);
    if (measuredWidth > limit)
        font = systemFont(std::max(limit * std::max(size, 6.0) / measuredWidth, 6.0), weight);
    return font;
}

double sweep(double fraction)
{
    return fraction >= 0.001 ? std::min(fraction, 1.0) * 360 : 0.36;
}

int pieceCount(double s, bool gradient)
{
    return gradient ? std::max(2, int(std::floor(s / 8))) : 1;
}

int litSegments(std::optional<double> fraction)
{
    if (!present(fraction))
        return 0;
    return int(std::clamp(std::round(*fraction * 8), 0.0, 8.0));
}

std::vector<Geometry::Part> lunarParts(const QString& text)
{
    qsizetype at = text.indexOf(QStringLiteral("月"));
    if (at >= 0 && at + 1 < text.size())
        return { { text.left(at + 1), white() }, { text.mid(at + 1), red() } };
    return { { text, white() } };
}

QString percent(std::optional<double> fraction)
{
    if (!present(fraction))
        return QStringLiteral("--");
    return QString::number(qint64(std::round(*fraction * 100))) + u'%';
}

QString speed(std::optional<double> rate)
{
    if (!present(rate))
        return QStringLiteral("--");
    double value = std::max(*rate, 0.0);
    if (value < 1000)
        return QString::number(qint64(std::round(value))) + u'B';
    const QChar units[] = { u'K', u'M', u'G' };
    int unit = 0;
    value /= 1024;
    while (value >= 1000 && unit < 2) {
        value /= 1024;
        ++unit;
    }
    QString number = value < 100 ? QString::number(value, 'f', 1) : QString::number(qint64(std::round(value)));
    return number + units[unit];
}

double Geometry::m() const
{
    return std::min(rect.height, 38.0);
}

void Geometry::parts(const std::vector<Part>& list, double size, double dy) const
{
    if (list.empty())
        return;
    const double nominal = std::max(m() * size, 6.0);
    QFont font = systemFont(nominal, FontWeight::bold);
    auto total = [&](const QFont& f) {
        double sum = 0;
        for (const Part& part : list)
            sum += roundedUp(measureText(part.first, f).width);
        return sum;
    };
    font = fittedFont(nominal, FontWeight::bold, total(font), rect.width);
    const double width = total(font);
    const double lineHeight = measureText(QStringLiteral("0"), font).height;
    double x = rect.midX() - width / 2;
    const double y = rect.midY() + m() * dy - lineHeight / 2;
    for (const Part& part : list) {
        surface.drawText(part.first, font, withAlpha(part.second, alpha), { x, y });
        x += roundedUp(measureText(part.first, font).width);
    }
}

void Geometry::dial(const QDateTime& now) const
{
    const double r = 0.37 * m();
    const PointF c = rect.center();
    // 0° is twelve o'clock and angles grow clockwise.
    auto at = [&](double degrees, double distance) {
        return PointF { c.x + distance * std::sin(radians(degrees)), c.y + distance * std::cos(radians(degrees)) };
    };
    auto line = [&](PointF a, PointF b, double width, LineCap cap, const QColor& color) {
        QPainterPath path;
        path.moveTo(a.x, a.y);
        path.lineTo(b.x, b.y);
        surface.strokePath(path, { color, width, cap });
    };
    for (int i = 0; i < 12; ++i) {
        bool major = i % 3 == 0;
        double length = major ? 3.2 : 1.8;
        line(at(i * 30, r - length), at(i * 30, r), major ? 1.3 : 0.8, LineCap::butt,
            withAlpha(systemWhite(), 0.9 * alpha));
    }
    const QTime time = now.time();
    double hour = (time.hour() % 12 + time.minute() / 60.0) * 30;
    line(c, at(hour, 0.5 * r), 1.8, LineCap::round, withAlpha(white(), alpha));
    line(c, at(time.minute() * 6, 0.78 * r), 1.3, LineCap::round, withAlpha(white(), alpha));
    surface.fillPath(ellipsePath({ c.x - 1.5, c.y - 1.5, 3, 3 }), withAlpha(red(), alpha));
}

void Geometry::arcPieces(double fraction, double radius, double lineWidth, const QColor& color, bool gradient) const
{
    const double s = sweep(fraction);
    const int n = pieceCount(s, gradient);
    for (int i = 0; i < n; ++i) {
        double start = 90 - i * s / n - (i > 0 ? 0.6 : 0);
        double end = 90 - (i + 1) * s / n;
        QPainterPath path = arcPath(rect.center(), radius, radians(start), radians(end), ArcDirection::clockwise);
        LineCap cap = (i == 0 || i == n - 1) ? LineCap::round : LineCap::butt;
        double a = gradient ? alpha * ((i + 1) * 0.55 / n + 0.45) : alpha;
        surface.strokePath(path, { withAlpha(color, a), lineWidth, cap });
    }
}

void Geometry::ring(std::optional<double> fraction, const QColor& color, const QString& text,
    std::optional<double> radius, std::optional<double> width, bool showText, bool gradient) const
{
    const double r = radius.value_or(0.34 * m());
    const double lw = width.value_or(std::max(0.09 * m(), 2.0));
    surface.strokePath(ellipsePath({ rect.midX() - r, rect.midY() - r, 2 * r, 2 * r }),
        { withAlpha(systemWhite(), (gradient ? 0.1 : 0.16) * alpha), lw, LineCap::butt });
    if (present(fraction))
        arcPieces(*fraction, r, lw, color, gradient);
    if (!showText)
        return;
    const double nominal = std::max(0.21 * m(), 6.0);
    QFont font = systemFont(nominal, FontWeight::bold);
    font = fittedFont(nominal, FontWeight::bold, measureText(text, font).width, rect.width);
    SizeF size = measureText(text, font);
    surface.drawText(text, font, withAlpha(white(), alpha),
        { rect.midX() - roundedUp(size.width) / 2, rect.midY() - size.height / 2 });
}

void Geometry::doubleRing(std::optional<double> outer, std::optional<double> inner, bool gradient) const
{
    const double lw = std::max(0.075 * m(), 2.0);
    const QColor track = withAlpha(systemWhite(), (gradient ? 0.1 : 0.16) * alpha);
    auto one = [&](double r, std::optional<double> f, const QColor& color) {
        surface.strokePath(ellipsePath({ rect.midX() - r, rect.midY() - r, 2 * r, 2 * r }), { track, lw });
        if (present(f))
            arcPieces(*f, r, lw, color, gradient);
    };
    one(0.37 * m(), outer, loadColor(outer));
    one(0.37 * m() - 0.14 * m(), inner, yellow());
}

void Geometry::batteryGlyph(std::optional<double> fraction, bool charging) const
{
    const double width = 0.82 * m();
    const double h = 0.42 * m();
    const RectF body { rect.midX() - width / 2 - 1.5, rect.midY() - h / 2, width, h };
    const QColor color = charging ? green() : chargeColor(fraction);
    surface.strokePath(roundedRectPath(body, 0.3 * h), { withAlpha(systemWhite(), 0.4 * alpha), 1 });
    surface.fillPath(roundedRectPath({ body.maxX() + 1.5, rect.midY() - 0.17 * h, 2, 0.34 * h }, 1),
        withAlpha(systemWhite(), 0.4 * alpha));
    if (present(fraction)) {
        RectF inset = body.insetBy(1.6, 1.6);
        double levelWidth = std::max(inset.width * *fraction, inset.height);
        surface.fillPath(roundedRectPath({ inset.minX(), inset.minY(), levelWidth, inset.height }, 0.2 * h),
            withAlpha(color, alpha));
    }
    if (!charging)
        return;
    RectF bolt = body.insetBy(0.3 * width, 1.5);
    if (alpha > 0.02 && bolt.width > 2)
        drawSymbol(surface, QStringLiteral("bolt.fill"), bolt.height, FontWeight::bold, QColor(Qt::black), bolt, alpha);
}

void Geometry::segments(const QString& text, std::optional<double> fraction, const QColor& color) const
{
    parts({ { text, white() } }, 0.3, 0.19);
    const int lit = litSegments(fraction);
    for (int i = 0; i < 8; ++i) {
        RectF segment { rect.midX() - 23 + 6 * i, rect.midY() - 0.3 * m(), 4, 0.2 * m() };
        // Unlit segments: system white at 0.8 × the readout's alpha (the later of the two alphas given
        // to it takes effect).
        QColor fill = i < lit ? withAlpha(color, alpha) : withAlpha(systemWhite(), 0.8 * alpha);
        surface.fillPath(roundedRectPath(segment, 1.2), fill);
    }
}

void Geometry::textAndBar(const QString& text, std::optional<double> fraction, const QColor& color, bool thick) const
{
    QColor textColor = thick || color == white() ? white() : color;
    parts({ { text, textColor } }, 0.36, 0.15);
    const double bh = thick ? 5 : 3;
    const double w = std::min(rect.width - 14, thick ? 52.0 : 44.0);
    const RectF track { rect.midX() - w / 2, rect.midY() - 0.21 * m() - bh / 2, w, bh };
    surface.fillPath(roundedRectPath(track, bh / 2), withAlpha(systemWhite(), 0.2 * alpha));
    if (!present(fraction))
        return;
    double fill = std::max(std::clamp(*fraction, 0.0, 1.0) * w, bh);
    surface.fillPath(roundedRectPath({ track.minX(), track.minY(), fill, bh }, bh / 2), withAlpha(color, alpha));
    if (!thick) {
        PointF knob { track.minX() + fill, track.midY() };
        surface.fillPath(ellipsePath({ knob.x - 2.5, knob.y - 2.5, 5, 5 }), withAlpha(systemWhite(), alpha));
    }
}

void Geometry::symbolAndText(const QString& symbol, const QString& text, const QColor& tint, CompactMotion motion) const
{
    const double s = 0.36 * m();
    const double nominal = std::max(0.32 * m(), 6.0);
    QFont font = systemFont(nominal, FontWeight::medium);
    const double room = std::max(rect.width - 30, 0.0);
    double textWidth = roundedUp(measureText(text, font).width);
    if (room > 8 && textWidth > room) {
        font = systemFont(std::max(nominal * room / textWidth, 6.0), FontWeight::medium);
        textWidth = roundedUp(measureText(text, font).width);
    }
    const double total = s + (room >= 14 ? std::min(room, textWidth) + 4 : 0);
    const double x0 = rect.midX() - total / 2;
    const double symbolAlpha = motion.opacity * alpha;
    if (symbolAlpha > 0.02) {
        RectF box { x0 + motion.offset, rect.midY() - s / 2, s, s };
        if (box.width > 2)
            drawSymbol(surface, symbol, s, FontWeight::medium, tint, box, symbolAlpha);
    }
    if (room >= 14) {
        double height = measureText(text, font).height;
        surface.drawText(text, font, withAlpha(white(), alpha), { x0 + s + 4, rect.midY() - height / 2 });
    }
}

void Geometry::networkLines(std::optional<double> up, std::optional<double> down) const
{
    const double nominal = std::max(0.27 * m(), 6.0);
    auto line = [&](const QString& text, const QColor& color, double centreY) {
        QFont font = systemFont(nominal, FontWeight::semibold);
        font = fittedFont(nominal, FontWeight::semibold, measureText(text, font).width, rect.width);
        SizeF size = measureText(text, font);
        surface.drawText(
            text, font, withAlpha(color, alpha), { rect.midX() - size.width / 2, centreY - size.height / 2 });
    };
    line(QStringLiteral("▲ ") + speed(up) + QStringLiteral("/s"), green(), rect.midY() + 0.17 * m());
    line(QStringLiteral("▼ ") + speed(down) + QStringLiteral("/s"), blue(), rect.midY() - 0.17 * m());
}

void Geometry::processorMemoryBars(std::optional<double> cpu, std::optional<double> memory) const
{
    const double w = std::min(rect.width - 14, 46.0);
    auto bar = [&](double centreY, std::optional<double> f, const QColor& color) {
        RectF track { rect.midX() - w / 2, centreY - 2, w, 4 };
        surface.fillPath(roundedRectPath(track, 2), withAlpha(systemWhite(), 0.2 * alpha));
        if (present(f)) {
            double fill = std::max(std::clamp(*f, 0.0, 1.0) * w, 4.0);
            surface.fillPath(roundedRectPath({ track.minX(), track.minY(), fill, 4 }, 2), withAlpha(color, alpha));
        }
    };
    bar(rect.midY() + 0.12 * m(), cpu, loadColor(cpu));
    bar(rect.midY() - 0.12 * m(), memory, yellow());
}

void draw(Surface& surface, CompactStyle style, CompactVariant variant, const RectF& rect, const QDateTime& now,
    const std::optional<BatteryStatus>& battery, double alpha, CompactMotion motion)
{
    draw(surface, style, variant, rect, now, battery, alpha, motion, CompactSources::shared());
}

void draw(Surface& surface, CompactStyle style, CompactVariant variant, const RectF& rect, const QDateTime& now,
    const std::optional<BatteryStatus>& battery, double alpha, CompactMotion motion, CompactSources& sources)
{
    if (!(alpha > 0.02) || !(rect.width > 12))
        return;
    const std::vector<CompactVariant>& offered = CompactStyles::variants(style);
    if (std::find(offered.begin(), offered.end(), variant) == offered.end())
        variant = CompactVariant::standard;
    using S = CompactStyle;
    using V = CompactVariant;
    const Geometry g { surface, rect, alpha };
    const QString reading = CompactReadings::reading(style, now, battery, sources);
    const std::optional<double> f = finite(CompactReadings::fraction(style, now, battery, sources));

    if (isPeriod(style)) {
        const QColor color = periodColor(style);
        switch (variant) {
        case V::ring:
        case V::gradient:
            g.ring(f, color, reading, std::nullopt, std::nullopt, true, variant == V::gradient);
            return;
        case V::segments:
            g.segments(reading, f, color);
            return;
        case V::text:
            g.parts({ { reading, color } }, 0.4);
            return;
        default:
            if (f)
                g.textAndBar(reading, f, color, false);
            else
                g.parts({ { reading, color } }, 0.4);
            return;
        }
    }

    switch (style) {
    case S::lunar:
        g.parts(lunarParts(reading), 0.4, 0);
        return;
    case S::calendar: {
        QString weekday = L10n::formatter(QStringLiteral("EEE"), L10n::DayPeriod::keep)->format(now);
        g.parts({ { weekday + u' ' + QString::asprintf("%02d", now.date().day()), white() } }, 0.4);
        return;
    }
    case S::date:
        g.parts(
            { { QString::number(now.date().month()) + u'/', white() }, { QString::number(now.date().day()), red() } },
            0.42);
        return;
    case S::weekday:
        g.parts({ { reading, white() } }, 0.42);
        return;
    case S::time:
        if (variant == V::digital)
            g.parts({ { reading, white() } }, 0.4);
        else
            g.dial(now);
        return;
    case S::network: {
        SystemFigures stats = sources.systemStats();
        if (variant == V::text)
            g.parts({ { QStringLiteral("↓ ") + speed(stats.down), blue() } }, 0.34);
        else
            g.networkLines(stats.up, stats.down);
        return;
    }
    case S::battery: {
        const QString text = percent(f);
        const QColor color = chargeColor(f);
        switch (variant) {
        case V::ring:
            g.ring(f, color, text);
            return;
        case V::bar:
            g.textAndBar(text, f, color, true);
            return;
        case V::segments:
            g.segments(text, f, color);
            return;
        case V::text:
            g.parts({ { text, color } }, 0.4);
            return;
        default:
            g.batteryGlyph(f, battery && battery->charging);
            return;
        }
    }
    case S::charge: {
        const QColor color = chargeColor(f);
        switch (variant) {
        case V::gradient:
            g.ring(f, color, reading, std::nullopt, std::nullopt, true, true);
            return;
        case V::bar:
            g.textAndBar(reading, f, color, true);
            return;
        case V::segments:
            g.segments(reading, f, color);
            return;
        case V::text:
            g.parts({ { reading, color } }, 0.4);
            return;
        default:
            if (f)
                g.textAndBar(reading, f, color, false);
            else
                g.parts({ { reading, white() } }, 0.4);
            return;
        }
    }
    case S::cpu:
    case S::memory:
    case S::disk: {
        const QColor color = loadColor(f);
        switch (variant) {
        case V::bar:
            g.textAndBar(reading, f, color, true);
            return;
        case V::segments:
            g.segments(reading, f, color);
            return;
        case V::text:
            g.parts({ { reading, color } }, 0.4);
            return;
        default:
            g.ring(f, color, reading, std::nullopt, std::nullopt, true, variant == V::gradient);
            return;
        }
    }
    case S::cpuMemory: {
        SystemFigures stats = sources.systemStats();
        std::optional<double> cpu = finite(stats.cpu);
        std::optional<double> memory;
        if (stats.memoryUsed) {
            double total = stats.memoryTotal && *stats.memoryTotal > 0 ? *stats.memoryTotal : 1;
            memory = finite(*stats.memoryUsed / total);
        }
        switch (variant) {
        case V::bar:
            g.processorMemoryBars(cpu, memory);
            return;
        case V::text:
            g.parts({ { reading, white() } }, 0.34);
            return;
        default:
            g.doubleRing(cpu, memory, variant == V::gradient);
            return;
        }
    }
    case S::fileShelf:
        if (variant == V::text)
            g.parts({ { reading, white() } }, 0.44);
        else
            g.symbolAndText(QStringLiteral("tray.fill"), reading, white(), { 0, 1 });
        return;
    default:
        break;
    }
    // The weather styles.
    if (variant == V::text)
        g.parts({ { reading, white() } }, 0.36);
    else
        g.symbolAndText(CompactReadings::liveSymbol(style, now, sources), reading, cyan(), motion);
}

}
