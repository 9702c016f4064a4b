#pragma once

#include "settings/kit/KitButton.h"

#include <QWidget>
#include <optional>

class BrandSwitch;
class IconTile;
class KitLabel;
class KitTween;
class SettingsModel;
enum class Placement;
enum class WidgetKind;

// One of the row's ‹ › buttons: the symbol in a 22-point square, borderless.
class RowArrow : public KitButton {
public:
    RowArrow(QString symbol, QString tip, QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 22, 22 }; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
};

// One widget kind in the Widgets tab: its icon, title and summary, the ‹ › buttons of a widget below
// the notch, and the switch that puts it in or takes it out. A click (or Enter) selects the kind, whose
// page the tab then shows; Space works the switch. The row is one focusable element whose accessible
// name is the widget's title and which reports whether it is selected.
class WidgetRow : public QWidget {
    Q_OBJECT // the accessibility factory tells rows apart by class name
public:
    // What the ‹ › buttons may do, from the move order of the widgets below the notch.
    struct Moves {
        bool earlier = false;
        bool later = false;
    };

    // `moves` only for rows below the notch; none shows no buttons.
    WidgetRow(SettingsModel& model, WidgetKind kind, std::optional<Placement> placement, std::optional<Moves> moves,
        QWidget* parent = nullptr);

    WidgetKind kind() const { return m_kind; }
    bool placed() const { return m_placement.has_value(); }
    bool selected() const;
    // Shows the model's selection again.
    void followSelection();
    // 0 to 1, the selection's fill and border as they animate.
    double selection() const;

    IconTile* icon() const { return m_icon; }
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* summaryLabel() const { return m_summary; }
    RowArrow* earlierButton() const { return m_earlier; }
    RowArrow* laterButton() const { return m_later; }
    BrandSwitch* toggle() const { return m_toggle; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void select();

    SettingsModel& m_model;
    WidgetKind m_kind;
    std::optional<Placement> m_placement;
    IconTile* m_icon;
    KitLabel* m_title;
    KitLabel* m_summary;
    RowArrow* m_earlier = nullptr;
    RowArrow* m_later = nullptr;
    BrandSwitch* m_toggle;
    KitTween* m_tween;
    bool m_shownSelected = false;
};
