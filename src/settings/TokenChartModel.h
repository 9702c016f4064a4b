#pragma once

#include "quota/TokenSeries.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The token chart's geometry, with no painter: per-slot sums, the top, the stacked bar rectangles with
// their colour and opacity, which slots carry a date label, and the slot under a point. Every slot keeps
// its place on the axis whether or not it has bars. Rectangles are in widget points, y down.
class TokenChartModel {
public:
    // A bar takes this share of its slot's width, centred.
    static constexpr double barShare = 0.72;
    // Bars outside the hovered slot.
    static constexpr double dimmedOpacity = 0.45;

    struct Bar {
        int slot = 0;
        std::string model;
        QRectF rect;
        QColor color;
    };

    TokenChartModel(const TokenSeries& series, const std::map<std::string, QColor>& colors, const QRectF& plot);

    int slotCount() const { return m_slots; }
    const QRectF& plot() const { return m_plot; }
    // Tokens per slot (64-bit, saturating); bars whose slot lies outside the series are left out.
    const std::vector<std::int64_t>& sums() const { return m_sums; }
    // The largest slot sum, 0 without bars.
    std::int64_t top() const { return m_top; }
    // Stacked in the series' order within each slot, the first (largest model) at the bottom. None while
    // the top is 0.
    const std::vector<Bar>& bars() const { return m_bars; }
    // The slot's column across the whole plot.
    QRectF slotRect(int slot) const;
    // The slot whose column holds x (left edges belong to their slot); none outside the plot.
    std::optional<int> slotAt(double x) const;
    // The hovered slot when it is a slot of this series with at least one bar: the rule goes there.
    std::optional<int> ruleSlot(std::optional<int> hover) const;

    // A bar's opacity: full with no hover or in the hovered slot, dimmed elsewhere.
    static double opacity(int slot, std::optional<int> hover);
    // "000", "001", …: keys that keep the slots in order.
    static QString slotKey(int slot);
    // A key read back as a decimal integer (a leading sign allowed); none for anything else.
    static std::optional<int> slotIndex(const QString& key);
    // The slots that carry a date label: every stride-th slot (slots / 6 above 5 slots, else 1), offset
    // by half a stride.
    static std::vector<int> labelSlots(int count);

private:
    QRectF m_plot;
    int m_slots = 0;
    std::vector<std::int64_t> m_sums;
    std::int64_t m_top = 0;
    std::vector<Bar> m_bars;
};
