#include "settings/kit/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

double sane(double v)
{
    if (std::isnan(v) || v < 0)
        return 0;
    return std::min(v, double(QWIDGETSIZE_MAX));
}

QSizeF sane(const QSizeF& s)
{
    return { sane(s.width()), sane(s.height()) };
}

} // namespace

FlowLayout::FlowLayout(double spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(sane(spacing))
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QSizeF FlowLayout::measure(std::span<const QSizeF> sizes, double spacing, std::optional<double> width)
{
    if (sizes.empty())
        return { width ? sane(*width) : 0.0, 0.0 };
    double room = width ? sane(*width) : HUGE_VAL;
    double x = 0, y = 0, h = 0, widest = 0;
    for (const QSizeF& raw : sizes) {
        QSizeF s = sane(raw);
        if (x > 0 && x + s.width() > room) {
            y += h + spacing;
            x = 0;
            h = 0;
        }
        h = std::max(h, s.height());
        x += s.width() + spacing;
        widest = std::max(widest, x - spacing);
    }
    return { width ? sane(*width) : widest, y + h };
}

std::vector<QRectF> FlowLayout::place(std::span<const QSizeF> sizes, double spacing, const QRectF& bounds)
{
    std::vector<QRectF> frames;
    frames.reserve(sizes.size());
    double x = bounds.left(), y = bounds.top(), h = 0;
    for (const QSizeF& raw : sizes) {
        QSizeF s = sane(raw);
        if (x > bounds.left() && x + s.width() > bounds.right()) {
            x = bounds.left();
            y += h + spacing;
            h = 0;
        }
        frames.emplace_back(QPointF(x, y), s);
        x += s.width() + spacing;
        h = std::max(h, s.height());
    }
    return frames;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

std::vector<QSizeF> FlowLayout::idealSizes() const
{
    std::vector<QSizeF> sizes;
    sizes.reserve(size_t(m_items.size()));
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            sizes.push_back(QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSize FlowLayout::sizeHint() const
{
    QSizeF s = measure(idealSizes(), m_spacing, std::nullopt);
    QMargins m = contentsMargins();
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const
{
    QMargins m = contentsMargins();
    double room = std::max(0, width - m.left() - m.right());
    return int(std::ceil(measure(idealSizes(), m_spacing, room).height())) + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QRectF bounds = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
    std::vector<QSizeF> sizes = idealSizes();
    std::vector<QRectF> frames = place(sizes, m_spacing, bounds);
    size_t i = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        item->setGeometry(frames[i++].toRect());
    }
}
