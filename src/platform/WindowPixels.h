#pragma once

#include <QImage>
#include <QRect>
#include <memory>

class QWidget;

// Puts a small picture straight onto the window a widget shows in, past Qt's repaint: for a sprite that
// changes on its own many times a second, where a repaint would cost a round trip to the display and a
// pass over the widget tree for a few hundred pixels. What is put is written into the window's backing
// store as well, so whatever Qt later shows from it there (an expose, a flush beside it) is the same
// picture. Main thread only.
class WindowPixels {
public:
    virtual ~WindowPixels() = default;

    // Shows `pixels` (premultiplied ARGB, the widget's device pixels) over widget rectangle `area`
    // (points, y down), once sent. False, with nothing shown, when it cannot be done now: the caller
    // repaints the ordinary way.
    virtual bool put(const QRect& area, const QImage& pixels) = 0;
    // Sends what was put since the last send to the display, in one write.
    virtual void send() = 0;

    // For the window `widget` lies in on an X11 display; null elsewhere (the offscreen platform,
    // Wayland without XWayland), where every repaint goes through Qt.
    static std::unique_ptr<WindowPixels> x11(QWidget& widget);
};

// A window that is a picture of its own, for tests: puts land in `screen` (the widget's device pixels)
// while `accepts` holds.
class FakeWindowPixels final : public WindowPixels {
public:
    QImage screen;
    bool accepts = true;
    int puts = 0;

    bool put(const QRect& area, const QImage& pixels) override;
    void send() override { }
};
