#pragma once

#include "widgets/stickies/StickyBoard.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

class KitLabel;
class PillButton;
class QDateTimeEdit;
class SettingsModel;
class SymbolButton;
class WidgetListCard;

// Turns the board's "StickiesDidChange" into a call of `changed`, counting them. The observer is owned
// by the model, so it goes with it.
class StickiesSettingsModel : public QObject {
public:
    explicit StickiesSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// One sticky note on the stickies page: check box, title and delete, and for an open note its due line
// ("设个时间", or the picker with "不设时间"). Every action names the note by id.
class StickySettingsRow : public QWidget {
public:
    StickySettingsRow(
        StickyBoard& board, std::function<double()> now, const StickyItem& item, QWidget* parent = nullptr);

    void show(const StickyItem& item);
    const StickyItem& item() const { return m_item; }

    // The picker's display form for an ICU date pattern of the interface language.
    static QString pickerFormat(const QString& pattern);

    SymbolButton* checkBox() const { return m_check; }
    KitLabel* titleLabel() const { return m_title; }
    SymbolButton* deleteButton() const { return m_delete; }
    QWidget* dueLine() const { return m_dueLine; }
    PillButton* setTimeButton() const { return m_setTime; }
    QDateTimeEdit* picker() const { return m_picker; }
    PillButton* noTimeButton() const { return m_noTime; }

private:
    void picked();

    StickyBoard& m_board;
    std::function<double()> m_now;
    StickyItem m_item;
    // The due time last put into the picker, or picked there.
    std::optional<double> m_pickerDue;
    SymbolButton* m_check;
    KitLabel* m_title;
    SymbolButton* m_delete;
    QWidget* m_dueLine;
    PillButton* m_setTime;
    QDateTimeEdit* m_picker;
    PillButton* m_noTime;
};

// The stickies widget's settings page: the placement card and the whole board with its add row. Built
// once; each "StickiesDidChange" (the board's minute post among them) updates it in place, rows kept by
// id and made only as they come into view, so a draft or a time being typed survives.
class StickiesSettingsPane : public QWidget {
public:
    // `now` is wall time, seconds since 1970: "设个时间" counts from it.
    StickiesSettingsPane(
        SettingsModel& model, StickyBoard& board, std::function<double()> now, QWidget* parent = nullptr);

    static QWidget* make(SettingsModel& model);

    void refresh();

    StickiesSettingsModel* live() const { return m_live; }
    // The rows that exist now, as listed; a long list has rows only around what is in view.
    std::vector<StickySettingsRow*> rows() const;
    const std::vector<StickyItem>& listed() const { return m_listed; }
    WidgetListCard* listCard() const { return m_list; }

private:
    StickyBoard& m_board;
    std::function<double()> m_now;
    StickiesSettingsModel* m_live;
    WidgetListCard* m_list;
    std::vector<StickyItem> m_listed;
};
