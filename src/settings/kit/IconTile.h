#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;
class KitTween;

// A page's or row's symbol on a rounded tile: gradient-filled in its tint when active, grey when not.
class IconTile : public QWidget {
public:
    IconTile(QString symbol, QColor tint, double size, bool active, QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return m_active; }
    double tileSize() const { return m_size; }
    QSize sizeHint() const override;

    // Draws a tile of `size` with its top-left corner at the origin; the shadow falls outside it.
    static void paint(QPainter& painter, const QString& symbol, const QColor& tint, double size, bool active,
        const QColor& secondary);

protected:
    void paintEvent(QPaintEvent*) override;

    QString m_symbol;
    QColor m_tint;
    double m_size;
    bool m_active;
};

// An active icon tile that leans toward the pointer: scaled to 1.08 and turned 2° anticlockwise about
// its centre while hovered, unless motion is reduced. It keeps room around the tile for the lean and
// the shadow, so its size hint is larger than the tile.
class SettingsIcon : public QWidget {
public:
    SettingsIcon(QString symbol, QColor tint, double size, QWidget* parent = nullptr);

    bool hovered() const { return m_hover; }
    // 0 at rest, 1 fully nudged.
    double nudge() const;
    double nudgeTarget() const;
    // Ends a running lean at once, for snapshots.
    void settle();
    QRectF tileRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setHover(bool hover);

    QString m_symbol;
    QColor m_tint;
    double m_size;
    bool m_hover = false;
    KitTween* m_tween;
};
