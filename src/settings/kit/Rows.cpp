#include "settings/kit/Rows.h"

#include "foundation/Palette.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/TextMeasure.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

RowDivider::RowDivider(QWidget* parent)
    : QWidget(parent)
{
    // Half a point: one device pixel at scale 2.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor RowDivider::color() const
{
    return settingsContext(this).dark() ? QColor::fromRgbF(1, 1, 1, 0.07f) : LightUI::hairline();
}

void RowDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 0.5), color());
}

RowText::RowText(const QString& title, std::optional<QString> detail, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new KitLabel(title, TextStyle::body(), TextRole::primary, KitLabel::Lines::wrap);
    column->addWidget(m_title);
    if (detail) {
        m_detail = new KitLabel(*detail, TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap);
        column->addWidget(m_detail);
    }
}

RowToggle::RowToggle(QWidget* label, BoolBinding binding, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(label, 1, Qt::AlignVCenter);
    m_switch = new BrandSwitch(std::move(binding));
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

RowLabeled::RowLabeled(QWidget* label, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(label, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addStretch(1);
    m_value = new KitLabel(value, TextStyle::body(), TextRole::secondary, KitLabel::Lines::wrap);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(m_value, 0, Qt::AlignTop);
}

Badge::Badge(QString text, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_color(std::move(color))
{
    setAccessibleName(m_text);
    setFixedSize(sizeHint());
}

QSize Badge::sizeHint() const
{
    QFontMetricsF m(TextStyle::captionMedium());
    return QSize(
        int(std::ceil(TextMeasure::advance(TextStyle::captionMedium(), m_text) + 14)), int(std::ceil(m.height() + 4)));
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(rect(), height() / 2.0), withAlpha(m_color, 0.14));
    painter.setFont(TextStyle::captionMedium());
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
