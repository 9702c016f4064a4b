#include "widgets/weather/WeatherWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SystemFont.h"
#include "foundation/WidgetCanvas.h"
#include "records/MonotonicClock.h"
#include "records/WallClock.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"
#include "widgets/weather/WeatherCenter.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

double ceilWidth(const QString& text, const QFont& font)
{
    return text.isEmpty() ? 0 : std::ceil(measureText(text, font).width);
}

// The temperature and day faces: the system font, whose digits share one advance. There is no rounded
// design here.
QFont digitFont(double size, FontWeight weight)
{
    return systemFont(std::isfinite(size) ? std::max(size, 4.0) : 4.0, weight);
}

// The zone's offset at a wall time. Read every frame, so it is looked up once per quarter hour (offsets
// change only at quarter hours) and again whenever the system's zone changes.
int localOffset(double wall)
{
    static double cachedSlot = std::numeric_limits<double>::quiet_NaN();
    static quint64 cachedRevision = 0;
    static int cachedOffset = 0;
    const double slot = std::floor(wall / 900);
    const quint64 revision = L10n::revision();
    if (slot == cachedSlot && revision == cachedRevision)
        return cachedOffset;
    // localtime_r alone reads the zone only once per process.
    tzset();
    std::time_t t = static_cast<std::time_t>(wall);
    std::tm parts {};
    cachedOffset = localtime_r(&t, &parts) ? static_cast<int>(parts.tm_gmtoff) : 0;
    cachedSlot = slot;
    cachedRevision = revision;
    return cachedOffset;
}

// A large line (temperature, day number): beyond the glyph cache's size the painter fills every glyph
// as a path, so the line is kept as an image while its text, font and colour stay.
void bigText(Surface& surface, const WidgetCanvas& canvas, const QString& text, const QFont& font,
    const QColor& color, double x, double midY)
{
    if (text.isEmpty() || canvas.alpha <= DrawCutoff::fill)
        return;
    const double h = lineBox(font);
    const double w = std::ceil(measureText(text, font).width);
    const RectF box = canvas.rect({ x, midY - h / 2, w, h });
    const QString key = QStringLiteral("weather text %1 %2 %3 %4 %5")
                            .arg(text)
                            .arg(font.pointSizeF())
                            .arg(font.weight())
                            .arg(color.rgba())
                            .arg(canvas.emphasis);
    surface.drawCached(key, box, h * std::max(1.0, canvas.emphasis), canvas.alpha, [&](Surface& s, double a) {
        WidgetCanvas faded = canvas;
        faded.alpha = a;
        faded.text(s, text, font, color, x, midY, std::nullopt, 1);
    });
}

QString rangeText(const WeatherCenter& c, const WeatherNow& r, const QString& gap)
{
    return QStringLiteral("\u2191") + c.degrees(r.high) + gap + QStringLiteral("\u2193") + c.degrees(r.low);
}

QString placeName(const WeatherNow& r)
{
    return r.place.isEmpty() ? L(QStringLiteral("天气日历")) : r.place;
}

}

void WeatherCloudMotion::update(const WeatherNow* now, bool enabled, double uptime, bool reduced)
{
    if (enabled && now && !reduced) {
        const std::int64_t key = std::int64_t(now->code) * 2 + (now->isDay ? 1 : 0);
        if (!condition || *condition != key)
            startedAt = uptime;
        condition = key;
        return;
    }
    startedAt.reset();
    condition.reset();
}

WeatherCloudMotion::Presentation WeatherCloudMotion::presentation(double uptime, bool reduced) const
{
    double t = 1;
    if (startedAt && !reduced && duration > 0)
        t = std::clamp((uptime - *startedAt) / duration, 0.0, 1.0);
    const double e = (1 - t) * (1 - t) * (1 - t);
    return { 7 * e, 1 - e };
}

bool WeatherCloudMotion::isAnimating(double uptime, bool reduced) const
{
    if (!startedAt || reduced || duration <= 0)
        return false;
    return (uptime - *startedAt) / duration < 1;
}

WeatherWidget::Sources WeatherWidget::Sources::standard()
{
    Sources sources;
    sources.center = []() -> WeatherCenter& { return WeatherCenter::shared(); };
    // Through the skin store, so a thumbnail's forced skin shows and a stale id reads as classic.
    sources.skin = [] { return WidgetSkinStore::current(WidgetKind::weather); };
    sources.skinRevision = [] { return WidgetKinds::skinRevision(); };
    sources.uptime = [] { return monotonicNow(); };
    sources.wallNow = [] { return ::wallNow(); };
    sources.zoneOffset = localOffset;
    sources.reduceMotion = [] { return ReduceMotion::on(); };
    // The program gives the lunar date (Lunar::text) where it installs the widget.
    sources.lunar = [](const QDateTime&) -> std::optional<QString> { return std::nullopt; };
    return sources;
}

WeatherWidget::WeatherWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
}

bool WeatherWidget::install(Sources sources)
{
    return WidgetRegistry::installFactory(
        WidgetKind::weather, [sources](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<WeatherWidget>(fields, sources);
        });
}

WeatherWidget::Layout WeatherWidget::layout(SizeF size)
{
    if (size.height > 136)
        return Layout::large;
    if (size.width > 136)
        return Layout::medium;
    return Layout::small;
}

const QFont& WeatherWidget::earFont()
{
    static const QFont font = systemFont(12, FontWeight::medium);
    return font;
}

QColor WeatherWidget::accent()
{
    return QColor::fromRgbF(0.35f, 0.72f, 1.0f);
}

QColor WeatherWidget::calendarRed()
{
    return QColor::fromRgbF(1.0f, 0.27f, 0.23f);
}

QString WeatherWidget::title() const
{
    return L(QStringLiteral("天气日历"));
}

double WeatherWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 64;
}

void WeatherWidget::updateCloud()
{
    const std::optional<WeatherNow>& now = center().now();
    const bool enabled = m_visible && center().animateCloud();
    m_cloud.update(now ? &*now : nullptr, enabled, m_sources.uptime(), m_sources.reduceMotion());
}

bool WeatherWidget::isAnimating(Placement, const WidgetContext&)
{
    updateCloud();
    return m_cloud.isAnimating(m_sources.uptime(), m_sources.reduceMotion());
}

std::int64_t WeatherWidget::revision() const
{
    // Whole local hours, so the date column turns at local midnight also in zones at :30 or :45.
    const double wall = m_sources.wallNow();
    const auto hours = static_cast<std::int64_t>(std::floor((wall + m_sources.zoneOffset(wall)) / 3600));
    return center().revision() + hours + m_sources.skinRevision();
}

std::vector<QString> WeatherWidget::changeNotices() const
{
    return { WeatherCenter::didChange };
}

std::optional<double> WeatherWidget::nextChange(const WidgetContext&) const
{
    const double wall = m_sources.wallNow();
    if (!std::isfinite(wall))
        return std::nullopt;
    const double local = wall + m_sources.zoneOffset(wall);
    return (std::floor(local / 3600) + 1) * 3600 - local;
}

bool WeatherWidget::click(PointF, Placement, SizeF, const WidgetContext&)
{
    WeatherCenter& c = center();
    if (!c.useLocation() && !c.place()) {
        WidgetHost::openSettings(SettingsPane::weather);
        return true;
    }
    const bool force = !c.now() || m_sources.wallNow() - c.now()->fetched > 60;
    c.refresh(force);
    return true;
}

void WeatherWidget::setVisible(bool visible)
{
    m_visible = visible;
    if (visible)
        center().refresh(false);
    else
        m_cloud = WeatherCloudMotion {};
}

void WeatherWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    updateCloud();
    if (placement != Placement::body) {
        drawEar(surface, canvas, size, ctx);
        return;
    }
    if (!drawSkin(surface, canvas, size, ctx))
        drawBody(surface, canvas, size, ctx);
}

void WeatherWidget::drawGlyph(
    Surface& surface, const WidgetCanvas& canvas, const QString& name, RectF rect, const QColor& color) const
{
    const WeatherCloudMotion::Presentation p = m_cloud.presentation(m_sources.uptime(), m_sources.reduceMotion());
    rect.x += p.offset;
    const double alpha = canvas.alpha * p.opacity;
    if (alpha > DrawCutoff::image)
        drawSymbol(surface, name, canvas.rect(rect), color, alpha, FontWeight::medium);
}

void WeatherWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx)
{
    const double m = ctx.menuBar * 0.5;
    const QFont& font = earFont();
    const std::optional<WeatherNow>& now = center().now();
    if (!now) {
        if (canvas.alpha > DrawCutoff::image)
            drawSymbol(surface, QStringLiteral("cloud.sun.fill"), canvas.rect({ 8, m - 8, 16, 16 }), Ink::title(),
                canvas.alpha, FontWeight::medium);
        canvas.text(surface, QStringLiteral("\u2014"), font, Ink::title(), 28, m, std::max(0.0, size.width - 28), 1);
        return;
    }
    const WeatherNow& r = *now;
    drawGlyph(surface, canvas, WeatherCode::symbol(r.code, r.isDay), { 8, m - 8, 16, 16 },
        WeatherCode::color(r.code, r.isDay));
    const QString temperature = center().degrees(r.temperature);
    canvas.text(surface, temperature, font, Ink::percent(), 28, m, std::nullopt, 1);
    const QString secondary = WeatherCode::text(r.code) + QStringLiteral("  ") + rangeText(center(), r, QStringLiteral(" "));
    const double w1 = std::ceil(measureText(temperature, font).width);
    const double x2 = size.width - 8 - std::ceil(measureText(secondary, font).width);
    // Only where it clears the temperature by 16 points: never over it, never cut.
    if (x2 >= w1 + 28 + 16)
        canvas.text(surface, secondary, font, Ink::title(), x2, m, std::nullopt, 1);
}

void WeatherWidget::drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx)
{
    const double W = size.width;
    const double H = size.height;
    const double pad = W < 120 ? 12 : 14;
    const Layout kind = layout(size);
    WeatherCenter& c = center();
    const std::optional<WeatherNow>& now = c.now();

    if (!now) {
        const bool unset = !c.useLocation() && !c.place();
        const QString title = unset ? L(QStringLiteral("设置城市"))
            : c.loading()           ? L(QStringLiteral("正在读天气…"))
                                    : L(QStringLiteral("读不到天气"));
        const QString hint = unset ? L(QStringLiteral("点一下去设置"))
            : c.error()            ? L(QStringLiteral("点一下重试"))
                                   : QStringLiteral("Open-Meteo");
        const QString symbol = QStringLiteral("cloud.sun.fill");
        switch (kind) {
        case Layout::small:
            canvas.empty(surface, symbol, title, hint, accent(), { W, H });
            break;
        case Layout::medium:
            canvas.empty(surface, symbol, title, hint, accent(), { W - 70, H });
            drawDate(surface, canvas, W - pad, pad, ctx, false, std::nullopt);
            break;
        case Layout::large:
            canvas.empty(surface, symbol, title, hint, accent(), { W, 96 });
            canvas.fill(surface, { pad, 100, W - 2 * pad, 0.5 }, DS::track(), 0);
            drawDate(surface, canvas, W - pad, 112, ctx, true, pad);
            break;
        }
        return;
    }

    const WeatherNow& r = *now;
    const QString glyph = WeatherCode::symbol(r.code, r.isDay);
    const QColor tint = WeatherCode::color(r.code, r.isDay);
    const QString t = center().degrees(r.temperature);
    QString range = rangeText(center(), r, QStringLiteral("  "));
    if (m_sources.wallNow() - r.fetched > WeatherCenter::compactFor)
        range = L(QStringLiteral("旧数据")) + QStringLiteral(" \u00B7 ") + range;
    const QString name = placeName(r);
    const QString bottom = WeatherCode::text(r.code) + QStringLiteral("  ") + range;
    auto marker = [&](double x) {
        if (canvas.alpha > DrawCutoff::image)
            drawSymbol(surface, QStringLiteral("location.fill"), canvas.rect({ x, 14, 12, 12 }), accent(), canvas.alpha,
                FontWeight::semibold);
    };

    switch (kind) {
    case Layout::small: {
        marker(pad);
        canvas.text(surface, name, DS::caption(), DS::ink2(), pad + 17, 20, W - 2 * pad - 17, 1);
        canvas.text(surface, t, digitFont(30, FontWeight::medium), DS::ink1(), pad - 1, 49, std::nullopt, 1);
        drawGlyph(surface, canvas, glyph, { W - pad - 22, 38, 22, 22 }, tint);
        canvas.text(surface, bottom, DS::micro(), DS::ink3(), pad, H - pad - 5, W - 2 * pad, 1);
        break;
    }
    case Layout::medium: {
        const double p2 = W - 70 < 120 ? 12 : 14;
        marker(p2);
        canvas.text(surface, name, DS::caption(), DS::ink2(), p2 + 17, 20, (W - 70) - 2 * p2 - 17, 1);
        const QFont font = digitFont(32, FontWeight::medium);
        canvas.text(surface, t, font, DS::ink1(), pad - 1, 49, std::nullopt, 1);
        drawGlyph(surface, canvas, glyph, { pad + ceilWidth(t, font) + 6, 38, 22, 22 }, tint);
        canvas.text(surface, bottom, DS::micro(), DS::ink3(), pad, H - pad - 5, W - 2 * pad - 70, 1);
        drawDate(surface, canvas, W - pad, pad, ctx, false, std::nullopt);
        break;
    }
    case Layout::large: {
        marker(pad);
        canvas.text(surface, name, DS::caption(), DS::ink2(), pad + 17, 20, W - 2 * pad - 17, 1);
        bigText(surface, canvas, t, digitFont(44, FontWeight::medium), DS::ink1(), pad - 2, 60);
        drawGlyph(surface, canvas, glyph, { W - pad - 40, 40, 40, 40 }, tint);
        canvas.line(surface, bottom, DS::body(), DS::ink2(), pad, 90, W - 2 * pad);
        canvas.fill(surface, { pad, 104, W - 2 * pad, 0.5 }, DS::track(), 0);
        drawDate(surface, canvas, W - pad, 114, ctx, true, pad);
        break;
    }
    }
}

void WeatherWidget::drawDate(Surface& surface, const WidgetCanvas& canvas, double right, double top,
    const WidgetContext& ctx, bool big, std::optional<double> left)
{
    const QDateTime& d = ctx.now;
    const QString weekday = L10n::formatter(QStringLiteral("EEE"))->format(d);
    const QString day = d.isValid() ? QString::number(d.date().day()) : QString();
    const std::optional<QString> lunar = m_sources.lunar(d);
    const QColor red = calendarRed();

    if (!big || !left) {
        using Align = WidgetCanvas::Align;
        if (!weekday.isEmpty())
            canvas.line(surface, weekday, DS::caption(), red, right, top + 7, std::nullopt, Align::right);
        if (!day.isEmpty())
            canvas.line(surface, day, digitFont(30, FontWeight::semibold), DS::ink1(), right, top + 32, std::nullopt,
                Align::right);
        if (lunar && !lunar->isEmpty())
            canvas.line(surface, *lunar, DS::micro(), DS::ink3(), right, top + 56, std::nullopt, Align::right);
        return;
    }

    const double x = *left;
    const QString month = L10n::formatter(QStringLiteral("MMMM"))->format(d);
    const QFont dayFont = digitFont(38, FontWeight::semibold);
    const double w = ceilWidth(day, dayFont);
    if (!weekday.isEmpty())
        canvas.text(surface, weekday, DS::caption(), red, x, top + 6, std::nullopt, 1);
    if (!day.isEmpty())
        bigText(surface, canvas, day, dayFont, DS::ink1(), x - 1, top + 32);
    if (!month.isEmpty())
        canvas.text(surface, month, DS::bodyStrong(), DS::ink1(), x + w + 8, top + 26, std::nullopt, 1);
    if (lunar && !lunar->isEmpty())
        canvas.text(surface, *lunar, DS::micro(), DS::ink3(), x + w + 8, top + 42, std::nullopt, 1);
}

void WeatherWidget::drawSky(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& top, const QColor& bottom) const
{
    const RectF card = canvas.rect({ 0, 0, size.width, size.height });
    if (card.isEmpty() || canvas.alpha <= DrawCutoff::fill)
        return;
    surface.save();
    surface.clip(roundedRectPath(card, std::max(0.0, std::min(size.height / 2, 18.0)) * canvas.scaleX));
    QPainterPath whole;
    whole.addRect(card.x, card.y, card.width, card.height);
    // The view's y grows upward: the top colour starts at the card's upper edge.
    surface.fillPath(whole,
        LinearGradient { { card.minX(), card.maxY() }, { card.minX(), card.minY() },
            { { 0, scaledAlpha(top, canvas.alpha) }, { 1, scaledAlpha(bottom, canvas.alpha) } } });
    surface.restore();
}

bool WeatherWidget::drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext&)
{
    const QString skin = m_sources.skin();
    if (skin == QLatin1String("classic"))
        return false;
    const std::optional<WeatherNow>& now = center().now();
    if (!now)
        return false;
    const bool bigtemp = skin == QLatin1String("bigtemp");
    const bool sky = skin == QLatin1String("sky");
    const bool paper = skin == QLatin1String("paper");
    if (!bigtemp && !sky && !paper)
        return false;

    const WeatherNow& r = *now;
    const double W = size.width;
    const double H = size.height;
    const double pad = W < 120 ? 12 : 14;
    const double inner = W - 2 * pad;
    const QString glyph = WeatherCode::symbol(r.code, r.isDay);
    const QString t = center().degrees(r.temperature);
    const QString range = rangeText(center(), r, QStringLiteral("  "));
    const QString condition = WeatherCode::text(r.code);
    const QString bottom = condition + QStringLiteral("  ") + range;

    if (bigtemp) {
        const QFont font = digitFont(std::min(64.0, H / 2), FontWeight::light);
        canvas.text(surface, t, font, DS::ink1(), W / 2 - std::min(inner, ceilWidth(t, font)) / 2, 0.44 * H, inner, 1);
        const QString line = condition + QStringLiteral(" \u00B7 ") + (r.place.isEmpty() ? range : r.place);
        canvas.text(surface, line, DS::micro(), DS::ink3(), W / 2 - std::min(inner, ceilWidth(line, DS::micro())) / 2,
            H - pad - 4, inner, 1);
        return true;
    }

    const QString name = placeName(r);
    if (sky) {
        if (r.isDay)
            drawSky(surface, canvas, size, QColor::fromRgbF(0.29f, 0.60f, 0.98f), QColor::fromRgbF(0.62f, 0.83f, 1.0f));
        else
            drawSky(surface, canvas, size, QColor::fromRgbF(0.10f, 0.12f, 0.32f), QColor::fromRgbF(0.27f, 0.20f, 0.50f));
        canvas.text(surface, name, DS::caption(), Qt::white, pad, pad + 5, inner - 40, 1);
        canvas.text(surface, t, digitFont(std::min(0.36 * H, 36.0), FontWeight::semibold), Qt::white, pad - 1, H / 2,
            std::nullopt, 1);
        const double s = std::min(0.42 * H, 44.0);
        drawGlyph(surface, canvas, glyph, { W - pad - s, H / 2 - s / 2, s, s }, Qt::white);
        canvas.text(surface, bottom, DS::micro(), Qt::white, pad, H - pad - 4, inner, 0.85);
        return true;
    }

    drawSky(surface, canvas, size, SkinPaint::paper(), SkinPaint::paper());
    drawGlyph(surface, canvas, glyph, { pad, pad, 18, 18 }, WeatherCode::color(r.code, r.isDay));
    canvas.text(surface, name, DS::caption(), SkinPaint::paperInk2(), pad + 24, pad + 9, inner - 24, 1);
    canvas.text(surface, t, digitFont(std::min(0.34 * H, 34.0), FontWeight::bold), SkinPaint::paperInk(), pad - 1,
        0.55 * H, std::nullopt, 1);
    canvas.fill(surface, { pad, H - pad - 14, inner, 0.5 }, scaledAlpha(SkinPaint::paperInk2(), 0.4), 0);
    canvas.text(surface, bottom, DS::micro(), SkinPaint::paperInk2(), pad, H - pad - 4, inner, 1);
    return true;
}
