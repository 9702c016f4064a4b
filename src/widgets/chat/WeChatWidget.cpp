/*
 * Decides which chat apps the widget shows and where each sits, and turns a pointer position into
 * a hover number or an app launch. visualsOf() takes the context's readings or, without them, the
 * watcher's, and cardApps() cuts a complete set down to the user's choice. cells() and earSlots()
 * place the result for painting and for click(). The chosen order is cached, and the other methods
 * reach it through chosen(), which decides when to read it again.
 */
#include "widgets/chat/WeChatWidget.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

constexpr double outer = 8;
// Twice reach, so neighbours grown by reach meet in the middle. A larger reach would make them
// overlap, and the lower index would win the shared strip.
constexpr double gap = 8;
// Hover and clicks reach a little beyond a cell, so the gaps between icons are not dead.
constexpr double reach = 4;

bool isRunning(const WeChatStatus& status)
{
    return status.state == WeChatStatus::State::running;
}

unsigned bitOf(ChatApp app)
{
    return 1u << static_cast<unsigned>(app);
}

// One low bit per app, 31 for five. bitOf() shifts by the enum value, so isAllFive() works only
// while the values run from 0 without gaps.
constexpr unsigned allApps = (1u << ChatApps::allCases.size()) - 1;

// Whether the apps of a list are exactly the five, each once.
template <typename List, typename AppOf> bool isAllFive(const List& list, AppOf appOf)
{
    if (list.size() != ChatApps::allCases.size())
        return false;
    unsigned seen = 0;
    for (const auto& item : list)
        seen |= bitOf(appOf(item));
    return seen == allApps;
}

}

WeChatWidget::Environment WeChatWidget::Environment::standard()
{
    Environment env;
    env.watcher = []() -> WeChatWatcher& { return WeChatWatcher::shared(); };
    env.chatApps = [] { return Prefs::shared().chatApps(); };
    env.uptime = [] {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed() / 1000.0;
    };
    return env;
}

WeChatWidget::WeChatWidget(const WidgetFields& fields, Environment environment)
    : IslandWidget(fields)
    , m_env(std::move(environment))
    , m_observer(std::make_unique<QObject>())
{
    // Fills only the members left empty, so a caller can replace the clock alone. Later calls rely
    // on all three being set.
    Environment standard = Environment::standard();
    if (!m_env.watcher)
        m_env.watcher = standard.watcher;
    if (!m_env.chatApps)
        m_env.chatApps = standard.chatApps;
    if (!m_env.uptime)
        m_env.uptime = standard.uptime;
    // The callback only marks the order stale; the next chosen() reads it. m_observer is declared
    // last and so destroyed first, before the flag written here.
    NotificationCenter::defaultCenter().addObserver(
        Prefs::didChange, m_observer.get(), [this](const Notification&) { m_chosenStale = true; });
}

WeChatWidget::~WeChatWidget() = default;

bool WeChatWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::wechat, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<WeChatWidget>(fields);
        });
}

const QColor& WeChatWidget::green()
{
    static const QColor color = QColor::fromRgb(7, 193, 96);
    return color;
}

const std::vector<ChatApp>& WeChatWidget::chosen() const
{
    const double now = m_env.uptime();
    // The last test covers a clock that runs backwards: with the order read at 10 and now at 4,
    // the age of -6 would pass as fresh. The reference returned points into the cache, so a later
    // call may change what it shows.
    if (m_chosenStale || !m_chosenAt || now - *m_chosenAt >= orderLifetime || now < *m_chosenAt) {
        m_chosen = m_env.chatApps();
        m_chosenAt = now;
        m_chosenStale = false;
    }
    return m_chosen;
}

QString WeChatWidget::title() const
{
    return L(QStringLiteral("聊天"));
}

double WeChatWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 88;
}

std::int64_t WeChatWidget::revision() const
{
    return watcher().revision();
}

std::vector<ChatVisual> WeChatWidget::visualsOf(const WidgetContext& ctx) const
{
    return ctx.chats.empty() ? watcher().visuals() : watcher().visuals(ctx.chats);
}

std::vector<ChatVisual> WeChatWidget::cardApps(const std::vector<ChatVisual>& visuals) const
{
    // A partial list, or one with duplicates, keeps its own order and length. Only the full set is
    // filtered: with two apps chosen, five visuals become two.
    if (!isAllFive(visuals, [](const ChatVisual& v) { return v.app; }))
        return visuals;
    std::vector<ChatVisual> out;
    for (ChatApp app : chosen()) {
        auto it = std::find_if(visuals.begin(), visuals.end(), [app](const ChatVisual& v) { return v.app == app; });
        if (it != visuals.end())
            out.push_back(*it);
    }
    return out;
}

std::vector<ChatApp> WeChatWidget::bodyApps(const WidgetContext& ctx) const
{
    std::vector<ChatApp> apps;
    for (const ChatVisual& visual : cardApps(visualsOf(ctx)))
        apps.push_back(visual.app);
    return apps;
}

WeChatWidget::GridShape WeChatWidget::gridShape(std::size_t n, double width)
{
    const bool wide = width >= namesFrom;
    GridShape shape;
    if (n <= 1) {
        shape.columns = 1;
        shape.iconSide = wide ? 34 : 26;
    } else {
        shape.columns = n == 2 || n == 4 ? 2 : n == 3 ? (wide ? 3 : 2) : 3;
        shape.iconSide = wide ? 22 : 20;
    }
    // Rounds up: five apps in 3 columns give (5 + 2) / 3 = 2 rows. For n = 0 the division gives 0,
    // and the max keeps 1 because cellAt() divides by the rows.
    shape.rows = std::max<int>(1, static_cast<int>((n + static_cast<std::size_t>(shape.columns) - 1)
                                      / static_cast<std::size_t>(shape.columns)));
    return shape;
}

WeChatWidget::Cell WeChatWidget::cellAt(SizeF size, std::size_t n, std::size_t i, ChatApp app)
{
    const GridShape shape = gridShape(n, size.width);
    // Four apps at 160 by 88 get two columns of (160 - 16 - 8) / 2 = 68 and two rows of (88 - 16 -
    // 8) / 2 = 32. Index 3 is column 1, row 1, so its cell starts at x 84, y 48.
    const double cw = (size.width - 2 * outer - gap * (shape.columns - 1)) / shape.columns;
    const double ch = (size.height - 2 * outer - gap * (shape.rows - 1)) / shape.rows;
    const std::size_t columns = static_cast<std::size_t>(shape.columns);
    const double column = static_cast<double>(i % columns);
    const double row = static_cast<double>(i / columns);
    const RectF rect { outer + column * (cw + gap), outer + row * (ch + gap), cw, ch };
    const double s = shape.iconSide;
    const double x = size.width >= namesFrom ? rect.x : rect.midX() - s / 2;
    return { app, rect, { x, rect.midY() - s / 2, s, s } };
}

std::vector<WeChatWidget::Cell> WeChatWidget::cells(SizeF size, const std::vector<ChatApp>& apps) const
{
    const std::vector<ChatApp>& list = apps.empty() ? chosen() : apps;
    std::vector<Cell> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(cellAt(size, list.size(), i, list[i]));
    return out;
}

std::vector<WeChatWidget::EarSlot> WeChatWidget::earSlots(
    double width, double menuBar, const std::vector<ChatVisual>& visuals) const
{
    const std::vector<ChatVisual> shown = cardApps(visuals);
    if (shown.empty() || !(width > 8))
        return {};
    // The icon side follows the menu bar between 14 and 18: a bar of 24 gives 14, one of 30 gives
    // 16, one of 40 gives 18.
    const double e = std::min(std::max(menuBar - 14, 14.0), 18.0);
    const double n = static_cast<double>(shown.size());
    std::vector<EarSlot> out;
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const RectF rect { static_cast<double>(i) * width / n, 0, width / n, menuBar };
        out.push_back({ shown[i], rect, { rect.midX() - e / 2, (menuBar - e) / 2, e, e } });
    }
    return out;
}

QString WeChatWidget::badgeLabel(const ChatVisual& visual)
{
    if (!isRunning(visual.status))
        return QString();
    // A label such as "12" or "+5" matches and gives way to the count, while "99+" does not match
    // and is shown. A running app with no unread messages yields "0", so callers test the count
    // themselves.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString& label = visual.status.label;
    if (!label.isEmpty() && !integer.match(label).hasMatch())
        return label;
    return QString::number(visual.status.count);
}

int WeChatWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement != Placement::body)
        return 0;
    // The same cells as bodyApps() and cells() give, counted without building either: the island asks
    // on every pointer move.
    std::size_t n = 0;
    if (ctx.chats.empty() || isAllFive(ctx.chats, [](const ChatReading& r) { return r.app; }))
        n = chosen().size();
    else
        n = ctx.chats.size();
    if (n == 0)
        n = chosen().size();
    // The app passed is a filler, since only the rectangle is used. Regions start at 1 because 0
    // means no cell.
    for (std::size_t i = 0; i < n; ++i)
        if (cellAt(size, n, i, ChatApp::wechat).rect.insetBy(-reach, -reach).contains(point))
            return static_cast<int>(i) + 1;
    return 0;
}

bool WeChatWidget::click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx)
{
    std::optional<ChatApp> app;
    if (placement == Placement::body) {
        for (const Cell& cell : cells(size, bodyApps(ctx)))
            if (cell.rect.insetBy(-reach, -reach).contains(point)) {
                app = cell.app;
                break;
            }
        if (!app)
            return false;
    } else {
        const std::vector<ChatVisual> visuals = visualsOf(ctx);
        for (const EarSlot& slot : earSlots(size.width, ctx.menuBar, visuals))
            if (slot.rect.contains(point)) {
                app = slot.visual.app;
                break;
            }
        // A click in the ear that hits no slot still picks an app: the first in chosen order that
        // runs with unread messages, else the first that can be opened. With 0 unread in the first
        // app and 3 in the second, the second is taken.
        if (!app) {
            const std::vector<ChatApp>& order = chosen();
            for (ChatApp candidate : order) {
                auto it = std::find_if(
                    visuals.begin(), visuals.end(), [candidate](const ChatVisual& v) { return v.app == candidate; });
                if (it != visuals.end() && isRunning(it->status) && it->status.count > 0) {
                    app = candidate;
                    break;
                }
            }
            if (!app)
                for (ChatApp candidate : order)
                    if (watcher().canOpen(candidate)) {
                        app = candidate;
                        break;
                    }
            if (!app)
                return false;
        }
    }
    const QString line = QStringLiteral("chat click ") + ChatApps::rawValue(*app);
    // An app that cannot be opened still returns true: the click found its target, and only the
    // log tells the two outcomes apart.
    if (watcher().canOpen(*app)) {
        WidgetHost::log(line);
        watcher().activate(*app);
    } else {
        WidgetHost::log(line + QStringLiteral(" not installed"));
    }
    return true;
}
