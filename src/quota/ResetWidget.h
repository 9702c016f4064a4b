#pragma once

#include "widgets/IslandWidget.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

enum class AgentID;

// When the user's quotas start afresh: in the body every coming reset of every followed provider,
// soonest first, with the time left until the first in large type; in an ear the primary quota's reset
// date. It keeps nothing and takes no clicks; every draw works the list out from the frame's context.
// Main thread only.
class ResetWidget final : public IslandWidget {
public:
    struct Sources {
        std::function<bool(AgentID)> isOn;

        static Sources standard();
    };

    struct Reset {
        QString agent;
        std::optional<QImage> mark;
        QString window;
        QDateTime date;
    };

    static constexpr double icon = 14;
    static constexpr double iconGap = 4;

    explicit ResetWidget(const WidgetFields& fields, Sources sources = Sources::standard());

    static bool install();

    // Every reset later than the frame's time, soonest first; equal times keep the lines' order.
    std::vector<Reset> resets(const WidgetContext& ctx) const;
    // "重置日期: %@" with the date text.
    static QString label(const QString& date);
    // The tall layout's big figure and its unit for the time until `date`.
    static std::pair<QString, QString> countdown(const QDateTime& date, const QDateTime& now);

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;

private:
    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;

    Sources m_sources;
};
