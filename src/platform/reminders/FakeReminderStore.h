#pragma once

#include "platform/reminders/ReminderStore.h"

#include <map>
#include <set>
#include <vector>

// For tests: reminders in memory, with the access answer, the lists, the clock and every failure set by
// the test. Completions come later on the main thread, as from the real store.
class FakeReminderStore : public ReminderStore {
    Q_OBJECT
public:
    explicit FakeReminderStore(QObject* parent = nullptr);

    // The list every reminder belongs to.
    static ReminderList list() { return { "fake-list", "Reminders" }; }

    ReminderAuthorization authorizationStatus() const override { return m_status; }
    void requestFullAccess(AccessCompletion completion) override;
    std::optional<ReminderList> calendarWithIdentifier(const std::string& identifier) const override;
    std::optional<ReminderList> defaultCalendarForNewReminders() const override;
    void fetchReminders(const ReminderPredicate& predicate, FetchCompletion completion) override;
    std::set<std::string> unreadableIdentifiers() const override { return m_unreadable; }
    void calendarItemWithIdentifier(const std::string& identifier, ItemCompletion completion) override;
    ReminderRef newReminder() override;
    ReminderWriteResult saveReminder(Reminder& reminder, ReminderCommit commit) override;
    ReminderWriteResult removeReminder(Reminder& reminder, ReminderCommit commit) override;
    void commit(CommitCompletion completion = {}) override;

    // What the test controls.
    void setAuthorizationStatus(ReminderAuthorization status) { m_status = status; }
    // The answer of the next access requests; a grant also sets the status to full access.
    void setGrantsAccess(bool grants) { m_grantsAccess = grants; }
    void setHasList(bool hasList) { m_hasList = hasList; }
    // The time stamped as creation and last change by saves.
    void setNow(double now) { m_now = now; }
    void setFetchFails(bool fails) { m_fetchFails = fails; }
    // Reminders fetches find but cannot read: left out of what they answer, and named as unreadable.
    void setUnreadable(std::set<std::string> identifiers) { m_unreadable = std::move(identifiers); }
    // Saves fail for every reminder, or only for those of the given titles.
    void setSaveFails(bool fails) { m_saveFails = fails; }
    void setSaveFailsForTitle(const std::string& title) { m_saveFailTitles.insert(title); }
    void setRemoveFails(bool fails) { m_removeFails = fails; }
    void setCommitFails(bool fails) { m_commitFails = fails; }

    // Puts a reminder in the list as another program would, dates and all; no change signal.
    void put(const Reminder::Fields& fields);
    void erase(const std::string& identifier);
    std::optional<Reminder::Fields> stored(const std::string& identifier) const;
    std::vector<Reminder::Fields> all() const;
    // Sends the change signal, as after another program's edit.
    void announceChange() { emit changed(); }

    int accessRequests() const { return m_accessRequests; }
    int fetches() const { return m_fetches; }
    int saves() const { return m_saves; }
    int uncommittedSaves() const { return m_uncommitted; }
    int commits() const { return m_commits; }
    int removals() const { return m_removals; }

private:
    std::vector<ReminderRef> snapshot() const;

    ReminderAuthorization m_status = ReminderAuthorization::NotDetermined;
    bool m_grantsAccess = true;
    bool m_hasList = true;
    double m_now = 0;
    bool m_fetchFails = false;
    std::set<std::string> m_unreadable;
    bool m_saveFails = false;
    std::set<std::string> m_saveFailTitles;
    bool m_removeFails = false;
    bool m_commitFails = false;
    // Storage order, as a listing would give it.
    std::vector<Reminder::Fields> m_reminders;
    int m_nextID = 1;
    int m_accessRequests = 0;
    int m_fetches = 0;
    int m_saves = 0;
    int m_uncommitted = 0;
    int m_commits = 0;
    int m_removals = 0;
};
