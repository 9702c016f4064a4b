#pragma once

#include <QWidget>

class FileShelfRuntime;

// The shelf panel's drop area, under its content: a file drag over it highlights the target under the
// pointer (the list, or a tile of the action tray) and a drop goes to the runtime. Points handed to the
// runtime are the panel's, origin bottom left.
class FileShelfDropView : public QWidget {
    Q_OBJECT
public:
    explicit FileShelfDropView(FileShelfRuntime& runtime, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    void setContent(QWidget* content);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool judge(QDropEvent* event);

    FileShelfRuntime& m_runtime;
    QWidget* m_content = nullptr;
};
