#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class BrandSwitch;
class CatTip;
class KitLabel;
class OrderArrows;
class PillButton;
class QLineEdit;
class QVBoxLayout;
class RowDivider;
class SettingsCard;
class SettingsModel;
class ShortcutsFilter;
class ShortcutsStore;
class Spinner;
class StatusDotLine;

// Counts the store's "ShortcutsDidChange", calling `changed` for each, and holds the list filter's
// text, calling `filtered` when it changes. The observer is owned by the model, so it goes with it.
class ShortcutsSettingsModel : public QObject {
public:
    ShortcutsSettingsModel(std::function<void()> changed, std::function<void()> filtered, QObject* parent = nullptr);

    int tick() const { return m_tick; }
    const QString& filter() const { return m_filter; }
    void setFilter(const QString& filter);

private:
    int m_tick = 0;
    QString m_filter;
    std::function<void()> m_changed;
    std::function<void()> m_filtered;
};

// One picked shortcut: its tile, its name over its last error, the ‹ › arrows and Run. Every action
// names the shortcut, so one unpicked meanwhile is left alone.
class ShortcutPickedRow : public QWidget {
public:
    ShortcutPickedRow(ShortcutsStore& store, QString name, QWidget* parent = nullptr);

    // Shows the shortcut as the store has it now, at `index` of `count`.
    void show(int index, int count);

    const QString& name() const { return m_name; }
    RowDivider* divider() const { return m_divider; }
    KitLabel* nameLabel() const { return m_title; }
    KitLabel* errorLabel() const { return m_error; }
    OrderArrows* arrows() const { return m_arrows; }
    PillButton* runButton() const { return m_run; }

private:
    ShortcutsStore& m_store;
    QString m_name;
    RowDivider* m_divider;
    KitLabel* m_title;
    KitLabel* m_error;
    OrderArrows* m_arrows;
    PillButton* m_run;
};

// One shortcut of the full list: its name and a switch that picks it, a divider above all but the
// first shown. Laid out by hand, not by layouts: a filter keystroke shows or hides hundreds of these,
// and each layout would be activated on its own.
class ShortcutListRow : public QWidget {
public:
    ShortcutListRow(ShortcutsStore& store, QString name, QWidget* parent = nullptr);

    void setFirst(bool first);
    const QString& name() const { return m_name; }
    RowDivider* divider() const { return m_divider; }
    KitLabel* nameLabel() const { return m_label; }
    BrandSwitch* toggle() const { return m_switch; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QString m_name;
    bool m_first = false;
    RowDivider* m_divider;
    KitLabel* m_label;
    BrandSwitch* m_switch;
};

// The Shortcuts widget's settings page: the placement card, the picked shortcuts in order with Run,
// and every shortcut of the script folder with a switch, a filter from nine names on, Refresh, the
// listing's progress and its error. Built once; each change of the store updates it in place, rows
// kept by name, and showing it with no names listed starts a listing.
class ShortcutsSettingsPane : public QWidget {
public:
    // From this many names on the list shows its filter field.
    static constexpr int filterFrom = 9;

    ShortcutsSettingsPane(SettingsModel& model, ShortcutsStore& store, QWidget* parent = nullptr);
    ~ShortcutsSettingsPane() override;

    // The page as the widgets tab's page table makes it, over the shared store.
    static QWidget* make(SettingsModel& model);

    void refresh();
    // Shows only the names that pass the filter; nothing else is read again.
    void applyFilter();

    ShortcutsSettingsModel* live() const { return m_live; }
    CatTip* emptyTip() const { return m_tip; }
    const std::vector<ShortcutPickedRow*>& pickedRows() const { return m_pickedRows; }
    // Every listed name's row in list order, shown or filtered out.
    const std::vector<ShortcutListRow*>& listRows() const { return m_listRows; }
    // The rows the filter lets through, in order.
    std::vector<ShortcutListRow*> shownListRows() const;
    PillButton* refreshButton() const { return m_refresh; }
    Spinner* spinner() const { return m_spinner; }
    StatusDotLine* errorLine() const { return m_errorLine; }
    KitLabel* emptyText() const { return m_empty; }
    QLineEdit* filterField() const { return m_filterField; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placePicked();
    void placeList();

    ShortcutsStore& m_store;
    ShortcutsSettingsModel* m_live = nullptr;
    CatTip* m_tip;
    QWidget* m_pickedArea;
    QVBoxLayout* m_pickedLayout;
    std::vector<ShortcutPickedRow*> m_pickedRows;
    PillButton* m_refresh;
    Spinner* m_spinner;
    StatusDotLine* m_errorLine;
    KitLabel* m_empty;
    QLineEdit* m_filterField;
    QWidget* m_listArea;
    QVBoxLayout* m_listLayout;
    std::vector<ShortcutListRow*> m_listRows;
    std::unique_ptr<ShortcutsFilter> m_filter;
    QString m_filterLocale;
};
