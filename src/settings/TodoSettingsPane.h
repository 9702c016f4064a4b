#pragma once

#include "widgets/todo/TodoStore.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

class BrandSwitch;
class KitLabel;
class MiddleElidedLabel;
class PillButton;
class QMenu;
class QToolButton;
class RowDivider;
class RowText;
class SettingsModel;
class SymbolButton;
class WidgetListCard;

// Turns the store's "TodoDidChange" into a call of `changed`, counting them. The observer is owned by
// the model, so it goes with it.
class TodoSettingsModel : public QObject {
public:
    explicit TodoSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// One to-do on the to-do page: check box, title, priority and date menus, delete. Every action names
// the item by id, so one deleted elsewhere meanwhile changes nothing.
class TodoRow : public QWidget {
public:
    TodoRow(TodoStore& store, const TodoItem& item, QWidget* parent = nullptr);

    void show(const TodoItem& item);
    const TodoItem& item() const { return m_item; }

    SymbolButton* checkBox() const { return m_check; }
    KitLabel* titleLabel() const { return m_title; }
    QToolButton* priorityButton() const { return m_priority; }
    QToolButton* dateButton() const { return m_date; }
    SymbolButton* deleteButton() const { return m_delete; }
    // The menus are filled as they open; these fill them as opening does.
    QMenu* priorityMenu();
    QMenu* dateMenu();

private:
    void fillPriorityMenu();
    void fillDateMenu();
    void setDue(int days);

    TodoStore& m_store;
    TodoItem m_item;
    QWidget* m_divider;
    SymbolButton* m_check;
    KitLabel* m_title;
    QToolButton* m_priority;
    QToolButton* m_date;
    SymbolButton* m_delete;
};

// The to-do widget's settings page: the placement card, the whole list with its add row, and the
// Reminders sync card. Built once; each "TodoDidChange" updates it in place, rows kept by id and made
// only as they come into view.
class TodoSettingsPane : public QWidget {
public:
    struct Environment {
        // The reminders folder the sync uses, and keeping another one.
        std::function<QString()> folder;
        std::function<void(const QString& folder)> setFolder;
        // Opens a folder dialog at `start`; `chosen` is called with the folder picked, never on cancel.
        std::function<void(QWidget* parent, const QString& start, std::function<void(const QString&)> chosen)>
            chooseFolder;
        // The home folder that the path is shown relative to.
        std::function<QString()> home;

        // The user default "tarnlight.reminders.folder" and the platform's folder dialog.
        static Environment standard();
    };

    TodoSettingsPane(SettingsModel& model, TodoStore& store, QWidget* parent = nullptr);
    TodoSettingsPane(SettingsModel& model, TodoStore& store, Environment environment, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared store.
    static QWidget* make(SettingsModel& model);

    void refresh();

    TodoSettingsModel* live() const { return m_live; }
    // The rows that exist now, as listed (open ones first, each part in stored order); a long list
    // has rows only around what is in view.
    std::vector<TodoRow*> rows() const;
    // The items as listed.
    const std::vector<TodoItem>& listed() const { return m_listed; }
    WidgetListCard* listCard() const { return m_list; }
    BrandSwitch* syncSwitch() const { return m_switch; }
    KitLabel* syncDetail() const;
    PillButton* syncButton() const { return m_syncNow; }
    bool syncButtonShown() const { return m_syncShown; }
    // The sync card footer's folder line.
    MiddleElidedLabel* folderLabel() const { return m_folder; }
    PillButton* folderButton() const { return m_chooseFolder; }
    // Opens the folder dialog; a folder picked becomes the one the sync uses.
    void chooseFolder();

private:
    void clearDone();
    void showFolder();

    TodoStore& m_store;
    TodoSettingsModel* m_live;
    WidgetListCard* m_list;
    std::vector<TodoItem> m_listed;
    RowText* m_syncText;
    BrandSwitch* m_switch;
    RowDivider* m_syncDivider;
    PillButton* m_syncNow;
    bool m_syncShown = false;
    Environment m_env;
    MiddleElidedLabel* m_folder;
    PillButton* m_chooseFolder;
};
