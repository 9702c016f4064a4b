#include "quota/TokenUseWidget.h"

#include "foundation/AgentID.h"
#include "foundation/DisplayText.h"
#include "foundation/DrawOpacity.h"
#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/WidgetCanvas.h"
#include "platform/UserDefaults.h"
#include "quota/QuotaLook.h"
#include "quota/TokenStats.h"
#include "sessions/AgentSwitch.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace {

const std::string rangeKey = "tokenWidget.range";

QString periodLabel(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return L(QStringLiteral("24 小时"));
    case TokenRange::week:
        return L(QStringLiteral("7 天"));
    case TokenRange::month:
        return L(QStringLiteral("30 天"));
    }
    return {};
}

TokenRange nextRange(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return TokenRange::week;
    case TokenRange::week:
        return TokenRange::month;
    case TokenRange::month:
        return TokenRange::day;
    }
    return TokenRange::day;
}

QString compactText(std::int64_t value)
{
    return DS::compact(double(value));
}

}

TokenUseWidget::Sources TokenUseWidget::Sources::standard()
{
    Sources sources;
    sources.series = [](TokenRange range, const QDateTime& now) { return TokenStats::shared().series(range, now); };
    sources.scanned = [] { return TokenStats::shared().scannedAt().has_value(); };
    sources.refresh = [](std::function<void()> done) { TokenStats::shared().refresh(std::move(done)); };
    sources.providers = [] { return Prefs::shared().quotaProviders(); };
    sources.isOn = [](AgentID agent) { return AgentSwitch::isOn(agent); };
    sources.defaults = []() -> UserDefaults& { return UserDefaults::standard(); };
    sources.startTimer = [](double seconds, std::function<void()> tick) -> std::shared_ptr<void> {
        auto* timer = new QTimer;
        timer->setInterval(int(seconds * 1000));
        QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
        timer->start();
        return std::shared_ptr<QTimer>(timer, [](QTimer* t) {
            t->stop();
            t->deleteLater();
        });
    };
    return sources;
}

TokenUseWidget::TokenUseWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
    // Only "week" and "month" are restored; anything else stored, or nothing, starts on the day.
    std::optional<std::string> stored = m_sources.defaults ? m_sources.defaults().string(rangeKey) : std::nullopt;
    std::optional<TokenRange> range
        = stored ? TokenRanges::fromRawValue(QString::fromStdString(*stored)) : std::nullopt;
    m_range = range.value_or(TokenRange::day);
}

TokenUseWidget::~TokenUseWidget() = default;

bool TokenUseWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::tokenuse, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<TokenUseWidget>(fields);
        });
}

QString TokenUseWidget::title() const
{
    return L(QStringLiteral("Token 消耗"));
}

double TokenUseWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 52;
}

void TokenUseWidget::setVisible(bool visible)
{
    m_timer.reset();
    if (!visible)
        return;
    reload();
    if (!m_sources.startTimer)
        return;
    std::weak_ptr<int> alive = m_alive;
    m_timer = m_sources.startTimer(60, [this, alive] {
        if (!alive.expired())
            reload();
    });
}

void TokenUseWidget::reload()
{
    if (!m_sources.refresh)
        return;
    std::weak_ptr<int> alive = m_alive;
    m_sources.refresh([this, alive] {
        if (!alive.expired())
            ++m_rev;
    });
}

bool TokenUseWidget::click(PointF, Placement, SizeF, const WidgetContext&)
{
    m_range = nextRange(m_range);
    if (m_sources.defaults)
        m_sources.defaults().setString(rangeKey, TokenRanges::rawValue(m_range).toStdString());
    ++m_rev;
    reload();
    return true;
}

TokenUseWidget::Summary TokenUseWidget::summary(const WidgetContext& ctx) const
{
    std::set<ProviderID> counted;
    if (m_sources.providers) {
        for (ProviderID provider : m_sources.providers())
            if (QuotaLook::isShown(provider, m_sources.isOn))
                counted.insert(provider);
    }
    Summary summary;
    const std::size_t n = std::size_t(TokenRanges::slotCount(m_range));
    summary.slotTotals.assign(n, 0);
    if (counted.empty() || !m_sources.series)
        return summary;

    // Bars come in model rank order, so first-met order is a fixed order for equal totals.
    std::vector<std::pair<std::string, std::int64_t>> models;
    std::unordered_map<std::string, std::size_t> index;
    for (const TokenBar& bar : m_sources.series(m_range, ctx.now).bars) {
        if (!counted.contains(bar.provider))
            continue;
        auto [it, fresh] = index.try_emplace(bar.model, models.size());
        if (fresh)
            models.emplace_back(bar.model, 0);
        auto& sum = models[it->second].second;
        sum = TokenCounts::saturatingAdd(sum, bar.tokens);
        if (bar.index >= 0 && std::size_t(bar.index) < n)
            summary.slotTotals[std::size_t(bar.index)]
                = TokenCounts::saturatingAdd(summary.slotTotals[std::size_t(bar.index)], bar.tokens);
    }
    for (const auto& [model, tokens] : models)
        summary.total = TokenCounts::saturatingAdd(summary.total, tokens);
    std::stable_sort(models.begin(), models.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [model, tokens] : models) {
        const double share = summary.total < 1 ? 0 : double(tokens) / double(summary.total);
        summary.rows.push_back({ DS::modelName(QString::fromStdString(model)), tokens, share });
    }
    return summary;
}

std::vector<std::int64_t> TokenUseWidget::grouped(const std::vector<std::int64_t>& slotTotals, int g)
{
    std::vector<std::int64_t> groups;
    if (g < 1)
        return slotTotals;
    for (std::int64_t end = std::int64_t(slotTotals.size()); end > 0; end -= g) {
        std::int64_t sum = 0;
        for (std::int64_t i = std::max<std::int64_t>(0, end - g); i < end; ++i)
            sum = TokenCounts::saturatingAdd(sum, slotTotals[std::size_t(i)]);
        groups.push_back(sum);
    }
    std::reverse(groups.begin(), groups.end());
    return groups;
}

void TokenUseWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement == Placement::body)
        drawCard(surface, canvas, size, ctx);
}

void TokenUseWidget::drawCard(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return;
    const Summary s = summary(ctx);
    const QColor accent = QuotaLook::accent();
    if (s.total == 0) {
        const bool scanned = m_sources.scanned && m_sources.scanned();
        canvas.empty(surface, symbol(), L(QStringLiteral("Token 用量")),
            scanned ? L(QStringLiteral("这段时间没有记录")) : L(QStringLiteral("读取中…")), accent, size);
        return;
    }
    const double w = size.width;
    const double h = size.height;
    const double pad = QuotaLook::pad(w);
    const double inner = std::max(0.0, w - 2 * pad);
    const QString total = compactText(s.total);
    const QString label = periodLabel(m_range);

    switch (QuotaLook::board(w, h)) {
    case QuotaLook::Board::large: {
        canvas.header(surface, symbol(), L(QStringLiteral("Token 用量")), accent, size, label, DS::ink3());
        canvas.text(surface, total, QuotaLook::numberFont(32), DS::ink1(), pad, 54, std::nullopt, 1);
        histogram(surface, canvas, { pad, 74, inner, 30 }, s.slotTotals);
        // The share bars under the rows are kept as one drawing keyed by their widths and colours.
        std::vector<double> shares;
        const QColor track = DS::track();
        const QColor ink = DS::ink2();
        QString key = QStringLiteral("tokens.shares %1 %2 %3 %4 %5 %6")
                          .arg(inner)
                          .arg(canvas.scaleX)
                          .arg(canvas.scaleY)
                          .arg(accent.rgba())
                          .arg(track.rgba())
                          .arg(ink.rgba());
        for (std::size_t i = 0; i < std::min<std::size_t>(3, s.rows.size()); ++i) {
            const Row& row = s.rows[i];
            const double mid = 122 + 22 * double(i);
            if (mid + 11 > h)
                break; // a frame that ends above the row shows no part of it
            canvas.text(surface, row.name, DS::body(), DS::ink1(), pad, mid, std::max(0.0, w - 2 * pad - 70), 1);
            canvas.line(surface, compactText(row.tokens), QuotaLook::numberFont(12), ink, w - pad, mid, std::nullopt,
                WidgetCanvas::Align::right);
            const double width = row.share <= 0 ? 0
                : row.share >= 1                ? std::max(inner, 3.0)
                                                : std::max(row.share * inner, 3.0);
            shares.push_back(width);
            key += u' ';
            key += QString::number(std::llround(width * 64));
        }
        if (shares.empty() || !(canvas.alpha > DrawCutoff::fill))
            break;
        const RectF area { pad, 130, inner, 22 * double(shares.size() - 1) + 3 };
        surface.drawCached(key, canvas.rect(area), 1, canvas.alpha, [&](Surface& target, double a) {
            WidgetCanvas faded = canvas;
            faded.alpha = a;
            for (std::size_t i = 0; i < shares.size(); ++i) {
                const double top = 130 + 22 * double(i);
                faded.fill(target, { pad, top, inner, 3 }, track, 1.5);
                if (shares[i] > 0)
                    faded.fill(target, { pad, top, shares[i], 3 }, i == 0 ? accent : ink, 1.5);
            }
        });
        break;
    }
    case QuotaLook::Board::medium: {
        canvas.header(surface, symbol(), L(QStringLiteral("Token 用量")), accent, size, label, DS::ink3());
        canvas.text(surface, total, QuotaLook::numberFont(28), DS::ink1(), pad, 50, 84, 1);
        if (!s.rows.empty()) {
            const Row& top = s.rows.front();
            const long percent = std::lround(top.share * 100);
            canvas.text(
                surface, top.name + u' ' + QString::number(percent) + u'%', DS::micro(), DS::ink3(), pad, 73, 84, 1);
        }
        histogram(surface, canvas, { 104, 38, w - 104 - pad, 38 }, s.slotTotals);
        break;
    }
    case QuotaLook::Board::small: {
        canvas.text(surface, QStringLiteral("Token · ") + label, DS::micro(), DS::ink2(), pad, 15, inner, 1);
        const bool fits = std::ceil(measureText(total, QuotaLook::numberFont(24)).width) <= w - 2 * pad;
        canvas.text(surface, total, QuotaLook::numberFont(fits ? 24 : 19), DS::ink1(), pad, 35, inner, 1);
        std::vector<std::int64_t> slotTotals = s.slotTotals;
        if (slotTotals.size() >= 15)
            slotTotals = grouped(slotTotals, int((slotTotals.size() + 13) / 14));
        histogram(surface, canvas, { pad, 50, inner, h - 50 - pad + 2 }, slotTotals);
        break;
    }
    }
}

void TokenUseWidget::histogram(
    Surface& surface, const WidgetCanvas& canvas, const RectF& rect, const std::vector<std::int64_t>& slotTotals) const
{
    // A chart with less room than its shortest bar is left out rather than drawn past its frame.
    if (slotTotals.empty() || !(rect.width > 0) || !(rect.height >= 2) || !(canvas.alpha > DrawCutoff::fill))
        return;
    const double count = double(slotTotals.size());
    const double scale = double(std::max<std::int64_t>(*std::max_element(slotTotals.begin(), slotTotals.end()), 1));
    const double gap = slotTotals.size() > 30 ? 1 : 2;
    const double barWidth = std::max((rect.width - (count - 1) * gap) / count, 1.0);
    const double radius = std::min(barWidth / 2, 1.5);
    const QColor accent = QuotaLook::accent();
    const QColor track = DS::track();
    const QColor ink = DS::ink2();
    struct Bar {
        double height;
        const QColor* color;
    };
    std::vector<Bar> shown;
    shown.reserve(slotTotals.size());
    // The chart changes only with its bars' heights and colours, so it is kept whole under a key of
    // those: one image drawn instead of a rounded bar per slot on every frame.
    QString key = QStringLiteral("tokens.chart %1 %2 %3 %4 %5 %6 %7")
                      .arg(rect.width)
                      .arg(rect.height)
                      .arg(canvas.scaleX)
                      .arg(canvas.scaleY)
                      .arg(accent.rgba())
                      .arg(track.rgba())
                      .arg(ink.rgba());
    key.reserve(key.size() + 8 * qsizetype(slotTotals.size()));
    for (std::size_t i = 0; i < slotTotals.size(); ++i) {
        const double value = double(slotTotals[i]);
        const double height = std::max(value * rect.height / scale, 2.0);
        const QColor* color = i + 1 == slotTotals.size() ? &accent : value < 1 ? &track : &ink;
        shown.push_back({ height, color });
        key += u' ';
        key += QString::number(std::llround(height * 64));
        key += color == &accent ? u'a' : color == &track ? u't' : u'i';
    }
    surface.drawCached(key, canvas.rect(rect), 1, canvas.alpha, [&](Surface& s, double a) {
        WidgetCanvas faded = canvas;
        faded.alpha = a;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const double x = rect.x + double(i) * (barWidth + gap);
            faded.fill(s, { x, rect.maxY() - shown[i].height, barWidth, shown[i].height }, *shown[i].color, radius);
        }
    });
}
