#include "settings/kit/KitLabel.h"

#include "settings/kit/BoundedMemo.h"
#include "settings/kit/Brand.h"
#include "settings/kit/TextMeasure.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMovie>
#include <QPainter>
#include <QPicture>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

// What QLabel's measure of a plain text reads, so that labels agreeing on all of it measure alike.
// `query` is the width asked about, or one of the hint kinds below.
struct MeasureKey {
    QString text;
    QFont font;
    int dpi;
    int alignment;
    int direction;
    int margin;
    int indent;
    int frame;
    QMargins contents;
    QSize minimum;
    int maximumWidth;
    int query;

    bool operator==(const MeasureKey&) const = default;
};

constexpr int sizeHintQuery = -1000001;
constexpr int minimumSizeHintQuery = -1000002;

size_t qHash(const MeasureKey& key, size_t seed = 0)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.text);
    seed = combine(seed, key.font);
    seed = combine(seed, key.dpi);
    seed = combine(seed, key.alignment);
    seed = combine(seed, key.query);
    return seed;
}

// Bounded: widths come from window sizes, so a resize drag would otherwise grow it without end.
constexpr qsizetype measureLimit = 4096;

QHash<MeasureKey, QSize>& measures()
{
    static QHash<MeasureKey, QSize> kept;
    return kept;
}

// Nothing when QLabel measures with more than the text and its font (a text control for selectable or
// rich text, a picture, a buddy's shortcut); those are measured each time.
std::optional<MeasureKey> measureKey(const QLabel& label, int query)
{
    if (label.textFormat() != Qt::PlainText
        || (label.textInteractionFlags()
            & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        || label.buddy() || label.movie() || !label.pixmap().isNull() || !label.picture().isNull())
        return std::nullopt;
    label.ensurePolished();
    return MeasureKey { label.text(), label.font(), label.logicalDpiY(),
        int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0), int(label.layoutDirection()),
        label.margin(), label.indent(), label.frameWidth(), label.contentsMargins(), label.minimumSize(),
        label.maximumWidth(), query };
}

template <typename Measure> QSize kept(const QLabel& label, int query, Measure measure)
{
    std::optional<MeasureKey> key = measureKey(label, query);
    if (!key)
        return measure();
    return remembered(measures(), std::move(*key), measureLimit, measure);
}

}

KitLabel::KitLabel(const QString& text, const QFont& font, TextRole role, Lines lines, QWidget* parent)
    : QLabel(parent)
    , m_role(role)
    , m_lines(lines)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setWordWrap(lines == Lines::wrap);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (lines == Lines::one) {
        // Narrow space cuts the line instead of widening the row.
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

void KitLabel::setRole(TextRole role, std::optional<QColor> fixed)
{
    QColor f = fixed.value_or(m_fixed);
    if (role == m_role && f == m_fixed)
        return;
    m_role = role;
    m_fixed = f;
    update();
}

void KitLabel::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void KitLabel::setMinimumScale(double scale)
{
    m_minimumScale = scale;
    if (m_lines == Lines::wrap) {
        m_fullFont = font();
        fitLongestWord();
    }
}

void KitLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_lines == Lines::wrap && m_minimumScale < 1)
        fitLongestWord();
}

// The full-size font, or the largest quarter point below it down to the minimum scale at which the
// longest word fits the width.
void KitLabel::fitLongestWord()
{
    const double room = contentsRect().width();
    if (room <= 0)
        return;
    QStringList words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text());
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        words << text().mid(from, finder.position() - from).trimmed();
        from = finder.position();
    }
    auto widest = [&words](const QFont& f) {
        double most = 0;
        for (const QString& word : words)
            most = std::max(most, TextMeasure::advance(f, word));
        return most;
    };
    const double full = m_fullFont.pointSizeF();
    QFont f = m_fullFont;
    for (double size = full; size >= full * m_minimumScale - 1e-9; size -= 0.25) {
        f.setPointSizeF(std::floor(size * 4) / 4);
        if (widest(f) <= room)
            break;
    }
    if (f != font())
        setFont(f);
}

QColor KitLabel::color() const
{
    ColorScheme scheme = settingsContext(this).scheme;
    QColor c;
    switch (m_role) {
    case TextRole::primary:
        c = Foreground::primary(scheme);
        break;
    case TextRole::secondary:
        c = Foreground::secondary(scheme);
        break;
    case TextRole::tertiary:
        c = Foreground::tertiary(scheme);
        break;
    case TextRole::fixed:
        c = m_fixed;
        break;
    }
    return withAlpha(c, m_opacity);
}

double KitLabel::drawnScale() const
{
    if (m_lines == Lines::wrap || m_minimumScale >= 1)
        return 1;
    double full = TextMeasure::advance(font(), text());
    double room = contentsRect().width();
    if (full <= room || full <= 0)
        return 1;
    return std::max(m_minimumScale, room / full);
}

bool KitLabel::isCut() const
{
    // Wrapped text is cut when its lines need more height than the label was given (a cap on the
    // number of lines that the text does not keep to).
    if (m_lines == Lines::wrap)
        return !text().isEmpty() && width() > 0 && heightForWidth(width()) > height() + 1;
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * drawnScale());
    return TextMeasure::advance(f, text()) > contentsRect().width() + 0.5;
}

QSize KitLabel::sizeHint() const
{
    return kept(*this, sizeHintQuery, [this] { return QLabel::sizeHint(); });
}

QSize KitLabel::minimumSizeHint() const
{
    return kept(*this, minimumSizeHintQuery, [this] { return QLabel::minimumSizeHint(); });
}

int KitLabel::heightForWidth(int width) const
{
    return kept(*this, width, [this, width] { return QSize(0, QLabel::heightForWidth(width)); }).height();
}

void KitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont f = font();
    double scale = drawnScale();
    if (scale < 1)
        f.setPointSizeF(f.pointSizeF() * scale);
    painter.setFont(f);
    painter.setPen(color());
    QRect r = contentsRect();
    if (m_lines == Lines::wrap) {
        painter.drawText(r, int(alignment()) | Qt::TextWordWrap, text());
        return;
    }
    QString shown = TextMeasure::elided(f, text(), Qt::ElideRight, r.width());
    painter.drawText(r, int(alignment()), shown);
}
