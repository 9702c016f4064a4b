#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;

// The rows of a list that may hold thousands of items, made only while they are in view: a row is a
// whole widget (menus, a date-time editor), and one for every item of a long list took seconds and
// gigabytes. The list is as tall as all its rows; rows within a screen of what the nearest scroll area
// shows exist, the others are dropped, and scrolling makes them as they come into view. A row is kept
// by its item's key, so a row that stays in view is updated in place and keeps its focus and its edit;
// a row holding the focus stays even when scrolled away, until its item goes.
class ScrolledRows : public QWidget {
public:
    // `make` builds the row of the item at an index, `show` brings a row up to date with the item now
    // at that index. `kind` groups items whose rows are equally tall (a note with its time line and
    // one without).
    struct Hooks {
        std::function<QWidget*(std::size_t index, QWidget* parent)> make;
        std::function<void(QWidget* row, std::size_t index)> show;
    };

    ScrolledRows(int spacing, QWidget* parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // The list as it is now, an id and a kind per item. Two items of one id get rows of their own.
    void setItems(const std::vector<QString>& ids, const std::vector<int>& kinds);

    std::size_t count() const { return m_keys.size(); }
    // The rows that exist, in list order, each with its index.
    std::vector<std::pair<std::size_t, QWidget*>> built() const;
    // Where the row of an index starts, in this widget.
    int rowTop(std::size_t index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Built {
        QWidget* row = nullptr;
        std::size_t index = 0;
    };

    // Finds the scroll area around this list and follows it and the widgets in between.
    void follow();
    // Makes the rows in view and drops the far ones.
    void fill();
    void measure();
    void dropRow(QWidget* row);
    int rowHeight(std::size_t index) const;

    Hooks m_hooks;
    int m_spacing;
    std::vector<QString> m_keys;
    std::vector<int> m_kinds;
    // Where each row starts; one more entry at the end, the list's height plus one spacing.
    std::vector<int> m_tops;
    QHash<int, int> m_heights;
    int m_estimate = 30;
    int m_minimumWidth = 0;
    QHash<QString, Built> m_rows;
    QPointer<QScrollArea> m_scroll;
    std::vector<QPointer<QWidget>> m_followed;
    bool m_filling = false;
};
