/*
 * Runs a text edit over an island widget, from taking the keyboard to handing it back. Beginning
 * an edit sets the callbacks first, then starts the editor, notes the outside window that had the
 * keyboard and watches for presses outside. Syncing afterwards moves the editor with its widget,
 * or ends the edit once the widget is no longer laid out. The editor's end callback leads to the
 * clean-up, which gives the noted window its activation back.
 */
#include "island/IslandWidgetText.h"

#include "platform/WindowServer.h"
#include "widgets/WidgetHost.h"

#include <QWidget>

IslandWidgetText::IslandWidgetText(WidgetTextPort& port)
    : m_port(port)
{
}

IslandWidgetText::~IslandWidgetText()
{
    // The subscribed handler captures this object, so it must be gone before the object is.
    removeEditorMonitor();
    // The views may outlive this object inside the island view; their callbacks must not reach it.
    m_editor.onEnded = [] { };
    m_editor.log = [](const QString&) { };
    if (EditorTextView* text = m_editor.text())
        text->onFirstPress = nullptr;
}

void IslandWidgetText::beginWidgetText(const WidgetEditorRequest& request)
{
    if (!m_port.islandOpen())
        return;
    m_port.holdOpen();
    if (!m_editor.attached())
        m_editor.attach(m_port.view());
    m_editor.log = [this](const QString& line) { m_port.logInput(line); };
    m_editor.onEnded = [this] { widgetEditorEnded(); };
    m_editor.text()->onFirstPress = [this] { m_port.takeKeyboard(m_editor.text()); };
    m_editor.begin(request);
    WidgetHost::setEditingKind(request.kind);
    m_port.clearPaintKey();
    syncWidgetEditor();
    if (!m_port.panelFocused()) {
        // The window that had the keyboard, unless one is remembered already or it is one of ours.
        const WindowServer* server = m_port.windowServer();
        if (server && !m_previous) {
            std::optional<ActiveWindow> active = server->activeWindow();
            if (active && active->ownerPID != m_port.ownPID()) {
                m_previous = active->number;
                m_port.notePreviousWindow(active->number);
            }
        }
    }
    m_port.takeKeyboard(m_editor.text());
    m_editor.text()->moveCursor(QTextCursor::End);
    if (!m_unsubscribe)
        m_unsubscribe = m_port.subscribeOutsidePresses([this] { m_editor.end(false); });
}

void IslandWidgetText::syncWidgetEditor()
{
    const std::optional<WidgetEditorRequest>& request = m_editor.request();
    if (!request)
        return;
    if (!m_port.laidOut(request->kind) || m_port.layoutEditing()) {
        m_editor.end(false);
        return;
    }
    // A widget that is laid out but has no visible canvas keeps its edit; the editor is placed
    // with no rectangle until a canvas returns.
    std::optional<WidgetCanvas> canvas = m_port.islandOpen() ? m_port.visibleCanvas(request->kind) : std::nullopt;
    m_editor.place(canvas ? std::optional<RectF>(canvas->rect(request->local)) : std::nullopt);
}

void IslandWidgetText::widgetEditorEnded()
{
    WidgetHost::setEditingKind(std::nullopt);
    removeEditorMonitor();
    m_port.clearPaintKey();
    if (m_port.panelFocused())
        m_port.giveUpKeyboard();
    // Emptied before the window is activated, so the next edit can note a different one.
    std::optional<std::int64_t> previous = std::exchange(m_previous, std::nullopt);
    if (previous && m_port.windowServer())
        m_port.windowServer()->activate(*previous);
}

void IslandWidgetText::removeEditorMonitor()
{
    // The member is emptied before the call, so a second call finds nothing to end.
    if (std::function<void()> unsubscribe = std::exchange(m_unsubscribe, {}))
        unsubscribe();
}
