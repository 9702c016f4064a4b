/*
 * Stands in for the panel and the window server behind the widget text editor. Queries return
 * plain fields a test sets, while requests such as holdOpen() are counted or listed. Only the
 * keyboard calls feed back into a query: they flip what panelFocused() returns.
 */
#pragma once

#include "island/IslandWidgetText.h"
#include "platform/WindowServer.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace textfakes {

// Who has the keyboard, as the test says, and the windows given it back.
class FakeServer final : public WindowServer {
public:
    std::optional<ActiveWindow> active;
    std::vector<std::int64_t> activated;
    std::optional<std::vector<ServerWindow>> windows() const override { return std::nullopt; }
    std::optional<ActiveWindow> activeWindow() const override { return active; }
    bool activate(std::int64_t number) const override
    {
        // The interface makes activate() const, so recording needs the cast; it is defined only
        // while the object itself is not const, as with the port's server member.
        const_cast<FakeServer*>(this)->activated.push_back(number);
        return true;
    }
};

// An island for the widget text editor without a panel: what it is asked and what it hands back are
// the test's to set and read.
class FakeTextPort final : public WidgetTextPort {
public:
    QWidget* widget = nullptr;
    FakeServer server;
    bool open = true;
    bool focused = false;
    bool editing = false;
    bool laid = true;
    std::optional<WidgetCanvas> canvas = WidgetCanvas { .originX = 10, .topY = 250 };
    std::function<void()> outside;
    int unsubscribed = 0;
    int paintKeys = 0;
    int held = 0;
    std::vector<std::int64_t> noted;

    bool islandOpen() override { return open; }
    QWidget* view() override { return widget; }
    void holdOpen() override { ++held; }
    void logInput(const QString&) override { }
    void clearPaintKey() override { ++paintKeys; }
    bool panelFocused() override { return focused; }
    // Leaves server.active alone, so a test that needs both to agree sets that too.
    void takeKeyboard(QWidget*) override { focused = true; }
    void giveUpKeyboard() override { focused = false; }
    bool layoutEditing() override { return editing; }
    bool laidOut(WidgetKind) override { return laid; }
    std::optional<WidgetCanvas> visibleCanvas(WidgetKind) override { return canvas; }
    std::function<void()> subscribeOutsidePresses(std::function<void()> handler) override
    {
        // Holds one handler: a second subscription replaces the first.
        outside = std::move(handler);
        // Counts each call but leaves outside set, so a test can still invoke it afterwards. It
        // captures this, so the port must outlive it.
        return [this] { ++unsubscribed; };
    }
    const WindowServer* windowServer() override { return &server; }
    void notePreviousWindow(std::int64_t number) override { noted.push_back(number); }
    std::int64_t ownPID() override { return 42; }
};

}

using textfakes::FakeServer;
using textfakes::FakeTextPort;
