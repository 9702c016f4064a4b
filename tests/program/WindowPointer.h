#pragma once

#include "foundation/Geometry.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "program/ProgramFixture.h"

#include <QCursor>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cmath>

// Presses, moves and releases on one island's view, delivered through its panel's window as the window
// system delivers them, so the program's own outside-click monitor sees each press and Qt knows when the
// button is held. Points are island view points (origin bottom-left, y up).
class WindowPointer {
public:
    explicit WindowPointer(IslandController& island)
        : m_island(island)
    {
    }

    void press(PointF p) { send(QTest::MousePress, p); }
    void move(PointF p) { send(QTest::MouseMove, p); }
    void release(PointF p) { send(QTest::MouseRelease, p); }

    // A drag from the current point to `to` in small steps, the button held.
    void moveInSteps(PointF from, PointF to, int steps = 12)
    {
        for (int i = 1; i <= steps; ++i) {
            double t = double(i) / steps;
            move({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
            ProgramFixture::turn(16);
        }
    }

private:
    void send(QTest::MouseAction action, PointF p)
    {
        IslandView& view = *m_island.canvas();
        QPoint local(int(std::lround(p.x)), int(std::lround(view.height() - p.y)));
        QCursor::setPos(view.mapToGlobal(local));
        QWidget* top = view.window();
        QTest::mouseEvent(action, top->windowHandle(), Qt::LeftButton, Qt::NoModifier, view.mapTo(top, local));
    }

    IslandController& m_island;
};
