#pragma once

#include "settings/kit/KitButton.h"
#include "widgets/WidgetKind.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class Chip;
class HoverPanel;
class IconTile;
class KitLabel;
class MiniSwitch;
class SettingsModel;
class SkinThumbnailCache;
class SymbolView;
class Underlay;
enum class HoverPanelEdge;

// The headings of the widget library, in its order; raw values are the case names. Every widget kind
// belongs to exactly one.
enum class WidgetCategory { time, system, weather, ai, media, productivity };

namespace WidgetCategories {
inline constexpr std::array<WidgetCategory, 6> allCases = { WidgetCategory::time, WidgetCategory::system,
    WidgetCategory::weather, WidgetCategory::ai, WidgetCategory::media, WidgetCategory::productivity };
QString rawValue(WidgetCategory category);
// Localised now.
QString title(WidgetCategory category);
// The kinds under the heading, in the library's order.
const std::vector<WidgetKind>& kinds(WidgetCategory category);
WidgetCategory of(WidgetKind kind);
}

// One side of the notch: a chip for "none" and one per kind that fits an ear, in kind order. The chip of
// the kind already there takes it out of the island; another kind's chip moves that kind into the ear
// and sends the ear's former widget to the end of the body.
class EarPickerRow : public QWidget {
public:
    EarPickerRow(SettingsModel& model, Placement placement, QWidget* parent = nullptr);

    Placement placement() const { return m_placement; }
    // The kinds the layout holds in this ear.
    const std::vector<WidgetKind>& current() const;
    // "None" first, then the kinds' chips.
    const std::vector<Chip*>& chips() const { return m_chips; }
    // The kind of each chip after "none".
    const std::vector<WidgetKind>& chipKinds() const { return m_kinds; }

private:
    void follow();

    SettingsModel& m_model;
    Placement m_placement;
    std::vector<Chip*> m_chips;
    std::vector<WidgetKind> m_kinds;
};

// One widget of the library: pressing it puts the widget into the island (at the end of the body) or
// takes it out. It tells where the widget sits, opens the widget's own page through its detail button
// and, for widgets with skins, offers the skins in a hover panel.
class WidgetToggleCard : public KitButton {
public:
    static constexpr double radius = 12;
    static constexpr int padding = 11;
    // The skin panel's width for a number of skins.
    static double panelWidth(int skins);

    // The skin panel's thumbnails come from `thumbnails`, the program's shared cache when null.
    WidgetToggleCard(SettingsModel& model, WidgetKind kind, std::function<void()> onDetail, HoverPanelEdge edge,
        SkinThumbnailCache* thumbnails = nullptr, QWidget* parent = nullptr);

    WidgetKind kind() const { return m_kind; }
    HoverPanelEdge edge() const { return m_edge; }
    bool inIsland() const;
    // Where the widget sits, as the card says it.
    QString placeText() const;
    KitLabel* placeLabel() const { return m_place; }
    MiniSwitch* toggle() const { return m_switch; }
    IconTile* icon() const { return m_icon; }
    QAbstractButton* detailButton() const { return m_detail; }
    // None for a kind without skins.
    HoverPanel* skinHover() const { return m_panel; }
    // The panel's content, made afresh: the title and one tile per skin.
    QWidget* skinPanel();
    int skinTick() const { return m_skinTick; }
    // A skin tile's press.
    void chooseSkin(const QString& id);
    // Points the card stands raised now.
    double lift() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    double hoverDuration(bool becoming) const override { return becoming ? 0.18 : 0.25; }
    void hoverChanged() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void follow();
    void press();
    QRectF plate() const;

    SettingsModel& m_model;
    WidgetKind m_kind;
    std::function<void()> m_onDetail;
    HoverPanelEdge m_edge;
    SkinThumbnailCache* m_thumbnails;
    int m_skinTick = 0;
    IconTile* m_icon;
    MiniSwitch* m_switch;
    KitLabel* m_title;
    KitLabel* m_place;
    QAbstractButton* m_detail = nullptr;
    SymbolView* m_detailSymbol = nullptr;
    HoverPanel* m_panel = nullptr;
    Underlay* m_shadow;
    std::vector<QWidget*> m_skinTiles;
};

// The library column's card while the preview is open: the widgets beside the notch, then every
// widget kind once, by heading.
class ExpandedLibrary : public QWidget {
public:
    explicit ExpandedLibrary(SettingsModel& model, QWidget* parent = nullptr, SkinThumbnailCache* thumbnails = nullptr);

    EarPickerRow* earRow(Placement side) const { return side == Placement::rightEar ? m_right : m_left; }
    // Every card, heading by heading.
    const std::vector<WidgetToggleCard*>& cards() const { return m_cards; }
    WidgetToggleCard* card(WidgetKind kind) const;
    // Which way the skin panel of the card at position n of its heading opens.
    static HoverPanelEdge edgeAt(int position);

private:
    EarPickerRow* m_left;
    EarPickerRow* m_right;
    std::vector<WidgetToggleCard*> m_cards;
};
