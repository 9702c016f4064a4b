#include "island/IslandShelf.h"

#include "island/IslandController.h"
#include "island/IslandPanel.h"
#include "shelf/FileShelfRuntime.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Screen points, y up from the primary screen's bottom edge, of a rectangle in Qt's global coordinates.
RectF upFromGlobal(const QRect& rect)
{
    double primaryBottom = 0;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        primaryBottom = primary->geometry().y() + primary->geometry().height();
    return { double(rect.x()), primaryBottom - (rect.y() + rect.height()), double(rect.width()), double(rect.height()) };
}

}

IslandShelf::IslandShelf()
    : IslandShelf([]() -> FileShelfRuntime& { return FileShelfRuntime::shared(); })
{
}

IslandShelf::IslandShelf(std::function<FileShelfRuntime&()> runtime)
    : m_runtime(std::move(runtime))
{
}

bool IslandShelf::keepsIslandOpen(IslandController& c)
{
    return m_runtime && m_runtime().keepsIslandOpen(c);
}

bool IslandShelf::shelfUnder(PointF screenPoint)
{
    return m_runtime && m_runtime().shelfUnder(screenPoint);
}

bool IslandShelf::draggingEntered(IslandController& c, const FileShelfDrag& drag)
{
    return m_runtime && m_runtime().draggingEntered(c, drag);
}

bool IslandShelf::draggingUpdated(IslandController&, const FileShelfDrag& drag)
{
    return m_runtime && m_runtime().draggingUpdated(drag);
}

void IslandShelf::draggingExited(IslandController&)
{
    if (m_runtime)
        m_runtime().draggingExited();
}

bool IslandShelf::performDrop(IslandController& c, const FileShelfDrag& drag)
{
    return m_runtime && m_runtime().performDragOperation(c, drag);
}

void IslandShelf::attach(IslandController& c)
{
    if (m_runtime)
        m_runtime().anchors().attach(c);
}

void IslandShelf::detach(IslandController& c)
{
    if (!m_runtime)
        return;
    FileShelfRuntime& runtime = m_runtime();
    if (runtime.anchors().owner() == &c)
        runtime.anchors().setOwner(nullptr);
    runtime.anchors().detach(c);
}

bool IslandShelf::setAnchorVisible(IslandController& c, bool visible)
{
    return m_runtime && m_runtime().anchors().setVisible(visible, c);
}

bool IslandShelf::ownedBy(IslandController& c)
{
    return m_runtime && m_runtime().anchors().owner() == &c;
}

void IslandShelf::closeShelf()
{
    if (m_runtime)
        m_runtime().close();
}

void IslandShelf::applyPreferences()
{
    if (m_runtime)
        m_runtime().applyPreferences();
}

RectF IslandController::shelfWindowFrame()
{
    return upFromGlobal(m_window->geometry());
}

std::optional<RectF> IslandController::shelfScreenFrame()
{
    QScreen* screen = m_window->screen();
    if (!screen)
        return std::nullopt;
    return upFromGlobal(screen->geometry());
}

RectF IslandController::currentIsland()
{
    return geometry().currentIsland(*this);
}

bool IslandController::wantsOpen()
{
    return m_open.wantsOpen();
}
