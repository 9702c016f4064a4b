#pragma once

#include "widgets/notes/NotesStore.h"

#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

class KitLabel;
class NotesStore;
class PillButton;
class QPlainTextEdit;
class QVBoxLayout;
class SettingsModel;

// Turns the store's "NotesDidChange" into a call of `changed`, counting them. The observer is owned by
// the model, so it goes with it.
class NotesSettingsModel : public QObject {
public:
    explicit NotesSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// A plain button showing one symbol in a colour; its help text is the tooltip.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(QString symbol, QColor color, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString& symbol, const QColor& color);
    QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    QColor m_color;
};

// One note of the store on the notes page: a divider above it (hidden on the first row), its marker,
// its editor, when it was edited, and its current and delete buttons. Kept for as long as its note
// lives; a change of the store updates it in place, so typing in it is never interrupted.
class NoteRow : public QWidget {
public:
    NoteRow(NotesStore& store, const QuickNote& note, QWidget* parent = nullptr);

    // Shows the note as the store has it now; the editor takes the text only where it differs.
    void show(const QuickNote& note, bool current, bool first);
    // Makes this row's note the one the island shows.
    void makeCurrent();

    const QuickNote& note() const { return m_note; }
    bool current() const { return m_current; }
    QWidget* divider() const { return m_divider; }
    SymbolButton* marker() const { return m_marker; }
    QPlainTextEdit* editor() const { return m_editor; }
    KitLabel* editedLabel() const { return m_edited; }
    SymbolButton* currentButton() const { return m_currentButton; }
    SymbolButton* deleteButton() const { return m_delete; }

private:
    NotesStore& m_store;
    QuickNote m_note;
    bool m_current = false;
    QWidget* m_divider;
    SymbolButton* m_marker;
    QPlainTextEdit* m_editor;
    KitLabel* m_edited;
    SymbolButton* m_currentButton;
    SymbolButton* m_delete;
};

// The notes widget's settings page: every note as an editable row, which one the island shows, delete
// and "new note". Built once; each change of the store updates the rows in place, kept by note id, so
// focus, caret and an input method's preedit survive changes made elsewhere.
class NotesSettingsPane : public QWidget {
public:
    NotesSettingsPane(SettingsModel& model, NotesStore& store, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared store.
    static QWidget* make(SettingsModel& model);

    // Reads the store again into the rows and the count.
    void refresh();
    // The count row's text.
    static QString noteCount(int count);

    NotesSettingsModel* live() const { return m_live; }
    // The rows in stored order.
    const std::vector<NoteRow*>& rows() const { return m_rows; }
    PillButton* newNoteButton() const { return m_add; }
    KitLabel* countLabel() const { return m_count; }

private:
    NotesStore& m_store;
    NotesSettingsModel* m_live;
    QVBoxLayout* m_rowLayout;
    std::vector<NoteRow*> m_rows;
    PillButton* m_add;
    KitLabel* m_count;
};
