#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QObject;
class ReminderStore;
class Reminder;
struct DueDateComponents;
struct ReminderList;

// One to-do. Times are wall time, seconds since 1970; the file holds them as seconds since 2001-01-01
// UTC. The id is an upper-case UUID.
struct TodoItem {
    QString id;
    QString title;
    bool done = false;
    int priority = 0; // 0 none, 1 low, 2 medium, 3 high; a given value is kept as it is
    std::optional<double> due;
    double created = 0;
    double updated = 0;
    std::optional<double> doneAt;
    std::optional<QString> reminderID;

    bool operator==(const TodoItem&) const = default;

    static std::optional<TodoItem> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// "todo.json". Every key but the optional ones is required; a null optional counts as absent.
struct TodoFile {
    std::vector<TodoItem> items;
    bool syncReminders = false;
    std::vector<QString> knownReminderIDs;
    std::optional<QString> reminderCalendarID;

    bool operator==(const TodoFile&) const = default;

    static std::optional<TodoFile> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// The user's to-do list and its two-way sync with a reminders list. Every change raises `revision`,
// saves "todo.json" and posts "TodoDidChange"; local changes ask for a sync one second later, so a
// burst of edits leads to one merge. Main thread only: the reminders store answers on the main thread.
class TodoStore {
public:
    struct Environment {
        // Wall time, seconds since 1970.
        std::function<double()> now;
        // Runs `work` once after `seconds`, replacing whatever was waiting; cancel() drops it.
        std::function<void(double seconds, std::function<void()> work)> later;
        std::function<void()> cancel;
        std::function<void(const TodoFile& file)> save;
        // Announces a change ("TodoDidChange").
        std::function<void()> post;
        // A fresh connection to the reminders service.
        std::function<std::shared_ptr<ReminderStore>()> makeEventStore;

        // The system clock, a main-thread timer, WidgetStore, the notification centre and the
        // reminders folder.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("TodoDidChange");
    inline static const std::string fileName = "todo.json";
    static constexpr double syncDelay = 1.0;
    // How long a linked reminder missing from a fetch waits for the next fetch to confirm it gone. A fetch
    // that finds none of the linked reminders confirms nothing: it tries again after this time, then at
    // doubling waits up to `retryLimit`, for as long as the folder stays that way.
    static constexpr double confirmDelay = 5.0;
    static constexpr double retryLimit = 300.0;
    // How many dropped to-dos the store remembers, so a reminder that returns gets its own id back.
    static constexpr std::size_t departedLimit = 512;

    static TodoStore& shared();

    // Loads "todo.json"; when it has sync on, connects without asking for access.
    explicit TodoStore(Environment environment);
    ~TodoStore();
    TodoStore(const TodoStore&) = delete;
    TodoStore& operator=(const TodoStore&) = delete;

    const TodoFile& file() const { return m_file; }
    std::int64_t revision() const { return m_revision; }
    const QString& syncStatus() const { return m_syncStatus; }
    bool syncing() const { return m_syncing; }
    bool syncPending() const { return m_pending; }
    ReminderStore* eventStore() const { return m_eventStore.get(); }

    // The local day holding the current time, as wall-time bounds: its start, the next day's start,
    // the day after's start, and the end of its first hour. Kept until the clock leaves the day or the
    // time zone changes, so the widget's every frame needs no calendar work.
    struct LocalDay {
        double start = 0;
        double end = 0;
        double tomorrowEnd = 0;
        double firstHourEnd = 0;
    };
    const LocalDay& today() const;

    // Open items by priority, due and creation, then the items finished during the local day, latest
    // first. Kept until the revision or the local day changes, since the widget asks at every pointer move.
    const std::vector<TodoItem>& shown() const;
    int openCount() const;

    // Title and priority from typed text: up to three leading "!" or "！" marks.
    static std::pair<QString, int> parse(const QString& text);

    void add(const QString& text, std::optional<int> priority = std::nullopt, std::optional<double> due = std::nullopt);
    void toggle(const QString& id);
    void edit(const QString& id, const std::function<void(TodoItem&)>& change);
    void remove(const QString& id);
    // The common end of add, toggle and edit.
    void changed();

    void setSync(bool on);
    void sync();
    // Another list was chosen (the reminders folder changed): the next merge takes the default list as a
    // newly chosen one, as switching off and on does.
    void listChanged();

    // The reminders priority (0 none, 1 highest … 9 lowest) of a local one and back.
    static int reminderPriority(int local);
    static int localPriority(int reminder);
    // The local wall fields of a due date, to the minute.
    static DueDateComponents dueComponents(double due);

private:
    using FetchResult = std::optional<std::vector<std::shared_ptr<Reminder>>>;

    void connectReminders(bool prompt);
    void startObserving(const std::shared_ptr<ReminderStore>& store);
    void scheduleSync(double delay = syncDelay);
    void merge(FetchResult reminders, bool newList, const std::shared_ptr<ReminderStore>& store,
        const ReminderList& list);
    // Raises the revision and posts; with `save`, writes the file first.
    void announce(bool save);
    void setStatus(const QString& status);
    // Sets on the reminder only what the item says otherwise, so what another client keeps in the other
    // fields (an in-process status, its percentage, a finer priority) stays.
    void pushTo(Reminder& reminder, const TodoItem& item) const;
    void rememberDeparted(const TodoItem& item);

    Environment m_env;
    TodoFile m_file;
    std::int64_t m_revision = 0;
    QString m_syncStatus;
    std::shared_ptr<ReminderStore> m_eventStore;
    bool m_syncing = false;
    // The store whose change signal is connected, through a context that goes with the connection.
    std::weak_ptr<ReminderStore> m_observed;
    std::unique_ptr<QObject> m_observerContext;
    bool m_pending = false;
    // Reminder identifiers of items deleted here while a fetch was out: the fetched list still has them.
    std::set<QString> m_deletedDuringFetch;
    // Linked reminders the last merge missed while it found others: a merge that misses them again drops
    // their items.
    std::set<QString> m_missingOnce;
    // Fetches in a row that found none of the linked reminders, for the wait before the next.
    int m_withheldFetches = 0;
    // Items dropped because their reminders were gone, latest last.
    std::vector<TodoItem> m_departed;
    // Tells late callbacks whether this store is still there.
    std::shared_ptr<bool> m_alive;

    mutable std::optional<LocalDay> m_today;
    mutable std::uint64_t m_todayZone = 0;
    mutable std::vector<TodoItem> m_shown;
    mutable std::int64_t m_shownRevision = -1;
    mutable double m_shownDayStart = 0;
};
