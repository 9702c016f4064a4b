#pragma once

#include "settings/kit/SettingsCard.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

class KitLabel;
class PillButton;
class QLineEdit;
class RowDivider;

// The add row of the to-do and stickies pages: a field and "添加". The button waits for a draft with
// more than spaces and tabs; Return adds whatever is there and the field empties either way, since the
// store decides what a text is worth.
class ListAddRow : public QWidget {
public:
    ListAddRow(const QString& placeholder, std::function<void(const QString&)> add, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    PillButton* addButton() const { return m_add; }
    // Hands the draft to the store and empties the field.
    void add();

private:
    void draftChanged();

    std::function<void(const QString&)> m_addText;
    QLineEdit* m_field;
    PillButton* m_add;
};

// The list card both pages share: the add row, one row per item below it, and "清除已完成" while
// something is done. The rows are the page's; the card only holds them in order.
class WidgetListCard : public SettingsCard {
public:
    WidgetListCard(Fields fields, const QString& placeholder, std::function<void(const QString&)> add,
        std::function<void()> clear, QWidget* parent = nullptr);

    ListAddRow* addLine() const { return m_addRow; }
    PillButton* clearButton() const { return m_clear; }
    QWidget* rowArea() const { return m_rowArea; }
    void setClearShown(bool shown);
    bool clearShown() const { return m_clearShown; }

    // Brings `rows` (kept by id from the last call) in line with `items`, already sorted: rows of items
    // still there are updated in place and moved only when out of place, new ones made, the others go.
    // Nothing is rebuilt, so a focused editor in a row keeps its edit.
    template <typename Row, typename Item, typename Make>
    void place(std::vector<Row*>& rows, const std::vector<Item>& items, Make make)
    {
        std::map<QString, Row*> kept;
        for (Row* row : rows)
            kept.emplace(row->item().id, row);
        std::vector<Row*> next;
        next.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            Row* row;
            if (auto found = kept.find(items[i].id); found != kept.end()) {
                row = found->second;
                kept.erase(found);
            } else {
                row = make(items[i], m_rowArea);
            }
            row->show(items[i]);
            if (m_rowLayout->indexOf(row) != int(i)) {
                m_rowLayout->removeWidget(row);
                m_rowLayout->insertWidget(int(i), row);
            }
            next.push_back(row);
        }
        // Later, as the press that deleted the item may still be running in its row.
        for (auto& [id, row] : kept) {
            m_rowLayout->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
        rows = std::move(next);
        m_rowArea->setVisible(!rows.empty());
    }

    // Open items first, each part in stored order.
    template <typename Item> static std::vector<Item> sorted(const std::vector<Item>& items)
    {
        std::vector<Item> copy = items;
        std::stable_partition(copy.begin(), copy.end(), [](const Item& item) { return !item.done; });
        return copy;
    }

private:
    ListAddRow* m_addRow;
    QWidget* m_rowArea;
    QVBoxLayout* m_rowLayout;
    RowDivider* m_clearDivider;
    PillButton* m_clear;
    bool m_clearShown = true;
};

// A title line of a list row: plain text on one line, struck through and secondary when done.
void showListTitle(KitLabel* label, const QString& title, bool done);
