#pragma once

#include "cat/CatState.h"
#include "settings/kit/KitButton.h"

#include <QRect>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <vector>

class BrandSwitch;
class CatPreview;
class KitLabel;
class SettingsModel;
class Underlay;

// One mood of the gallery: its live cat, its name and what brings it on, on a dark rounded plate. The
// island's current mood wears an orange rim. Hovered, the tile rises 2 points (not under reduced
// motion) and casts an orange shadow, which the gallery leaves room for. A press runs the action.
class CatTile : public KitButton {
public:
    static constexpr double minimumHeight = 112;
    static constexpr double radius = 12;

    CatTile(CatState state, bool current, std::function<void()> action, QWidget* parent = nullptr);

    CatState state() const { return m_state; }
    bool current() const { return m_current; }
    void setCurrent(bool current);
    // The title as shown: the mood's name, with "···" for every mood but happy and error.
    static QString title(CatState state);
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* triggerLabel() const { return m_trigger; }
    QWidget* catFrame() const { return m_catFrame; }
    // Points the tile stands above its cell now.
    double lift() const;
    // How far the shadow reaches beyond the tile.
    static int shadowReach();

    // The cell the gallery gives the tile; the tile stands in it, raised by its lift.
    void setCell(const QRect& cell);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Where the plate is one flat colour: inside the rim, the focus ring and the corners' arcs.
    QRegion flatPlate() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    double hoverDuration(bool) const override { return 0.2; }
    void hoverChanged() override;

private:
    CatState m_state;
    bool m_current;
    std::function<void()> m_action;
    QWidget* m_catFrame;
    KitLabel* m_title;
    KitLabel* m_trigger;
    Underlay* m_shadow;
    QRect m_cell;
};

// Every mood of the cat, one tile each in mood order, in as many columns of at least 128 points as fit,
// 10 apart. The tiles (and their live cats) are made when the gallery first shows. A click shows that
// mood on the island for a while; the island's current mood (fishing without an island) is marked.
class CatGallery : public QWidget {
public:
    static constexpr double minimumColumn = 128;
    static constexpr double spacing = 10;

    explicit CatGallery(SettingsModel& model, QWidget* parent = nullptr);

    // The tiles, in mood order; empty until the gallery first shows.
    const std::vector<CatTile*>& tiles() const { return m_tiles; }
    // Makes the tiles now (what showing does).
    void build();
    // The mood the gallery marks as the island's.
    CatState currentMood() const;
    // Columns for a content width.
    static int columns(double width);
    // Room kept on every side for a raised tile and its shadow.
    static int bleed();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();
    // The tiles' rows for a width: each row's height.
    std::vector<int> rowHeights(int width) const;

    SettingsModel& m_model;
    std::vector<CatTile*> m_tiles;
};

// The cat's settings page: the hero with the cat in its current mood and the switch that puts the cat
// beside the closed notch, the desktop pet's card, and the gallery of moods.
class CatPane : public QWidget {
public:
    static constexpr double heroCatHeight = 76;
    static constexpr double galleryCatHeight = 46;

    explicit CatPane(SettingsModel& model, QWidget* parent = nullptr);

    CatPreview* heroCat() const { return m_heroCat; }
    QWidget* heroCatFrame() const { return m_heroFrame; }
    KitLabel* heroTitle() const { return m_heroTitle; }
    KitLabel* heroTrigger() const { return m_heroTrigger; }
    BrandSwitch* catSwitch() const { return m_switch; }
    CatGallery* gallery() const { return m_gallery; }
    // The desktop pet's card; null until that card's code registers it.
    QWidget* petCard() const { return m_petCard; }

private:
    void follow();

    SettingsModel& m_model;
    QWidget* m_heroFrame;
    CatPreview* m_heroCat;
    KitLabel* m_heroTitle;
    KitLabel* m_heroTrigger;
    BrandSwitch* m_switch;
    QWidget* m_petCard = nullptr;
    CatGallery* m_gallery;
};
