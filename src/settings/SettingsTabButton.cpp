#include "settings/SettingsTabButton.h"

#include <algorithm>

#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

constexpr double padding = 5;
constexpr double tileWidth = 40;
constexpr double tileHeight = 34;
constexpr double tileRadius = 11;
constexpr double spacing = 4;
constexpr double selectionSeconds = 0.22;

QFont titleFont(double size, bool selected)
{
    return systemFont(size, selected ? FontWeight::semibold : FontWeight::medium);
}

// The title broken into lines of at most `width` points; more than two lines do not fit.
QStringList wrapped(const QString& title, const QFont& font, double width)
{
    QTextLayout layout(title, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

SettingsTabButton::SettingsTabButton(const QString& rawValue, const QString& symbol, const QString& title, QWidget* parent)
    : KitButton(parent, 0.16)
    , m_symbol(symbol)
    , m_selection(new KitTween(this, [this] { update(); }))
{
    setObjectName(rawValue);
    setCheckable(true);
    setText(title);
    setAccessibleName(title);
    // Connected first, so the sound comes before the rail's action.
    connect(this, &QAbstractButton::clicked, this, [] {
        static const QString tab = QStringLiteral("ui.tab");
        KitServices::current().sound(tab, 0.8f, 0.02);
    });
    relayout();
}

void SettingsTabButton::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    // A button not yet on screen starts in its state.
    if (isVisible())
        m_selection->animateTo(selected ? 1 : 0, selectionSeconds);
    else
        m_selection->jumpTo(selected ? 1 : 0);
    relayout();
}

double SettingsTabButton::selectionAmount() const
{
    return m_selection->value();
}

void SettingsTabButton::setTitle(const QString& title)
{
    setText(title);
    setAccessibleName(title);
    relayout();
}

SettingsTabButton::TitleLayout SettingsTabButton::layoutTitle(const QString& title, bool selected)
{
    TitleLayout result;
    // Shrink in small steps down to 85 %; the first size at which two lines hold the title, each word
    // whole, wins. A word wider than the title even at the smallest size is broken where it must.
    for (bool wholeWords : { true, false }) {
        for (int step = 0; step <= 3; ++step) {
            const double size = titleSize * (1 - (1 - smallestTitleScale) * step / 3.0);
            const QFont font = titleFont(size, selected);
            QStringList lines = wrapped(title, font, titleWidth);
            result.pointSize = size;
            result.lines = lines;
            if (lines.size() > 2)
                continue;
            const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const bool fits = std::all_of(words.begin(), words.end(),
                [&font](const QString& word) { return QFontMetricsF(font).horizontalAdvance(word) <= titleWidth; });
            if (fits || !wholeWords)
                return result;
        }
    }
    // Still too long at the smallest size: two lines, the second cut with an ellipsis.
    const QFont font = titleFont(result.pointSize, selected);
    const QString rest = QStringList(result.lines.mid(1)).join(QLatin1Char(' '));
    result.lines = { result.lines.value(0), QFontMetricsF(font).elidedText(rest, Qt::ElideRight, titleWidth) };
    result.elided = true;
    return result;
}

std::vector<LayoutCheck::DrawnText> SettingsTabButton::drawnTexts() const
{
    const QFont font = titleFont(m_layout.pointSize, isChecked());
    const double line = QFontMetricsF(font).lineSpacing();
    const QRectF box((width() - titleWidth) / 2, padding + tileHeight + spacing, titleWidth,
        line * std::max<qsizetype>(1, m_layout.lines.size()));
    // The title as given, so a word the lines break in two is seen whole.
    return { { box, m_layout.elided ? m_layout.lines.join(QLatin1Char(' ')) : text(), font, m_layout.elided, true } };
}

void SettingsTabButton::relayout()
{
    m_layout = layoutTitle(text(), isChecked());
    updateGeometry();
    update();
}

QSize SettingsTabButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFont(titleSize, true));
    // Two lines are always reserved, so every button is as tall as the tallest and the rail stays even.
    const double height = padding + tileHeight + spacing + 2 * metrics.lineSpacing() + padding;
    return QSize(int(titleWidth), int(std::ceil(height)));
}

void SettingsTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = settingsContext(this).scheme;
    const QColor primary = Foreground::primary(scheme);
    const double s = m_selection->value();
    const double h = hoverAmount();
    const QRectF tile((width() - tileWidth) / 2, padding, tileWidth, tileHeight);

    if (s > 0)
        DropShadow { withAlpha(Brand::orange(), 0.35 * s), 5, 2 }.paint(p, tile, tileRadius);
    const QColor idle = withAlpha(primary, 0.08 * h);
    const QColor fill = mix(idle, LightUI::accent(), s);
    const QPainterPath shape = roundedPath(tile, tileRadius);
    if (fill.alpha() > 0)
        p.fillPath(shape, fill);

    const QColor glyph = mix(withAlpha(primary, 0.6), QColor(Qt::white), s);
    if (auto image = SymbolCache::image(m_symbol, 17, FontWeight::semibold, glyph)) {
        const QSizeF size = image->deviceIndependentSize();
        p.drawImage(QRectF(tile.center() - QPointF(size.width() / 2, size.height() / 2), size), *image);
    }

    const QFont font = titleFont(m_layout.pointSize, isChecked());
    p.setFont(font);
    p.setPen(isChecked() ? primary : Foreground::secondary(scheme));
    const QFontMetricsF metrics(font);
    double y = tile.bottom() + spacing;
    for (const QString& line : m_layout.lines) {
        p.drawText(QRectF(0, y, width(), metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }

    if (hasFocus())
        paintFocusRing(p, shape);
}
