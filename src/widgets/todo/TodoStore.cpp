#include "widgets/todo/TodoStore.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/reminders/ReminderStore.h"
#include "platform/reminders/VdirReminderStore.h"
#include "records/JsonCodec.h"
#include "records/WallClock.h"
#include "widgets/MainTimer.h"
#include "widgets/WidgetStore.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

const QString missingAccessText
    = QStringLiteral("没有提醒事项权限：到「系统设置 › 隐私与安全性 › 提醒事项」里允许 tarnlight。");
const QString listGoneText = QStringLiteral(
    "找不到之前同步的提醒事项列表，已暂停同步。关掉再打开「和提醒事项同步」可以换成默认列表。");
const QString startedText = QStringLiteral("正在同步…");
const QString couldNotReadText = QStringLiteral("这次没读到提醒事项，本地待办没动，稍后再同步。");
const QString finishedText = QStringLiteral("已同步 · %@");

// The file's form of an id: upper-case, with hyphens, no braces. Nothing for a text that is no UUID.
std::optional<QString> normalisedId(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<double> wallFromJson(const std::optional<double>& seconds)
{
    if (!seconds)
        return std::nullopt;
    return WidgetStore::wallFromJson(*seconds);
}

std::optional<double> wallToJson(const std::optional<double>& seconds)
{
    if (!seconds)
        return std::nullopt;
    return WidgetStore::wallToJson(*seconds);
}

bool isMark(QChar c)
{
    return c == u'!' || c == QChar(0xFF01);
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

double secondsOf(const QDateTime& moment)
{
    return moment.toMSecsSinceEpoch() / 1000.0;
}

}

std::optional<TodoItem> TodoItem::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    TodoItem item;
    std::string id;
    std::string title;
    std::int32_t priority = 0;
    std::optional<std::string> reminderID;
    if (!records::readRequired(json, "id", id) || !records::readRequired(json, "title", title)
        || !records::readRequired(json, "done", item.done) || !records::readRequired(json, "priority", priority)
        || !records::readOptional(json, "due", item.due) || !records::readRequired(json, "created", item.created)
        || !records::readRequired(json, "updated", item.updated) || !records::readOptional(json, "doneAt", item.doneAt)
        || !records::readOptional(json, "reminderID", reminderID))
        return std::nullopt;
    std::optional<QString> normalised = normalisedId(QString::fromStdString(id));
    if (!normalised)
        return std::nullopt;
    item.id = *normalised;
    item.title = QString::fromStdString(title);
    item.priority = priority;
    item.due = wallFromJson(item.due);
    item.created = WidgetStore::wallFromJson(item.created);
    item.updated = WidgetStore::wallFromJson(item.updated);
    item.doneAt = wallFromJson(item.doneAt);
    if (reminderID)
        item.reminderID = QString::fromStdString(*reminderID);
    return item;
}

nlohmann::json TodoItem::toJson() const
{
    records::Json json = records::Json::object();
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    json["done"] = done;
    json["priority"] = priority;
    records::writeOptional(json, "due", wallToJson(due));
    json["created"] = WidgetStore::wallToJson(created);
    json["updated"] = WidgetStore::wallToJson(updated);
    records::writeOptional(json, "doneAt", wallToJson(doneAt));
    if (reminderID)
        json["reminderID"] = reminderID->toStdString();
    return json;
}

std::optional<TodoFile> TodoFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    TodoFile file;
    std::optional<std::string> calendar;
    if (!records::readRequired(json, "syncReminders", file.syncReminders)
        || !records::readOptional(json, "reminderCalendarID", calendar))
        return std::nullopt;
    auto items = json.find("items");
    auto known = json.find("knownReminderIDs");
    if (items == json.end() || !items->is_array() || known == json.end() || !known->is_array())
        return std::nullopt;
    for (const records::Json& entry : *items) {
        std::optional<TodoItem> item = TodoItem::fromJson(entry);
        if (!item)
            return std::nullopt;
        file.items.push_back(std::move(*item));
    }
    for (const records::Json& entry : *known) {
        if (!entry.is_string())
            return std::nullopt;
        file.knownReminderIDs.push_back(QString::fromStdString(entry.get<std::string>()));
    }
    if (calendar)
        file.reminderCalendarID = QString::fromStdString(*calendar);
    return file;
}

nlohmann::json TodoFile::toJson() const
{
    records::Json json = records::Json::object();
    records::Json list = records::Json::array();
    for (const TodoItem& item : items)
        list.push_back(item.toJson());
    json["items"] = std::move(list);
    json["syncReminders"] = syncReminders;
    records::Json known = records::Json::array();
    for (const QString& id : knownReminderIDs)
        known.push_back(id.toStdString());
    json["knownReminderIDs"] = std::move(known);
    if (reminderCalendarID)
        json["reminderCalendarID"] = reminderCalendarID->toStdString();
    return json;
}

TodoStore::Environment TodoStore::Environment::standard()
{
    Environment env;
    env.now = [] { return wallNow(); };
    MainTimer timer = MainTimer::make();
    env.later = std::move(timer.later);
    env.cancel = std::move(timer.cancel);
    env.save = [](const TodoFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    env.makeEventStore = [] {
        // Late answers may still be on their way to a store being dropped: it goes once they are out.
        return std::shared_ptr<ReminderStore>(
            new VdirReminderStore(UserDefaults::standard()), [](ReminderStore* store) { store->deleteLater(); });
    };
    return env;
}

TodoStore& TodoStore::shared()
{
    // Never destroyed: the island, the settings window and the self-test use it for the whole run.
    static TodoStore* instance = new TodoStore(Environment::standard());
    return *instance;
}

TodoStore::TodoStore(Environment environment)
    : m_env(std::move(environment))
    , m_alive(std::make_shared<bool>(true))
{
    if (std::optional<TodoFile> stored = WidgetStore::load<TodoFile>(fileName))
        m_file = std::move(*stored);
    auto unlinkTwin = [](TodoItem& item, const std::vector<TodoItem>& kept) {
        // One reminder links to one to-do: the merge would drop a second to-do linked to it. Unlinked,
        // it becomes a reminder of its own at the next sync.
        if (item.reminderID
            && std::any_of(kept.begin(), kept.end(), [&](const TodoItem& k) { return k.reminderID == item.reminderID; }))
            item.reminderID.reset();
    };
    if (WidgetStore::settleRepeatedIds(m_file.items, freshId, unlinkTwin))
        m_env.save(m_file);
    if (m_file.syncReminders)
        connectReminders(false);
}

TodoStore::~TodoStore()
{
    if (m_pending)
        m_env.cancel();
}

std::pair<QString, int> TodoStore::parse(const QString& text)
{
    QString rest = text.trimmed();
    int count = 0;
    qsizetype start = 0;
    while (count < 3 && start < rest.size() && isMark(rest[start])) {
        ++start;
        ++count;
    }
    qsizetype end = rest.size();
    while (start < end && isSpaceOrTab(rest[start]))
        ++start;
    while (end > start && isSpaceOrTab(rest[end - 1]))
        --end;
    return { rest.mid(start, end - start), count };
}

void TodoStore::add(const QString& text, std::optional<int> priority, std::optional<double> due)
{
    auto [title, marks] = parse(text);
    if (title.isEmpty())
        return;
    const double now = m_env.now();
    TodoItem item;
    item.id = freshId();
    item.title = title;
    item.priority = priority.value_or(marks);
    item.due = due;
    item.created = now;
    item.updated = now;
    m_file.items.push_back(std::move(item));
    changed();
}

void TodoStore::toggle(const QString& id)
{
    auto it = std::find_if(m_file.items.begin(), m_file.items.end(), [&](const TodoItem& t) { return t.id == id; });
    if (it == m_file.items.end())
        return;
    const double now = m_env.now();
    it->done = !it->done;
    it->doneAt = it->done ? std::optional<double>(now) : std::nullopt;
    it->updated = now;
    changed();
}

void TodoStore::edit(const QString& id, const std::function<void(TodoItem&)>& change)
{
    auto it = std::find_if(m_file.items.begin(), m_file.items.end(), [&](const TodoItem& t) { return t.id == id; });
    if (it == m_file.items.end())
        return;
    change(*it);
    it->updated = m_env.now();
    changed();
}

void TodoStore::remove(const QString& id)
{
    auto it = std::find_if(m_file.items.begin(), m_file.items.end(), [&](const TodoItem& t) { return t.id == id; });
    if (it == m_file.items.end())
        return;
    const std::optional<QString> reminderID = it->reminderID;
    m_file.items.erase(it);
    if (reminderID && m_file.syncReminders && m_eventStore) {
        std::weak_ptr<ReminderStore> weakStore = m_eventStore;
        m_eventStore->calendarItemWithIdentifier(reminderID->toStdString(), [weakStore](ReminderRef reminder) {
            std::shared_ptr<ReminderStore> store = weakStore.lock();
            if (store && reminder)
                store->removeReminder(*reminder, ReminderCommit::Now);
        });
    }
    if (reminderID) {
        std::erase(m_file.knownReminderIDs, *reminderID);
        // The list being fetched still holds it, and the merge would bring it back as a new item.
        if (m_syncing)
            m_deletedDuringFetch.insert(*reminderID);
    }
    announce(true);
}

void TodoStore::changed()
{
    announce(true);
    if (m_file.syncReminders && !m_syncing)
        scheduleSync();
}

void TodoStore::announce(bool save)
{
    ++m_revision;
    if (save)
        m_env.save(m_file);
    m_env.post();
}

void TodoStore::setStatus(const QString& status)
{
    m_syncStatus = status.isEmpty() ? QString() : L(status);
}

const TodoStore::LocalDay& TodoStore::today() const
{
    const double now = m_env.now();
    if (m_today && m_todayZone == L10n::revision() && now >= m_today->start && now < m_today->end)
        return *m_today;
    // Days of 23 or 25 hours included: the bounds are the calendar's, never now ± 86,400 s.
    const double clamped = std::isnan(now) ? 0 : std::clamp(now, -62135596800.0 + 86400 * 2, 253402300799.0 - 86400 * 2);
    const QDate date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(clamped * 1000))).date();
    m_today = LocalDay { secondsOf(date.startOfDay()), secondsOf(date.addDays(1).startOfDay()),
        secondsOf(date.addDays(2).startOfDay()), secondsOf(QDateTime(date, QTime(1, 0))) };
    m_todayZone = L10n::revision();
    return *m_today;
}

const std::vector<TodoItem>& TodoStore::shown() const
{
    const LocalDay& day = today();
    const double dayStart = day.start;
    const double dayEnd = day.end;
    if (m_shownRevision == m_revision && m_shownDayStart == dayStart)
        return m_shown;
    std::vector<TodoItem> open;
    std::vector<TodoItem> finished;
    for (const TodoItem& item : m_file.items) {
        if (!item.done)
            open.push_back(item);
        else if (item.doneAt && *item.doneAt >= dayStart && *item.doneAt < dayEnd)
            finished.push_back(item);
    }
    std::stable_sort(open.begin(), open.end(), [](const TodoItem& a, const TodoItem& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        if (a.due && b.due)
            return *a.due < *b.due;
        if (a.due.has_value() != b.due.has_value())
            return a.due.has_value();
        return a.created < b.created;
    });
    std::stable_sort(finished.begin(), finished.end(),
        [](const TodoItem& a, const TodoItem& b) { return *a.doneAt > *b.doneAt; });
    open.insert(open.end(), std::make_move_iterator(finished.begin()), std::make_move_iterator(finished.end()));
    m_shown = std::move(open);
    m_shownRevision = m_revision;
    m_shownDayStart = dayStart;
    return m_shown;
}

int TodoStore::openCount() const
{
    return static_cast<int>(std::count_if(m_file.items.begin(), m_file.items.end(), [](const TodoItem& t) { return !t.done; }));
}

// --- Reminders ---

int TodoStore::reminderPriority(int local)
{
    switch (std::clamp(local, 0, 3)) {
    case 1:
        return 9;
    case 2:
        return 5;
    case 3:
        return 1;
    default:
        return 0;
    }
}

int TodoStore::localPriority(int reminder)
{
    if (reminder == 0)
        return 0;
    if (reminder < 5)
        return 3;
    if (reminder == 5)
        return 2;
    return 1;
}

DueDateComponents TodoStore::dueComponents(double due)
{
    // Years 1 to 9999 are what the reminders side can hold; a stored far-off date takes the nearest end.
    constexpr double first = -62135596800.0 + 86400 * 2; // 0001-01-03, clear of any zone's offset
    constexpr double last = 253402300799.0 - 86400 * 2; // 9999-12-29
    const double clamped = std::isnan(due) ? 0 : std::clamp(due, first, last);
    DueDateComponents components = dueDateComponents(clamped);
    components.second = 0;
    return components;
}

void TodoStore::setSync(bool on)
{
    m_file.syncReminders = on;
    m_missingOnce.clear();
    m_withheldFetches = 0;
    if (!on) {
        m_syncStatus.clear();
        m_eventStore.reset();
        m_file.reminderCalendarID.reset();
    }
    announce(true);
    if (on)
        connectReminders(true);
}

void TodoStore::listChanged()
{
    m_missingOnce.clear();
    m_withheldFetches = 0;
    if (!m_file.reminderCalendarID && !m_file.syncReminders)
        return;
    m_file.reminderCalendarID.reset();
    announce(true);
    // A fresh connection: the new folder may be one we cannot use.
    if (m_file.syncReminders)
        connectReminders(true);
}

void TodoStore::connectReminders(bool prompt)
{
    std::shared_ptr<ReminderStore> store = m_env.makeEventStore();
    m_eventStore = store;
    const ReminderAuthorization status = store->authorizationStatus();
    if (status == ReminderAuthorization::FullAccess) {
        startObserving(store);
        sync();
        return;
    }
    if (!prompt || status != ReminderAuthorization::NotDetermined) {
        setStatus(missingAccessText);
        announce(false);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<ReminderStore> requesting = store;
    store->requestFullAccess([this, alive, requesting](bool granted, std::optional<std::string>) {
        if (alive.expired())
            return;
        std::shared_ptr<ReminderStore> asked = requesting.lock();
        // An answer for a connection that was switched off or replaced meanwhile says nothing now.
        if (!asked || asked != m_eventStore || !m_file.syncReminders)
            return;
        if (granted) {
            startObserving(asked);
            sync();
        } else {
            setStatus(missingAccessText);
            announce(false);
        }
    });
}

void TodoStore::startObserving(const std::shared_ptr<ReminderStore>& store)
{
    if (m_observed.lock() == store && m_observerContext)
        return;
    // One connection at a time, to the newest store: dropping the context drops the old one.
    m_observerContext = std::make_unique<QObject>();
    m_observed = store;
    QObject::connect(store.get(), &ReminderStore::changed, m_observerContext.get(), [this] { scheduleSync(); });
}

void TodoStore::scheduleSync(double delay)
{
    if (m_pending)
        m_env.cancel();
    m_pending = true;
    // The timer belongs to this store's environment and goes with it.
    m_env.later(delay, [this] {
        m_pending = false;
        sync();
    });
}

void TodoStore::sync()
{
    if (!m_file.syncReminders || !m_eventStore || m_syncing
        || m_eventStore->authorizationStatus() != ReminderAuthorization::FullAccess)
        return;
    ReminderList list;
    bool newList = false;
    if (m_file.reminderCalendarID) {
        std::optional<ReminderList> stored = m_eventStore->calendarWithIdentifier(m_file.reminderCalendarID->toStdString());
        if (!stored) {
            setStatus(listGoneText);
            announce(false);
            return;
        }
        list = *stored;
    } else {
        std::optional<ReminderList> fallback = m_eventStore->defaultCalendarForNewReminders();
        if (!fallback)
            return;
        m_file.reminderCalendarID = QString::fromStdString(fallback->calendarIdentifier);
        list = *fallback;
        newList = true;
    }
    m_syncing = true;
    m_deletedDuringFetch.clear();
    setStatus(startedText);
    announce(false);
    // The fetching store is kept until it answers, so a reconnect meanwhile still gets `syncing` back.
    std::shared_ptr<ReminderStore> store = m_eventStore;
    std::weak_ptr<bool> alive = m_alive;
    store->fetchReminders(store->predicateForReminders({ list }),
        [this, alive, store, newList, list](FetchResult reminders) {
            if (!alive.expired())
                merge(std::move(reminders), newList, store, list);
        });
}

void TodoStore::pushTo(Reminder& reminder, const TodoItem& item) const
{
    const std::string title = item.title.toStdString();
    if (reminder.title().value_or(std::string()) != title)
        reminder.setTitle(title);
    if (reminder.isCompleted() != item.done)
        reminder.setCompleted(item.done, item.done ? item.doneAt : std::nullopt);
    // The reminder's scale is finer than ours: 4 is high as much as 1 is, and stays 4.
    if (localPriority(reminder.priority()) != std::clamp(item.priority, 0, 3))
        reminder.setPriority(reminderPriority(item.priority));
    std::optional<DueDateComponents> due;
    if (item.due)
        due = dueComponents(*item.due);
    std::optional<DueDateComponents> theirs = reminder.dueDateComponents();
    if (theirs)
        theirs->second = 0; // ours are to the minute
    if (theirs != due)
        reminder.setDueDateComponents(due);
}

void TodoStore::rememberDeparted(const TodoItem& item)
{
    std::erase_if(m_departed, [&](const TodoItem& t) { return t.reminderID == item.reminderID; });
    m_departed.push_back(item);
    if (m_departed.size() > departedLimit)
        m_departed.erase(m_departed.begin());
}

void TodoStore::merge(
    FetchResult reminders, bool newList, const std::shared_ptr<ReminderStore>& store, const ReminderList& list)
{
    if (!m_file.syncReminders || store != m_eventStore) {
        // Switched off, or off and on again, while the fetch was out: its answer is for a connection
        // that no longer counts. Nothing is written to either side.
        m_syncing = false;
        m_deletedDuringFetch.clear();
        // A reconnect made meanwhile found this merge under way and started none of its own.
        if (m_file.syncReminders && m_eventStore)
            sync();
        return;
    }
    if (!reminders) {
        setStatus(couldNotReadText);
        announce(false);
        m_syncing = false;
        m_deletedDuringFetch.clear();
        return;
    }

    std::unordered_map<std::string, ReminderRef> remote;
    remote.reserve(reminders->size());
    for (const ReminderRef& reminder : *reminders) {
        if (reminder)
            remote[reminder->calendarItemIdentifier()] = reminder;
    }
    std::set<QString> known(m_file.knownReminderIDs.begin(), m_file.knownReminderIDs.end());
    const std::set<std::string> unreadable = store->unreadableIdentifiers();
    const double now = m_env.now();

    if (!newList) {
        // The linked items this merge would drop, and whether it finds any linked reminder at all.
        std::set<QString> missing;
        bool anyFound = false;
        for (const TodoItem& local : m_file.items) {
            if (!local.reminderID)
                continue;
            const std::string id = local.reminderID->toStdString();
            if (remote.count(id))
                anyFound = true;
            else if (known.count(*local.reminderID) && !unreadable.count(id))
                missing.insert(*local.reminderID);
        }
        if (!anyFound && !missing.empty()) {
            // Every linked reminder gone at once is a folder not mounted yet, emptied by a sync tool
            // that writes back slowly, or being restored, far more often than the user deleting them
            // all; such a fetch proves nothing. Nothing changes on either side, and the fetches go on,
            // less often the longer the folder stays that way.
            const double wait
                = std::min(retryLimit, confirmDelay * std::pow(2.0, std::min(m_withheldFetches, 16)));
            ++m_withheldFetches;
            setStatus(couldNotReadText);
            announce(false);
            m_syncing = false;
            m_deletedDuringFetch.clear();
            scheduleSync(wait);
            return;
        }
    }
    m_withheldFetches = 0;

    std::vector<TodoItem> items;
    items.reserve(m_file.items.size() + remote.size());
    // Identifiers a kept item is linked to: dropping a second item linked to one must not forget it.
    std::set<QString> claimed;
    // Linked reminders this fetch missed for the first time.
    std::set<QString> missingNow;
    bool keptUnread = false;
    for (const TodoItem& local : m_file.items) {
        if (!local.reminderID) {
            items.push_back(local);
            continue;
        }
        auto found = remote.find(local.reminderID->toStdString());
        if (found != remote.end()) {
            claimed.insert(*local.reminderID);
            ReminderRef reminder = std::move(found->second);
            remote.erase(found);
            const double remoteTime = reminder->lastModifiedDate().value_or(-std::numeric_limits<double>::infinity());
            TodoItem item = local;
            if (remoteTime > local.updated) {
                if (reminder->title())
                    item.title = QString::fromStdString(*reminder->title());
                item.done = reminder->isCompleted();
                item.doneAt = reminder->completionDate();
                item.priority = localPriority(reminder->priority());
                item.due = reminder->dueDateComponents() ? dateFromComponents(*reminder->dueDateComponents()) : std::nullopt;
                item.updated = remoteTime;
            } else if (local.updated > remoteTime) {
                pushTo(*reminder, local);
                if (reminder->changes() != 0)
                    store->saveReminder(*reminder, ReminderCommit::Later);
            }
            items.push_back(std::move(item));
            continue;
        }
        if (unreadable.count(local.reminderID->toStdString())) {
            // Its reminder is there but could not be read this time: not a deletion, and not a reminder
            // to create anew either. The next fetch reads it again.
            claimed.insert(*local.reminderID);
            items.push_back(local);
            keptUnread = true;
        } else if (newList) {
            known.erase(*local.reminderID);
            TodoItem item = local;
            item.reminderID.reset();
            items.push_back(std::move(item));
        } else if (m_missingOnce.count(*local.reminderID)) {
            // Missing from this fetch and the one before, while the list held others: deleted there.
            // Should the reminder come back (a folder restored late), it comes back as this to-do.
            known.erase(*local.reminderID);
            rememberDeparted(local);
        } else if (!known.count(*local.reminderID)) {
            items.push_back(local);
        } else if (!claimed.count(*local.reminderID)) {
            // One fetch is not proof: a file being replaced, a sync tool halfway through. Kept as it is
            // until the next fetch.
            missingNow.insert(*local.reminderID);
            items.push_back(local);
        }
    }
    m_missingOnce = std::move(missingNow);

    // Reminders nobody here claims: new ones from the other side, oldest first.
    std::vector<ReminderRef> fresh;
    for (auto& [identifier, reminder] : remote) {
        const QString id = QString::fromStdString(identifier);
        if (known.count(id) || m_deletedDuringFetch.count(id))
            continue;
        // A finished reminder never linked here is old news; one that was linked before is a to-do
        // coming back, finished or not.
        const bool returning = std::any_of(
            m_departed.begin(), m_departed.end(), [&](const TodoItem& t) { return t.reminderID == id; });
        if (reminder->isCompleted() && !returning)
            continue;
        fresh.push_back(reminder);
    }
    std::sort(fresh.begin(), fresh.end(), [now](const ReminderRef& a, const ReminderRef& b) {
        const double ca = a->creationDate().value_or(now);
        const double cb = b->creationDate().value_or(now);
        if (ca != cb)
            return ca < cb;
        return a->calendarItemIdentifier() < b->calendarItemIdentifier();
    });
    for (const ReminderRef& reminder : fresh) {
        const QString reminderID = QString::fromStdString(reminder->calendarItemIdentifier());
        TodoItem item;
        item.id = freshId();
        // What the reminder does not say, a to-do it was linked to before does.
        double created = now;
        std::optional<double> doneAt;
        auto departed = std::find_if(
            m_departed.begin(), m_departed.end(), [&](const TodoItem& t) { return t.reminderID == reminderID; });
        if (departed != m_departed.end()) {
            // Its own id again, unless a to-do here holds that id by now.
            if (std::none_of(items.begin(), items.end(), [&](const TodoItem& t) { return t.id == departed->id; }))
                item.id = departed->id;
            created = departed->created;
            doneAt = departed->doneAt;
            m_departed.erase(departed);
        }
        item.title = QString::fromStdString(reminder->title().value_or(std::string()));
        item.done = reminder->isCompleted();
        if (item.done)
            item.doneAt = reminder->completionDate() ? reminder->completionDate() : doneAt;
        item.priority = localPriority(reminder->priority());
        item.due = reminder->dueDateComponents() ? dateFromComponents(*reminder->dueDateComponents()) : std::nullopt;
        item.created = reminder->creationDate().value_or(created);
        item.updated = reminder->lastModifiedDate().value_or(now);
        item.reminderID = reminderID;
        known.insert(*item.reminderID);
        items.push_back(std::move(item));
    }

    for (TodoItem& item : items) {
        if (item.reminderID)
            continue;
        ReminderRef reminder = store->newReminder();
        reminder->setCalendar(list);
        pushTo(*reminder, item);
        if (store->saveReminder(*reminder, ReminderCommit::Later) == ReminderWriteResult::Written) {
            item.reminderID = QString::fromStdString(reminder->calendarItemIdentifier());
            known.insert(*item.reminderID);
        }
    }
    store->commit();

    m_file.items = std::move(items);
    m_file.knownReminderIDs.assign(known.begin(), known.end());
    if (newList)
        m_departed.clear();
    if (keptUnread) {
        setStatus(couldNotReadText);
    } else {
        const QString time
            = L10n::formatter(QStringLiteral("jmm"))->format(static_cast<qint64>(std::llround(m_env.now() * 1000)));
        m_syncStatus = L10n::format(finishedText, { time });
    }
    announce(true);
    m_syncing = false;
    m_deletedDuringFetch.clear();
    // The fetch that tells a deletion from a file caught between writes.
    if (!m_missingOnce.empty())
        scheduleSync(confirmDelay);
}
