/*
 * Paints a decorative strip in one pass, with no state of its own: the colours follow the scheme
 * read at each paint. Each drawing helper takes a left edge and returns the width it used. The
 * left group adds that width and a gap to a running x, while the right group starts at the
 * trailing edge and steps leftwards, so its item widths must be known before drawing.
 */
#include "settings/PreviewMenuBar.h"

#include "settings/kit/Brand.h"
#include "settings/kit/KitContext.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double padding = 16;
constexpr double spacing = 14;

QFont barFont(int weight, double size = 11)
{
    QFont f = TextStyle::subheadline();
    f.setPointSizeF(size);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The launcher: a three-by-three grid of dots, as tall as the text beside it.
double drawAppGrid(QPainter& p, double x, double midY, const QColor& color)
{
    constexpr double side = 11;
    constexpr double dot = 2.6;
    // The step leaves the outer dots flush with the grid's edges: (11 - 2.6) / 2 = 4.2, so dots
    // start at 0, 4.2 and 8.4 and the last ends at 11.
    const double step = (side - dot) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            p.drawEllipse(QRectF(x + column * step, midY - side / 2 + row * step, dot, dot));
    }
    return side;
}

// A battery three quarters full.
double drawBattery(QPainter& p, double x, double midY, const QColor& color)
{
    constexpr double width = 20;
    constexpr double height = 9.5;
    // The body spans x + 0.5 to x + 17.5; the terminal drawn last covers x + 18.5 to x + 20, which
    // makes up the returned width of 20.
    const QRectF body(x + 0.5, midY - height / 2, width - 3, height);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1));
    p.drawRoundedRect(body, 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QRectF inner = body.adjusted(1.5, 1.5, -1.5, -1.5);
    p.drawRoundedRect(QRectF(inner.left(), inner.top(), inner.width() * 0.75, inner.height()), 1.2, 1.2);
    p.drawRoundedRect(QRectF(body.right() + 1, midY - 1.75, 1.5, 3.5), 0.75, 0.75);
    return width;
}

// The network: three arcs over a dot, opening upward.
double drawWifi(QPainter& p, double x, double midY, const QColor& color)
{
    constexpr double width = 13;
    const QPointF base(x + width / 2, midY + 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    for (double r : { 3.6, 6.4, 9.2 }) {
        const QRectF circle(base.x() - r, base.y() - r, 2 * r, 2 * r);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this runs from 45 to 135 degrees. The largest arc is then 2 * 9.2 * cos 45°, about 13
        // wide, matching the returned width.
        p.drawArc(circle, 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(base, 1.1, 1.1);
    return width;
}

double drawText(QPainter& p, double x, const QRectF& row, const QFont& f, const QString& text)
{
    p.setFont(f);
    const double width = QFontMetricsF(f).horizontalAdvance(text);
    p.drawText(QRectF(x, row.top(), width + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return width;
}

} // namespace

PreviewMenuBar::PreviewMenuBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewMenuBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QColor PreviewMenuBar::foreground(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.7f);
}

QColor PreviewMenuBar::background(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : QColor::fromRgbF(1, 1, 1, 0.34f);
}

QSize PreviewMenuBar::sizeHint() const
{
    return { 400, 24 };
}

void PreviewMenuBar::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = settingsContext(this).scheme;
    const QColor color = foreground(scheme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), background(scheme));
    const QRectF row(padding, 0, width() - 2 * padding, height());
    const double midY = row.center().y();

    p.setPen(color);
    double x = row.left();
    x += drawAppGrid(p, x, midY, color) + spacing;
    // The grid leaves the painter without a pen, and text drawn that way would be invisible.
    p.setPen(color);
    x += drawText(p, x, row, barFont(QFont::DemiBold), QStringLiteral("Files")) + spacing;
    for (const char* menu : { "File", "Edit", "View" })
        x += drawText(p, x, row, barFont(QFont::Normal), QString::fromLatin1(menu)) + spacing;

    // The right-hand group, laid out from the trailing edge.
    const QFont clockFont = barFont(QFont::Medium);
    const QString clock = QStringLiteral("9:41");
    double right = row.right() - QFontMetricsF(clockFont).horizontalAdvance(clock);
    p.setPen(color);
    drawText(p, right, row, clockFont, clock);
    // 13 and 20 repeat the widths inside drawWifi and drawBattery, and must change with them.
    right -= spacing + 13;
    drawWifi(p, right, midY, color);
    right -= spacing + 20;
    drawBattery(p, right, midY, color);
}
