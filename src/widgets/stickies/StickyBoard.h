#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DateDetector;

// One sticky note. Times are wall time, seconds since 1970; the file holds them as seconds since
// 2001-01-01 UTC. The id is an upper-case UUID.
struct StickyItem {
    QString id;
    QString title;
    std::optional<double> due;
    bool done = false;
    // The due moment was handled by a tick (reported or passed over): never reported twice.
    bool alerted = false;
    double created = 0;
    std::optional<double> doneAt;

    bool operator==(const StickyItem&) const = default;

    static std::optional<StickyItem> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// "stickies.json": the notes in the order they were added, open and done alike. A note that lacks a
// required key or holds a wrong type makes the whole file undecodable.
struct StickiesFile {
    std::vector<StickyItem> items;

    bool operator==(const StickiesFile&) const = default;

    static std::optional<StickiesFile> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// A typed text split into the note's title and the due time written at its end.
struct StickyText {
    QString title;
    std::optional<double> due;

    bool operator==(const StickyText&) const = default;
};

// The sticky notes: short reminders with an optional due time. The island ticks the board once a
// second; a tick that finds notes come due marks them alerted, saves, posts "StickiesDidChange" and
// hands the earliest of them, with their number, to `onDue`. Every change raises `revision`, saves
// "stickies.json" and posts. Main thread only.
class StickyBoard {
public:
    struct Environment {
        // Wall time, seconds since 1970.
        std::function<double()> now;
        std::function<void(const StickiesFile& file)> save;
        // Announces a change ("StickiesDidChange").
        std::function<void()> post;
        // Reads the date words at the end of an added note when the fixed forms do not.
        std::function<const DateDetector&()> detector;

        // The system clock, WidgetStore, the notification centre and the rule-based date detector.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("StickiesDidChange");
    inline static const std::string fileName = "stickies.json";
    // Notes that fell due this long ago or longer are marked without a notice.
    static constexpr double staleAfter = 43200;

    static StickyBoard& shared();

    // Loads "stickies.json"; an absent or undecodable file gives an empty board.
    explicit StickyBoard(Environment environment);

    const StickiesFile& file() const { return m_file; }
    std::int64_t revision() const { return m_revision; }

    // Set by the island: the earliest note that fell due in a tick, less than 12 hours late, with the
    // number of such notes. Called after the file is saved and the change posted.
    std::function<void(const StickyItem& first, int count)> onDue;

    // The open notes: those with a due time first, earliest first, then the others by creation; equal
    // keys keep file order. Kept until the notes change, since the widget asks at every pointer move.
    const std::vector<StickyItem>& openItems() const;

    void add(const QString& text, std::optional<double> due = std::nullopt);
    void toggle(const QString& id);
    void edit(const QString& id, const std::function<void(StickyItem&)>& change);
    void remove(const QString& id);
    void clearDone();
    // Removes the self-test's notes ("测试提醒").
    void clearTest();
    // The once-a-second check: a new minute raises the revision and posts; notes come due are reported.
    void tick();

    // The title and due time of a typed text, read at the current wall time.
    static StickyText parse(const QString& text);
    static StickyText parse(const QString& text, double now, const DateDetector& detector);
    // The date detector's reading: a date expression that ends the text.
    static StickyText detected(const QString& text, double now);
    static StickyText detected(const QString& text, double now, const DateDetector& detector);

    // The detector add() uses by default: one rule-based detector in the current time zone.
    static const DateDetector& standardDetector();

private:
    void commit();

    Environment m_env;
    StickiesFile m_file;
    std::int64_t m_revision = 0;
    std::int64_t m_minuteStamp = -1;
    bool m_ticking = false;
    // Counts changes of the notes, for the kept open list.
    std::uint64_t m_changes = 0;
    mutable std::vector<StickyItem> m_open;
    mutable std::uint64_t m_openChanges = ~std::uint64_t(0);
};
