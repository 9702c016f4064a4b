#pragma once

#include "settings/TokenChartCard.h"

#include <QWidget>

class PillButton;
class QuotaBoard;
class SettingsCard;
class SettingsModel;
class StatsModel;

// The usage statistics page of the AI tab: the quota card (one block per tool with a reading) and the
// token card, with a "Refresh Now" button that forces a rescan and a read of every installed tool. While
// it is shown the statistics model refreshes once and then every 20 s; hidden, nothing is refreshed.
class StatsPane : public QWidget {
public:
    // `model` is the settings model; the page reads its statistics model and quota providers. The token
    // card reads the shared token statistics unless `tokens` says otherwise (tests).
    explicit StatsPane(SettingsModel& model, QWidget* parent = nullptr, TokenChartCard::Sources tokens = {});
    ~StatsPane() override;

    StatsModel& stats() const { return m_stats; }
    PillButton* refreshButton() const { return m_refresh; }
    SettingsCard* quotaCard() const { return m_quotaCard; }
    SettingsCard* tokenCard() const { return m_tokenCard; }
    QuotaBoard* board() const { return m_board; }
    TokenChartCard* chartCard() const { return m_chart; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SettingsModel& m_model;
    StatsModel& m_stats;
    PillButton* m_refresh;
    SettingsCard* m_quotaCard;
    SettingsCard* m_tokenCard;
    QuotaBoard* m_board;
    TokenChartCard* m_chart;
    // Whether this page counts as one of the model's visible pages now; keeps appear and disappear paired.
    bool m_appeared = false;
};
