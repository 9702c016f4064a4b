#include "settings/ScrolledRows.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

ScrolledRows::ScrolledRows(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_tops.push_back(0);
}

void ScrolledRows::setItems(const std::vector<QString>& ids, const std::vector<int>& kinds)
{
    // An id met again gets a key of its own: the n-th item of an id is "id", "id\0" "1", … So two items
    // of one id each keep their row, and no row is left behind under a key another row took.
    std::vector<QString> keys;
    keys.reserve(ids.size());
    QHash<QString, int> seen;
    seen.reserve(qsizetype(ids.size()));
    QHash<QString, std::size_t> indexOf;
    indexOf.reserve(qsizetype(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        int& times = seen[ids[i]];
        QString key = times == 0 ? ids[i] : ids[i] + QChar(0) + QString::number(times);
        ++times;
        indexOf.insert(key, i);
        keys.push_back(std::move(key));
    }
    m_keys = std::move(keys);
    m_kinds = kinds;
    m_kinds.resize(m_keys.size(), 0);

    QHash<QString, Built> kept;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        auto found = indexOf.constFind(it.key());
        if (found == indexOf.constEnd()) {
            dropRow(it->row);
            continue;
        }
        Built row = *it;
        row.index = *found;
        if (m_hooks.show)
            m_hooks.show(row.row, row.index);
        kept.insert(it.key(), row);
    }
    m_rows = std::move(kept);
    measure();
    fill();
}

std::vector<std::pair<std::size_t, QWidget*>> ScrolledRows::built() const
{
    std::vector<std::pair<std::size_t, QWidget*>> rows;
    rows.reserve(std::size_t(m_rows.size()));
    for (const Built& row : m_rows)
        rows.emplace_back(row.index, row.row);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
}

int ScrolledRows::rowTop(std::size_t index) const
{
    return m_tops[std::min(index, m_tops.size() - 1)];
}

int ScrolledRows::rowHeight(std::size_t index) const
{
    return m_heights.value(m_kinds[index], m_estimate);
}

QSize ScrolledRows::sizeHint() const
{
    int height = m_keys.empty() ? 0 : m_tops.back() - m_spacing;
    return { m_minimumWidth, height };
}

QSize ScrolledRows::minimumSizeHint() const
{
    return sizeHint();
}

void ScrolledRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fill();
}

void ScrolledRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page is made first and put into its tab afterwards: the scroll area is known once it shows.
    follow();
    fill();
}

bool ScrolledRows::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        follow();
    return QWidget::event(event);
}

bool ScrolledRows::eventFilter(QObject* watched, QEvent* event)
{
    // A card above growing moves this list within the scrolled content as scrolling does.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        fill();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ScrolledRows::follow()
{
    for (const QPointer<QWidget>& widget : m_followed) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_followed.clear();
    if (m_scroll)
        m_scroll->verticalScrollBar()->disconnect(this);
    m_scroll = nullptr;
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(widget)) {
            m_scroll = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
            break;
        }
        widget->installEventFilter(this);
        m_followed.emplace_back(widget);
    }
}

void ScrolledRows::fill()
{
    if (m_filling)
        return;
    m_filling = true;
    // Twice at most: a kind first measured here may move every row below it.
    for (int pass = 0; pass < 3; ++pass) {
        int viewTop = 0;
        int viewHeight = std::max(window()->height(), 900);
        QWidget* viewport = m_scroll ? m_scroll->viewport() : nullptr;
        if (viewport && viewport->isAncestorOf(this)) {
            viewTop = mapFrom(viewport, QPoint(0, 0)).y();
            viewHeight = std::max(viewport->height(), 100);
        }
        // Made a screen ahead each way, so a wheel turn finds its rows there; dropped two screens away,
        // so scrolling back and forth does not make the same rows again and again.
        const int makeFrom = viewTop - viewHeight;
        const int makeTo = viewTop + 2 * viewHeight;
        const int keepFrom = viewTop - 2 * viewHeight;
        const int keepTo = viewTop + 3 * viewHeight;

        QWidget* focus = QApplication::focusWidget();
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            const int top = m_tops[it->index];
            const int bottom = top + rowHeight(it->index);
            const bool held = focus && (focus == it->row || it->row->isAncestorOf(focus));
            if ((bottom < keepFrom || top > keepTo) && !held) {
                dropRow(it->row);
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }

        if (!m_keys.empty() && m_hooks.make) {
            // The first row ending below the band's top, up to the last starting above its end.
            auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, makeFrom);
            std::size_t from = first == m_tops.begin() ? 0 : std::size_t(first - m_tops.begin()) - 1;
            for (std::size_t i = from; i < m_keys.size() && m_tops[i] <= makeTo; ++i) {
                if (m_rows.contains(m_keys[i]))
                    continue;
                QWidget* row = m_hooks.make(i, this);
                m_rows.insert(m_keys[i], Built { row, i });
            }
        }

        const int before = m_tops.back();
        const int widthBefore = m_minimumWidth;
        measure();
        for (const Built& built : std::as_const(m_rows)) {
            built.row->setGeometry(0, m_tops[built.index], width(), rowHeight(built.index));
            if (!built.row->isVisibleTo(this))
                built.row->show();
        }
        if (m_tops.back() == before && m_minimumWidth == widthBefore)
            break;
        updateGeometry();
    }
    m_filling = false;
}

void ScrolledRows::measure()
{
    for (const Built& built : std::as_const(m_rows)) {
        // A row's height follows its kind and the fonts, never its text: its title keeps to one line.
        const int height = built.row->sizeHint().height();
        m_heights.insert(m_kinds[built.index], height);
        m_estimate = height;
        m_minimumWidth = std::max(m_minimumWidth, built.row->minimumSizeHint().width());
    }
    m_tops.resize(m_keys.size() + 1);
    m_tops[0] = 0;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        m_tops[i + 1] = m_tops[i] + rowHeight(i) + m_spacing;
    const QSize hint = sizeHint();
    if (minimumHeight() != hint.height())
        setFixedHeight(hint.height());
}

void ScrolledRows::dropRow(QWidget* row)
{
    // Later, as the press that removed the item may still be running in its row.
    row->hide();
    row->deleteLater();
}
