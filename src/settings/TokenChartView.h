#pragma once

#include "quota/TokenSeries.h"
#include "settings/TokenChartModel.h"

#include <QColor>
#include <QWidget>
#include <map>
#include <optional>
#include <string>

class KitTween;

// The token chart itself: stacked bars per slot, the two grid lines of the trailing axis, date labels
// under every few slots, and, while the pointer is over a slot, every other slot dimmed with a rule and
// a read-out of the slot's start and sum. It only paints what it is handed and its own hover slot.
class TokenChartView : public QWidget {
public:
    static constexpr double chartHeight = 170;
    static constexpr double hoverSeconds = 0.15;

    explicit TokenChartView(QWidget* parent = nullptr);

    // The series to draw, with the colour of each model name and the range its slots belong to.
    void setSeries(TokenSeries series, std::map<std::string, QColor> colors, TokenRange range);
    const TokenSeries& series() const { return m_series; }

    std::optional<int> hoverIndex() const { return m_hover; }
    // Kept across a new series: a slot without bars then shows no rule and every bar dimmed.
    void setHoverIndex(std::optional<int> hover);
    // The geometry as the next paint draws it.
    const TokenChartModel& model();
    // A bar's opacity as drawn now, between its old and new hover state while the change animates.
    double opacity(int slot) const;
    KitTween* hoverTween() const { return m_fade; }
    // The text over the rule for a slot: its start and its sum.
    QString readout(int slot) const;
    int paints() const { return m_paints; }

    // The date template of the range's slot labels.
    static QString slotTemplate(TokenRange range);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF plotRect() const;

    TokenSeries m_series;
    std::map<std::string, QColor> m_colors;
    TokenRange m_range = TokenRange::day;
    std::optional<int> m_hover;
    std::optional<int> m_fromHover;
    KitTween* m_fade;
    std::optional<TokenChartModel> m_model;
    int m_paints = 0;
};
