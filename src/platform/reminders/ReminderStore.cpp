/*
 * Turns instants into local wall-clock fields and back, and keeps the edits made on a reminder.
 * Each setter stores its value and raises a bit in m_changes, so a store can tell which fields
 * were set since the object was made or last saved. markSaved() ends that cycle by taking over the
 * saved state and clearing the bits.
 */
#include "platform/reminders/ReminderStore.h"

#include <cmath>
#include <ctime>

DueDateComponents dueDateComponents(double date)
{
    // Rounded down, not towards zero: -0.5 belongs to second -1, while a bare cast would give 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date));
    std::tm local {};
    localtime_r(&seconds, &local);
    return { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec };
}

std::optional<double> dateFromComponents(const DueDateComponents& c)
{
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.year < 1 || c.year > 9999)
        return std::nullopt;
    std::tm local {};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // Lets mktime work out whether daylight saving applies at that moment.
    local.tm_isdst = -1;
    std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1) && local.tm_year != 69)
        return std::nullopt;
    return static_cast<double>(seconds);
}

Reminder::Reminder(const void* owner, Fields fields, std::optional<ReminderList> calendar,
    std::shared_ptr<const ReminderOrigin> origin)
    : m_owner(owner)
    , m_fields(std::move(fields))
    , m_calendar(std::move(calendar))
    , m_origin(std::move(origin))
{
}

void Reminder::setCalendar(const ReminderList& list)
{
    m_calendar = list;
    m_changes |= CalendarChange;
}

void Reminder::setTitle(const std::string& title)
{
    m_fields.title = title;
    m_changes |= TitleChange;
}

void Reminder::setCompleted(bool completed, std::optional<double> completionDate)
{
    m_fields.completed = completed;
    // Reopening drops the finish time even if the caller passes one.
    m_fields.completionDate = completed ? completionDate : std::nullopt;
    m_changes |= CompletionChange;
}

void Reminder::setPriority(int priority)
{
    m_fields.priority = priority;
    m_changes |= PriorityChange;
}

void Reminder::setDueDateComponents(const std::optional<DueDateComponents>& due)
{
    m_fields.due = due;
    m_changes |= DueChange;
}

void Reminder::markSaved(Fields fields, std::shared_ptr<const ReminderOrigin> origin)
{
    // The calendar stays as it is; only the fields, the origin and the change bits start afresh.
    m_fields = std::move(fields);
    m_origin = std::move(origin);
    m_changes = 0;
}
