#pragma once

#include <QWidget>
#include <optional>

class KitLabel;
class PillButton;
class SettingsModel;
class UserDefaults;
enum class CompactCategory;
enum class CompactStyle;
enum class CompactVariant;
enum class HoverPanelEdge;

// The readouts beside the notch of the closed island, chosen per side: one style out of thirty and,
// where the style offers more than one, its variant. The card writes only the five "compact.*" user
// defaults; the island reads the same keys. Every change refreshes the preview in its collapsed state.
class CompactIconsCard : public QWidget {
public:
    explicit CompactIconsCard(SettingsModel& model, QWidget* parent = nullptr);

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

    PillButton* resetButton() const { return m_reset; }
    KitLabel* summaryLabel() const { return m_summary; }

private:
    UserDefaults& defaults() const;
    void changed();

    SettingsModel& m_model;
    std::optional<CompactCategory> m_filter;
    PillButton* m_reset = nullptr;
    KitLabel* m_summary = nullptr;
};
