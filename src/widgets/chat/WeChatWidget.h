#pragma once

#include "foundation/ChatApp.h"
#include "widgets/IslandWidget.h"
#include "widgets/chat/ChatRecords.h"

#include <QColor>
#include <QImage>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class WeChatWatcher;

// The unread counts of the chosen chat apps: a row of small icons with badges beside the notch, a grid
// of icons (names beside them from 140 points wide) in a card, or a titled list of up to three apps in a
// card taller than 136 points. A click opens the app. The geometry is a set of functions of sizes and
// visuals, so it is tested without a painter. Main thread only.
class WeChatWidget final : public IslandWidget {
public:
    struct Environment {
        std::function<WeChatWatcher&()> watcher;
        // The chosen apps in order, never empty (Prefs::chatApps).
        std::function<std::vector<ChatApp>()> chatApps;
        // Monotonic seconds, for how long the chosen order is reused.
        std::function<double()> uptime;

        // The shared watcher, the shared preferences and the monotonic clock.
        static Environment standard();
    };

    struct Cell {
        ChatApp app = ChatApp::wechat;
        RectF rect;
        RectF icon;

        bool operator==(const Cell&) const = default;
    };
    struct EarSlot {
        ChatVisual visual;
        RectF rect;
        RectF icon;
    };
    // How the grid lays out n apps at a width.
    struct GridShape {
        int columns = 1;
        int rows = 1;
        double iconSide = 26;

        bool operator==(const GridShape&) const = default;
    };

    static const QColor& green();
    // Cards taller than this show the list.
    static constexpr double listAbove = 136;
    // Names stand beside grid icons from this width on.
    static constexpr double namesFrom = 140;
    // How long the chosen order is reused before it is read again; a change of the preferences is seen
    // at once.
    static constexpr double orderLifetime = 1;

    explicit WeChatWidget(const WidgetFields& fields, Environment environment = {});
    ~WeChatWidget() override;

    // Makes the registry build this widget for the wechat kind; false once the registry is built.
    static bool install();

    // The five visuals in the chosen order (apps without a visual skipped); any other list unchanged.
    std::vector<ChatVisual> cardApps(const std::vector<ChatVisual>& visuals) const;
    std::vector<ChatApp> bodyApps(const WidgetContext& ctx) const;
    // The grid cells of the apps; an empty list stands for the chosen apps.
    std::vector<Cell> cells(SizeF size, const std::vector<ChatApp>& apps) const;
    std::vector<EarSlot> earSlots(double width, double menuBar, const std::vector<ChatVisual>& visuals) const;
    static GridShape gridShape(std::size_t n, double width);

    // The badge's text: "" unless running; a label that is not a number as it is; else the count.
    static QString badgeLabel(const ChatVisual& visual);

    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<ChatVisual>& visuals) const;
    // The app's icon in the widget rectangle, dimmed when the app does not run; the placeholder tile with
    // the app's glyph when there is no icon or no install.
    void drawIcon(Surface& surface, const WidgetCanvas& canvas, const RectF& rect, const ChatVisual& item) const;
    // The card body alone on its plate over black, `scale` pixels per point; nothing for a size that is
    // not finite or has no pixels.
    std::optional<QImage> image(SizeF size, const std::vector<ChatVisual>& visuals, double scale) const;

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

private:
    WeChatWatcher& watcher() const { return m_env.watcher(); }
    // The chosen apps, read again after orderLifetime or a change of the preferences; reading it
    // allocates nothing in between, which keeps hover tests on every pointer move cheap.
    const std::vector<ChatApp>& chosen() const;
    std::vector<ChatVisual> visualsOf(const WidgetContext& ctx) const;
    // The cell of app i of n, without building the list.
    static Cell cellAt(SizeF size, std::size_t n, std::size_t i, ChatApp app);
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawGrid(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<ChatVisual>& shown) const;
    void drawList(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<ChatVisual>& shown) const;

    Environment m_env;
    mutable std::vector<ChatApp> m_chosen;
    mutable std::optional<double> m_chosenAt;
    mutable bool m_chosenStale = true;
    // Owns the preference-change observer.
    std::unique_ptr<QObject> m_observer;
};
