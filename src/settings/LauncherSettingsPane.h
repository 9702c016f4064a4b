#pragma once

#include "settings/kit/SettingsCard.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <vector>

class CatTip;
class KitLabel;
class LauncherStore;
class OrderArrows;
class PillButton;
class QVBoxLayout;
class RowDivider;
class SettingsModel;
class SymbolButton;

// Counts the store's "LauncherDidChange" and mirrors whether a drag hovers over the applications card;
// either calls `changed`. The observer is owned by the model, so it goes with it.
class LauncherSettingsModel : public QObject {
public:
    explicit LauncherSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }
    bool dropping() const { return m_dropping; }
    void setDropping(bool dropping);

private:
    int m_tick = 0;
    bool m_dropping = false;
    std::function<void()> m_changed;
};

// One pinned entry: its icon, its name over the folder that holds it (or "App not found"), the ‹ ›
// arrows, open and remove. Every action names the entry by path, so one removed meanwhile is left alone.
class LauncherAppRow : public QWidget {
public:
    LauncherAppRow(LauncherStore& store, QString path, QWidget* parent = nullptr);

    // Shows the entry as the store has it now, at `index` of `count`.
    void show(int index, int count);

    const QString& path() const { return m_path; }
    RowDivider* divider() const { return m_divider; }
    KitLabel* nameLabel() const { return m_name; }
    KitLabel* folderLabel() const { return m_folder; }
    OrderArrows* arrows() const { return m_arrows; }
    SymbolButton* openButton() const { return m_open; }
    SymbolButton* removeButton() const { return m_remove; }

private:
    LauncherStore& m_store;
    QString m_path;
    RowDivider* m_divider;
    QWidget* m_icon;
    KitLabel* m_name;
    KitLabel* m_folder;
    OrderArrows* m_arrows;
    SymbolButton* m_open;
    SymbolButton* m_remove;
};

// The applications card as a drop target: a drag carrying file URLs lights the dashed orange outline
// until it leaves or drops; a drop hands over the local files it carries, in order.
class LauncherAppsCard : public SettingsCard {
public:
    LauncherAppsCard(Fields fields, std::function<void(bool hovering)> hover,
        std::function<void(const QList<QUrl>& urls)> drop, QWidget* parent = nullptr);

    void setOutlineShown(bool shown);
    bool outlineShown() const;
    QWidget* outline() const { return m_outline; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void(bool)> m_hover;
    std::function<void(const QList<QUrl>&)> m_drop;
    QWidget* m_outline;
};

// The launcher widget's settings page: the placement card, then the pinned entries with the empty-list
// tip, the add row and the drop target. Built once; each change of the store updates it in place, rows
// kept by path.
class LauncherSettingsPane : public QWidget {
public:
    struct Environment {
        // The open panel: the chosen ".desktop" files, none when cancelled.
        std::function<QStringList(QWidget* parent)> chooseEntries;

        // A file dialog for "*.desktop" files, several at once, starting in /usr/share/applications.
        static Environment standard();
    };

    LauncherSettingsPane(
        SettingsModel& model, LauncherStore& store, Environment environment, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared store.
    static QWidget* make(SettingsModel& model);

    void refresh();
    // Runs the open panel and pins what was chosen.
    void pick();
    // A drop's URLs, each that names a local file handed to the store on its own, in order.
    void drop(const QList<QUrl>& urls);

    LauncherSettingsModel* live() const { return m_live; }
    LauncherAppsCard* appsCard() const { return m_card; }
    CatTip* emptyTip() const { return m_tip; }
    const std::vector<LauncherAppRow*>& rows() const { return m_rows; }
    PillButton* addButton() const { return m_add; }
    KitLabel* dropHint() const { return m_dropHint; }

private:
    LauncherStore& m_store;
    Environment m_env;
    LauncherSettingsModel* m_live = nullptr;
    LauncherAppsCard* m_card;
    CatTip* m_tip;
    QWidget* m_rowArea;
    QVBoxLayout* m_rowLayout;
    std::vector<LauncherAppRow*> m_rows;
    PillButton* m_add;
    KitLabel* m_dropHint;
};
