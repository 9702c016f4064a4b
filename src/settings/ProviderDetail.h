#pragma once

#include "foundation/QuotaRecords.h"

#include <QWidget>
#include <vector>

class ClaudeBridgeRows;
class PillButton;
class QVBoxLayout;
class SettingsModel;

// The "Checked quotas" card's content: one block per chosen provider that has a reading (ring, main
// window, reset, subscription end, staleness, plan, further windows), dividers between blocks, the
// Claude Code status-line rows while Claude Code is chosen, and Refresh Now. A block is rebuilt only
// when its reading changed, so the model's every-second refresh costs nothing when nothing moved.
class ProviderDetail : public QWidget {
public:
    explicit ProviderDetail(SettingsModel& model, QWidget* parent = nullptr);

    // The block of one reading; none without a snapshot.
    static QWidget* lineBlock(const QuotaReading& reading);
    // "37.3%", "40%": the main window's percent, the exact one when it is known.
    static QString mainPercent(const QuotaSnapshot& snapshot);
    // The long and short date forms of the reset times and the subscription end.
    static QString longDate(const QDateTime& moment);
    static QString shortDate(const QDateTime& moment);
    // The value of a further window's row: its percent, then when it resets if known.
    static QString windowValue(const QuotaWindow& window);

    // The blocks shown, top to bottom, and the divider above each (none above the first).
    std::vector<QWidget*> blocks() const;
    std::vector<QWidget*> dividers() const;
    ClaudeBridgeRows* bridgeRows() const { return m_bridge; }
    PillButton* refreshButton() const { return m_refresh; }
    // How many blocks were built since the detail was made.
    int builtBlocks() const { return m_built; }

    void update();

private:
    struct Block {
        QuotaReading reading;
        QWidget* divider;
        QWidget* block;
    };

    SettingsModel& m_model;
    QVBoxLayout* m_blockLayout;
    std::vector<Block> m_blocks;
    ClaudeBridgeRows* m_bridge;
    PillButton* m_refresh;
    int m_built = 0;
};
