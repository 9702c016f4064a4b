/*
 * Keeps reminders as .ics files in one folder and hands them out as Reminder objects. A read goes
 * through scanThen() to the serial queue, where the scanner reads the folder, and back to the main
 * thread, which builds the objects and renews the watches. Each object carries the stamp and bytes
 * its file had, and a save or removal answers Conflict when the file on disk no longer has that
 * stamp. Writes note their paths for commit() to fsync on the queue. Changes to the folder, its
 * files or the setting meet in one timer that emits changed().
 */
#include "platform/reminders/VdirReminderStore.h"

#include "platform/ExclusiveRename.h"
#include "platform/FolderWatch.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "platform/reminders/VdirScanner.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/UniqueFd.h"
#include "records/WallClock.h"

#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where a reminder's file is and what it held when read or last written by us. The path comes from the
// folder listing or from our own UUID, never from the UID inside the file.
struct VdirOrigin final : ReminderOrigin {
    // A bare name; saves and removals join it to the list's folder.
    std::string fileName;
    // False from newReminder() until the first save. While false, a save must create the file and
    // may not replace one, and a removal fails.
    bool stored = false;
    FileStamp stamp;
    // The text a later save hands to VtodoCodec::update(). Null while stored is false, so check
    // that first.
    std::shared_ptr<const std::string> bytes;
    // Blocks saves, which answer Refused, but not removals.
    bool hasErrors = false;
};

// One number for comparing times: 2 s and 5 ns give 2'000'000'005.
std::int64_t nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A hidden ".tmp" file beside the item with `bytes` and `mode`, not yet fsynced; its path, or nothing.
std::optional<std::string> writeTemporary(
    const std::string& folder, const std::string& name, const std::string& bytes, mode_t mode, FileStamp* stamp)
{
    // It has to be in the item's own folder, since a rename cannot cross file systems.
    std::string temp = folder + "/." + name + ".XXXXXX.tmp";
    // The 4 is the length of ".tmp", the suffix kept after the six X's. The call writes the chosen
    // name into temp, so from here on temp is the real path.
    UniqueFd fd(::mkostemps(temp.data(), 4, O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    // The stat comes after the write so that it holds the final modification time. A rename keeps
    // inode and modification time, so the stamp still fits once the file has its proper name.
    struct stat st { };
    bool ok = ::fchmod(fd.get(), mode & 07777) == 0 && writeAll(fd.get(), bytes) && ::fstat(fd.get(), &st) == 0;
    // close() stands first so that it runs even after a failure, and its own error counts as a
    // failed write.
    ok = fd.close() == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    *stamp = FileStamp { st.st_ino, static_cast<std::int64_t>(bytes.size()), nanoseconds(st.st_mtim), sha256Of(bytes) };
    // The caller now owns the file and must rename or unlink it.
    return temp;
}

bool fsyncPath(const std::string& path, int flags)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO found under that name, and O_NOFOLLOW
    // refuses a symbolic link there.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | flags));
    if (!fd.valid())
        return errno == ENOENT; // removed since: nothing left to make durable
    return ::fsync(fd.get()) == 0;
}

}

VdirReminderStore::VdirReminderStore(UserDefaults& defaults, QObject* parent)
    : VdirReminderStore(defaults, Options {}, parent)
{
}

VdirReminderStore::VdirReminderStore(UserDefaults& defaults, Options options, QObject* parent)
    : ReminderStore(parent)
    , m_defaults(defaults)
    , m_options(std::move(options))
    , m_queue(std::make_unique<SerialQueue>("reminders", SerialQueue::Priority::Utility))
    , m_scanner(std::make_shared<VdirScanner>())
    , m_watcher(new QFileSystemWatcher(this))
    , m_coalesce(new QTimer(this))
{
    // Another program's save is often several steps (a temporary file, a rename, a folder touch); one
    // signal for the lot.
    m_coalesce->setSingleShot(true);
    // Each event starts the wait again: events at 0, 60 and 120 ms give one signal at about 220
    // ms.
    m_coalesce->setInterval(100);
    connect(m_coalesce, &QTimer::timeout, this, [this] {
        // The folder may have gone or come back: the watch follows it first.
        rewatch();
        emit changed();
    });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        // Without a list m_aboveWatched is empty, so an event on the ancestor watched in its place
        // gets past this test and starts the timer.
        if (path == m_aboveWatched && m_watchedIdentity == identityOf(currentList()))
            return;
        m_coalesce->start();
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_coalesce, qOverload<>(&QTimer::start));
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(folderKey)) {
            // The watch moves to the new folder at once; the signal waits for the timer like the
            // others.
            rewatch();
            m_coalesce->start();
        }
    });
    // No scan has run yet, so this watches folders only; the files join after the first one.
    rewatch();
}

VdirReminderStore::~VdirReminderStore()
{
    // The queued reads hand results back through this object; none may run while it is torn down.
    m_queue->stop();
}

double VdirReminderStore::now() const
{
    return m_options.now ? m_options.now() : wallNow();
}

std::string VdirReminderStore::defaultFolder()
{
    return SessionPaths::applicationSupport() + "/calendars/reminders";
}

std::string VdirReminderStore::folder() const
{
    return folderIn(m_defaults);
}

std::string VdirReminderStore::folderIn(const UserDefaults& defaults)
{
    auto value = defaults.string(folderKey);
    // Unset and empty both mean the default folder.
    if (!value || value->empty())
        return defaultFolder();
    if ((*value)[0] != '/') {
        // A relative folder would depend on where the program was started from.
        qWarning("reminders: %s is not an absolute path; using %s", value->c_str(), defaultFolder().c_str());
        return defaultFolder();
    }
    return *value;
}

std::optional<ReminderList> VdirReminderStore::currentList() const
{
    // Resolved anew on each call, so a folder that vanishes or returns shows at once. The resolved
    // path is the list's identifier: a symbolic link and its target name the same list. realpath()
    // allocates the result, hence the free() below.
    char* resolved = ::realpath(folder().c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string canonical = resolved;
    std::free(resolved);
    struct stat st { };
    if (::stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    std::size_t slash = canonical.find_last_of('/');
    // "/data/tasks" is titled "tasks"; for "/" nothing follows the slash, and the whole path
    // serves as title.
    std::string title = slash == std::string::npos ? canonical : canonical.substr(slash + 1);
    return ReminderList { canonical, title.empty() ? canonical : title };
}

ReminderAuthorization VdirReminderStore::authorizationStatus() const
{
    std::string path = folder();
    struct stat st { };
    // A missing folder counts as never asked, because requestFullAccess() may still create it.
    // Other errors, such as a parent that may not be searched, count as denied.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? ReminderAuthorization::NotDetermined : ReminderAuthorization::Denied;
    // Reading alone is not enough: saves create and rename files here, which takes write and
    // search permission on the folder.
    if (!S_ISDIR(st.st_mode) || ::access(path.c_str(), R_OK | W_OK | X_OK) != 0)
        return ReminderAuthorization::Denied;
    return ReminderAuthorization::FullAccess;
}

void VdirReminderStore::requestFullAccess(AccessCompletion completion)
{
    std::string path = folder();
    // Whether this worked is judged by the status check that follows, which also covers a folder
    // that existed before.
    makeFolders(path);
    bool granted = authorizationStatus() == ReminderAuthorization::FullAccess;
    std::optional<std::string> error;
    if (!granted)
        error = "the reminders folder " + path + " cannot be created or used";
    // The folder may have just come into being, so the watch moves from an ancestor to the folder
    // itself.
    rewatch();
    if (completion)
        runOnMain(this, [completion, granted, error] { completion(granted, error); });
}

std::optional<ReminderList> VdirReminderStore::calendarWithIdentifier(const std::string& identifier) const
{
    // The identifier comes from our own saved state, but only the configured folder is ever a list: a
    // stored path is never opened on its own say-so.
    auto list = currentList();
    if (list && list->calendarIdentifier == identifier)
        return list;
    return std::nullopt;
}

std::optional<ReminderList> VdirReminderStore::defaultCalendarForNewReminders() const
{
    return currentList();
}

void VdirReminderStore::scanThen(std::function<void(std::optional<std::vector<ReminderRef>>)> done)
{
    auto list = currentList();
    if (!list) {
        runOnMain(this, [done] { done(std::nullopt); });
        return;
    }
    // The list is captured by value: if the folder setting changes meanwhile, this scan still
    // reads, and labels its reminders with, the folder it began with.
    m_queue->async([this, scanner = m_scanner, list = *list, done] {
        // Held by pointer so that the lambda below, whose captures are const, can still move the
        // items out.
        auto scan = std::make_shared<std::optional<VdirScan>>(scanner->scan(list.calendarIdentifier));
        runOnMain(this, [this, list, scan, done] {
            // A failed scan leaves the unreadable names and watched files of the last good one in
            // place.
            if (!*scan) {
                done(std::nullopt);
                return;
            }
            std::vector<ReminderRef> reminders;
            reminders.reserve((*scan)->items.size());
            std::set<std::string> files;
            for (VdirItem& item : (*scan)->items) {
                auto origin = std::make_shared<VdirOrigin>();
                origin->fileName = item.fileName;
                origin->stored = true;
                origin->stamp = std::move(item.stamp);
                origin->bytes = std::move(item.bytes);
                origin->hasErrors = item.parsed.hasErrors;
                files.insert(list.calendarIdentifier + "/" + item.fileName);
                reminders.push_back(
                    std::make_shared<Reminder>(this, std::move(item.parsed.fields), list, std::move(origin)));
            }
            m_unreadable.clear();
            // Cutting four characters takes off ".ics": "ABC.ics" is entered as "ABC".
            for (const VdirUnreadable& file : (*scan)->unreadable) {
                // Our files and todoman's are named after their UID; the UID read earlier in this run
                // covers a file named otherwise.
                m_unreadable.insert(file.fileName.substr(0, file.fileName.size() - 4));
                if (file.identifier)
                    m_unreadable.insert(*file.identifier);
                // A writer finishing the file in place shows only on the file itself.
                if (file.regularFile)
                    files.insert(list.calendarIdentifier + "/" + file.fileName);
            }
            // Order matters: rewatch() reads m_watchedFiles, and done() comes last so that a
            // callback asking for unreadableIdentifiers() gets those of this very scan.
            m_watchedFiles = std::move(files);
            rewatch();
            done(std::move(reminders));
        });
    });
}

std::set<std::string> VdirReminderStore::unreadableIdentifiers() const
{
    return m_unreadable;
}

void VdirReminderStore::fetchReminders(const ReminderPredicate& predicate, FetchCompletion completion)
{
    auto list = currentList();
    bool named = false;
    // Lists other than the current folder are passed over. If none matches, as with an empty
    // predicate, the answer is nothing rather than an empty vector, so the caller does not take it
    // for an empty list.
    for (const ReminderList& wanted : predicate.lists)
        named = named || (list && wanted.calendarIdentifier == list->calendarIdentifier);
    if (!named) {
        runOnMain(this, [completion] { completion(std::nullopt); });
        return;
    }
    scanThen(std::move(completion));
}

void VdirReminderStore::calendarItemWithIdentifier(const std::string& identifier, ItemCompletion completion)
{
    // One item costs a scan of the whole folder, which also renews the unreadable names and the
    // watches. Null means either not found or not readable; among duplicates the first in scan
    // order wins.
    scanThen([identifier, completion](std::optional<std::vector<ReminderRef>> reminders) {
        ReminderRef found;
        for (const ReminderRef& reminder : reminders.value_or(std::vector<ReminderRef> {})) {
            if (reminder->calendarItemIdentifier() == identifier) {
                found = reminder;
                break;
            }
        }
        completion(found);
    });
}

ReminderRef VdirReminderStore::newReminder()
{
    auto origin = std::make_shared<VdirOrigin>();
    Reminder::Fields fields;
    // The same identifier names the file, and nothing touches the disk until the first save.
    fields.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    origin->fileName = fields.identifier + ".ics";
    return std::make_shared<Reminder>(this, std::move(fields), std::nullopt, std::move(origin));
}

ReminderWriteResult VdirReminderStore::saveReminder(Reminder& reminder, ReminderCommit commit)
{
    // The cast does not check the type; the owner test below does that job, and has to come before
    // origin is dereferenced.
    auto origin = std::static_pointer_cast<const VdirOrigin>(reminder.origin());
    auto list = currentList();
    // A reminder read before the folder setting changed fails here, as its calendar is no longer
    // the current list.
    if (reminder.owner() != this || !origin || !list || !reminder.calendar()
        || reminder.calendar()->calendarIdentifier != list->calendarIdentifier)
        return ReminderWriteResult::Failed;
    if (origin->stored && origin->hasErrors)
        return ReminderWriteResult::Refused;

    const std::string& folder = list->calendarIdentifier;
    std::string target = folder + "/" + origin->fileName;
    double at = now();
    // New files are for the user alone; an existing file keeps its own permissions, say 0644.
    mode_t mode = 0600;
    std::optional<std::string> bytes;
    if (origin->stored) {
        mode_t current = 0;
        // This first check spares the work of encoding and, more importantly, keeps an edit based
        // on old bytes from replacing newer ones.
        if (currentStamp(target, &current) != origin->stamp)
            return ReminderWriteResult::Conflict;
        mode = current & 07777;
        bytes = VtodoCodec::update(*origin->bytes, reminder, at);
        if (!bytes)
            return ReminderWriteResult::Refused;
    } else {
        bytes = VtodoCodec::create(reminder, at);
    }

    FileStamp written;
    // The full text goes to a side file first, so a reader of the target finds the old text or the
    // new, not a part of it.
    auto temp = writeTemporary(folder, origin->fileName, *bytes, mode, &written);
    if (!temp)
        return ReminderWriteResult::Failed;
    if (origin->stored) {
        // Checked once more as late as can be: another program may have saved while we wrote.
        if (currentStamp(target) != origin->stamp) {
            ::unlink(temp->c_str());
            return ReminderWriteResult::Conflict;
        }
        if (::rename(temp->c_str(), target.c_str()) != 0) {
            ::unlink(temp->c_str());
            return ReminderWriteResult::Failed;
        }
    } else if (int error = renameWithoutReplacing(*temp, target); error != 0) {
        ::unlink(temp->c_str());
        // EEXIST means the name was taken before this first save; that file is left alone.
        return error == EEXIST ? ReminderWriteResult::Conflict : ReminderWriteResult::Failed;
    }
    // Noted only once the file is in place. The file's data and the folder's entry need an fsync
    // each.
    m_unsynced.insert(target);
    m_unsyncedFolders.insert(folder);

    // Read back from the text just written, so the reminder holds what the file says rather than
    // what the caller set.
    auto parsed = VtodoCodec::parse(*bytes);
    auto fresh = std::make_shared<VdirOrigin>();
    fresh->fileName = origin->fileName;
    fresh->stored = true;
    // With the new stamp and bytes a second save of the same object passes the conflict check
    // without a fetch in between.
    fresh->stamp = written;
    fresh->bytes = std::make_shared<const std::string>(std::move(*bytes));
    fresh->hasErrors = !parsed || parsed->hasErrors;
    reminder.markSaved(parsed ? parsed->fields : reminder.fields(), std::move(fresh));
    // This only queues the fsync: Written says the file is in place, not that it is durable yet.
    if (commit == ReminderCommit::Now)
        this->commit();
    return ReminderWriteResult::Written;
}

ReminderWriteResult VdirReminderStore::removeReminder(Reminder& reminder, ReminderCommit commit)
{
    auto origin = std::static_pointer_cast<const VdirOrigin>(reminder.origin());
    auto list = currentList();
    // A reminder that was never saved has no file to remove and fails here too.
    if (reminder.owner() != this || !origin || !origin->stored || !list || !reminder.calendar()
        || reminder.calendar()->calendarIdentifier != list->calendarIdentifier)
        return ReminderWriteResult::Failed;
    std::string target = list->calendarIdentifier + "/" + origin->fileName;
    if (currentStamp(target) != origin->stamp)
        return ReminderWriteResult::Conflict;
    // ENOENT means the file went away between the check and this call, which is another program's
    // change.
    if (::unlink(target.c_str()) != 0)
        return errno == ENOENT ? ReminderWriteResult::Conflict : ReminderWriteResult::Failed;
    // There is no file left to fsync, but the folder's entry has changed and must still be made
    // durable.
    m_unsynced.erase(target);
    m_unsyncedFolders.insert(list->calendarIdentifier);
    if (commit == ReminderCommit::Now)
        this->commit();
    return ReminderWriteResult::Written;
}

void VdirReminderStore::commit(CommitCompletion completion)
{
    // Taking the sets over leaves them empty, so writes made while the queue works belong to the
    // next commit.
    std::set<std::string> files = std::exchange(m_unsynced, {});
    std::set<std::string> folders = std::exchange(m_unsyncedFolders, {});
    bool queued = m_queue->async([this, files, folders, completion] {
        bool ok = true;
        // fsyncPath() stands left of the && so that one failure does not skip the remaining paths.
        for (const std::string& file : files)
            ok = fsyncPath(file, 0) && ok;
        // The renames and removals live in the folder's own entries.
        for (const std::string& folder : folders)
            ok = fsyncPath(folder, O_DIRECTORY) && ok;
        if (completion)
            runOnMain(this, [completion, ok] { completion(ok); });
    });
    // When the queue does not take the work, the caller still hears back, later and on the main
    // thread as usual.
    if (!queued && completion)
        runOnMain(this, [completion] { completion(false); });
}

std::optional<VdirReminderStore::FolderIdentity> VdirReminderStore::identityOf(
    const std::optional<ReminderList>& list)
{
    struct stat st { };
    if (!list || ::stat(list->calendarIdentifier.c_str(), &st) != 0)
        return std::nullopt;
    // Device and inode together tell a folder from another one put under the same path.
    return FolderIdentity { st.st_dev, st.st_ino };
}

// Works out the full set of paths to watch and applies only the difference, so it can be called at
// any time and as often as needed.
void VdirReminderStore::rewatch()
{
    QSet<QString> wanted;
    const std::optional<ReminderList> list = currentList();
    const std::optional<FolderIdentity> identity = identityOf(list);
    // The watcher keeps its watches by name: a folder put in place of the watched one (the old one moved
    // away, a mount over it) is watched anew, with its files.
    if (identity != m_watchedIdentity && (!m_watcher->directories().isEmpty() || !m_watcher->files().isEmpty()))
        m_watcher->removePaths(m_watcher->directories() + m_watcher->files());
    m_watchedIdentity = identity;
    m_aboveWatched.clear();
    if (list) {
        std::string prefix = list->calendarIdentifier + "/";
        wanted.insert(QString::fromStdString(list->calendarIdentifier));
        const std::string above = FolderWatch::nearestFolderAbove(list->calendarIdentifier, 1);
        if (!above.empty()) {
            m_aboveWatched = QString::fromStdString(above);
            wanted.insert(m_aboveWatched);
        }
        // In-place rewrites (an editor saving over the file) do not show on the folder itself.
        for (const std::string& file : m_watchedFiles) {
            // After a change of folder m_watchedFiles still names files of the old one until the
            // next scan; they are left out here. The slash in the prefix keeps "/a/tasks2/x.ics"
            // from matching "/a/tasks".
            if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0)
                wanted.insert(QString::fromStdString(file));
        }
    } else {
        // A folder moved away, or not made yet: the nearest folder above it that exists sees it arrive.
        const std::string above = FolderWatch::nearestFolderAbove(folder(), std::numeric_limits<int>::max());
        if (!above.empty())
            wanted.insert(QString::fromStdString(above));
    }
    // Asked of the watcher itself, not remembered: Qt stops watching a file that is removed or
    // renamed over, and such a path then counts as new below and is watched again.
    QStringList watchedList = m_watcher->directories() + m_watcher->files();
    QSet<QString> watched(watchedList.begin(), watchedList.end());
    QStringList gone;
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            gone.append(path);
    }
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QStringList added;
    for (const QString& path : wanted) {
        if (!watched.contains(path))
            added.append(path);
    }
    // A path that could not be added stays missing from the watcher's lists, so the next call
    // tries it again.
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}
