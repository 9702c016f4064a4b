#pragma once

#include "settings/ScrolledRows.h"
#include "settings/kit/SettingsCard.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>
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
    QWidget* rowArea() const;
    void setClearShown(bool shown);
    bool clearShown() const { return m_clearShown; }

    // The rows, made only as they come into view; the page says how to make and update one.
    ScrolledRows* rowList() const { return m_rowList; }
    // Lists `items`, already sorted, under their ids; `kind` tells items whose rows differ in height.
    template <typename Item, typename Kind> void place(const std::vector<Item>& items, Kind kind)
    {
        std::vector<QString> ids;
        std::vector<int> kinds;
        ids.reserve(items.size());
        kinds.reserve(items.size());
        for (const Item& item : items) {
            ids.push_back(item.id);
            kinds.push_back(kind(item));
        }
        m_rowList->setItems(ids, kinds);
        m_rowList->setVisible(!items.empty());
    }
    // The rows that exist now, in list order.
    template <typename Row> std::vector<Row*> rows() const
    {
        std::vector<Row*> rows;
        for (auto& [index, row] : m_rowList->built())
            rows.push_back(static_cast<Row*>(row));
        return rows;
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
    ScrolledRows* m_rowList;
    RowDivider* m_clearDivider;
    PillButton* m_clear;
    bool m_clearShown = true;
};

// A title line of a list row: plain text on one line, struck through and secondary when done.
void showListTitle(KitLabel* label, const QString& title, bool done);
