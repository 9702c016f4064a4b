#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class KitLabel;
class QVBoxLayout;
class SettingsModel;
class WidgetSkinPicker;
enum class WidgetKind;

// The page of the widget selected in the Widgets tab: a header (icon, title, summary), the skin
// picker of a skinnable kind, the options card of a kind that has options, then the kind's own
// settings pane, or the placement card for a kind without one. Built again for every selection; the
// old page's views, and the view-models its pane made, go with it.
class WidgetDetail : public QWidget {
public:
    // Makes a kind's settings pane; the pane creates its own view-model and owns it. The kinds' own
    // pages register here; a kind without one, or whose factory throws or makes nothing, shows the
    // placement card.
    using PaneFactory = std::function<QWidget*(SettingsModel& model)>;
    // Registers (or with an empty function removes) a kind's pane.
    static void setPane(WidgetKind kind, PaneFactory factory);
    // The kind's pane: the registered one, else the placement card without a footer.
    static QWidget* pane(WidgetKind kind, SettingsModel& model);

    explicit WidgetDetail(SettingsModel& model, QWidget* parent = nullptr);

    // The kind shown.
    WidgetKind kind() const { return m_kind; }
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* summaryLabel() const { return m_summary; }
    // Null where the kind has none.
    WidgetSkinPicker* skinPicker() const { return m_picker; }
    QWidget* optionsCard() const { return m_options; }
    QWidget* paneView() const { return m_pane; }

private:
    void rebuild();

    SettingsModel& m_model;
    WidgetKind m_kind;
    QVBoxLayout* m_column;
    QWidget* m_page = nullptr;
    KitLabel* m_title = nullptr;
    KitLabel* m_summary = nullptr;
    WidgetSkinPicker* m_picker = nullptr;
    QWidget* m_options = nullptr;
    QWidget* m_pane = nullptr;
};
