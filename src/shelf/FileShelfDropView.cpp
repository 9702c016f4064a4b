/*
 * Accepts file drags over the shelf panel and passes drops to the runtime. `judge` answers enter
 * and move events alike, so the highlight follows the pointer, and leaving clears it. A drop does
 * not rely on the last judgement: `performShelfDrop` decides it afresh.
 */
#include "shelf/FileShelfDropView.h"

#include "platform/ViewCoordinates.h"
#include "shelf/FileShelfRuntime.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

FileShelfDropView::FileShelfDropView(FileShelfRuntime& runtime, QWidget* parent)
    : QWidget(parent)
    , m_runtime(runtime)
{
    setAcceptDrops(true);
}

void FileShelfDropView::setContent(QWidget* content)
{
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
    }
}

void FileShelfDropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

bool FileShelfDropView::judge(QDropEvent* event)
{
    FileShelfDrag drag = FileShelfDrag::from(*event);
    // A drag with nothing usable is ignored before the highlight is touched.
    if (m_runtime.incoming(drag).empty()) {
        event->ignore();
        return false;
    }
    m_runtime.setHighlight(m_runtime.target(viewPointFromQt(event->position(), height())).key());
    // Fixes the action to a copy whatever the source proposes, so the source is not told that its
    // files were moved.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void FileShelfDropView::dragEnterEvent(QDragEnterEvent* event)
{
    judge(event);
}

void FileShelfDropView::dragMoveEvent(QDragMoveEvent* event)
{
    judge(event);
}

void FileShelfDropView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_runtime.setHighlight(std::nullopt);
    event->accept();
}

void FileShelfDropView::dropEvent(QDropEvent* event)
{
    FileShelfDrag drag = FileShelfDrag::from(*event);
    if (m_runtime.performShelfDrop(drag, viewPointFromQt(event->position(), height()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}
