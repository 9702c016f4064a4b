// The band's drawing and presses: the fixed modules rendered once into cached images and composited with
// their fades, widget modules drawn live, and the sessions, quota and clock painters.

#include "foundation/AgentBadge.h"
#include "foundation/AgentID.h"
#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/ProviderID.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "sessions/AgentName.h"
#include "island/IslandLayout.h"
#include "island/Band.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/PaintKeyHasher.h"
#include "platform/QPainterSurface.h"
#include "quota/QuotaLook.h"
#include "platform/UserDefaults.h"
#include "platform/ViewPath.h"
#include "records/AgentSession.h"
#include "sessions/AgentSwitch.h"
#include "sessions/SessionStore.h"
#include "widgets/IslandWidget.h"
#include "widgets/weather/WeatherCenter.h"
#include "widgets/weather/WeatherRecords.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace {

// The defaults entry holding the chosen window as a BandQuota key. cycleBandQuota writes it,
// bandQuota reads it back, and imageKey hashes it so that a new choice redraws the module.
constexpr const char* quotaKey = "tarnlight.band.quota";
// A module image larger than this on either side is not made; the module is then painted directly.
constexpr int largestImageSide = 8192;

// The system font at a size; the digits of Noto Sans share one advance, and the rounded design falls
// back to this plain face.
QFont digitFont(double size)
{
    return systemFont(size, FontWeight::semibold);
}

// A symbol fitted into a view rectangle and centred in it.
void drawSymbol(Surface& surface, const QString& name, const RectF& rect, const QColor& color, double alpha)
{
    // Both tests are written as a negated "greater than", so a NaN alpha or width also ends here
    // instead of reaching the division below.
    if (!(alpha > 0.02) || !(rect.width > 2))
        return;
    std::optional<QImage> image = SymbolCache::image(name, rect.height, FontWeight::semibold, color);
    if (!image || image->isNull())
        return;
    // The image counts device pixels; dividing by its ratio gives points, the unit of the
    // rectangle it is fitted into.
    SizeF size { image->width() / image->devicePixelRatio(), image->height() / image->devicePixelRatio() };
    if (!(size.width > 0) || !(size.height > 0))
        return;
    // The smaller ratio keeps the symbol's proportions. A 20 by 10 symbol in an 8 by 10 rectangle
    // gets min(0.4, 1) = 0.4 and is drawn 8 by 4, centred vertically.
    double fit = std::min(rect.width / size.width, rect.height / size.height);
    double w = size.width * fit;
    double h = size.height * fit;
    surface.drawImage(*image, { rect.midX() - w / 2, rect.midY() - h / 2, w, h }, alpha);
}

// A module's canvas: its box's top left at (x, top) in view points, scaled by the band.
WidgetCanvas moduleCanvas(double x, double top, double scale, double alpha)
{
    WidgetCanvas canvas;
    canvas.originX = x;
    canvas.topY = top;
    canvas.scaleX = scale;
    canvas.scaleY = scale;
    canvas.emphasis = scale;
    canvas.alpha = alpha;
    return canvas;
}

QString providerRaw(ProviderID provider)
{
    return ProviderIDs::rawValue(provider);
}

}

// ---- Neighbours ----

std::vector<AgentSession> IslandBandSources::sessions(IslandController& c)
{
    const std::shared_ptr<SessionStore>& store = c.services().store;
    return store ? store->sessions() : std::vector<AgentSession> {};
}

QString IslandBandSources::agentName(const QString& agent)
{
    // The leading colons are needed: inside the class the plain name finds this method first,
    // which hides the free function.
    return ::agentName(agent.toStdString());
}

std::optional<WeatherNow> IslandBandSources::weather()
{
    return std::nullopt;
}

QString IslandBandSources::degrees(std::optional<double> celsius)
{
    if (!celsius || !std::isfinite(*celsius))
        return QStringLiteral("--°");
    return QString::number(std::lround(*celsius)) + QStringLiteral("°");
}

// Image sizes in pixels are multiplied by this ratio, so it is kept positive and finite: without a
// window, or with an unusable ratio, it is 1.
double IslandBandSources::backingScale(IslandController& c)
{
    double scale = c.window() ? c.window()->devicePixelRatioF() : 1;
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

// ---- Quota candidates ----

std::vector<IslandBand::BandQuota> IslandBand::bandQuotas(IslandController& c)
{
    // The common form for a snapshot's own window and its further ones, so that both can be sorted
    // and named by the same code.
    struct Window {
        double used = 0;
        std::optional<int> minutes;
        std::optional<QDateTime> reset;
    };
    std::vector<BandQuota> result;
    std::map<QString, int> seen;
    for (const QuotaReading& reading : c.layout().context().quotaLines) {
        // The switch is kept per agent while readings come per provider, so the lowercased
        // provider value is looked up as an agent. A provider that matches no agent is not
        // filtered.
        std::optional<AgentID> agent = AgentIDs::fromRawValue(providerRaw(reading.provider).toLower());
        if (agent && !AgentSwitch::isOn(*agent, c.defaults()))
            continue;
        if (!reading.snapshot)
            continue;
        const QuotaSnapshot& snap = *reading.snapshot;
        std::vector<Window> windows;
        // A negative or NaN exact percentage gives way to the whole-number one. The snapshot's own
        // window goes in first, which puts it ahead of others of equal length after the stable
        // sort.
        windows.push_back({ snap.percentExact >= 0 ? snap.percentExact : double(snap.percent), snap.windowMinutes,
            snap.resetDate });
        for (const QuotaWindow& other : snap.others)
            windows.push_back({ other.usedPercent, other.minutes, other.resetsAt });
        // Windows without a length go last: 10080, none, 300 becomes 300, 10080, none. Stability
        // matters because the numbering of equal keys below follows this order, and a stored key
        // must keep meaning the same window.
        std::stable_sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) {
            if (a.minutes && b.minutes)
                return *a.minutes < *b.minutes;
            return a.minutes.has_value() && !b.minutes.has_value();
        });
        for (const Window& window : windows) {
            BandQuota q;
            q.key = providerRaw(reading.provider) + QLatin1Char(':') + QString::number(window.minutes.value_or(0));
            // Two windows of one provider with one length would share a key and the module could never
            // cycle past them: the first keeps its key, each later one gets its position added.
            int occurrence = ++seen[q.key];
            // The count was taken under the bare key, before any suffix, so three equal windows
            // end in ":300", ":300#2" and ":300#3".
            if (occurrence > 1)
                q.key += QLatin1Char('#') + QString::number(occurrence);
            q.name = ProviderIDs::displayName(reading.provider);
            if (window.minutes)
                q.name += QLatin1Char(' ') + L10n::windowName(window.minutes);
            // Passed on as it came, without clamping; drawBandQuota limits it to a drawable range
            // and deals with NaN.
            q.used = window.used;
            q.reset = window.reset;
            q.plan = snap.planName;
            result.push_back(std::move(q));
        }
    }
    return result;
}

// The candidates are gathered afresh on each call, so the answer follows the current readings and
// agent switches. The count covers all candidates, and drawBandQuota uses it to decide whether to
// show the stepping chevron.
std::optional<IslandBand::CurrentQuota> IslandBand::bandQuota(IslandController& c)
{
    std::vector<BandQuota> all = bandQuotas(c);
    if (all.empty())
        return std::nullopt;
    const int count = int(all.size());
    auto byKey = [&all](const QString& key) -> std::optional<BandQuota> {
        auto it = std::find_if(all.begin(), all.end(), [&key](const BandQuota& q) { return q.key == key; });
        return it == all.end() ? std::nullopt : std::optional(*it);
    };
    // A stored key whose window is not among the candidates, for example because its agent is
    // switched off, is passed over but not erased. The choice applies again once that window
    // returns.
    if (std::optional<std::string> stored = c.defaults().string(quotaKey)) {
        if (auto q = byKey(QString::fromStdString(*stored)))
            return CurrentQuota { *q, count };
    }
    if (const std::optional<QuotaSnapshot>& primary = c.layout().context().quota) {
        // This must be built just as bandQuotas builds its keys, with 0 for a window without a
        // length, or the lookup fails. Having no suffix, it matches the first of several windows
        // of equal length.
        QString key = providerRaw(primary->provider) + QLatin1Char(':') + QString::number(primary->windowMinutes.value_or(0));
        if (auto q = byKey(key))
            return CurrentQuota { *q, count };
    }
    // The list was found not empty above, so there is a first candidate to fall back on.
    return CurrentQuota { all.front(), count };
}

void IslandBand::cycleBandQuota(IslandController& c)
{
    std::vector<BandQuota> all = bandQuotas(c);
    if (all.size() < 2)
        return;
    // The step starts from the window being shown, not from the stored key. With nothing stored,
    // or a stored window that is gone, the press still moves on from what the user sees.
    std::optional<CurrentQuota> current = bandQuota(c);
    if (!current)
        return;
    auto it = std::find_if(all.begin(), all.end(), [&](const BandQuota& q) { return q.key == current->quota.key; });
    if (it == all.end())
        return;
    ++it;
    // After the last candidate comes the first again: of three, stepping from the third stores the
    // key of the first.
    const BandQuota& next = it == all.end() ? all.front() : *it;
    c.defaults().setString(quotaKey, next.key.toStdString());
    c.logInput(QStringLiteral("band quota -> ") + next.key);
}

// ---- Drawing ----

std::int64_t IslandBand::imageKey(IslandController& c, std::int64_t content)
{
    // Gathers what the cached pictures depend on. drawBand compares the result with the key of the
    // last rebuild, so a new input to the fixed modules' painting has to reach this hash, directly
    // or through the content hash, or old pictures stay up.
    PaintKeyHasher h;
    h.add(content);
    std::optional<std::string> stored = c.defaults().string(quotaKey);
    h.add(stored ? std::optional(QString::fromStdString(*stored)) : std::nullopt);
    // The pictures are made in device pixels, so moving to a screen with another ratio must redraw
    // them.
    h.add(m_sources->backingScale(c));
    h.add(Band::revision());
    // While something in the band animates, the quantised time joins the key and the pictures are
    // redrawn as it advances. At rest it is left out, so the key holds still and the cache is
    // reused.
    if (bandAnimating(c))
        h.add(PaintKeyHasher::quantised(c.now(), 12));
    return h.value();
}

void IslandBand::paintModule(IslandController& c, Surface& surface, const BandItem& item, const WidgetCanvas& canvas)
{
    // This width is unscaled; the canvas carries the band's scale. Both paths come through here:
    // rebuildImages with an offscreen surface, and drawBand directly for widgets and for modules
    // that have no cached picture.
    const double width = item.baseWidth();
    switch (item.kind) {
    case BandItem::Kind::sessions:
        drawBandSessions(c, surface, canvas, width);
        break;
    case BandItem::Kind::quota:
        drawBandQuota(c, surface, canvas, width);
        break;
    case BandItem::Kind::clock:
        drawBandClock(c, surface, canvas, width);
        break;
    case BandItem::Kind::music:
        drawBandMusic(c, surface, canvas, width);
        break;
    case BandItem::Kind::focus:
        drawBandFocus(c, surface, canvas, width);
        break;
    case BandItem::Kind::widget:
        drawBandWidget(c, surface, item.widget, item.size, canvas);
        break;
    }
}

void IslandBand::rebuildImages(IslandController& c, const std::vector<BandItem>& items)
{
    ++m_rebuilds;
    const double scale = Band::scale();
    const double backing = m_sources->backingScale(c);
    // The extra 8 points are a 4-point margin on either side, leaving room for drawing that
    // reaches slightly past the module's box. drawBand moves the picture out by the same 4 points,
    // so the two must change together.
    const double height = moduleHeight * scale + 8;
    // Every slot starts empty and stays so for a widget or a picture that can't be made; drawBand
    // then paints that module live.
    m_bandImages.assign(items.size(), std::nullopt);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const BandItem& item = items[i];
        if (item.kind == BandItem::Kind::widget)
            continue;
        const double width = item.baseWidth() * scale + 8;
        // Whole device pixels: at scale 1 and ratio 2, a module 100 points wide gives (100 + 8) *
        // 2 = 216 pixels across and (62 + 8) * 2 = 140 down.
        const double pw = std::trunc(width * backing);
        const double ph = std::trunc(height * backing);
        if (!(pw >= 1 && ph >= 1 && pw <= largestImageSide && ph <= largestImageSide))
            continue;
        QImage image(int(pw), int(ph), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            continue;
        // Set before the painter is opened, so that painting is measured in points rather than in
        // device pixels.
        image.setDevicePixelRatio(backing);
        // A new QImage has undefined pixels; without the fill, leftovers would show around the
        // module.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is moved into the cache.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterSurface surface(painter, height);
            // Vertical coordinates grow upward here, so the module's top lies 4 points below the
            // picture's height. Alpha is 1 because the fade is applied when the picture is
            // composited, which lets one picture serve every step of a fade.
            WidgetCanvas canvas = moduleCanvas(4, height - 4, scale, 1);
            paintModule(c, surface, item, canvas);
        }
        m_bandImages[i] = std::move(image);
    }
}

void IslandBand::drawBand(IslandController& c, Surface& surface)
{
    const std::vector<BandItem> items = Band::items();
    const std::vector<double> widths = Band::widths();
    const double scale = Band::scale();
    const std::size_t n = items.size();
    std::vector<double> alphas(n);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        // These are the fades from the swell and the island's opening. They are lowered further
        // down where the island's outline closes in.
        alphas[i] = bandModuleAlpha(c, int(i));
        any = any || alphas[i] > 0.01;
    }
    // Leaves before any key is computed or picture made when the whole row is invisible.
    if (!any)
        return;
    const PointF origin = bandRowOrigin(c);
    const std::vector<double> lefts = bandLefts(c, origin.x);
    const double now = c.now();
    // The content hash of the frame's last paint key is reused when there is one; computing the
    // full key again is only the fallback.
    std::int64_t content = c.frame().lastPaintKey ? c.frame().lastPaintKey->content : paintKey(c).content;
    std::int64_t key = imageKey(c, content);
    const Tween& swell = m_state.swellT;
    // Motion means the island opening or closing, a swell still within its duration, or a drag in
    // the layout editor. A swell of zero duration is standing at a value and does not count.
    bool moving = c.open().moving(now) || (swell.duration > 0 && now - swell.start < swell.duration)
        || c.editor().dragging();
    // Mid-motion the stale images stand in; only a changed module count cannot wait.
    if (m_bandImages.size() != n || (!moving && m_bandImageKey != key)) {
        rebuildImages(c, items);
        // Recorded only along with a rebuild. After a motion the old key therefore still differs
        // if the content changed meanwhile, and the first frame at rest redraws the pictures.
        m_bandImageKey = key;
    }

    const double rowHeight = moduleHeight * scale;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        // A separator is only as visible as the fainter of its two neighbours, so it never stands
        // beside a module that has not appeared.
        double m = std::min(alphas[j], alphas[j + 1]);
        if (!(m > 0.01))
            continue;
        // The middle of the gap: a module at 0 that is 100 wide, followed by one at 120, gives (0
        // + 100 + 120) / 2 = 110.
        double x = origin.x + (lefts[j] + widths[j] + lefts[j + 1]) / 2;
        QPainterPath path;
        // The line stops 8 points short of the row at both ends: 46 points high for a row of 62.
        path.addRect(QRectF(x, origin.y - rowHeight + 8, 1, rowHeight - 16));
        QColor white(255, 255, 255);
        white.setAlphaF(float(std::clamp(0.09 * m, 0.0, 1.0)));
        surface.fillPath(path, white);
    }

    const bool reduce = ReduceMotion::on();
    // While the island shrinks narrower or lower than the row (a close from the open island, the band
    // narrowing), a module the outline closes in on fades out within it rather than being cut at it.
    IslandGeometry& geometry = c.geometry();
    // The island's outline as it stands in this frame, mid-motion included, since the fade below
    // has to follow the moving edge.
    const RectF island = geometry.currentIsland(c);
    const double radius = geometry.currentRadius(c);
    // The closed band's own swell keeps its fades: there the row grows with the island.
    const bool openOrMoving = IslandGeometry::visualT(c) > 0;
    for (std::size_t j = 0; j < n && openOrMoving; ++j) {
        if (!(alphas[j] > 0.01))
            continue;
        // At alpha 0.5 the box sits 3 points low. Capping alpha at 1 keeps the lift from turning
        // negative and pushing the module above its place.
        const double lift = reduce ? 0 : (1 - std::min(alphas[j], 1.0)) * 6;
        const RectF box { origin.x + lefts[j], origin.y - lift - rowHeight, widths[j], rowHeight };
        // With edgeFade at 8, a box 8 or more points inside keeps its alpha, one 4 points inside
        // is halved, and one touching or crossing the outline drops to 0 and is skipped by the
        // drawing loop.
        alphas[j] *= std::clamp(depthInside(island, radius, box) / edgeFade, 0.0, 1.0);
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double g = alphas[j];
        if (!(g > 0.01))
            continue;
        // A fading module sits lower and rises into place.
        const double lift = reduce ? 0 : (1 - std::min(g, 1.0)) * 6;
        if (m_bandImages[j]) {
            // Grown by the picture's 4-point margin on each side, so that the module itself lands
            // exactly on its box.
            RectF dest { origin.x + lefts[j] - 4, origin.y - lift - rowHeight - 4, widths[j] + 8, rowHeight + 8 };
            surface.drawImage(*m_bandImages[j], dest, g);
            continue;
        }
        // Painted straight into the view, so the fade travels in the canvas instead of being
        // applied to a finished picture.
        WidgetCanvas canvas = moduleCanvas(origin.x + lefts[j], origin.y - lift, scale, g);
        paintModule(c, surface, items[j], canvas);
    }
}

void IslandBand::drawBandWidget(
    IslandController& c, Surface& surface, WidgetKind kind, WidgetSize size, WidgetCanvas canvas)
{
    // A small widget's 88-point frame fills the 62-point module height.
    constexpr double fit = 62.0 / 88.0;
    // The canvas was passed by value, so this extra scaling stays with the widget and does not
    // reach the caller's canvas.
    canvas.scaleX *= fit;
    canvas.scaleY *= fit;
    canvas.emphasis *= fit;
    SizeF frame;
    switch (size) {
    case WidgetSize::small:
        frame = { 88, 88 };
        break;
    case WidgetSize::medium:
        frame = { 184, 88 };
        break;
    case WidgetSize::large:
        frame = { 184, 184 };
        break;
    case WidgetSize::wide:
        frame = { 0, 0 };
        break;
    }
    IslandWidget* widget = m_sources->widget(kind);
    if (!widget)
        return;
    WidgetContext ctx = c.layout().context();
    widget->draw(surface, canvas, Placement::body, frame, ctx);
}

// Returning false leaves the press to the island's own click. That happens outside the modules, on
// a module without an action, and where the action has nothing to act on.
bool IslandBand::bandClick(IslandController& c, PointF point)
{
    const std::vector<BandItem> items = Band::items();
    if (items.empty())
        return false;
    const std::vector<double> widths = Band::widths();
    const double rowHeight = moduleHeight * Band::scale();
    const PointF origin = bandRowOrigin(c);
    const std::vector<double> lefts = bandLefts(c, origin.x);
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A module less than half faded in can't be pressed, so a press during the swell isn't
        // caught by something barely visible.
        if (!(bandModuleAlpha(c, int(i)) > 0.5))
            continue;
        // The target reaches 6 points past the box on each side. Where two grown boxes overlap,
        // the earlier module in the row takes the press, because the search stops at the first
        // hit.
        RectF r { origin.x + lefts[i] - 6, origin.y - rowHeight - 6, widths[i] + 12, rowHeight + 12 };
        if (r.contains(point)) {
            hit = i;
            break;
        }
    }
    if (!hit)
        return false;
    switch (items[*hit].kind) {
    case BandItem::Kind::quota:
        // With fewer than two candidates there is nothing to step to, so the press is not taken.
        if (bandQuotas(c).size() < 2)
            return false;
        cycleBandQuota(c);
        c.repaintInFull();
        return true;
    case BandItem::Kind::music: {
        std::optional<QString> player = m_sources->musicPlayer();
        if (!player)
            return false;
        c.logInput(QStringLiteral("band click music -> open ") + *player);
        m_sources->activateMusic();
        return true;
    }
    case BandItem::Kind::focus: {
        // The answer is the state after the toggle, so true is logged as a start and false as a
        // pause.
        bool running = m_sources->togglePomodoro();
        c.logInput(QStringLiteral("band click focus -> ") + (running ? QStringLiteral("start") : QStringLiteral("pause")));
        c.repaintInFull();
        return true;
    }
    case BandItem::Kind::sessions:
    case BandItem::Kind::clock:
    case BandItem::Kind::widget:
        break;
    }
    return false;
}

// ---- The sessions module ----

void IslandBand::drawBandSessions(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width)
{
    // The two lists below hold pointers into this vector, so it must stay alive and unchanged
    // until the badges are drawn.
    std::vector<AgentSession> all = m_sources->sessions(c);
    std::vector<const AgentSession*> running;
    std::vector<const AgentSession*> waiting;
    for (const AgentSession& session : all) {
        if (session.state == SessionState::running)
            running.push_back(&session);
        else if (session.state == SessionState::waiting)
            waiting.push_back(&session);
    }
    auto nameOf = [this](const AgentSession* session) {
        return m_sources->agentName(QString::fromStdString(session->agent));
    };
    QString title;
    QColor titleColor = DS::ink1();
    QString subtitle;
    QColor subtitleColor = DS::ink2();
    const int r = int(running.size());
    const int w = int(waiting.size());
    // With both kinds present the title counts the running sessions and the subtitle the waiting
    // ones, in the waiting colour. With one kind only, its count is the title and the subtitle
    // names the agent of its first session.
    if (r >= 1 && w >= 1) {
        title = L10n::format(QStringLiteral("%d 个在跑"), { r });
        subtitle = L10n::format(QStringLiteral("%d 个等你批准"), { w });
        subtitleColor = DS::waiting();
    } else if (r >= 1) {
        title = L10n::format(QStringLiteral("%d 个在跑"), { r });
        subtitle = nameOf(running.front());
    } else if (w >= 1) {
        title = L10n::format(QStringLiteral("%d 个等你批准"), { w });
        titleColor = DS::waiting();
        subtitle = nameOf(waiting.front());
    } else {
        title = L(QStringLiteral("没有在跑的"));
        subtitle = L(QStringLiteral("都歇着呢"));
        subtitleColor = DS::ink3();
    }
    canvas.text(surface, title, systemFont(13.5, FontWeight::semibold), titleColor, 0, 8, width, 1);
    canvas.text(surface, subtitle, systemFont(11, FontWeight::medium), subtitleColor, 0, 23, width, 1);

    std::vector<QString> agents;
    std::set<QString> runningAgents;
    // Lowercased here and in the list below, so that the lookup matches and spellings differing
    // only in case share one badge.
    for (const AgentSession* session : running)
        runningAgents.insert(QString::fromStdString(session->agent).toLower());
    // Running sessions go first, so their agents get the limited badge places ahead of agents that
    // are only waiting. Each agent is listed once, however many sessions it has.
    for (const auto* list : { &running, &waiting }) {
        for (const AgentSession* session : *list) {
            QString agent = QString::fromStdString(session->agent).toLower();
            if (std::find(agents.begin(), agents.end(), agent) == agents.end())
                agents.push_back(agent);
        }
    }
    for (std::size_t k = 0; k < std::min<std::size_t>(3, agents.size()); ++k) {
        // Steps of 27 points put the badges at 2.5, 29.5 and 56.5, each 20 wide with a 7-point
        // gap.
        RectF box = canvas.rect({ 27.0 * double(k) + 2.5, 40.5, 20, 20 });
        // An agent with both a running and a waiting session shows as running.
        BadgeActivity activity = runningAgents.count(agents[k]) ? BadgeActivity::running : BadgeActivity::idle;
        drawAgentBadge(surface, agents[k], box, canvas.alpha, activity, 1);
    }
}

// ---- The quota module ----

void IslandBand::drawBandQuota(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width)
{
    const WidgetContext& ctx = c.layout().context();
    // The smaller of the two scales sizes the ring, so it stays a circle even if the canvas is
    // stretched unevenly.
    const double unit = std::min(canvas.scaleX, canvas.scaleY);
    // A rectangle of no size serves to carry the point (21, 31), the ring's centre, from module to
    // view coordinates.
    const RectF ringBox = canvas.rect({ 21, 31, 0, 0 });
    const PointF centre { ringBox.minX(), ringBox.maxY() };
    const double radius = 18 * unit;
    const double line = 5 * unit;
    const double textWidth = width - 52;
    // The stroke calls get a colour but no separate alpha, so the module's fade has to be
    // multiplied into the colour.
    auto withAlpha = [&canvas](QColor color) {
        color.setAlphaF(float(std::clamp(color.alphaF() * canvas.alpha, 0.0, 1.0)));
        return color;
    };
    auto ring = [&] {
        surface.strokePath(arcPath(centre, radius, 0, 2 * std::numbers::pi, ArcDirection::counterClockwise),
            { withAlpha(DS::track()), line, LineCap::butt });
    };

    std::optional<CurrentQuota> current = bandQuota(c);
    if (!current) {
        if (canvas.alpha > 0.01)
            ring();
        canvas.text(surface, ctx.providerName, systemFont(12, FontWeight::semibold), DS::ink1(), 52, 20, textWidth, 1);
        // The provider's own line says why there is nothing, as the usage widget says it.
        QString note = L(QStringLiteral("暂无额度"));
        // Readings are matched by displayed name, as that is what the context gives. Without a
        // match the general note stays.
        for (const QuotaReading& reading : c.layout().context().quotaLines) {
            if (ProviderIDs::displayName(reading.provider) == ctx.providerName) {
                note = QuotaLook::missingNote(reading);
                break;
            }
        }
        canvas.text(surface, note, shrunkToFit(note, textWidth, 10.5, IslandBand::bandSmallestText, FontWeight::medium), DS::ink3(),
            52, 36, textWidth, 1);
        return;
    }
    const BandQuota& q = current->quota;
    // NaN used reads as nothing used.
    const double left = std::isnan(q.used) ? 100 : std::clamp(100 - q.used, 0.0, 100.0);
    // The thresholds look at the share used, while the ring and text show what is left: 85 used
    // draws a 15 percent ring in the waiting colour, and 95 turns it to the error colour. NaN
    // fails both tests and gets the plain colour.
    const QColor ringColor = q.used >= 95 ? DS::error() : (q.used >= 80 ? DS::waiting() : DS::ink1());
    if (canvas.alpha > 0.01) {
        ring();
        const double f = left >= 100 ? 1 : left / 100;
        // The arc has round ends, which would leave a visible dot at the top even with practically
        // nothing left.
        if (f > 0.001) {
            // From the top, clockwise: the ring shows what is left.
            const double start = std::numbers::pi / 2;
            // With 25 percent left, f is 0.25 and the arc runs from π/2 down to 0: the quarter
            // from twelve to three o'clock.
            surface.strokePath(arcPath(centre, radius, start, start - 2 * std::numbers::pi * f, ArcDirection::clockwise),
                { withAlpha(ringColor), line, LineCap::round });
        }
    }
    canvas.text(surface, L10n::format(QStringLiteral("剩余 %@"), { quotaPercentText(left) }),
        digitFont(left >= 100 ? 14 : 15), DS::ink1(), 52, 11, textWidth, 1);
    // The name and the reset line are long in some languages ("Claude 5 Stunden", "resets Today 5:07 PM"):
    // they step down a little in size before anything is cut.
    const double nameWidth = textWidth - (current->count >= 2 ? 12 : 0);
    const QFont nameFont = shrunkToFit(q.name, nameWidth, 10.5, IslandBand::bandSmallestText, FontWeight::medium);
    canvas.text(surface, q.name, nameFont, DS::ink2(), 52, 30, nameWidth, 1);
    if (current->count > 1) {
        // Measured with the very font the name is drawn in, shrunk or not, so the chevron follows
        // directly after the visible text.
        double measured = q.name.isEmpty() ? 0 : std::ceil(measureText(q.name, nameFont).width);
        // A name too long for its room counts only as wide as that room. For a module 150 wide the
        // room is 98 - 12 = 86, so the chevron starts at 141 at the furthest and ends at 149, just
        // inside the module.
        RectF chevron = canvas.rect({ 52 + std::min(nameWidth, measured) + 3, 25, 8, 10 });
        drawSymbol(surface, QStringLiteral("chevron.up.chevron.down"), chevron, DS::ink3(), canvas.alpha);
    }
    QString when = DS::resetWhen(q.reset, ctx.now);
    // A dash means there is no reset time to tell, so the line shows the plan's name instead.
    QString third = when == QStringLiteral("—") ? q.plan : L10n::format(QStringLiteral("%@ 重置"), { when });
    canvas.text(surface, third, shrunkToFit(third, textWidth, 10.5, IslandBand::bandSmallestText, FontWeight::regular), DS::ink3(),
        52, 45, textWidth, 1);
}

// ---- The clock module ----

void IslandBand::drawBandClock(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width)
{
    // The time comes from the layout's context rather than from a fresh clock reading, so the date
    // and time lines are written from one moment.
    const QDateTime& now = c.layout().context().now;
    QString date = L10n::formatter(QStringLiteral("EEEMd"))->format(now);
    QString time = L10n::clockTime(now);
    canvas.text(surface, date, systemFont(11, FontWeight::medium), DS::ink2(), 0, 8, width, 1);
    canvas.text(surface, time, systemFont(22, FontWeight::semibold), QColor::fromRgbF(1.0f, 0.62f, 0.27f), 0, 28, width, 1);

    std::optional<WeatherNow> weather = m_sources->weather();
    if (!weather) {
        // Without a reading the line holds just the word for weather, in the faint ink, and no
        // symbol.
        canvas.text(surface, L(QStringLiteral("天气")), systemFont(10.5, FontWeight::medium), DS::ink3(), 0, 50, width, 1);
        return;
    }
    drawSymbol(surface, WeatherCode::symbol(weather->code, weather->isDay), canvas.rect({ 0, 43, 12, 12 }),
        QColor::fromRgbF(0.35f, 0.72f, 1.0f), canvas.alpha);
    QString temps;
    // One known bound is enough for a range, with the missing side left to the degree text: by the
    // default wording, a low of 12 without a high reads "12°---°". The current temperature is used
    // only when both are missing.
    if (!weather->low && !weather->high)
        temps = m_sources->degrees(weather->temperature);
    else
        temps = m_sources->degrees(weather->low) + QLatin1Char('-') + m_sources->degrees(weather->high);
    // The text starts 4 points after the 12-point symbol, and its width is kept from going
    // negative in a module narrower than 16.
    canvas.text(surface, WeatherCode::text(weather->code) + QLatin1Char(' ') + temps,
        systemFont(10.5, FontWeight::medium), DS::ink2(), 16, 49, std::max(width - 16, 0.0), 1);
}
