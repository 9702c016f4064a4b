#pragma once

#include "island/CompactStyle.h"
#include "settings/kit/KitButton.h"
#include "widgets/WidgetContext.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <functional>
#include <optional>

class KitTween;

// What the readout drawings of one card show: the time and the battery at the card's last redraw. The
// card that owns the tiles moves it on with its one timer and asks its tiles to draw again.
struct ReadoutMoment {
    QDateTime now;
    std::optional<BatteryStatus> battery;
};

// A clickable readout for the collapsed island: the readout drawn on its capsule, as the island draws
// it, over its name. Hovering grows the drawing by 12 % and casts a shadow; both, and a drawing wider
// than a narrow tile, need room, so the button keeps a bleed margin around its cell and is placed
// overlapping its neighbours' margins.
class CapsuleTile : public KitButton {
public:
    static constexpr int bleedAcross = 12;
    static constexpr int bleedTop = 6;
    static constexpr int bleedBottom = 18;

    CapsuleTile(CompactStyle style, CompactVariant variant, QString title, bool selected, std::function<void()> action,
        QWidget* parent = nullptr);

    CompactStyle style() const { return m_style; }
    CompactVariant variant() const { return m_variant; }
    const QString& title() const { return m_title; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    void setVariant(CompactVariant variant);
    // 0 away, 1 hovered, on the tile's curve (at once under reduced motion).
    double hoverProgress() const;

    // The drawing for a cell `cell` wide (the tile's width without its bleed): the readout rectangle
    // relative to the cell's left edge and the top of the preview, min(max(w − 6, 60), 112) wide for the
    // w = cell − 4 inside the preview's padding, centred, 36 high.
    static QRectF readoutRect(double cell);
    // The cell's own rectangle inside the tile's bounds.
    static QRectF cellRect(const QRectF& bounds);

    // The readout's moment; the drawing is made again at the next paint.
    void setMoment(const ReadoutMoment* moment);
    void redraw();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override;

private:
    void drawReadout(double width, double scale);

    CompactStyle m_style;
    CompactVariant m_variant;
    QString m_title;
    bool m_selected;
    KitTween* m_nudge;
    const ReadoutMoment* m_moment = nullptr;
    QImage m_readout;
    bool m_dirty = true;
};

// A grid of capsule tiles in equal columns. Each tile is placed over its cell grown by the tile's bleed
// margins, so neighbours overlap in those margins; the grid keeps the same margins around its cells so
// the outer tiles' growth and shadow stay inside it. A hovered tile is raised above its neighbours.
class CapsuleGrid : public QWidget {
public:
    // `cellWidth` fixes the cells' width; without one the columns share the width.
    CapsuleGrid(int columns, double columnSpacing, double rowSpacing, std::optional<double> cellWidth = std::nullopt,
        QWidget* parent = nullptr);

    void addTile(CapsuleTile* tile);
    const std::vector<CapsuleTile*>& tiles() const { return m_tiles; }
    // The cells' rectangles for a grid `width` wide.
    std::vector<QRectF> cells(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    double cellHeight() const;

    int m_columns;
    double m_columnSpacing;
    double m_rowSpacing;
    std::optional<double> m_cellWidth;
    std::vector<CapsuleTile*> m_tiles;
};
