#include "settings/kit/SettingsCard.h"

#include "foundation/SymbolCache.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

SymbolView::SymbolView(QString symbol, double pointSize, int weight, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_size(pointSize)
    , m_weight(weight)
    , m_color(std::move(color))
{
    int side = int(std::ceil(pointSize));
    setFixedSize(side, side);
}

void SymbolView::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SymbolView::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    auto image = SymbolCache::image(m_symbol, m_size, FontWeight(m_weight), m_color);
    if (!image)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
    painter.drawImage(QRectF(QPointF(width() - s.width(), height() - s.height()) / 2, s), *image);
}

SettingsCard::SettingsCard(Fields fields, QWidget* parent)
    : CardSurface({ 14, false, std::nullopt }, parent)
{
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    if (fields.title) {
        m_header = new QWidget;
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 12);
        row->setSpacing(7);
        if (fields.symbol)
            row->addWidget(new SymbolView(*fields.symbol, 12, int(FontWeight::semibold), Brand::orange()));
        // A long title beside a wide trailing view takes more lines instead of being cut to a word.
        row->addWidget(new KitLabel(*fields.title, Brand::cardTitle(), TextRole::primary, KitLabel::Lines::wrap), 1);
        row->addSpacing(1); // with the row's spacing, at least 8 before the trailing view
        if (fields.trailing)
            row->addWidget(fields.trailing);
        column->addWidget(m_header);
    } else if (fields.trailing) {
        fields.trailing->deleteLater();
    }
    m_rows = new QWidget;
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(11);
    column->addWidget(m_rows);
    if (fields.footer) {
        m_footer = new KitLabel(*fields.footer, TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap);
        m_footer->setContentsMargins(0, 12, 0, 0);
        column->addWidget(m_footer);
    }
}

void SettingsCard::addRow(QWidget* row)
{
    m_rowLayout->addWidget(row);
}

void SettingsCard::addFooterView(QWidget* view)
{
    auto* spaced = new QWidget;
    auto* box = new QVBoxLayout(spaced);
    box->setContentsMargins(0, m_footer ? 8 : 12, 0, 0);
    box->addWidget(view);
    m_column->addWidget(spaced);
}
