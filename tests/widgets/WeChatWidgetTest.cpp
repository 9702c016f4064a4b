/*
 * Tests the chat widget's body card and its ear strips: where cells and slots land, which app a
 * hover or click reaches, and what gets drawn. Each test runs on a fixture that builds a real
 * WeChatWatcher over fake sources and gives it to the widget through lambdas, so changing a
 * fixture field steers both. Statuses reach the widget in two ways: as readings in the context for
 * clicks and whole draws, or as ready-made visuals for the card alone. Drawing goes to a
 * RecordingSurface whose calls are filtered by kind and colour, while clicks are judged by the log
 * lines and opened entries they leave.
 */
#include "widgets/chat/WeChatWidget.h"

#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/RecordingSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QHash>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;
using State = WeChatStatus::State;

// Count and label are set apart, so a test can give a label that is not simply the count, such as
// 3 with "+3" or 99 with "99+".
WeChatStatus running(int count, const QString& label = {})
{
    return { State::running, count, label };
}
WeChatStatus plain(State state)
{
    return { state, 0, QString() };
}

// The flat blue has red 30 and green 90, which lets the pixel test tell a badge (red above 200,
// green below 90) from the icon beneath it.
QImage icon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 90, 200));
    return image;
}

// Without an icon the optional is empty. That differs from an optional holding a null QImage, a
// case the placeholder test builds by hand.
ChatVisual visual(ChatApp app, WeChatStatus status, bool withIcon, bool simulated = false)
{
    return { app, status, simulated, withIcon ? std::optional<QImage>(icon()) : std::nullopt };
}

// Absolute tolerance, fit for coordinates in the tens or hundreds. A NaN on either side gives
// false, so it fails the check.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

// The lambdas capture this and read the fields when called, so a test may change order, native or
// even the watcher after construction.
class WeChatWidgetTest : public ::testing::Test {
protected:
    WeChatWidgetTest()
    {
        WeChatWatcher::Sources s;
        // An unknown id yields an empty QString, which is how an app without an entry looks to the
        // watcher.
        s.nativeEntry = [this](const QString& id) { return native.value(id); };
        s.processes = [](const QString&, bool) { return std::vector<qint64> {}; };
        s.readBadge = [](qint64, const QString&) -> std::optional<QString> { return std::nullopt; };
        s.findWeb = [](const QStringList&) -> std::optional<WebHit> { return std::nullopt; };
        s.icon = [](const QString&) { return icon(); };
        s.uptime = [] { return 100.0; };
        // Runs the work and then its completion on the spot, so a check has finished when the call
        // that started it returns, and no test needs an event loop.
        s.background = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        // Records the entry instead of launching anything.
        s.open = [this](const QString& entry) { opened.push_back(entry); };
        watcher = std::make_unique<WeChatWatcher>(s);

        WeChatWidget::Environment env;
        // Dereferences the pointer on each call rather than binding one watcher, so a test can
        // swap in another and the widget will use it.
        env.watcher = [this]() -> WeChatWatcher& { return *watcher; };
        env.chatApps = [this] { return order; };
        // Every read is a second later, so the widget always sees the order the test set.
        env.uptime = [this] { return clock += 2; };
        widget = std::make_unique<WeChatWidget>(WidgetRegistry::fields(WidgetKind::wechat), env);
        // The sink belongs to WidgetHost rather than to this object, yet it captures this fixture;
        // the destructor therefore resets the host while the log vector still exists.
        WidgetHost::setLog([this](const QString& line) { logs.push_back(line); });
        ctx.menuBar = 24;
    }
    ~WeChatWidgetTest() override { WidgetHost::reset(); }

    // Registers the app under its first bundle id, then has the watcher check again, as a new map
    // entry alone does not tell it anything. For WeChat the entry becomes "/apps/wechat.desktop",
    // the string the click test expects to see opened.
    void installNative(ChatApp app)
    {
        native.insert(ChatApps::bundleIDs(app).front(), QStringLiteral("/apps/%1.desktop").arg(ChatApps::rawValue(app)));
        watcher->checkInstall();
    }
    // The five readings as the island passes them, in app order.
    void readings(const QHash<ChatApp, WeChatStatus>& statuses)
    {
        // Starts afresh on each call, so an app left out of the map is reported as not installed
        // and keeps nothing from earlier readings. This touches the context alone: what
        // installNative registered with the watcher stays.
        ctx.chats.clear();
        for (ChatApp app : ChatApps::allCases)
            ctx.chats.push_back({ app, statuses.value(app, plain(State::notInstalled)), false });
    }

    // Draws the body straight from the given visuals, without the context or the watcher's
    // readings. At the default scale of 2 the recorded bounds are twice the card's own measures.
    RecordingSurface recordBody(SizeF size, const std::vector<ChatVisual>& visuals, std::optional<PointF> pointer = {},
        double hover = 0, double scale = 2)
    {
        RecordingSurface surface;
        widget->drawBody(surface, canvasFor(size, pointer, hover, scale), size, visuals);
        return surface;
    }
    static WidgetCanvas canvasFor(SizeF size, std::optional<PointF> pointer = {}, double hover = 0, double scale = 2)
    {
        WidgetCanvas canvas;
        // Card coordinates run down from the top and surface coordinates run up, so the card's top
        // edge is placed at its scaled height. For a card 88 high at scale 2 that is 176, and the
        // top of a mapped rectangle is its maxY.
        canvas.topY = size.height * scale;
        canvas.scaleX = scale;
        canvas.scaleY = scale;
        // Given in card points, not scaled ones: the tests pass {40, 44} for a card of 160 by 88.
        canvas.pointer = pointer;
        canvas.hoverAmount = hover;
        return canvas;
    }
    // The text lines, without the white numbers of badges.
    static std::vector<Call> lines(const RecordingSurface& surface)
    {
        std::vector<Call> out;
        // The comparison includes alpha, so just fully opaque white is dropped. A test line drawn
        // in that colour would vanish here too.
        for (const Call& call : surface.callsOf(Kind::text))
            if (call.color != QColor(Qt::white))
                out.push_back(call);
        return out;
    }
    // Keeps the drawing order, so a test can compare the whole list and catch a swapped or extra
    // line.
    static std::vector<QString> texts(const RecordingSurface& surface)
    {
        std::vector<QString> out;
        for (const Call& call : lines(surface))
            out.push_back(call.text);
        return out;
    }
    // Matches on red, green and blue and ignores alpha, so a glow at 0.16 is found by its solid
    // colour. The caller checks the alpha itself, and fills that differ in alpha alone come back
    // together.
    static std::vector<Call> fillsIn(const RecordingSurface& surface, const QColor& color)
    {
        std::vector<Call> out;
        for (const Call& call : surface.callsOf(Kind::fill))
            if (call.color.rgb() == color.rgb())
                out.push_back(call);
        return out;
    }

    // Maps bundle id to launch entry. Add to it through installNative so that the watcher looks
    // again.
    QHash<QString, QString> native;
    // Declared before the widget, so it is destroyed after it and the widget's way to the watcher
    // holds for the widget's whole life.
    std::unique_ptr<WeChatWatcher> watcher;
    std::unique_ptr<WeChatWidget> widget;
    // The chosen apps in display order, handed to the widget through its environment.
    std::vector<ChatApp> order { ChatApp::wechat };
    std::vector<QString> opened;
    std::vector<QString> logs;
    WidgetContext ctx;
    // Goes up by 2 on each read, so the widget first sees 2, then 4. It is separate from the
    // watcher's clock, which stands at 100.
    double clock = 0;
};

// The table fixes columns, rows and icon side by hand on both sides of the 140-point width limit,
// and the rectangles are worked out from those.
TEST_F(WeChatWidgetTest, GridShapeFollowsCountAndWidth)
{
    const std::vector<ChatApp> five(ChatApps::allCases.begin(), ChatApps::allCases.end());
    struct Row {
        std::size_t n;
        double width;
        int columns;
        int rows;
        double side;
    };
    const Row rows[] = {
        { 0, 139, 1, 1, 26 }, { 0, 140, 1, 1, 34 }, { 1, 139, 1, 1, 26 }, { 1, 140, 1, 1, 34 },
        { 2, 139, 2, 1, 20 }, { 2, 140, 2, 1, 22 }, { 3, 139, 2, 2, 20 }, { 3, 140, 3, 1, 22 },
        { 4, 139, 2, 2, 20 }, { 4, 140, 2, 2, 22 }, { 5, 139, 3, 2, 20 }, { 5, 140, 3, 2, 22 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.n << " apps at " << row.width);
        // Takes the first n apps, so n must not exceed the five available.
        const std::vector<ChatApp> apps(five.begin(), five.begin() + static_cast<long>(row.n));
        const SizeF size { row.width, 88 };
        const std::vector<WeChatWidget::Cell> cells = widget->cells(size, apps);
        // No apps: the chosen ones, here one.
        ASSERT_EQ(cells.size(), std::max<std::size_t>(row.n, 1));
        // Margins of 8 on both sides and gaps of 8 between cells. Two apps at 140 wide get (140 -
        // 16 - 8) / 2 = 58 points each.
        const double cw = (row.width - 16 - 8 * (row.columns - 1)) / row.columns;
        // One row is 72 high; two rows are (72 - 8) / 2 = 32 each.
        const double ch = (88 - 16 - 8 * (row.rows - 1)) / double(row.rows);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::size_t column = i % std::size_t(row.columns), line = i / std::size_t(row.columns);
            EXPECT_EQ(cells[i].rect, RectF(8 + column * (cw + 8), 8 + line * (ch + 8), cw, ch));
            EXPECT_EQ(cells[i].icon.width, row.side);
            // From 140 points on, the icon stands at the cell's left edge, with the name drawn in
            // the card too; below that no names are drawn and the icon is centred.
            const double x = row.width >= 140 ? cells[i].rect.x : cells[i].rect.midX() - row.side / 2;
            EXPECT_EQ(cells[i].icon, RectF(x, cells[i].rect.midY() - row.side / 2, row.side, row.side));
        }
    }
    // One chosen app in a card 160 wide: one cell and a 34-point icon at its left edge.
    const std::vector<WeChatWidget::Cell> one = widget->cells({ 160, 88 }, { ChatApp::telegram });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].rect, RectF(8, 8, 144, 72));
    // The y of 27 is the cell's middle, 8 + 36 = 44, less half the icon, 17.
    EXPECT_EQ(one[0].icon, RectF(8, 27, 34, 34));
    EXPECT_EQ(one[0].app, ChatApp::telegram);
}

TEST_F(WeChatWidgetTest, CardAppsFollowTheChosenOrder)
{
    order = { ChatApp::telegram, ChatApp::wechat, ChatApp::instagram };
    // Holds a visual for each app, so the result has to drop the unchosen ones as well as follow
    // the chosen order.
    std::vector<ChatVisual> all;
    for (ChatApp app : ChatApps::allCases)
        all.push_back(visual(app, plain(State::notRunning), true));
    std::vector<ChatApp> got;
    for (const ChatVisual& v : widget->cardApps(all))
        got.push_back(v.app);
    EXPECT_EQ(got, order);
    // A chosen subset keeps its own order.
    const std::vector<ChatVisual> subset { visual(ChatApp::instagram, plain(State::notRunning), true),
        visual(ChatApp::wechat, plain(State::notRunning), true) };
    got.clear();
    for (const ChatVisual& v : widget->cardApps(subset))
        got.push_back(v.app);
    // Sorting by the chosen order would put WeChat first, so this result shows that the order
    // passed in was kept.
    EXPECT_EQ(got, (std::vector<ChatApp> { ChatApp::instagram, ChatApp::wechat }));
    // Every reading says not installed, yet the chosen apps stay on the card.
    readings({});
    EXPECT_EQ(widget->bodyApps(ctx), order);
    ctx.chats.clear();
    EXPECT_EQ(widget->bodyApps(ctx), order) << "without readings in the frame the watcher's are used";
}

// Hovering and clicking must agree on the same reach around a cell, and an app that is not
// installed still uses up its click.
TEST_F(WeChatWidgetTest, HoverAndClicksReachFourPointsAroundACell)
{
    order = { ChatApp::wechat, ChatApp::telegram };
    installNative(ChatApp::wechat);
    readings({ { ChatApp::wechat, running(2, "2") } });
    // Two cells of 68 points span x 8 to 76 and 84 to 152, both y 8 to 80. The gap of 8 is just
    // filled by 4 points of reach from each side.
    const SizeF size { 160, 88 };
    const std::vector<WeChatWidget::Cell> cells = widget->cells(size, widget->bodyApps(ctx));
    ASSERT_EQ(cells.size(), 2u);
    const RectF second = cells[1].rect;
    struct Row {
        const char* name;
        PointF point;
        // Cell number counted from 1; 0 means no cell.
        int region;
    };
    const Row rows[] = {
        { "inside", { second.midX(), second.midY() }, 2 },
        { "3 points right", { second.maxX() + 3, second.midY() }, 2 },
        { "5 points right", { second.maxX() + 5, second.midY() }, 0 },
        { "3 points above the first", { cells[0].rect.midX(), cells[0].rect.y - 3 }, 1 },
        { "5 points above the first", { cells[0].rect.midX(), cells[0].rect.y - 5 }, 0 },
    };
    // Three points right of the second cell is x 155, within reach of its edge at 152; five points
    // is 157 and misses. A hit must log exactly one line and a miss none.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(widget->hoverRegion(row.point, Placement::body, size, ctx), row.region);
        logs.clear();
        EXPECT_EQ(widget->click(row.point, Placement::body, size, ctx), row.region != 0);
        EXPECT_EQ(logs.size(), row.region != 0 ? 1u : 0u);
    }
    EXPECT_EQ(widget->hoverRegion({ 10, 10 }, Placement::leftEar, { 100, 24 }, ctx), 0) << "the ear has no regions";

    logs.clear();
    opened.clear();
    widget->click({ cells[0].rect.midX(), cells[0].rect.midY() }, Placement::body, size, ctx);
    EXPECT_EQ(logs, std::vector<QString> { "chat click wechat" });
    EXPECT_EQ(opened, std::vector<QString> { "/apps/wechat.desktop" });
    logs.clear();
    EXPECT_TRUE(widget->click({ second.midX(), second.midY() }, Placement::body, size, ctx)) << "used, opens nothing";
    EXPECT_EQ(logs, std::vector<QString> { "chat click telegram not installed" });
    // Still the one entry from the WeChat click before it.
    EXPECT_EQ(opened.size(), 1u);
}

// Slots split the ear's width evenly and are as high as the menu bar, with each icon centred in
// its slot.
TEST_F(WeChatWidgetTest, EarSlotsAndTheirIcons)
{
    order = { ChatApp::wechat, ChatApp::whatsapp, ChatApp::telegram };
    readings({});
    const std::vector<ChatVisual> visuals = watcher->visuals(ctx.chats);
    struct Row {
        double width;
        double menuBar;
        std::size_t count;
        // Grows more slowly than the bar: 14 at 24, 16 at 30 and 18 at 40.
        double side;
    };
    // The limit applies to the whole ear, not to a slot: 8 points give no slots, while 8.5 give
    // three of about 2.83. Their 14-point icons then stick out, the first starting near x -5.6.
    for (const Row& row : { Row { 90, 24, 3, 14 }, Row { 90, 40, 3, 18 }, Row { 90, 30, 3, 16 }, Row { 8, 24, 0, 0 },
             Row { 8.5, 24, 3, 14 } }) {
        SCOPED_TRACE(testing::Message() << row.width << " wide, menu bar " << row.menuBar);
        const std::vector<WeChatWidget::EarSlot> ear = widget->earSlots(row.width, row.menuBar, visuals);
        ASSERT_EQ(ear.size(), row.count);
        for (std::size_t i = 0; i < ear.size(); ++i) {
            const double w = row.width / 3;
            EXPECT_EQ(ear[i].rect, RectF(i * w, 0, w, row.menuBar));
            EXPECT_EQ(ear[i].icon, RectF(i * w + w / 2 - row.side / 2, (row.menuBar - row.side) / 2, row.side, row.side));
            EXPECT_EQ(ear[i].visual.app, order[i]);
        }
    }
}

// A click that hits no slot goes to the first chosen app with unread messages, else to the first
// installed one, else it is not used.
TEST_F(WeChatWidgetTest, EarClickOutsideEverySlotFallsBack)
{
    order = { ChatApp::telegram, ChatApp::whatsapp, ChatApp::wechat };
    installNative(ChatApp::wechat);
    installNative(ChatApp::whatsapp);
    struct Row {
        const char* name;
        QHash<ChatApp, WeChatStatus> statuses;
        bool used;
        QString log;
    };
    // In the first row WhatsApp comes earlier and is installed, but its count is 0, so WeChat with
    // 4 wins. In the second nobody has unread messages and Telegram is not installed, so WhatsApp
    // is next in the chosen order.
    const Row rows[] = {
        { "first chosen app with unread messages", { { ChatApp::whatsapp, running(0) }, { ChatApp::wechat, running(4, "4") } },
            true, "chat click wechat" },
        { "else the first installed one", { { ChatApp::wechat, plain(State::notRunning) } }, true, "chat click whatsapp" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The second row gives no reading for WhatsApp, so it reads as not installed; the expected
        // click shows that the fallback goes by the watcher's own install check.
        readings(row.statuses);
        logs.clear();
        // An ear 8 points wide has no slots, so every click in it falls back.
        EXPECT_EQ(widget->click({ 4, 12 }, Placement::rightEar, { 8, 24 }, ctx), row.used);
        EXPECT_EQ(logs, std::vector<QString> { row.log });
    }
    // Below the strip of a wide ear: no slot holds the point either.
    logs.clear();
    // Relies on the readings left by the last row: no unread messages, hence WhatsApp again.
    EXPECT_TRUE(widget->click({ 45, 30 }, Placement::leftEar, { 90, 24 }, ctx));
    EXPECT_EQ(logs, std::vector<QString> { "chat click whatsapp" });
    // A slot click takes its own app.
    logs.clear();
    // Three slots of 30 points: x 15 lies in the first, Telegram's. No fallback happens although
    // it is not installed.
    EXPECT_TRUE(widget->click({ 15, 12 }, Placement::leftEar, { 90, 24 }, ctx));
    EXPECT_EQ(logs, std::vector<QString> { "chat click telegram not installed" });

    // Nothing installed and nothing unread: the click is not used.
    WeChatWatcher::Sources none;
    none.nativeEntry = [](const QString&) { return QString(); };
    none.processes = [](const QString&, bool) { return std::vector<qint64> {}; };
    none.findWeb = [](const QStringList&) -> std::optional<WebHit> { return std::nullopt; };
    none.icon = [](const QString&) { return QImage(); };
    none.uptime = [] { return 1.0; };
    none.background = [](std::function<void()> work, std::function<void()> done) {
        work();
        done();
    };
    none.open = [](const QString&) {};
    // The widget picks up this watcher on its next call, as its environment looks up the pointer
    // each time. The entries in native no longer count, since the new source ignores them.
    watcher = std::make_unique<WeChatWatcher>(none);
    readings({});
    logs.clear();
    EXPECT_FALSE(widget->click({ 4, 12 }, Placement::rightEar, { 8, 24 }, ctx));
    EXPECT_TRUE(logs.empty());
}

// Feeds one status to both the widget's label and the watcher's badge text. They differ for a
// running app without a badge, where the widget says "0" and the watcher nothing.
TEST_F(WeChatWidgetTest, BadgeLabelCountsWhereTheWatcherShowsNothing)
{
    struct Row {
        const char* name;
        WeChatStatus status;
        QString label;
        QString watcherText;
    };
    // "+3" reads as a number, so the count is shown without the sign. "99+" does not, so the label
    // is shown as it came.
    const Row rows[] = {
        { "running, no badge", running(0), "0", "" },
        { "number label", running(7, "7"), "7", "7" },
        { "signed number reads as the count", running(3, "+3"), "3", "3" },
        { "text label kept", running(99, "99+"), "99+", "99+" },
        { "not running", plain(State::notRunning), "", "" },
        { "not installed", plain(State::notInstalled), "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        watcher->publish(ChatApp::telegram, row.status);
        EXPECT_EQ(WeChatWidget::badgeLabel(visual(ChatApp::telegram, row.status, false)), row.label);
        EXPECT_EQ(watcher->badgeText(ChatApp::telegram), row.watcherText);
    }
}

// Height alone picks the layout: 136 is the last grid height and 137 the first list height. The
// "Chats" heading tells them apart, as the grid does not draw it.
TEST_F(WeChatWidgetTest, GridUpToHeight136ListAbove)
{
    // The expected strings are English, so the language is pinned for the length of the test.
    L10nScope l10n { AppLanguage::en, QStringLiteral("US") };
    order = { ChatApp::wechat, ChatApp::whatsapp, ChatApp::telegram, ChatApp::facebook, ChatApp::instagram };
    std::vector<ChatVisual> all;
    for (ChatApp app : ChatApps::allCases)
        all.push_back(visual(app, running(0), true));
    const std::vector<QString> grid = texts(recordBody({ 200, 136 }, all));
    EXPECT_EQ(std::count(grid.begin(), grid.end(), QStringLiteral("Chats")), 0);
    EXPECT_EQ(grid.size(), 5u) << "five names, no status lines while running";
    const std::vector<QString> list = texts(recordBody({ 200, 137 }, all));
    EXPECT_EQ(list, (std::vector<QString> { "Chats", "WeChat", "WhatsApp", "Telegram" })) << "the first three rows";
    // Narrower than 140 the grid draws no names.
    EXPECT_TRUE(texts(recordBody({ 139, 88 }, all)).empty());
}

// Covers how state and icon combine: an app that is not running is dimmed to 0.45, and a missing
// or null image is replaced by a tile with a glyph.
TEST_F(WeChatWidgetTest, IconsDimTheirStateOrShowThePlaceholder)
{
    const SizeF size { 160, 88 };
    const RectF square = widget->cells(size, { ChatApp::telegram })[0].icon;
    const WidgetCanvas canvas = canvasFor(size);
    const RectF mapped = canvas.rect(square);
    struct Row {
        const char* name;
        ChatVisual item;
        // Exactly one of this and tileAlpha is set in each row; it decides which branch below
        // checks the drawing.
        std::optional<double> iconOpacity; // the app icon drawn at this opacity
        bool shadow;
        std::optional<double> tileAlpha; // else the placeholder tile at this alpha
        bool badge;
    };
    // The dimming multiplies the tile's own alpha: 0.45 * 0.075 = 0.03375. An app that is not
    // installed keeps the full 0.075.
    const Row rows[] = {
        { "running with an icon", visual(ChatApp::telegram, running(2, "2"), true), 1.0, true, std::nullopt, true },
        { "installed, not running", visual(ChatApp::telegram, plain(State::notRunning), true), 0.45, false, std::nullopt, false },
        { "no install record", visual(ChatApp::telegram, plain(State::notInstalled), false), std::nullopt, false, 0.075, false },
        { "not running without an icon", visual(ChatApp::telegram, plain(State::notRunning), false), std::nullopt, false,
            0.45 * 0.075, false },
        { "simulated badge, not installed", visual(ChatApp::telegram, running(5, "5"), false, true), std::nullopt, false,
            0.075, true },
        { "null icon image", { ChatApp::telegram, running(1, "1"), false, QImage() }, std::nullopt, false, 0.075, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RecordingSurface drawn = recordBody(size, { row.item });
        const std::vector<Call> images = drawn.callsOf(Kind::image);
        if (row.iconOpacity) {
            ASSERT_FALSE(images.empty());
            EXPECT_EQ(images[0].bounds, mapped);
            EXPECT_NEAR(images[0].opacity, *row.iconOpacity, 1e-9);
            EXPECT_EQ(images[0].shadow.has_value(), row.shadow);
        } else {
            // The hover highlight is white like the tile and would be counted here as well; no
            // pointer is passed, so the tile stands alone.
            const std::vector<Call> tiles = fillsIn(drawn, Card::tileFill());
            ASSERT_EQ(tiles.size(), 1u);
            // An alpha rounded to 8 bits can be off by half a step, about 0.00196, which the
            // tolerance of 0.002 just covers.
            EXPECT_NEAR(tiles[0].color.alphaF(), *row.tileAlpha, 0.002);
            EXPECT_TRUE(near(tiles[0].bounds.width, mapped.width * 0.92));
            // The glyph sits in the middle 44 %.
            ASSERT_FALSE(images.empty());
            EXPECT_TRUE(near(images[0].bounds.midX(), mapped.midX()));
        }
        EXPECT_EQ(fillsIn(drawn, Card::badgeRed()).size(), row.badge ? 1u : 0u);
    }
}

// Ties the green glow to WeChat with unread messages, real or simulated, and checks which lines
// are drawn in which ink.
TEST_F(WeChatWidgetTest, GlowNamesStatusAndHover)
{
    L10nScope l10n { AppLanguage::en, QStringLiteral("US") };
    const SizeF size { 160, 88 };
    struct Row {
        const char* name;
        ChatVisual item;
        bool glow;
        std::vector<QString> texts;
    };
    const Row rows[] = {
        { "WeChat with unread", visual(ChatApp::wechat, running(1, "1"), true), true, { "WeChat" } },
        { "WeChat without", visual(ChatApp::wechat, running(0), true), false, { "WeChat" } },
        { "WhatsApp never glows", visual(ChatApp::whatsapp, running(9, "9"), true), false, { "WhatsApp" } },
        { "simulated", visual(ChatApp::wechat, running(3, "3"), true, true), true, { "WeChat", "Simulated" } },
        { "not running", visual(ChatApp::telegram, plain(State::notRunning), true), false, { "Telegram", "未运行" } },
        { "not installed", visual(ChatApp::facebook, plain(State::notInstalled), false), false,
            { "Facebook", "Not installed" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RecordingSurface drawn = recordBody(size, { row.item });
        const std::vector<Call> glow = fillsIn(drawn, WeChatWidget::green());
        // Found by colour without alpha; the strength of 0.16 is checked after it.
        ASSERT_EQ(glow.size(), row.glow ? 1u : 0u);
        if (row.glow)
            EXPECT_NEAR(glow[0].color.alphaF(), 0.16, 0.002);
        EXPECT_EQ(texts(drawn), row.texts);
        const std::vector<Call> drawnLines = lines(drawn);
        // The name is greyed for an app that is not installed, but not for one that is merely not
        // running.
        EXPECT_EQ(drawnLines[0].color, row.item.status.state == State::notInstalled ? Ink::meta() : Ink::title());
        if (drawnLines.size() > 1)
            EXPECT_EQ(drawnLines[1].color, Ink::meta());
    }
    // The hovered name turns bright only above half the hover tween.
    const ChatVisual wechat = visual(ChatApp::wechat, running(0), true);
    const PointF inside { 40, 44 };
    // The limit itself does not count: at 0.5 the name still has its normal ink, at 0.51 the
    // bright one.
    EXPECT_EQ(recordBody(size, { wechat }, inside, 0.5).callsOf(Kind::text)[0].color, Ink::title());
    const RecordingSurface bright = recordBody(size, { wechat }, inside, 0.51);
    EXPECT_EQ(bright.callsOf(Kind::text)[0].color, Ink::percent());
    const std::vector<Call> highlight = fillsIn(bright, Qt::white);
    // The visual has an icon, so no white placeholder tile adds a second match.
    ASSERT_EQ(highlight.size(), 1u);
    // The highlight grows with the tween: 0.08 * 0.51 = 0.0408.
    EXPECT_NEAR(highlight[0].color.alphaF(), 0.08 * 0.51, 0.002);
}

// A badge is centred near the icon's top right corner unless its right end would pass the allowed
// offset; then it ends there and grows to the left.
TEST_F(WeChatWidgetTest, BadgeSitsInsideTheCornerOrEndsAtTheOffset)
{
    const SizeF size { 160, 88 };
    // Must equal the default scale of recordBody and canvasFor, which produced the recorded
    // bounds.
    const double scale = 2;
    const RectF icon = widget->cells(size, { ChatApp::telegram })[0].icon;
    const RectF mapped = canvasFor(size).rect(icon);
    const std::vector<Call> shortBadge
        = fillsIn(recordBody(size, { visual(ChatApp::telegram, running(3, "3"), true) }), Card::badgeRed());
    ASSERT_EQ(shortBadge.size(), 1u);
    // A badge about 24 view points wide may reach 4 points (8 view points) past the icon, which puts it
    // nearer the corner than 1 point inside.
    EXPECT_TRUE(near(shortBadge[0].bounds.height, 12 * scale)) << "one app: the taller grid badge";
    EXPECT_LT(shortBadge[0].bounds.width, 26);
    // The icon spans x 8 to 42, so its mapped right edge is 84 and the badge ends at 92. Centred
    // at 83, a badge 24 wide would reach 95.
    EXPECT_TRUE(near(shortBadge[0].bounds.maxX(), mapped.maxX() + 4 * scale));
    EXPECT_TRUE(near(shortBadge[0].bounds.midY(), mapped.maxY() - 1)) << "1 view point inside the icon's top edge";
    const std::vector<Call> wide
        = fillsIn(recordBody(size, { visual(ChatApp::telegram, running(12345, "12345"), true) }), Card::badgeRed());
    ASSERT_EQ(wide.size(), 1u);
    // Same right end as the short badge, so the extra digits widen it leftwards.
    EXPECT_TRUE(near(wide[0].bounds.maxX(), mapped.maxX() + 4 * scale));

    // In the ear the offset is wider than half a badge: the short one is centred 1 point inside the corner.
    order = { ChatApp::wechat };
    installNative(ChatApp::wechat);
    readings({ { ChatApp::wechat, running(3, "3") } });
    const SizeF ear { 40, 24 };
    const WidgetCanvas canvas = canvasFor(ear);
    RecordingSurface drawn;
    widget->draw(drawn, canvas, Placement::rightEar, ear, ctx);
    const std::vector<Call> earBadge = fillsIn(drawn, Card::badgeRed());
    ASSERT_EQ(earBadge.size(), 1u);
    // Passes the same width, bar height and readings that the draw call used, so the slot is the
    // one drawn. Its icon spans x 13 to 27, which puts the badge's centre at 54 - 1 = 53.
    const RectF earIcon = canvas.rect(widget->earSlots(40, 24, watcher->visuals(ctx.chats))[0].icon);
    EXPECT_TRUE(near(earBadge[0].bounds.midX(), earIcon.maxX() - 1));
    EXPECT_TRUE(near(earBadge[0].bounds.height, 11 * scale));
}

// Renders the card to a real image and checks pixels, and makes sure that sizes which cannot be
// drawn yield no image.
TEST_F(WeChatWidgetTest, StandAloneImage)
{
    const SizeF size { 160, 88 };
    const std::optional<QImage> image
        = widget->image(size, { visual(ChatApp::telegram, running(3, "3"), true) }, 2);
    ASSERT_TRUE(image.has_value());
    // 160 by 88 points at scale 2.
    EXPECT_EQ(image->size(), QSize(320, 176));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image->devicePixelRatio(), 2);
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::black)) << "outside the plate's rounded corner";
    EXPECT_EQ(image->pixelColor(319, 175), QColor(Qt::black));
    // The badge's centre, in pixels from the top-left: 1 point inside the icon's top edge, at its right edge.
    const RectF icon = widget->cells(size, { ChatApp::telegram })[0].icon;
    // Image rows count down from the top, so the card's y is used without the flip the recorded
    // surface needs. With the icon's right edge at 42 and top at 27, the pixel is (82, 56).
    const QColor badge = image->pixelColor(int((icon.maxX() - 1) * 2), int((icon.y + 1) * 2));
    EXPECT_GT(badge.red(), 200);
    EXPECT_LT(badge.green(), 90);

    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs a case of its own because each ordered comparison with it is false, so a plain
    // "not above zero" test would let it through.
    for (SizeF bad : { SizeF { 0, 88 }, SizeF { -10, 88 }, SizeF { inf, 88 }, SizeF { 160, std::nan("") } })
        EXPECT_FALSE(widget->image(bad, {}, 2).has_value());
    EXPECT_FALSE(widget->image(size, {}, 0).has_value());
}

// Draws a whole ear through the context: an installed app with unread messages beside one that has
// no install entry.
TEST_F(WeChatWidgetTest, EarDrawsIconsAndBadges)
{
    order = { ChatApp::wechat, ChatApp::whatsapp };
    installNative(ChatApp::wechat);
    readings({ { ChatApp::wechat, running(2, "2") }, { ChatApp::whatsapp, running(0) } });
    const SizeF ear { 60, 24 };
    // Two slots of 30 points, so the pointer at x 15 is in the first; a hover of 1 gives the
    // highlight its full 0.08.
    WidgetCanvas canvas = canvasFor(ear, PointF { 15, 12 }, 1);
    RecordingSurface drawn;
    widget->draw(drawn, canvas, Placement::leftEar, ear, ctx);
    EXPECT_EQ(fillsIn(drawn, Card::badgeRed()).size(), 1u) << "only the app with unread messages";
    // White fills: the highlight under the hovered slot, and WhatsApp's placeholder tile (no install).
    const std::vector<Call> highlight = fillsIn(drawn, Qt::white);
    // The order matters for the next two checks: the highlight of the first slot is drawn before
    // the tile of the second.
    ASSERT_EQ(highlight.size(), 2u);
    EXPECT_NEAR(highlight[0].color.alphaF(), 0.08, 0.002);
    EXPECT_NEAR(highlight[1].color.alphaF(), Card::tileFill().alphaF(), 0.002);
    const RectF icon = widget->earSlots(60, 24, watcher->visuals(ctx.chats))[0].icon;
    // Negative insets enlarge: the icon at (8, 5) with side 14 becomes a rectangle at (4, 2), 22
    // wide and 20 high, still inside the 24-point ear.
    EXPECT_EQ(highlight[0].bounds, canvas.rect(icon.insetBy(-4, -3)));
    EXPECT_EQ(widget->bodyHeight(10, 1000, ctx), 88);
    // The widget reports the watcher's revision as its own.
    EXPECT_EQ(widget->revision(), watcher->revision());
}

}
