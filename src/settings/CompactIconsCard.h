#pragma once

#include "settings/CapsuleTile.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class HoverPanel;
class KitLabel;
class PillButton;
class PillPicker;
class QTimer;
class SettingsModel;
enum class CompactCategory;
enum class CompactStyle;
enum class CompactVariant;
enum class HoverPanelEdge;

// The readouts beside the notch of the closed island, chosen per side: one style out of thirty and,
// where the style offers more than one, its variant. The card writes only the five "compact.*" user
// defaults; the island reads the same keys. Every change refreshes the preview in its collapsed state.
//
// While shown, the card is one viewer of the system statistics sampler (so the system readouts have
// values) and runs one timer that redraws every readout it shows, the open panel's included.
class CompactIconsCard : public QWidget {
public:
    struct Services {
        // The sampler's viewer count.
        std::function<void()> addViewer;
        std::function<void()> removeViewer;
        // The battery as the battery readouts show it; nothing draws them empty.
        std::function<std::optional<BatteryStatus>()> battery;
        std::function<QDateTime()> now;

        // The shared sampler; no battery: reading it may block the main thread.
        static Services standard();
    };

    // How often the readouts are drawn again while the card is shown.
    static constexpr int redrawMilliseconds = 3000;

    explicit CompactIconsCard(SettingsModel& model, QWidget* parent = nullptr);
    CompactIconsCard(SettingsModel& model, Services services, QWidget* parent = nullptr);
    ~CompactIconsCard() override;

    // The side's style; nothing while readouts are off or the side's key names no style.
    std::optional<CompactStyle> selection() const;
    // The side's variant as the island draws it: always one the style offers.
    CompactVariant currentVariant() const;
    // Stores the style (or none) for the side and clears the side's variant; a style turns readouts on.
    void select(std::optional<CompactStyle> style);
    // A variant tile's press: selects the style first when it is not the side's, then stores the
    // variant (the first one as the empty string).
    void chooseVariant(CompactStyle style, CompactVariant variant);
    // Readouts off and all four style and variant keys emptied.
    void reset();
    bool resetEnabled() const;
    // "无" without a selection, else the selected style's title.
    QString summary() const;

    std::optional<CompactCategory> filter() const { return m_filter; }
    void setFilter(std::optional<CompactCategory> filter);
    // The filter options' labels: each title with the number of styles it holds.
    static QString filterLabel(std::optional<CompactCategory> filter);

    // The hover panel of a style: none for a single-variant style, else its width.
    static std::optional<double> panelWidth(CompactStyle style);
    // Towards which side the panel of the tile in grid column n mod 4 opens.
    static HoverPanelEdge panelEdge(int position);

    // A tile that sounds "ui.select" before it runs `action`.
    CapsuleTile* capsuleButton(
        CompactStyle style, CompactVariant variant, const QString& title, bool selected, std::function<void()> action);
    // A style's tile in the grid with its variant panel opening towards `edge`.
    CapsuleTile* tile(CompactStyle style, HoverPanelEdge edge);

    PillButton* resetButton() const { return m_reset; }
    KitLabel* summaryLabel() const { return m_summary; }
    PillPicker* filterPicker() const { return m_filterPicker; }
    PillPicker* sidePicker() const { return m_sidePicker; }
    // The chip of the side's readout; hidden without a selection.
    QWidget* chip() const { return m_chip; }
    QAbstractButton* clearButton() const { return m_clear; }
    // The style tiles in table order, and the category sections.
    const std::vector<CapsuleTile*>& styleTiles() const { return m_styleTiles; }
    QWidget* section(CompactCategory category) const;
    HoverPanel* panel(CompactStyle style) const;
    // The variant tiles of a style's panel while it exists.
    std::vector<CapsuleTile*> variantTiles(CompactStyle style) const;
    QTimer* redrawTimer() const { return m_timer; }
    bool countsAsViewer() const { return m_viewing; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UserDefaults& defaults() const;
    void changed();
    void redraw();
    QWidget* makePanel(CompactStyle style);
    void track(CapsuleTile* tile);

    SettingsModel& m_model;
    Services m_services;
    std::optional<CompactCategory> m_filter;
    PillButton* m_reset = nullptr;
    // The filter and the reset pill: side by side, or the pill under the filter in a narrow card.
    class QBoxLayout* m_top = nullptr;
    KitLabel* m_summary = nullptr;
    PillPicker* m_filterPicker = nullptr;
    PillPicker* m_sidePicker = nullptr;
    QWidget* m_chip = nullptr;
    QWidget* m_chipReadout = nullptr;
    KitLabel* m_chipTitle = nullptr;
    QAbstractButton* m_clear = nullptr;
    std::vector<CapsuleTile*> m_styleTiles;
    std::map<CompactCategory, QWidget*> m_sections;
    std::map<CompactStyle, HoverPanel*> m_panels;
    // Each open panel's variant grid.
    std::map<CompactStyle, QPointer<CapsuleGrid>> m_panelContent;
    std::vector<QPointer<CapsuleTile>> m_live;
    ReadoutMoment m_moment;
    QTimer* m_timer = nullptr;
    bool m_viewing = false;
};
