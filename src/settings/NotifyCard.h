#pragma once

#include <QLabel>
#include <QWidget>

class KitLabel;
class PillButton;
class SettingsModel;

// One command line on a faint rounded plate: monospaced, selectable, one line, cut in the middle when
// narrow (the command's two ends say the most).
class CodeLine : public QLabel {
public:
    explicit CodeLine(QString text, QWidget* parent = nullptr);
    const QString& fullText() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_text;
};

// The terminal page's card that tells how any tool can make the island show a notice: the command-line
// tool and the link, the state of the tool's link on the path, and the actions on it. Reads the link
// afresh each time it comes on screen.
class NotifyCard : public QWidget {
public:
    explicit NotifyCard(SettingsModel& model, QWidget* parent = nullptr);

    // The parts whose presence follows the model, for tests.
    QWidget* copyRow() const { return m_copyRow; }
    PillButton* removeButton() const { return m_remove; }
    PillButton* installButton() const { return m_install; }
    // Stands in place of the install button where the application ships no tool.
    KitLabel* notShippedLabel() const { return m_notShipped; }
    KitLabel* statusLabel() const { return m_status; }
    KitLabel* messageLabel() const { return m_message; }
    QColor dotColor() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();

    SettingsModel& m_model;
    QWidget* m_dot;
    KitLabel* m_status;
    QWidget* m_copyRow;
    PillButton* m_remove;
    PillButton* m_install;
    KitLabel* m_notShipped;
    KitLabel* m_message;
};
