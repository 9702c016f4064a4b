#pragma once

#include "foundation/Geometry.h"
#include "foundation/WidgetCanvas.h"
#include "island/WidgetEditor.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;
class WindowServer;

// What the island's text editing needs of its island; the island implements it over its panel, tests
// give a fake. Nothing has a default: a port that left one out would leave typing half wired.
class WidgetTextPort {
public:
    virtual ~WidgetTextPort() = default;
    // Open enough for typing: a snapshot being rendered or the open progress above 0.9; with a settings
    // preview state, that state is the open one.
    virtual bool islandOpen() = 0;
    // The island view the editor's views live in.
    virtual QWidget* view() = 0;
    // Holds the island open while typing.
    virtual void holdOpen() = 0;
    virtual void logInput(const QString& line) = 0;
    // Forces the next frame to be drawn.
    virtual void clearPaintKey() = 0;
    // The panel has the keyboard; taking it focuses `view`; giving it up drops it.
    virtual bool panelFocused() = 0;
    virtual void takeKeyboard(QWidget* view) = 0;
    virtual void giveUpKeyboard() = 0;
    // The layout edit mode is on.
    virtual bool layoutEditing() = 0;
    // The widget is laid out, and its canvas this frame when that canvas shows.
    virtual bool laidOut(WidgetKind kind) = 0;
    virtual std::optional<WidgetCanvas> visibleCanvas(WidgetKind kind) = 0;
    // Subscribes to presses outside the island (other applications' windows); the function returned
    // ends the subscription, and an empty one means someone else watches them.
    virtual std::function<void()> subscribeOutsidePresses(std::function<void()> handler) = 0;
    // Where the active window is read and given back (EWMH); nothing where no window can be given back.
    virtual const WindowServer* windowServer() = 0;
    // Hands the noted window to the island's session area too, which gives it back when the island closes.
    virtual void notePreviousWindow(std::int64_t number) = 0;
    // This process's id: its own windows are never noted.
    virtual std::int64_t ownPID() = 0;
};

// The island's side of the widget text editor: beginning an edit over a widget with the keyboard taken
// from whichever window had it, keeping the editor glued to the widget every frame, and giving the
// keyboard back when the edit ends. Main thread.
class IslandWidgetText {
public:
    explicit IslandWidgetText(WidgetTextPort& port);
    ~IslandWidgetText();

    void beginWidgetText(const WidgetEditorRequest& request);
    void syncWidgetEditor();
    void widgetEditorEnded();
    void removeEditorMonitor();

    WidgetEditor& editor() { return m_editor; }
    std::optional<std::int64_t> previousWindow() const { return m_previous; }
    bool hasEditorMonitor() const { return bool(m_unsubscribe); }

private:
    WidgetTextPort& m_port;
    WidgetEditor m_editor;
    // The window that had the keyboard before the island took it.
    std::optional<std::int64_t> m_previous;
    std::function<void()> m_unsubscribe;
};
