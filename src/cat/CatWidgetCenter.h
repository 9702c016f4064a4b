#pragma once

#include "cat/CatState.h"
#include "foundation/Geometry.h"
#include "widgets/WidgetKind.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

class NotificationCenter;

// The cat widget's one setting, "cat.json" in the widgets folder.
struct CatWidgetFile {
    // The live cat in the widget looks at the pointer.
    bool follow = true;

    static std::optional<CatWidgetFile> fromJson(const nlohmann::json& value);
    nlohmann::json toJson() const;
};

// One state the cat showed and when it began (wall time, seconds since 1970). Kept in memory only.
struct CatSpan {
    CatState state = CatState::fishing;
    double start = 0;
};

// A piece of the widget's timeline bar: a state over a share (0 … 1) of the window.
struct CatSegment {
    CatState state = CatState::fishing;
    double from = 0;
    double to = 0;

    bool operator==(const CatSegment&) const = default;
};

// The model behind the cat widget: the cat's state with its explanation lines, when it began, a short
// history for the half-hour timeline, what identifies the last finished or failed session and the last
// quota reset, the widget's setting, whether the live cat shows, and stills of the cat. The island's cat
// step feeds it; the widget, the label beside the notch, the live overlay and the settings read it. Every
// change bumps `revision` and posts "CatWidgetDidChange". Times are wall time. Main thread only.
class CatWidgetCenter {
public:
    static inline const QString didChange = QStringLiteral("CatWidgetDidChange");
    static constexpr const char* fileName = "cat.json";
    // Spans that began over an hour ago go (beyond the first two); at most this many are kept.
    static constexpr double historyAge = 3600;
    static constexpr std::size_t historyLimit = 80;
    // `refresh` posts at most once per period of this many seconds unless the lines change.
    static constexpr double refreshPeriod = 20;

    struct Environment {
        // Wall time, seconds since 1970.
        std::function<double()> wallNow;
        // Where "CatWidgetDidChange" is posted; nothing posts nothing.
        NotificationCenter* center = nullptr;
        // A still of the cat in a state at a height, at 2 pixels per point; nothing when it cannot be made.
        std::function<std::optional<QImage>(CatState, double height)> render;
        // Reads and writes "cat.json"; by default through the widget store.
        std::function<std::optional<CatWidgetFile>()> load;
        std::function<void(const CatWidgetFile&)> save;

        // The clock, the default notification centre, a temporary rig per still and the widget store.
        static Environment standard();
    };

    explicit CatWidgetCenter(Environment environment = Environment::standard());
    CatWidgetCenter(const CatWidgetCenter&) = delete;
    CatWidgetCenter& operator=(const CatWidgetCenter&) = delete;

    // Made on first use; lives for the whole run.
    static CatWidgetCenter& shared();

    const CatWidgetFile& file() const { return m_file; }
    CatState state() const { return m_state; }
    const QStringList& reasonParts() const { return m_reasonParts; }
    double since() const { return m_since; }
    const std::vector<CatSpan>& history() const { return m_history; }
    std::int64_t revision() const { return m_revision; }
    bool liveShown() const { return m_liveShown; }

    // Written by the notice writers; never cleared here.
    const std::optional<QStringList>& lastDone() const { return m_lastDone; }
    const std::optional<QStringList>& lastError() const { return m_lastError; }
    const std::optional<QString>& quotaChange() const { return m_quotaChange; }
    void setLastDone(const QStringList& parts) { m_lastDone = parts; }
    void setLastError(const QStringList& parts) { m_lastError = parts; }
    void setQuotaChange(const QString& text) { m_quotaChange = text; }

    // A state applied by the cat step. A new state (or the first one) restarts `since` and empties the
    // stills; unless it is a preview it joins the history. The same state only replaces the lines.
    void update(CatState state, const QStringList& reason, bool preview);
    // Fresh lines for the shown state: a change at most once per 20-second period unless they differ.
    void refresh(const QStringList& reason);
    void setFollow(bool on);
    // Whether the live cat is on screen; `running` does not matter here.
    void setLive(bool live, bool running);

    // The history's segments over the last `window` seconds before `now`; nothing with fewer than two.
    std::optional<std::vector<CatSegment>> timeline(double window, double now) const;
    // A still of the cat in the current state at a height (whole points), made once and kept until the
    // state changes; nothing when it cannot be made.
    std::optional<QImage> still(double height);
    std::size_t stillCount() const { return m_stills.size(); }

    // The state's colour in the widget.
    static QColor color(CatState state);
    // Where the live cat's eyes are inside a card of a size (widget points, top-left origin).
    static PointF eyes(WidgetSize size, SizeF card);
    // The cat's box inside a card: small, medium, and large (also wide).
    static RectF catBox(WidgetSize layout, SizeF card);

private:
    void changed();

    Environment m_env;
    CatWidgetFile m_file;
    CatState m_state = CatState::fishing;
    QStringList m_reasonParts;
    double m_since = 0;
    std::vector<CatSpan> m_history;
    std::int64_t m_revision = 0;
    std::optional<QStringList> m_lastDone;
    std::optional<QStringList> m_lastError;
    std::optional<QString> m_quotaChange;
    bool m_liveShown = false;
    std::map<QString, QImage> m_stills;
    std::int64_t m_timelineBucket = -1;
};
