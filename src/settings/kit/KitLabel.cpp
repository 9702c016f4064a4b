#include "settings/kit/KitLabel.h"

#include "settings/kit/Brand.h"

#include <QFontMetricsF>
#include <QPainter>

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
    double full = QFontMetricsF(font()).horizontalAdvance(text());
    double room = contentsRect().width();
    if (full <= room || full <= 0)
        return 1;
    return std::max(m_minimumScale, room / full);
}

bool KitLabel::isCut() const
{
    if (m_lines == Lines::wrap)
        return false;
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * drawnScale());
    return QFontMetricsF(f).horizontalAdvance(text()) > contentsRect().width() + 0.5;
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
    QString shown = QFontMetricsF(f).elidedText(text(), Qt::ElideRight, r.width());
    painter.drawText(r, int(alignment()), shown);
}
