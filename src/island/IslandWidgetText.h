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
// give a fake.
class WidgetTextPort {
public:
    virtual ~WidgetTextPort() = default;
    // Open enough for typing: a snapshot being rendered or the open progress above 0.9; with a settings
    // preview state, that state is the open one.
    virtual bool islandOpen() = 0;
    // The island view the editor's views live in.
    virtual QWidget* view() = 0;
    // Holds the island open, as after a click, with the outside-click monitors installed.
    virtual void holdOpen() { }
    virtual void logInput(const QString& /*line*/) { }
    // Forces the next frame to be drawn.
    virtual void clearPaintKey() { }
    // The panel has the keyboard; taking it focuses `view`; giving it up drops it.
    virtual bool panelFocused() = 0;
    virtual void takeKeyboard(QWidget* view) = 0;
    virtual void giveUpKeyboard() = 0;
    // A session row's ask field is being edited on this island.
    virtual bool askFieldEditing() { return false; }
    // The layout edit mode is on.
    virtual bool layoutEditing() { return false; }
    // The widget's canvas this frame, when it is laid out and its canvas shows.
    virtual bool laidOut(WidgetKind /*kind*/) { return false; }
    virtual std::optional<WidgetCanvas> visibleCanvas(WidgetKind /*kind*/) { return std::nullopt; }
    // Subscribes to presses outside the island (other applications' windows); the function returned
    // ends the subscription.
    virtual std::function<void()> subscribeOutsidePresses(std::function<void()> /*handler*/) { return {}; }
    // Where the active window is read and given back (EWMH), and this process's id.
    virtual const WindowServer* windowServer() { return nullptr; }
    // Hands the noted window to the island's session area too, which gives it back when the island closes.
    virtual void notePreviousWindow(std::int64_t /*number*/) { }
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
