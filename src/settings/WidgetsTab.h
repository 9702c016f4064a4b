#pragma once

#include "settings/kit/TabScroll.h"

#include <QPointer>
#include <vector>

class QBoxLayout;
class QMessageBox;
class QVBoxLayout;
class PillButton;
class SettingsCard;
class SettingsModel;
class TabScroll;
class WidgetDetail;
class WidgetRow;
enum class WidgetKind;

// The Widgets tab: every widget kind in three cards by where it sits (beside the notch, below it, not
// in the island), one row each, next to (or, when narrow, above) the selected widget's page. Every
// change goes through the model's layout operations; the cards follow the model's published layout,
// rebuilt at the next turn of the event loop after it changes, since the control that changed it may
// be the row that moves away.
//
// The rows below the notch are listed in the order the ‹ › buttons move them, the grid's reading order
// (row, then column), after the terminals widget, which never moves.
class WidgetsTab : public WideContent {
public:
    static constexpr double maxWidth = 1100;
    static constexpr double splitWidth = 820;
    static constexpr double listWidth = 340;

    explicit WidgetsTab(SettingsModel& model, QWidget* parent = nullptr);
    ~WidgetsTab() override;

    // The whole tab: this content in its scrolling body.
    static TabScroll* make(SettingsModel& model);
    // Makes the settings window's Widgets tab this one.
    static void install();

    void setWide(bool wide) override;
    bool wide() const { return m_wide; }

    // The three cards, as shown now; the first and third are null while absent.
    SettingsCard* earCard() const { return m_earCard; }
    SettingsCard* bodyCard() const { return m_bodyCard; }
    SettingsCard* offCard() const { return m_offCard; }
    // Every row, card by card.
    const std::vector<WidgetRow*>& rows() const { return m_rows; }
    WidgetRow* row(WidgetKind kind) const;
    QWidget* list() const { return m_list; }
    WidgetDetail* detail() const { return m_detail; }
    QWidget* catTip() const { return m_catTip; }
    PillButton* resetButton() const { return m_reset; }
    // The confirmation while it is open.
    QMessageBox* resetDialog() const;

    // Builds the cards again from the model's layout now.
    void rebuildList();
    // Opens the reset confirmation.
    void confirmReset();

private:
    void scheduleRebuild();

    SettingsModel& m_model;
    QBoxLayout* m_columns;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    WidgetDetail* m_detail;
    SettingsCard* m_earCard = nullptr;
    SettingsCard* m_bodyCard = nullptr;
    SettingsCard* m_offCard = nullptr;
    QWidget* m_catTip = nullptr;
    PillButton* m_reset = nullptr;
    std::vector<WidgetRow*> m_rows;
    std::vector<QWidget*> m_cards;
    QPointer<QMessageBox> m_dialog;
    bool m_wide = false;
    bool m_rebuildPending = false;
};
