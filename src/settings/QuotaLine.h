#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include "settings/kit/LayoutCheck.h"
#include <functional>
#include <optional>

// One quota window on the statistics page's board: a glowing dot in the level's colour, the window's
// name, a bar of the used share, the percentage and the time to reset. The colour follows the level
// (the percent rounded, halves away from zero): green below 60, yellow to 84, red above. A percent that
// is no number reads "—" and draws in the secondary gray. The reset text is worked out at each paint.
class QuotaLine : public QWidget, public LayoutCheck::Drawn {
public:
    static constexpr double spacing = 10;
    static constexpr double dotSize = 7;
    static constexpr double labelWidth = 118;
    static constexpr double barHeight = 5;
    static constexpr double percentWidth = 52;
    static constexpr double resetWidth = 96;
    // A fill for any percent above 0 is at least this wide, so a sliver of use still shows.
    static constexpr double minimumFill = 4;

    QuotaLine(QString label, double percent, std::optional<QDateTime> reset, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    double percent() const { return m_percent; }
    const std::optional<QDateTime>& reset() const { return m_reset; }

    // The level's colour; none for a percent that is no number.
    static std::optional<QColor> levelColor(double percent);
    // The fill's width on a track of `track` points.
    static double fillWidth(double track, double percent);
    // The drawn colour: the level's, or the secondary gray of the colour scheme.
    QColor color() const;
    QString percentText() const;
    QString resetText() const;
    // The reset column's width: the frame's, or the reset text's when that is wider.
    double resetColumn() const;
    // The bar's track inside the widget.
    QRectF trackRect() const;

    // The clock the reset text is measured against; the wall clock when unset (tests).
    static void setClock(std::function<QDateTime()> clock);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The label (cut at its column's end), the percentage and the reset text, where they are drawn.
    std::vector<LayoutCheck::DrawnText> drawnTexts() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    double m_percent;
    std::optional<QDateTime> m_reset;
};
