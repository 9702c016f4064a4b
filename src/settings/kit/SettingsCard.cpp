#include "settings/kit/SettingsCard.h"

#include <QGridLayout>
#include "settings/kit/TextMeasure.h"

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

CardHeader::CardHeader(const std::optional<QString>& symbol, const QString& title, QWidget* trailing)
    : m_trailing(trailing)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 12);
    m_grid->setHorizontalSpacing(7);
    m_grid->setVerticalSpacing(8);
    if (symbol)
        m_grid->addWidget(new SymbolView(*symbol, 12, int(FontWeight::semibold), Brand::orange()), 0, 0);
    // A long title beside a wide trailing view takes more lines instead of being cut to a word.
    m_title = new KitLabel(title, Brand::cardTitle(), TextRole::primary, KitLabel::Lines::wrap);
    m_grid->addWidget(m_title, 0, 1);
    m_grid->setColumnStretch(1, 1);
    if (m_trailing)
        place(false);
}

void CardHeader::place(bool below)
{
    m_below = below;
    m_grid->removeWidget(m_trailing);
    if (below)
        m_grid->addWidget(m_trailing, 1, 1, Qt::AlignRight);
    else
        m_grid->addWidget(m_trailing, 0, 2);
    // With the grid's spacing, at least 8 before the trailing view.
    m_grid->setColumnMinimumWidth(2, 0);
}

void CardHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_trailing)
        return;
    // Beside the title the trailing view leaves it the room of its own width; where that is less than
    // a few words, the title keeps the row and the trailing view goes under it.
    const int symbol = m_grid->itemAtPosition(0, 0) ? 12 + m_grid->horizontalSpacing() : 0;
    const int room = width() - symbol - m_trailing->sizeHint().width() - 8;
    const double natural = TextMeasure::advance(m_title->font(), m_title->text());
    const bool below = room < std::min(natural, 160.0);
    if (below != m_below) {
        place(below);
        updateGeometry();
    }
}

SettingsCard::SettingsCard(Fields fields, QWidget* parent)
    : CardSurface({ 14, false, std::nullopt }, parent)
{
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    if (fields.title) {
        m_header = new CardHeader(fields.symbol, *fields.title, fields.trailing);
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
