#include "island/CompactDisplay.h"

#include "foundation/ReduceMotion.h"
#include "island/CompactReadings.h"
#include "platform/ScreenState.h"
#include "platform/UserDefaults.h"
#include "records/MonotonicClock.h"
#include "widgets/WidgetContext.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <set>

void CompactCloudMotion::update(const std::optional<CompactWeather>& weather, bool enabled, double uptime)
{
    std::optional<int> now = weather ? std::optional(weather->code) : std::nullopt;
    if (enabled && !ReduceMotion::on() && now && now != condition) {
        condition = now;
        startedAt = uptime;
        return;
    }
    condition = now;
    if (!enabled || ReduceMotion::on())
        startedAt.reset();
}

namespace CompactDisplay {

namespace {

struct State {
    Services services;
    bool runtimeVisible = false;
    bool previewVisible = false;
    bool systemVisible = false;
    bool weatherVisible = false;
    CompactCloudMotion weatherMotion;
    std::int64_t weatherMinute = -1;
};

State& state()
{
    static State s;
    return s;
}

UserDefaults& defaults()
{
    return state().services.defaults ? *state().services.defaults : UserDefaults::standard();
}

const ScreenState& screen()
{
    return state().services.screen ? *state().services.screen : ScreenState::shared();
}

double uptime()
{
    return state().services.uptime ? state().services.uptime() : monotonicNow();
}

std::int64_t currentMinute()
{
    double seconds = state().services.wallClock ? state().services.wallClock()
                                                : double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    return std::int64_t(std::floor(seconds / 60));
}

bool enabled()
{
    return defaults().boolean("compact.enabled").value_or(false);
}

bool needsSampler(CompactStyle style)
{
    switch (style) {
    case CompactStyle::network:
    case CompactStyle::cpu:
    case CompactStyle::memory:
    case CompactStyle::disk:
    case CompactStyle::cpuMemory:
        return true;
    default:
        return false;
    }
}

std::vector<CompactStyle> chosenStyles()
{
    std::vector<CompactStyle> styles;
    for (CompactSide side : CompactSides::allCases) {
        if (std::optional<CompactStyle> style = CompactPrefs::style(defaults(), side))
            styles.push_back(*style);
    }
    return styles;
}

// Mixes one value into a running hash; only equality of successive results matters.
void mix(std::uint64_t& hash, std::int64_t value)
{
    hash ^= std::uint64_t(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

} // namespace

void setServices(Services services)
{
    state().services = std::move(services);
}

bool runtimeVisible()
{
    return state().runtimeVisible;
}
void setRuntimeVisible(bool visible)
{
    state().runtimeVisible = visible;
}
bool previewVisible()
{
    return state().previewVisible;
}
void setPreviewVisible(bool visible)
{
    state().previewVisible = visible;
}
bool systemVisible()
{
    return state().systemVisible;
}
bool weatherVisible()
{
    return state().weatherVisible;
}
const CompactCloudMotion& weatherMotion()
{
    return state().weatherMotion;
}
std::int64_t weatherMinute()
{
    return state().weatherMinute;
}

double alpha(double open, double band)
{
    return std::max(1 - 2 * band, 0.0) * std::max(1 - open / 0.4, 0.0);
}

CompactMotion weatherSlide()
{
    const CompactCloudMotion& motion = state().weatherMotion;
    double w = 1;
    if (motion.startedAt && !ReduceMotion::on() && motion.duration > 0)
        w = std::clamp((uptime() - *motion.startedAt) / motion.duration, 0.0, 1.0);
    double rest = std::pow(1 - w, 3);
    return { 7 * rest, 1 - rest };
}

void draw(Surface& surface, const RectF& island, const RectF& hole, double open, double band,
    const WidgetContext& context, bool rightSuppressed)
{
    if (!enabled() || !(open < 0.4) || !(band < 0.98))
        return;
    const double a = alpha(open, band);
    for (CompactSide side : CompactSides::allCases) {
        if (side == CompactSide::right && rightSuppressed)
            continue;
        std::optional<CompactStyle> style = CompactPrefs::style(defaults(), side);
        if (!style)
            continue;
        double start = side == CompactSide::left ? island.minX() : hole.maxX();
        double end = side == CompactSide::left ? hole.minX() : island.maxX();
        double width = end - start;
        if (!(width > 19))
            continue;
        CompactMotion motion;
        if (CompactStyles::category(*style) == CompactCategory::weather)
            motion = weatherSlide();
        CompactArt::draw(surface, *style, CompactPrefs::variant(defaults(), side),
            { start, island.minY(), width, island.height }, context.now, context.battery, a, motion);
    }
}

std::int64_t revision(bool withMinute)
{
    if (!enabled())
        return 0;
    const Services& services = state().services;
    std::uint64_t hash = 0;
    if (withMinute)
        mix(hash, currentMinute());
    if (state().systemVisible && services.sampler)
        mix(hash, services.sampler->revision());
    if (state().weatherVisible && services.weather) {
        mix(hash, services.weather->revision());
        mix(hash, services.weather->mph() ? 1 : 0);
    }
    std::vector<CompactStyle> styles = chosenStyles();
    if (std::find(styles.begin(), styles.end(), CompactStyle::fileShelf) != styles.end())
        mix(hash, services.shelfCount ? services.shelfCount() : CompactSources::shared().shelfCount());
    // Never 0 while enabled, so a disabled display always differs from an enabled one. Only the hash 0
    // itself is moved: forcing a bit would make successive sample counts (n, n + 1) collide.
    return hash == 0 ? 1 : std::int64_t(hash);
}

bool isAnimating()
{
    const CompactCloudMotion& motion = state().weatherMotion;
    return state().weatherVisible && motion.startedAt && !ReduceMotion::on() && motion.duration > 0
        && (uptime() - *motion.startedAt) / motion.duration < 1;
}

void updateConsumers()
{
    State& s = state();
    std::vector<CompactStyle> shown;
    if ((s.runtimeVisible || s.previewVisible) && !screen().unavailable())
        shown = chosenStyles();

    bool sampler = std::any_of(shown.begin(), shown.end(), needsSampler);
    if (CompactSampler* stats = s.services.sampler) {
        if (sampler && !s.systemVisible) {
            s.systemVisible = true;
            int viewers = stats->viewers();
            stats->setViewers(viewers + 1);
            if (viewers == 0)
                stats->start();
        } else if (!sampler && s.systemVisible) {
            s.systemVisible = false;
            if (stats->viewers() >= 2) {
                stats->setViewers(stats->viewers() - 1);
            } else {
                stats->setViewers(0);
                stats->stop();
            }
        }
    } else {
        s.systemVisible = sampler;
    }

    bool weather = std::any_of(shown.begin(), shown.end(),
        [](CompactStyle style) { return CompactStyles::category(style) == CompactCategory::weather; });
    if (!weather) {
        s.weatherVisible = false;
        s.weatherMotion = CompactCloudMotion();
        s.weatherMinute = -1;
        return;
    }
    s.weatherVisible = true;
    CompactWeatherSource* source = s.services.weather;
    std::int64_t minute = currentMinute();
    if (minute != s.weatherMinute) {
        s.weatherMinute = minute;
        // A weather that follows the location refreshes itself.
        if (!defaults().boolean("weather.useLocation").value_or(false) && source && source->hasPlace())
            source->refresh(false);
    }
    s.weatherMotion.update(source ? source->compactNow() : std::nullopt,
        defaults().boolean("weather.animateCloud").value_or(false), uptime());
}

void reset()
{
    state() = State();
}

}
