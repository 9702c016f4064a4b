#include "platform/reminders/VtodoCodec.h"

#include "records/Utf8.h"

#include <algorithm>
#include <cmath>
#include <libical/ical.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex& libicalLock()
{
    static std::mutex lock;
    return lock;
}

// Taken before any libical call.
std::unique_lock<std::mutex> lockLibical()
{
    std::unique_lock<std::mutex> lock(libicalLock());
    static bool prepared = false;
    if (!prepared) {
        // libical's default aborts the process on a malformed value; outside files are full of those.
        icalerror_set_errors_are_fatal(0);
        prepared = true;
    }
    return lock;
}

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

Component parseRoot(std::string_view bytes)
{
    std::string text(bytes);
    return Component(icalparser_parse_string(text.c_str()));
}

const char* uidOf(icalcomponent* todo)
{
    icalproperty* uid = icalcomponent_get_first_property(todo, ICAL_UID_PROPERTY);
    const char* text = uid ? icalproperty_get_uid(uid) : nullptr;
    return text && *text ? text : nullptr;
}

icalcomponent* firstTodoIn(icalcomponent* calendar)
{
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT)) {
        if (uidOf(c))
            return c;
    }
    return nullptr;
}

// The first to-do with a UID: the root itself, one of its to-dos, or one of the calendars libical
// wraps several top-level calendars in.
icalcomponent* findTodo(icalcomponent* root)
{
    switch (icalcomponent_isa(root)) {
    case ICAL_VTODO_COMPONENT:
        return uidOf(root) ? root : nullptr;
    case ICAL_VCALENDAR_COMPONENT:
        return firstTodoIn(root);
    case ICAL_XROOT_COMPONENT:
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
            if (icalcomponent* todo = firstTodoIn(c))
                return todo;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// The property's time with its zone resolved: against the file's VTIMEZONE where there is one, else
// against the system's zone of that name. A TZID nobody knows leaves the time floating.
icaltimetype timeOf(icalproperty* property, icalcomponent* todo)
{
    icaltimetype t = icalproperty_get_datetime_with_component(property, todo);
    if (!t.is_date && !t.zone) {
        if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
            const char* name = icalparameter_get_tzid(tzid);
            if (icaltimezone* zone = name ? icaltimezone_get_builtin_timezone(name) : nullptr)
                t.zone = zone;
        }
    }
    return t;
}

bool usable(const icaltimetype& t)
{
    return !icaltime_is_null_time(t) && icaltime_is_valid_time(t) && t.month >= 1 && t.month <= 12 && t.day >= 1
        && t.day <= 31;
}

DueDateComponents wallFields(const icaltimetype& t)
{
    return { t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute, t.is_date ? 0 : t.second };
}

// Dates and floating times are the user's own wall clock.
std::optional<double> instantOf(const icaltimetype& t)
{
    if (!usable(t))
        return std::nullopt;
    if (t.is_date || !t.zone)
        return dateFromComponents(wallFields(t));
    return static_cast<double>(icaltime_as_timet_with_zone(t, t.zone));
}

std::optional<double> timeProperty(icalcomponent* todo, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(todo, kind);
    return property ? instantOf(timeOf(property, todo)) : std::nullopt;
}

std::optional<DueDateComponents> dueOf(icalcomponent* todo)
{
    icalproperty* property = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    if (!property)
        return std::nullopt;
    icaltimetype t = timeOf(property, todo);
    if (!usable(t))
        return std::nullopt;
    if (t.is_date || !t.zone)
        return wallFields(t);
    return dueDateComponents(static_cast<double>(icaltime_as_timet_with_zone(t, t.zone)));
}

Reminder::Fields fieldsOf(icalcomponent* todo)
{
    Reminder::Fields fields;
    fields.identifier = uidOf(todo);
    if (icalproperty* summary = icalcomponent_get_first_property(todo, ICAL_SUMMARY_PROPERTY)) {
        if (const char* text = icalproperty_get_summary(summary))
            fields.title = text;
    }
    icalproperty* status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY);
    bool hasCompleted = icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY) != nullptr;
    fields.completed = hasCompleted || (status && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED);
    fields.completionDate = timeProperty(todo, ICAL_COMPLETED_PROPERTY);
    if (icalproperty* priority = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY))
        fields.priority = icalproperty_get_priority(priority);
    fields.due = dueOf(todo);
    fields.creationDate = timeProperty(todo, ICAL_CREATED_PROPERTY);
    fields.lastModifiedDate = timeProperty(todo, ICAL_LASTMODIFIED_PROPERTY);
    return fields;
}

icaltimetype utcTime(double seconds)
{
    return icaltime_from_timet_with_zone(static_cast<time_t>(std::floor(seconds)), 0, icaltimezone_get_utc_timezone());
}

// Written without a zone: the user's wall clock wherever they are, as the to-do list means it.
icaltimetype floatingTime(const DueDateComponents& c)
{
    icaltimetype t = icaltime_null_time();
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = c.hour;
    t.minute = c.minute;
    t.second = c.second;
    t.is_date = 0;
    t.zone = nullptr;
    return t;
}

// A new DUE for the wall fields, in the zone the to-do's DUE had: a time another client set in its
// zone stays in it (a TZID stays a TZID, UTC stays UTC). A date or a floating time had no zone, and
// neither has the new one.
icalproperty* dueProperty(icalcomponent* todo, const DueDateComponents& due)
{
    icalproperty* old = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    icaltimetype was = old ? timeOf(old, todo) : icaltime_null_time();
    std::optional<double> instant = dateFromComponents(due);
    if (!old || !usable(was) || was.is_date || !was.zone || !instant)
        return icalproperty_new_due(floatingTime(due));
    const auto seconds = static_cast<time_t>(std::floor(*instant));
    if (icaltime_is_utc(was))
        return icalproperty_new_due(utcTime(*instant));
    icalparameter* tzid = icalproperty_get_first_parameter(old, ICAL_TZID_PARAMETER);
    const char* name = tzid ? icalparameter_get_tzid(tzid) : nullptr;
    if (!name || !*name)
        return icalproperty_new_due(floatingTime(due));
    icaltimetype there = icaltime_from_timet_with_zone(seconds, 0, const_cast<icaltimezone*>(was.zone));
    // Written as wall fields with the TZID the file already names, so its own VTIMEZONE still applies.
    icalproperty* fresh = icalproperty_new_due(
        floatingTime({ there.year, there.month, there.day, there.hour, there.minute, there.second }));
    icalproperty_add_parameter(fresh, icalparameter_new_tzid(name));
    return fresh;
}

void removeAll(icalcomponent* todo, icalproperty_kind kind)
{
    std::vector<icalproperty*> found;
    for (icalproperty* p = icalcomponent_get_first_property(todo, kind); p;
         p = icalcomponent_get_next_property(todo, kind))
        found.push_back(p);
    for (icalproperty* p : found) {
        icalcomponent_remove_property(todo, p);
        icalproperty_free(p);
    }
}

void replace(icalcomponent* todo, icalproperty_kind kind, icalproperty* fresh)
{
    removeAll(todo, kind);
    if (fresh)
        icalcomponent_add_property(todo, fresh);
}

// Whether the reminder says something else than the to-do about what it is (its title, whether it is
// done, its priority, when it is due): other clients compare SEQUENCE to see it was revised.
bool revises(const Reminder::Fields& before, const Reminder& reminder, unsigned changes)
{
    const Reminder::Fields& after = reminder.fields();
    return ((changes & Reminder::TitleChange) && after.title != before.title)
        || ((changes & Reminder::CompletionChange) && after.completed != before.completed)
        || ((changes & Reminder::PriorityChange) && after.priority != before.priority)
        || ((changes & Reminder::DueChange) && after.due != before.due);
}

void raiseSequence(icalcomponent* todo)
{
    icalproperty* sequence = icalcomponent_get_first_property(todo, ICAL_SEQUENCE_PROPERTY);
    int next = (sequence ? std::max(icalproperty_get_sequence(sequence), 0) : 0) + 1;
    replace(todo, ICAL_SEQUENCE_PROPERTY, icalproperty_new_sequence(next));
}

void writeCompletion(icalcomponent* todo, const Reminder::Fields& fields, double now)
{
    if (fields.completed) {
        replace(todo, ICAL_STATUS_PROPERTY, icalproperty_new_status(ICAL_STATUS_COMPLETED));
        replace(
            todo, ICAL_COMPLETED_PROPERTY, icalproperty_new_completed(utcTime(fields.completionDate.value_or(now))));
        if (icalproperty* percent = icalcomponent_get_first_property(todo, ICAL_PERCENTCOMPLETE_PROPERTY))
            icalproperty_set_percentcomplete(percent, 100);
    } else {
        replace(todo, ICAL_STATUS_PROPERTY, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        removeAll(todo, ICAL_COMPLETED_PROPERTY);
        removeAll(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    }
}

void writeFields(icalcomponent* todo, const Reminder& reminder, unsigned changes, double now)
{
    const Reminder::Fields& fields = reminder.fields();
    if (changes & Reminder::TitleChange)
        replace(todo, ICAL_SUMMARY_PROPERTY, fields.title ? icalproperty_new_summary(fields.title->c_str()) : nullptr);
    if (changes & Reminder::CompletionChange)
        writeCompletion(todo, fields, now);
    if (changes & Reminder::PriorityChange) {
        bool present = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY) != nullptr;
        if (present || fields.priority != 0)
            replace(todo, ICAL_PRIORITY_PROPERTY, icalproperty_new_priority(fields.priority));
    }
    if ((changes & Reminder::DueChange) && !(fields.due && dueOf(todo) == fields.due)) {
        // DURATION is the other way of saying when a to-do ends; both at once is not a valid to-do.
        removeAll(todo, ICAL_DURATION_PROPERTY);
        replace(todo, ICAL_DUE_PROPERTY, fields.due ? dueProperty(todo, *fields.due) : nullptr);
    }
    replace(todo, ICAL_LASTMODIFIED_PROPERTY, icalproperty_new_lastmodified(utcTime(now)));
    replace(todo, ICAL_DTSTAMP_PROPERTY, icalproperty_new_dtstamp(utcTime(now)));
}

std::string text(icalcomponent* root)
{
    char* out = icalcomponent_as_ical_string_r(root);
    std::string result = out ? out : "";
    icalmemory_free_buffer(out);
    return result;
}

}

namespace VtodoCodec {

std::optional<Parsed> parse(std::string_view bytes, std::string* why)
{
    auto fail = [&](const char* reason) -> std::optional<Parsed> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (bytes.find('\0') != std::string_view::npos || !utf8::isValid(bytes))
        return fail("not UTF-8 text");
    auto lock = lockLibical();
    Component root = parseRoot(bytes);
    if (!root)
        return fail("not iCalendar");
    icalcomponent* todo = findTodo(root.get());
    if (!todo)
        return fail("no to-do with a UID");
    return Parsed { fieldsOf(todo), icalcomponent_count_errors(root.get()) > 0 };
}

std::optional<std::string> update(std::string_view bytes, const Reminder& reminder, double now)
{
    if (bytes.find('\0') != std::string_view::npos || !utf8::isValid(bytes))
        return std::nullopt;
    auto lock = lockLibical();
    Component root = parseRoot(bytes);
    // A file of several calendars would come back wrapped in libical's own root; leave it alone.
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT
        || icalcomponent_count_errors(root.get()) > 0)
        return std::nullopt;
    icalcomponent* todo = findTodo(root.get());
    if (!todo || reminder.calendarItemIdentifier() != uidOf(todo))
        return std::nullopt;
    const Reminder::Fields before = fieldsOf(todo);
    unsigned changes = reminder.changes();
    // Done or not is all a reminder says of the status: another client's IN-PROCESS, its percentage and
    // its finish time stay while that does not change.
    if (reminder.isCompleted() == before.completed)
        changes &= ~Reminder::CompletionChange;
    if (revises(before, reminder, changes))
        raiseSequence(todo);
    writeFields(todo, reminder, changes, now);
    return text(root.get());
}

std::string create(const Reminder& reminder, double now)
{
    auto lock = lockLibical();
    Component root(icalcomponent_new_vcalendar());
    icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(root.get(), icalproperty_new_prodid("-//tarnlight//reminders//EN"));
    icalcomponent* todo = icalcomponent_new_vtodo();
    icalcomponent_add_component(root.get(), todo);
    icalcomponent_add_property(todo, icalproperty_new_uid(reminder.calendarItemIdentifier().c_str()));
    icalcomponent_add_property(todo, icalproperty_new_created(utcTime(now)));
    unsigned all = Reminder::TitleChange | Reminder::PriorityChange | Reminder::DueChange;
    if (reminder.isCompleted())
        all |= Reminder::CompletionChange;
    else
        icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    writeFields(todo, reminder, all, now);
    return text(root.get());
}

}
