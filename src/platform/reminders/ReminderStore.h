#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The local wall-clock fields a due moment was set with: a reminder is due at "9:00 on the 3rd" wherever
// the user is, not at a fixed instant.
struct DueDateComponents {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DueDateComponents&) const = default;
};

// The fields of `date` (seconds since 1970) in the current time zone.
DueDateComponents dueDateComponents(double date);
// The moment the fields give in the current time zone; nothing for fields that name no day.
std::optional<double> dateFromComponents(const DueDateComponents& components);

// One list of reminders.
struct ReminderList {
    std::string calendarIdentifier;
    std::string title;

    bool operator==(const ReminderList&) const = default;
};

// Which lists a fetch reads.
struct ReminderPredicate {
    std::vector<ReminderList> lists;
};

// The raw values are the ones the to-do code compares with: 0 never asked, 3 full access.
enum class ReminderAuthorization {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    FullAccess = 3,
};

enum class ReminderCommit {
    Later, // written now, made durable by the next commit()
    Now,
};

enum class ReminderWriteResult {
    Written,
    // Another program changed or removed the item since it was read; nothing was written, and the change
    // signal brings a fetch that reads their version.
    Conflict,
    // The item cannot be written back without losing what another program put in it.
    Refused,
    Failed,
};

// The store-side state of a reminder (where it lives, what it looked like when read); only the store
// that made the reminder knows its shape.
class ReminderOrigin {
public:
    virtual ~ReminderOrigin() = default;
};

// One reminder. Fetched reminders are fresh objects each time; setters change only this object until it
// is saved, and a save writes back only the fields that were set.
class Reminder {
public:
    struct Fields {
        std::string identifier;
        std::optional<std::string> title;
        bool completed = false;
        std::optional<double> completionDate;
        int priority = 0; // 0 none, 1 highest to 9 lowest
        std::optional<DueDateComponents> due;
        std::optional<double> creationDate;
        std::optional<double> lastModifiedDate;

        bool operator==(const Fields&) const = default;
    };

    enum Change : unsigned {
        TitleChange = 1,
        CompletionChange = 2,
        PriorityChange = 4,
        DueChange = 8,
        CalendarChange = 16,
    };

    Reminder(const void* owner, Fields fields, std::optional<ReminderList> calendar,
        std::shared_ptr<const ReminderOrigin> origin);

    const std::string& calendarItemIdentifier() const { return m_fields.identifier; }
    const std::optional<std::string>& title() const { return m_fields.title; }
    bool isCompleted() const { return m_fields.completed; }
    const std::optional<double>& completionDate() const { return m_fields.completionDate; }
    int priority() const { return m_fields.priority; }
    const std::optional<DueDateComponents>& dueDateComponents() const { return m_fields.due; }
    const std::optional<double>& creationDate() const { return m_fields.creationDate; }
    const std::optional<double>& lastModifiedDate() const { return m_fields.lastModifiedDate; }
    const std::optional<ReminderList>& calendar() const { return m_calendar; }

    void setCalendar(const ReminderList& list);
    void setTitle(const std::string& title);
    // The finish time is the caller's, so a to-do finished yesterday and pushed today keeps yesterday.
    // Without one, a completed reminder is stamped with the time of the save.
    void setCompleted(bool completed, std::optional<double> completionDate);
    void setPriority(int priority);
    void setDueDateComponents(const std::optional<DueDateComponents>& due);

    // For the stores.
    const Fields& fields() const { return m_fields; }
    unsigned changes() const { return m_changes; }
    const void* owner() const { return m_owner; }
    const std::shared_ptr<const ReminderOrigin>& origin() const { return m_origin; }
    void markSaved(Fields fields, std::shared_ptr<const ReminderOrigin> origin);

private:
    const void* m_owner;
    Fields m_fields;
    std::optional<ReminderList> m_calendar;
    std::shared_ptr<const ReminderOrigin> m_origin;
    unsigned m_changes = 0;
};

using ReminderRef = std::shared_ptr<Reminder>;

// The reminders service the to-do list syncs with. Every call is made on the main thread. Completions
// always arrive later on the main thread, never inside the call, and are dropped when the store is gone
// first. Saves and removals write at once and answer at once.
class ReminderStore : public QObject {
    Q_OBJECT
public:
    using AccessCompletion = std::function<void(bool granted, std::optional<std::string> error)>;
    // Nothing when the reminders could not be read.
    using FetchCompletion = std::function<void(std::optional<std::vector<ReminderRef>> reminders)>;
    using ItemCompletion = std::function<void(ReminderRef reminder)>;
    using CommitCompletion = std::function<void(bool ok)>;

    using QObject::QObject;

    virtual ReminderAuthorization authorizationStatus() const = 0;
    virtual void requestFullAccess(AccessCompletion completion) = 0;

    virtual std::optional<ReminderList> calendarWithIdentifier(const std::string& identifier) const = 0;
    virtual std::optional<ReminderList> defaultCalendarForNewReminders() const = 0;

    ReminderPredicate predicateForReminders(std::vector<ReminderList> lists) const { return { std::move(lists) }; }
    virtual void fetchReminders(const ReminderPredicate& predicate, FetchCompletion completion) = 0;
    // Identifiers of reminders the last answered fetch found in the list but could not read (a file cut
    // short or being written, garbage, too large). Such a reminder is not gone, and not in the fetched
    // list either: whoever holds a copy keeps it until it reads again.
    virtual std::set<std::string> unreadableIdentifiers() const { return {}; }
    // The reminder with that identifier in any list, or null.
    virtual void calendarItemWithIdentifier(const std::string& identifier, ItemCompletion completion) = 0;

    // A new reminder with a fresh identifier, in no list until setCalendar().
    virtual ReminderRef newReminder() = 0;
    virtual ReminderWriteResult saveReminder(Reminder& reminder, ReminderCommit commit) = 0;
    virtual ReminderWriteResult removeReminder(Reminder& reminder, ReminderCommit commit) = 0;
    // Makes the writes since the last commit durable; the completion, when given, says whether that worked.
    virtual void commit(CommitCompletion completion = {}) = 0;

signals:
    // Something in the store may have changed, by us or by another program.
    void changed();
};
