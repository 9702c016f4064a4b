/*
 * Turns a token series and a plot rectangle into chart geometry once, in the constructor, and
 * answers questions about slots from it afterwards. The slot sums come first, then the largest
 * sum, then the rectangles scaled against it, so the tallest stack fills the plot. The other
 * methods map between x positions, slots, keys and labels and change no state.
 */
#include "settings/TokenChartModel.h"

#include "settings/ModelPalette.h"

#include <algorithm>
#include <cmath>

TokenChartModel::TokenChartModel(
    const TokenSeries& series, const std::map<std::string, QColor>& colors, const QRectF& plot)
    : m_plot(plot)
    , m_slots(int(series.starts.size()))
    , m_sums(series.starts.size(), 0)
{
    for (const TokenBar& bar : series.bars) {
        if (bar.index < 0 || bar.index >= m_slots)
            continue;
        m_sums[bar.index] = TokenCounts::saturatingAdd(m_sums[bar.index], bar.tokens);
    }
    for (std::int64_t sum : m_sums)
        m_top = std::max(m_top, sum);
    // Leaves before anything is divided by the slot count or the top; no rectangles are made then.
    if (m_top <= 0 || m_slots == 0)
        return;

    const double slotWidth = plot.width() / m_slots;
    const double barWidth = slotWidth * barShare;
    // Stacked from the plot's floor up, in the order the series lists each slot's bars.
    std::vector<double> floors(m_slots, plot.bottom());
    m_bars.reserve(series.bars.size());
    for (const TokenBar& bar : series.bars) {
        if (bar.index < 0 || bar.index >= m_slots || bar.tokens <= 0)
            continue;
        // With a top of 200 and a plot 100 high, bars of 150 and 50 in one slot get heights 75 and
        // 25; the second stands on the first and ends at the plot's top.
        double height = double(bar.tokens) / double(m_top) * plot.height();
        double left = plot.left() + slotWidth * bar.index + (slotWidth - barWidth) / 2;
        double& floor = floors[bar.index];
        auto color = colors.find(bar.model);
        m_bars.push_back(Bar { bar.index, bar.model, QRectF(left, floor - height, barWidth, height),
            color == colors.end() ? ModelPalette::gray() : color->second });
        floor -= height;
    }
}

QRectF TokenChartModel::slotRect(int slot) const
{
    if (m_slots == 0)
        return {};
    double width = m_plot.width() / m_slots;
    return QRectF(m_plot.left() + width * slot, m_plot.top(), width, m_plot.height());
}

std::optional<int> TokenChartModel::slotAt(double x) const
{
    if (m_slots == 0 || !(m_plot.width() > 0) || !std::isfinite(x) || x < m_plot.left() || x >= m_plot.right())
        return std::nullopt;
    int slot = int(std::floor((x - m_plot.left()) / (m_plot.width() / m_slots)));
    // Rounding in the division can push an x just left of the right edge up to m_slots, which is
    // no slot.
    return std::clamp(slot, 0, m_slots - 1);
}

std::optional<int> TokenChartModel::ruleSlot(std::optional<int> hover) const
{
    if (!hover || *hover < 0 || *hover >= m_slots || m_sums[*hover] <= 0)
        return std::nullopt;
    return hover;
}

double TokenChartModel::opacity(int slot, std::optional<int> hover)
{
    return !hover || *hover == slot ? 1.0 : dimmedOpacity;
}

QString TokenChartModel::slotKey(int slot)
{
    return QString::asprintf("%03d", slot);
}

std::optional<int> TokenChartModel::slotIndex(const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Base 10 is fixed, so the leading zeros of a key like "010" do not make it octal.
    int value = key.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::vector<int> TokenChartModel::labelSlots(int count)
{
    // 24 slots give a stride of 4 and an offset of 2, so slots 2, 6, 10, 14, 18 and 22 are
    // labelled.
    const int stride = count > 5 ? count / 6 : 1;
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (i % stride == stride / 2)
            out.push_back(i);
    return out;
}
