#pragma once

#include "foundation/ProviderID.h"
#include "quota/TokenSeries.h"
#include "widgets/IslandWidget.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QColor;
class UserDefaults;
enum class AgentID;

// How many tokens the user's AI tools used over the last 24 hours, 7 days or 30 days: the total, a bar
// chart over time and the top models, drawn from the token statistics' published buckets. A click
// moves to the next period, which is stored. While visible it asks for a rescan at once and every
// minute. Main thread only.
class TokenUseWidget final : public IslandWidget {
public:
    struct Sources {
        // The chart of the published buckets.
        std::function<TokenSeries(TokenRange, const QDateTime&)> series;
        // Whether any scan has finished since launch.
        std::function<bool()> scanned;
        // Asks for a rescan; the completion runs on the main thread when it is done, or never when a scan
        // was already under way.
        std::function<void(std::function<void()>)> refresh;
        std::function<std::vector<ProviderID>()> providers;
        std::function<bool(AgentID)> isOn;
        // Where the period is kept, under "tokenWidget.range".
        std::function<UserDefaults&()> defaults;
        // Calls `tick` every `seconds` until the handle is dropped.
        std::function<std::shared_ptr<void>(double seconds, std::function<void()> tick)> startTimer;

        static Sources standard();
    };

    struct Row {
        QString name;
        std::int64_t tokens = 0;
        double share = 0;
    };
    struct Summary {
        std::int64_t total = 0;
        std::vector<Row> rows;
        std::vector<std::int64_t> slotTotals; // tokens per slot of the period, oldest first
    };

    explicit TokenUseWidget(const WidgetFields& fields, Sources sources = Sources::standard());
    ~TokenUseWidget() override;

    static bool install();

    TokenRange range() const { return m_range; }
    bool timerRunning() const { return m_timer != nullptr; }
    Summary summary(const WidgetContext& ctx) const;
    // Sums of `g` slots each, oldest first; when the count is no multiple of g the oldest group is short.
    static std::vector<std::int64_t> grouped(const std::vector<std::int64_t>& slotTotals, int g);

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    std::int64_t revision() const override { return m_rev; }
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    void setVisible(bool visible) override;

private:
    void reload();
    void drawCard(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void histogram(Surface& surface, const WidgetCanvas& canvas, const RectF& rect,
        const std::vector<std::int64_t>& slotTotals) const;

    Sources m_sources;
    std::int64_t m_rev = 0;
    std::shared_ptr<void> m_timer;
    TokenRange m_range = TokenRange::day;
    // Timer ticks and refresh completions hold this weakly, so they do nothing once the widget is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
