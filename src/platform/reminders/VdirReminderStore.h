#pragma once

#include "platform/reminders/ReminderStore.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>

class QFileSystemWatcher;
class QTimer;
class SerialQueue;
class UserDefaults;
class VdirScanner;

// Reminders kept as a folder of iCalendar to-dos in the vdir layout: one "<name>.ics" file per to-do, so
// todoman reads it and vdirsyncer syncs it. The folder is the one list; it is the user default
// "tarnlight.reminders.folder", by default $XDG_DATA_HOME/calendars/reminders.
//
// Reads run on the "reminders" serial queue. Saves and removals write at once on the calling thread
// (a small file and a rename) and leave the fsync to commit(), which runs it on the queue.
class VdirReminderStore : public ReminderStore {
    Q_OBJECT
public:
    static constexpr const char* folderKey = "tarnlight.reminders.folder";

    struct Options {
        std::function<double()> now; // wall clock, seconds since 1970; the system's when empty
    };

    explicit VdirReminderStore(UserDefaults& defaults, QObject* parent = nullptr);
    VdirReminderStore(UserDefaults& defaults, Options options, QObject* parent = nullptr);
    ~VdirReminderStore() override;

    // The configured folder, as configured (not resolved).
    std::string folder() const;
    // The folder that `defaults` configure, as folder() gives it.
    static std::string folderIn(const UserDefaults& defaults);
    static std::string defaultFolder();

    ReminderAuthorization authorizationStatus() const override;
    void requestFullAccess(AccessCompletion completion) override;
    std::optional<ReminderList> calendarWithIdentifier(const std::string& identifier) const override;
    std::optional<ReminderList> defaultCalendarForNewReminders() const override;
    void fetchReminders(const ReminderPredicate& predicate, FetchCompletion completion) override;
    std::set<std::string> unreadableIdentifiers() const override;
    void calendarItemWithIdentifier(const std::string& identifier, ItemCompletion completion) override;
    ReminderRef newReminder() override;
    ReminderWriteResult saveReminder(Reminder& reminder, ReminderCommit commit) override;
    ReminderWriteResult removeReminder(Reminder& reminder, ReminderCommit commit) override;
    void commit(CommitCompletion completion = {}) override;

private:
    struct FolderIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FolderIdentity&) const = default;
    };

    std::optional<ReminderList> currentList() const;
    static std::optional<FolderIdentity> identityOf(const std::optional<ReminderList>& list);
    void rewatch();
    void scanThen(std::function<void(std::optional<std::vector<ReminderRef>>)> done);
    double now() const;

    UserDefaults& m_defaults;
    Options m_options;
    std::unique_ptr<SerialQueue> m_queue;
    // Used only on the queue's thread.
    std::shared_ptr<VdirScanner> m_scanner;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_coalesce = nullptr;
    std::set<std::string> m_watchedFiles;
    // The folder above the list's folder, watched as well: a folder moved away or replaced by another
    // of the same name shows nowhere else. Its other changes (a sibling made or removed) are let pass
    // unless the list's folder is no longer the one watched.
    QString m_aboveWatched;
    std::optional<FolderIdentity> m_watchedIdentity;
    // Of the last scan.
    std::set<std::string> m_unreadable;
    // Written since the last commit.
    std::set<std::string> m_unsynced;
    std::set<std::string> m_unsyncedFolders;
};
