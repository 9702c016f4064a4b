#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// A round gauge of a used percent: a faint track, an arc from twelve o'clock growing clockwise in the
// level's colour, and the percent in the middle. The provider detail draws it at 56 points.
class QuotaRing : public QWidget {
public:
    QuotaRing(int percent, double size, QWidget* parent = nullptr);

    int percent() const { return m_percent; }
    void setPercent(int percent);
    QSize sizeHint() const override;

    // Red from 85, yellow from 60, green below (negative values too).
    static QColor color(int percent);
    // The whole number and a percent sign, not clamped: 150 reads "150%".
    static QString label(int percent);
    // Draws the ring in a square of `size` at the origin; `primary` is the scheme's foreground.
    static void paint(QPainter& painter, int percent, double size, const QColor& primary);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_percent;
    double m_size;
};
