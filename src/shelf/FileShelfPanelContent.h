#pragma once

#include "shelf/FileShelfRowDragView.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <vector>

class FileShelfPrefs;
class FileShelfRuntime;
class FileShelfStore;
class QAbstractButton;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// What the shelf panel fills itself with: a header (title, undo, close), the list of shelved files or a
// drop prompt, a status line (the store's message, or a spinner while an action runs) and, while files
// are dragged in with quick actions on, the tray of action tiles. Its geometry is the one the runtime's
// `target(at:)` assumes: padding 12, the tray the last 38 points above the bottom padding, tiles of
// equal width with gaps of 8. It keeps no state of its own; every change of the runtime or the store
// redraws it.
class FileShelfPanelContent : public QWidget {
    Q_OBJECT
public:
    // Rows made at once when the list changes; the rest follow in batches on later turns, so a long
    // shelf shows at once.
    static constexpr int firstRows = 16;
    static constexpr int rowBatch = 24;

    // Colour and fonts of the settings kit, handed in by whoever builds the panel.
    struct Style {
        QColor accent;
        QFont headline;
        QFont callout;
        QFont caption;

        bool operator==(const Style&) const = default;
    };

    FileShelfPanelContent(FileShelfRuntime& runtime, FileShelfStore& store, FileShelfPrefs& prefs, Style style,
        FileShelfRowDragView::Environment rows, QWidget* parent = nullptr);

    // The parts, for tests.
    QWidget* prompt() const { return m_prompt; }
    QScrollArea* list() const { return m_list; }
    QLabel* messageLabel() const { return m_message; }
    QProgressBar* spinner() const { return m_spinner; }
    QWidget* tray() const { return m_tray; }
    QAbstractButton* undoButton() const { return m_undo; }
    QAbstractButton* closeButton() const { return m_close; }
    std::vector<FileShelfRowDragView*> rows() const;
    // The tint of the body's background now: the prompt's or the list's.
    double bodyTint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    void addRows(std::size_t from, std::size_t count);
    void refresh();

    FileShelfRuntime& m_runtime;
    FileShelfStore& m_store;
    FileShelfPrefs& m_prefs;
    Style m_style;
    FileShelfRowDragView::Environment m_rowEnv;
    QWidget* m_prompt = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_message = nullptr;
    QProgressBar* m_spinner = nullptr;
    QWidget* m_tray = nullptr;
    QAbstractButton* m_undo = nullptr;
    QAbstractButton* m_close = nullptr;
    // Changes with every rebuild, so batches of an older list stop.
    quint64 m_rowsGeneration = 0;
};
