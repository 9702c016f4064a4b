#pragma once

#include "shelf/FileShelfStore.h"

#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMimeData;
class FileShelfPrefs;

// Starts a drag of files out of the shelf and answers what the drop did. The real one runs QDrag, copy
// only; tests stand in for it, since QDrag::exec waits in a loop of its own for a real pointer.
class FileShelfDragStarter {
public:
    virtual ~FileShelfDragStarter() = default;
    virtual Qt::DropAction exec(QWidget* source, QMimeData* data, const QPixmap& icon) = 0;

    static std::shared_ptr<FileShelfDragStarter> system();
};

// One shelved file in the panel, through which it is dragged out (copy only, as "text/uri-list") or,
// by a double click, shown in the file manager. After a successful drop the item leaves the shelf
// (with the usual undo) when the preference says so and Alt was not held at the press, at the start or
// at the end of the drag. The row's drag source carries the shelf-row marker, so the shelf never takes
// its own files back.
class FileShelfRowDragView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        FileShelfStore* store = nullptr;
        FileShelfPrefs* prefs = nullptr;
        std::shared_ptr<FileShelfDragStarter> starter;
        // Shows a file selected in the file manager.
        std::function<void(const std::string& path)> reveal;
        // Whether Alt is held now.
        std::function<bool()> altHeld;

        static Environment standard();
    };

    // How far the pointer must move before a drag starts, in points.
    static constexpr double dragDistance = 5;

    FileShelfRowDragView(FileShelfItem item, Environment environment, QWidget* parent = nullptr);

    const FileShelfItem& item() const { return m_item; }
    void setItem(const FileShelfItem& item);
    QLabel* label() const { return m_label; }
    QLabel* icon() const { return m_icon; }

    // A row's icon: the icon theme's for the file's type or its generic type, else the plain document
    // the program ships, so no row goes without one whatever theme the desktop uses.
    static QPixmap iconFor(const QString& name);
    static QPixmap shippedIcon();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openAndReveal();
    void startDrag(bool altNow);
    void refreshLabel();

    FileShelfItem m_item;
    Environment m_env;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    std::optional<QPointF> m_startPoint;
    std::optional<QUuid> m_draggingID;
    std::shared_ptr<FileShelfURLAccess> m_access;
    bool m_keepAfterDrag = false;
};
