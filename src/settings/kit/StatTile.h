#pragma once

#include "settings/kit/KitButton.h"

#include <QColor>
#include <functional>

class CardSurface;
class KitLabel;
class SymbolView;

// A card-like tile with a symbol, a title, a large value and a caption. With an action it is pressable:
// under the pointer it highlights, lifts by a point (not under reduce motion) and shows a chevron.
// Without one it is inert.
class StatTile : public KitButton {
public:
    StatTile(const QString& title, const QString& value, const QString& caption, const QString& symbol, QColor tint,
        std::function<void()> action, QWidget* parent = nullptr);

    // How far the tile is lifted now, 0 to 1 point.
    double lift() const;
    // Ends a running hover change at once, for snapshots.
    void settle();
    CardSurface* surface() const { return m_surface; }
    KitLabel* valueLabel() const { return m_value; }
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* captionLabel() const { return m_caption; }
    // The chevron, only with an action.
    SymbolView* chevron() const { return m_chevron; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    bool acceptsHover() const override { return bool(m_action); }
    double hoverDuration(bool becoming) const override { return becoming ? 0.18 : 0.25; }
    void hoverChanged() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeSurface();

    std::function<void()> m_action;
    CardSurface* m_surface;
    KitLabel* m_title;
    KitLabel* m_value;
    KitLabel* m_caption;
    SymbolView* m_chevron = nullptr;
};
