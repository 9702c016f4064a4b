/*
 * An in-memory reminder store whose outcomes are steered by flags and whose calls are counted.
 * Records live in m_reminders as plain fields; reads wrap copies of them in fresh Reminder
 * objects, and saves copy the fields back under their identifier. Results of the completion-taking
 * calls are settled at the time of the call and then handed to runOnMain, so later changes to the
 * store don't alter an answer already on its way.
 */
#include "platform/reminders/FakeReminderStore.h"

#include "platform/MainThread.h"

#include <algorithm>

FakeReminderStore::FakeReminderStore(QObject* parent)
    : ReminderStore(parent)
{
}

void FakeReminderStore::requestFullAccess(AccessCompletion completion)
{
    ++m_accessRequests;
    bool granted = m_grantsAccess;
    // The status changes before the completion is handed over, and each request decides anew, so a
    // denied store can become granted once the flag changes.
    m_status = granted ? ReminderAuthorization::FullAccess : ReminderAuthorization::Denied;
    runOnMain(this,
        [completion, granted] { completion(granted, granted ? std::nullopt : std::optional<std::string>("refused")); });
}

std::optional<ReminderList> FakeReminderStore::calendarWithIdentifier(const std::string& identifier) const
{
    if (m_hasList && identifier == list().calendarIdentifier)
        return list();
    return std::nullopt;
}

std::optional<ReminderList> FakeReminderStore::defaultCalendarForNewReminders() const
{
    return m_hasList ? std::optional<ReminderList>(list()) : std::nullopt;
}

std::vector<ReminderRef> FakeReminderStore::snapshot() const
{
    std::vector<ReminderRef> out;
    for (const Reminder::Fields& fields : m_reminders) {
        // Records marked unreadable stay stored but are left out here, which hides them from both
        // fetching and lookup by identifier.
        if (!m_unreadable.count(fields.identifier))
            out.push_back(std::make_shared<Reminder>(this, fields, list(), nullptr));
    }
    return out;
}

void FakeReminderStore::fetchReminders(const ReminderPredicate& predicate, FetchCompletion completion)
{
    ++m_fetches;
    // A predicate with no lists names nothing, so it fetches an empty result.
    bool named = std::any_of(
        predicate.lists.begin(), predicate.lists.end(), [](const ReminderList& wanted) { return wanted == list(); });
    // No value means the fetch failed or there is no list; an empty vector means it succeeded and
    // found nothing.
    std::optional<std::vector<ReminderRef>> result;
    if (!m_fetchFails && m_hasList)
        result = named ? snapshot() : std::vector<ReminderRef> {};
    runOnMain(this, [completion, result] { completion(result); });
}

void FakeReminderStore::calendarItemWithIdentifier(const std::string& identifier, ItemCompletion completion)
{
    ReminderRef found;
    for (const ReminderRef& reminder : snapshot()) {
        if (reminder->calendarItemIdentifier() == identifier) {
            found = reminder;
            break;
        }
    }
    runOnMain(this, [completion, found] { completion(found); });
}

ReminderRef FakeReminderStore::newReminder()
{
    Reminder::Fields fields;
    // The new reminder isn't in m_reminders until it is saved, and it starts without a list, which
    // saveReminder requires.
    fields.identifier = "fake-" + std::to_string(m_nextID++);
    return std::make_shared<Reminder>(this, std::move(fields), std::nullopt, nullptr);
}

ReminderWriteResult FakeReminderStore::saveReminder(Reminder& reminder, ReminderCommit commit)
{
    // The calendar is tested for presence before it is dereferenced, so a reminder without one
    // fails here.
    if (reminder.owner() != this || !reminder.calendar() || !(*reminder.calendar() == list()) || !m_hasList)
        return ReminderWriteResult::Failed;
    // Both refusals come before any counter or record changes, so a failed save leaves the store
    // as it was.
    if (m_saveFails || (reminder.title() && m_saveFailTitles.count(*reminder.title())))
        return ReminderWriteResult::Failed;
    ++m_saves;
    Reminder::Fields fields = reminder.fields();
    // A completion date already set is kept; only a completed reminder lacking one is stamped with
    // the store's own m_now.
    if (fields.completed && !fields.completionDate)
        fields.completionDate = m_now;
    fields.lastModifiedDate = m_now;
    auto existing = std::find_if(m_reminders.begin(), m_reminders.end(),
        [&](const Reminder::Fields& r) { return r.identifier == fields.identifier; });
    if (existing == m_reminders.end()) {
        fields.creationDate = m_now;
        m_reminders.push_back(fields);
    } else {
        // The stored creation date wins over whatever the caller's object carries, and the record
        // keeps its place in the order.
        fields.creationDate = existing->creationDate;
        *existing = fields;
    }
    // Hands back the fields as stamped, so the caller's object gets the dates the store just set.
    reminder.markSaved(fields, nullptr);
    if (commit == ReminderCommit::Now)
        this->commit();
    else
        ++m_uncommitted;
    return ReminderWriteResult::Written;
}

ReminderWriteResult FakeReminderStore::removeReminder(Reminder& reminder, ReminderCommit commit)
{
    if (reminder.owner() != this || m_removeFails)
        return ReminderWriteResult::Failed;
    auto existing = std::find_if(m_reminders.begin(), m_reminders.end(),
        [&](const Reminder::Fields& r) { return r.identifier == reminder.calendarItemIdentifier(); });
    // Reached when the identifier isn't stored, for instance on a second removal of the same
    // reminder or for one never saved.
    if (existing == m_reminders.end())
        return ReminderWriteResult::Conflict;
    m_reminders.erase(existing);
    ++m_removals;
    if (commit == ReminderCommit::Now)
        this->commit();
    return ReminderWriteResult::Written;
}

void FakeReminderStore::commit(CommitCompletion completion)
{
    // Saves and removals have already altered m_reminders, so committing only moves the counters
    // and reports the outcome.
    ++m_commits;
    m_uncommitted = 0;
    bool ok = !m_commitFails;
    if (completion)
        runOnMain(this, [completion, ok] { completion(ok); });
}

void FakeReminderStore::put(const Reminder::Fields& fields)
{
    // Erasing first keeps one record per identifier; a replaced record moves to the end. Unlike a
    // save, this stamps no dates and ignores the failure flags.
    erase(fields.identifier);
    m_reminders.push_back(fields);
}

void FakeReminderStore::erase(const std::string& identifier)
{
    std::erase_if(m_reminders, [&](const Reminder::Fields& r) { return r.identifier == identifier; });
}

std::optional<Reminder::Fields> FakeReminderStore::stored(const std::string& identifier) const
{
    for (const Reminder::Fields& fields : m_reminders) {
        if (fields.identifier == identifier)
            return fields;
    }
    return std::nullopt;
}

std::vector<Reminder::Fields> FakeReminderStore::all() const
{
    return m_reminders;
}
