#include "settings/CardRows.h"

#include "foundation/L10n.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/Rows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QSignalBlocker>
#include <algorithm>

namespace {

// Two widgets on one line, the first at the left end and the second at the right, each at its ideal
// width, or the second narrower down to its minimum where it `yields`; where the line is too short
// for both, the second goes under the first, `lineGap` below it, so neither is squeezed: at the right
// end, or where it yields (a control under its label) at the left.
class SpreadRowLayout final : public QLayout {
public:
    SpreadRowLayout(int spacing, int lineGap, QWidget* trailing, bool yields, QWidget* parent)
        : QLayout(parent)
        , m_lineGap(lineGap)
        , m_trailing(trailing)
        , m_yields(yields)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(spacing);
    }
    ~SpreadRowLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    int count() const override { return int(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return {}; }

    QSize sizeHint() const override
    {
        int width = 0, height = 0;
        for (const QLayoutItem* item : shownItems()) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return { width + gaps(), height };
    }
    QSize minimumSize() const override
    {
        int width = 0;
        for (const QLayoutItem* item : shownItems())
            width = std::max(width, item->minimumSize().width());
        return { width, sizeHint().height() };
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const std::vector<QLayoutItem*> items = shownItems();
        const bool together = oneLine(width);
        int height = 0;
        for (const QLayoutItem* item : items) {
            const int h = heightAt(item, widthOf(item, width, together));
            height = together ? std::max(height, h) : height + h;
        }
        return together || items.empty() ? height : height + m_lineGap * int(items.size() - 1);
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        const std::vector<QLayoutItem*> items = shownItems();
        const bool together = oneLine(rect.width());
        const int lineHeight = heightForWidth(rect.width());
        int top = rect.top();
        for (QLayoutItem* item : items) {
            const int width = widthOf(item, rect.width(), together);
            const int height = heightAt(item, width);
            // A control under its label starts where the label does; a button under its neighbour
            // keeps to the right end.
            const bool right = item->widget() == m_trailing && (together || !yielding(item));
            const int left = right ? rect.right() + 1 - width : rect.left();
            const int y = together ? top + (lineHeight - height) / 2 : top;
            item->setGeometry(QRect(left, y, width, height));
            if (!together)
                top += height + m_lineGap;
        }
    }

private:
    std::vector<QLayoutItem*> shownItems() const
    {
        std::vector<QLayoutItem*> shown;
        for (QLayoutItem* item : m_items) {
            if (!item->isEmpty())
                shown.push_back(item);
        }
        return shown;
    }
    int gaps() const { return shownItems().size() > 1 ? spacing() : 0; }
    bool yielding(const QLayoutItem* item) const { return m_yields && item->widget() == m_trailing; }
    // The least width an item takes on a shared line.
    int leastWidth(const QLayoutItem* item) const
    {
        return yielding(item) ? item->minimumSize().width() : item->sizeHint().width();
    }
    // An item's width in a row `width` wide: its ideal width, a yielding one what the other leaves it.
    int widthOf(const QLayoutItem* item, int width, bool together) const
    {
        int w = std::min(item->sizeHint().width(), width);
        if (together && yielding(item)) {
            int others = gaps();
            for (const QLayoutItem* other : shownItems()) {
                if (other != item)
                    others += other->sizeHint().width();
            }
            w = std::clamp(width - others, std::min(item->minimumSize().width(), w), w);
        }
        return w;
    }
    static int heightAt(const QLayoutItem* item, int width)
    {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    bool oneLine(int width) const
    {
        int least = gaps();
        for (const QLayoutItem* item : shownItems())
            least += leastWidth(item);
        return least <= width;
    }

    int m_lineGap;
    QWidget* m_trailing;
    bool m_yields;
    QList<QLayoutItem*> m_items;
};

}

namespace CardRows {

QWidget* labeled(QWidget* label, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

QWidget* labeled(const QString& titleKey, QWidget* control)
{
    auto* label = new KitLabel(L(titleKey), TextStyle::body(), TextRole::primary);
    // The title stays whole; where the row is too short for it and the control side by side, the
    // control goes under it.
    label->setMinimumWidth(label->sizeHint().width());
    auto* row = new QWidget;
    auto* layout = new SpreadRowLayout(12, 6, control, true, row);
    layout->addWidget(label);
    layout->addWidget(control);
    return row;
}

RowToggle* toggle(const QString& titleKey, std::optional<QString> detailKey, BoolBinding binding)
{
    QString title = L(titleKey);
    std::optional<QString> detail;
    if (detailKey)
        detail = L(*detailKey);
    auto* row = new RowToggle(new RowText(title, detail), std::move(binding));
    row->toggle()->setAccessibleName(title);
    return row;
}

QComboBox* picker(const QString& labelKey, const std::vector<std::pair<QString, QString>>& items)
{
    auto* box = new QComboBox;
    box->setAccessibleName(L(labelKey));
    box->setFocusPolicy(Qt::StrongFocus);
    for (const auto& [title, raw] : items)
        box->addItem(L(title), raw);
    box->setCurrentIndex(-1);
    return box;
}

void select(QComboBox* picker, const QString& raw)
{
    QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(raw));
}

QWidget* spread(QWidget* leading, QWidget* trailing)
{
    auto* row = new QWidget;
    auto* layout = new SpreadRowLayout(8, 8, trailing, false, row);
    if (leading)
        layout->addWidget(leading);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

}
