#pragma once

#include "foundation/ProviderID.h"

#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;
class StatsModel;

// The quota card's content on the statistics page: one block per tool whose quota has a reading, in
// the order Grok, Codex, Claude Code and only when the user chose it. Each block is the tool's badge,
// name, plan and stale note, then one quota line per window. Rebuilt from the clients' readings at every
// quota revision of the statistics model; it shows no errors, a tool without a reading simply has no
// block.
class QuotaBoard : public QWidget {
public:
    using Providers = std::function<std::vector<ProviderID>()>;

    QuotaBoard(StatsModel& stats, Providers providers, QWidget* parent = nullptr);

    // The tools shown now, top to bottom.
    const std::vector<ProviderID>& shown() const { return m_shown; }
    // The block of a shown tool (its hover wrapper); none when the tool has no block.
    QWidget* block(ProviderID provider) const;
    // Rebuilds the blocks from the current readings.
    void rebuild();

    static QString fullName(ProviderID provider);
    // Plan names worth showing: not empty, not "—" and not "GrokBuild" (Grok's name for every plan).
    static bool showsPlan(const QString& plan);

private:
    StatsModel& m_stats;
    Providers m_providers;
    QVBoxLayout* m_layout;
    std::vector<ProviderID> m_shown;
    std::vector<QWidget*> m_blocks;
};
