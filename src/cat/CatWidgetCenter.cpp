/*
 * Keeps the cat's current state, its reasons and its recent history, and serves them to the widget
 * as stills, timeline segments, colours and boxes. update() takes in a state and refresh() newer
 * reasons; what they alter is announced through changed(), which raises the revision and posts
 * didChange. Stills are rendered on demand and cached until the state changes. The clock,
 * rendering, storage and notices come in through the Environment.
 */
#include "cat/CatWidgetCenter.h"

#include "cat/CatRig.h"
#include "platform/NotificationCenter.h"
#include "widgets/WidgetStore.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

std::optional<CatWidgetFile> CatWidgetFile::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // A missing or non-boolean value rejects the whole object; other keys are ignored.
    auto follow = value.find("follow");
    if (follow == value.end() || !follow->is_boolean())
        return std::nullopt;
    return CatWidgetFile { follow->get<bool>() };
}

nlohmann::json CatWidgetFile::toJson() const
{
    return { { "follow", follow } };
}

CatWidgetCenter::Environment CatWidgetCenter::Environment::standard()
{
    Environment env;
    env.wallNow = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    env.center = &NotificationCenter::defaultCenter();
    env.render = [](CatState state, double height) -> std::optional<QImage> {
        // A throwaway rig makes each still. Reduce motion puts the pose and props in place at
        // once, so the snapshot does not catch them halfway.
        CatRig rig(height, 2);
        rig.set(state, true);
        return rig.snapshot(2, true);
    };
    env.load = [] { return WidgetStore::load<CatWidgetFile>(fileName); };
    env.save = [](const CatWidgetFile& file) { WidgetStore::save(file, fileName); };
    return env;
}

CatWidgetCenter::CatWidgetCenter(Environment environment)
    : m_env(std::move(environment))
{
    // The clock is called without a check elsewhere, so it must be filled in; the other hooks are
    // tested before use and may stay empty.
    if (!m_env.wallNow)
        m_env.wallNow = Environment::standard().wallNow;
    if (m_env.load)
        m_file = m_env.load().value_or(CatWidgetFile {});
    m_since = m_env.wallNow();
}

CatWidgetCenter& CatWidgetCenter::shared()
{
    // Never destroyed: the island and the widget reach it until the program ends.
    static CatWidgetCenter* instance = new CatWidgetCenter();
    return *instance;
}

void CatWidgetCenter::changed()
{
    // Raised before posting, so an observer that reads the revision in its handler sees the new
    // one.
    ++m_revision;
    if (m_env.center)
        m_env.center->post(didChange);
}

void CatWidgetCenter::update(CatState state, const QStringList& reason, bool preview)
{
    // The empty test lets the first update start a span even if it names the initial state. A
    // repeated state otherwise keeps its start time and only takes new reasons.
    if (state != m_state || m_history.empty()) {
        m_state = state;
        m_reasonParts = reason;
        m_since = m_env.wallNow();
        m_stills.clear();
        // A preview shows its state but leaves no mark on the timeline.
        if (!preview) {
            m_history.push_back({ state, m_since });
            // The second span's start is the first one's end, so the oldest span goes only once it
            // ended before the age limit.
            while (m_history.size() > 2 && m_history[1].start < m_since - historyAge)
                m_history.erase(m_history.begin());
            if (m_history.size() > historyLimit)
                m_history.erase(m_history.begin(), m_history.end() - std::ptrdiff_t(historyLimit));
        }
    } else {
        m_reasonParts = reason;
    }
    changed();
}

void CatWidgetCenter::refresh(const QStringList& reason)
{
    const double now = m_env.wallNow();
    // Floating point first: a clock that is not a number or far off never reaches the integer.
    const double periods = std::isfinite(now) ? std::clamp(std::floor(now / refreshPeriod), -1e15, 1e15) : 0;
    const auto bucket = static_cast<std::int64_t>(periods);
    // With unchanged reasons this announces at most one change per refresh period, enough to move
    // the age and the timeline along.
    if (reason == m_reasonParts && bucket == m_timelineBucket)
        return;
    m_reasonParts = reason;
    m_timelineBucket = bucket;
    changed();
}

void CatWidgetCenter::setFollow(bool on)
{
    m_file.follow = on;
    if (m_env.save)
        m_env.save(m_file);
    changed();
}

void CatWidgetCenter::setLive(bool live, bool)
{
    if (live == m_liveShown)
        return;
    m_liveShown = live;
    changed();
}

std::optional<std::vector<CatSegment>> CatWidgetCenter::timeline(double window, double now) const
{
    if (!(window > 0))
        return std::nullopt;
    const double start = now - window;
    std::vector<CatSegment> segments;
    for (std::size_t i = 0; i < m_history.size(); ++i) {
        const CatSpan& span = m_history[i];
        // A span ends where the next begins, and the last one runs until now.
        const double end = i + 1 < m_history.size() ? m_history[i + 1].start : now;
        if (!(end > start))
            continue;
        // Shares of the window, cut at its left edge: with 1800 seconds, a span from 2700 to 900
        // seconds ago becomes 0 to 0.5.
        const double a = (std::max(span.start, start) - start) / window;
        const double b = (end - start) / window;
        if (b > a)
            segments.push_back({ span.state, a, b });
    }
    if (segments.size() < 2)
        return std::nullopt;
    return segments;
}

std::optional<QImage> CatWidgetCenter::still(double height)
{
    if (!std::isfinite(height) || height <= 0 || height > 4096)
        return std::nullopt;
    // Heights are cut to whole points, so 62 and 62.4 share one still.
    const QString key = CatStates::rawValue(m_state) + u'-' + QString::number(static_cast<long long>(height));
    if (auto it = m_stills.find(key); it != m_stills.end())
        return it->second;
    std::optional<QImage> image = m_env.render ? m_env.render(m_state, height) : std::nullopt;
    // Failures are not cached, so the next call tries again.
    if (!image || image->isNull()) {
        m_stills.erase(key);
        return std::nullopt;
    }
    m_stills[key] = *image;
    return image;
}

QColor CatWidgetCenter::color(CatState state)
{
    switch (state) {
    case CatState::working:
        return QColor::fromRgbF(0.40f, 0.68f, 1.0f);
    case CatState::busy:
        return QColor::fromRgbF(0.98f, 0.58f, 0.22f);
    case CatState::waiting:
        return QColor::fromRgbF(1.0f, 0.84f, 0.04f);
    case CatState::fishing:
        return QColor::fromRgbF(1, 1, 1, 0.42f);
    case CatState::music:
        return QColor::fromRgbF(0.98f, 0.45f, 0.62f);
    case CatState::sleeping:
        return QColor::fromRgbF(0.55f, 0.52f, 0.95f);
    case CatState::happy:
        return QColor::fromRgbF(0.45f, 0.92f, 0.55f);
    case CatState::error:
        return QColor::fromRgbF(1.0f, 0.42f, 0.38f);
    case CatState::eating:
        return QColor::fromRgbF(0.95f, 0.75f, 0.30f);
    case CatState::message:
        return QColor::fromRgbF(0.16f, 0.76f, 0.38f);
    case CatState::focusing:
        return QColor::fromRgbF(1.0f, 0.55f, 0.45f);
    }
    return Qt::white;
}

RectF CatWidgetCenter::catBox(WidgetSize layout, SizeF card)
{
    switch (layout) {
    case WidgetSize::small:
        // The boxes keep the rig's width of 1.4 times the height (62 gives 86.8), which the still
        // needs to be drawn undistorted.
        return { card.width / 2 - 37, 13, 86.8, 62 };
    case WidgetSize::medium:
        return { 2, 13, 84, 60 };
    case WidgetSize::large:
    case WidgetSize::wide:
        break;
    }
    return { card.width / 2 - 50, 4, 140, 100 };
}

PointF CatWidgetCenter::eyes(WidgetSize size, SizeF card)
{
    const RectF box = catBox(size, card);
    // Scales the design point (50, 50.3) by height / 100; the medium box gives (32, 43.18).
    return { box.x + 50 * box.height / 100, box.y + 50.3 * box.height / 100 };
}
