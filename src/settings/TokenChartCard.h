#pragma once

#include "foundation/ProviderID.h"
#include "quota/TokenSeries.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class KitLabel;
class PillPicker;
class StatsModel;
class TokenChartView;
class LegendGrid;

// The token card of the statistics page: a range picker and a one-line summary over one of three
// states: reading (no scan finished since launch), the data (legend, chart, totals) or the empty range
// (a sleeping cat and what the last scan found per tool). Everything is read again from the token
// statistics whenever the statistics model publishes; the card keeps only the chart's hover slot.
class TokenChartCard : public QWidget {
public:
    enum class State { reading, data, empty };

    // Where the card reads the token statistics; the shared ones when left empty.
    struct Sources {
        std::function<TokenSeries(TokenRange, const QDateTime&)> series;
        // Seconds since 1970 of the last finished scan.
        std::function<std::optional<double>()> scannedAt;
        std::function<std::map<ProviderID, TokenSourceStatus>()> sources;
        std::function<QDateTime()> now;

        static Sources standard();
    };

    // The legend lists this many models at most; the chart colours all of them.
    static constexpr int legendLimit = 10;

    TokenChartCard(StatsModel& stats, std::optional<int> hoverIndex = std::nullopt, Sources sources = {},
        QWidget* parent = nullptr);

    State state() const { return m_state; }
    PillPicker* picker() const { return m_picker; }
    KitLabel* summary() const { return m_summary; }
    TokenChartView* chart() const { return m_chart; }
    QWidget* legend() const;
    // The models the legend lists now, in order.
    std::vector<std::string> legendModels() const;
    QWidget* readingView() const { return m_reading; }
    QWidget* dataView() const { return m_data; }
    QWidget* emptyView() const { return m_empty; }
    KitLabel* updatedLabel() const { return m_updated; }
    // The source lines of the empty state, Codex, Claude, Grok.
    QStringList sourceLines() const;

    // Reads the series again and shows the state it calls for.
    void reload();

    // A label over a token count's short form.
    static QWidget* stat(const QString& label, std::int64_t value);
    // What the last scan found for a tool.
    static QString sourceLine(ProviderID provider, const std::optional<TokenSourceStatus>& status);
    static QString shortName(ProviderID provider);
    static QString pickerLabel(TokenRange range);
    static QString bucketLabel(TokenRange range);

private:
    void buildEmptyState();

    StatsModel& m_stats;
    Sources m_sources;
    State m_state = State::reading;
    PillPicker* m_picker;
    KitLabel* m_summary;
    QWidget* m_reading;
    QWidget* m_data;
    QWidget* m_empty;
    LegendGrid* m_legend;
    TokenChartView* m_chart;
    QWidget* m_totals;
    KitLabel* m_updated;
    std::vector<KitLabel*> m_sourceLabels;
};
