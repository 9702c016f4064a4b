#pragma once

#include <QObject>
#include <functional>

class QPainter;
class QWidget;

// Paints what belongs below a widget but reaches beyond it (shadows, glows) on the widget's parent,
// just before the parent paints, since Qt clips a widget's own painting to its rectangle. The painter
// handed to `paint` has its origin at the widget's top-left corner. `reach` is how far beyond the
// widget the painting may go, in points.
class Underlay : public QObject {
public:
    Underlay(QWidget* owner, int reach, std::function<void(QPainter&)> paint);

    // Asks the parent to repaint the area below the widget.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();

    QWidget* m_owner;
    QWidget* m_parent = nullptr;
    int m_reach;
    std::function<void(QPainter&)> m_paint;
};
