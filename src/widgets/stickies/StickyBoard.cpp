#include "widgets/stickies/StickyBoard.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "records/JsonCodec.h"
#include "records/WallClock.h"
#include "widgets/WidgetStore.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

const QString testTitle = QStringLiteral("测试提醒");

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

}

std::optional<StickyItem> StickyItem::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    StickyItem item;
    std::string id;
    std::string title;
    if (!records::readRequired(json, "id", id) || !records::readRequired(json, "title", title)
        || !records::readOptional(json, "due", item.due) || !records::readRequired(json, "done", item.done)
        || !records::readRequired(json, "alerted", item.alerted)
        || !records::readRequired(json, "created", item.created)
        || !records::readOptional(json, "doneAt", item.doneAt))
        return std::nullopt;
    std::optional<QString> normalised = normalisedId(QString::fromStdString(id));
    if (!normalised)
        return std::nullopt;
    item.id = *normalised;
    item.title = QString::fromStdString(title);
    item.due = wallFromJson(item.due);
    item.created = WidgetStore::wallFromJson(item.created);
    item.doneAt = wallFromJson(item.doneAt);
    return item;
}

nlohmann::json StickyItem::toJson() const
{
    records::Json json = records::Json::object();
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    records::writeOptional(json, "due", wallToJson(due));
    json["done"] = done;
    json["alerted"] = alerted;
    json["created"] = WidgetStore::wallToJson(created);
    records::writeOptional(json, "doneAt", wallToJson(doneAt));
    return json;
}

std::optional<StickiesFile> StickiesFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto items = json.find("items");
    if (items == json.end() || !items->is_array())
        return std::nullopt;
    StickiesFile file;
    for (const records::Json& entry : *items) {
        std::optional<StickyItem> item = StickyItem::fromJson(entry);
        if (!item)
            return std::nullopt;
        file.items.push_back(std::move(*item));
    }
    return file;
}

nlohmann::json StickiesFile::toJson() const
{
    records::Json list = records::Json::array();
    for (const StickyItem& item : items)
        list.push_back(item.toJson());
    records::Json json = records::Json::object();
    json["items"] = std::move(list);
    return json;
}

StickyBoard::Environment StickyBoard::Environment::standard()
{
    Environment env;
    env.now = [] { return wallNow(); };
    env.save = [](const StickiesFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    env.detector = []() -> const DateDetector& { return standardDetector(); };
    return env;
}

StickyBoard& StickyBoard::shared()
{
    // Never destroyed: the island ticks it and the widget and settings page read it for the whole run.
    static StickyBoard* instance = new StickyBoard(Environment::standard());
    return *instance;
}

StickyBoard::StickyBoard(Environment environment)
    : m_env(std::move(environment))
{
    if (std::optional<StickiesFile> stored = WidgetStore::load<StickiesFile>(fileName))
        m_file = std::move(*stored);
    auto fresh = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    if (WidgetStore::settleRepeatedIds(m_file.items, fresh, [](StickyItem&, const std::vector<StickyItem>&) {}))
        m_env.save(m_file);
}

void StickyBoard::commit()
{
    ++m_changes;
    ++m_revision;
    m_env.save(m_file);
    m_env.post();
}

const std::vector<StickyItem>& StickyBoard::openItems() const
{
    if (m_openChanges == m_changes)
        return m_open;
    m_open.clear();
    for (const StickyItem& item : m_file.items)
        if (!item.done)
            m_open.push_back(item);
    std::stable_sort(m_open.begin(), m_open.end(), [](const StickyItem& a, const StickyItem& b) {
        if (a.due && b.due)
            return *a.due < *b.due;
        if (a.due || b.due)
            return a.due.has_value();
        return a.created < b.created;
    });
    m_openChanges = m_changes;
    return m_open;
}

void StickyBoard::add(const QString& text, std::optional<double> due)
{
    const double now = m_env.now();
    // Parsed also with a given time, so the title never keeps the time words.
    StickyText parsed = parse(text, now, m_env.detector());
    const std::optional<double> when = due ? due : parsed.due;
    if (parsed.title.isEmpty()) {
        if (!when)
            return;
        parsed.title = L(QStringLiteral("提醒"));
    }
    StickyItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    item.title = parsed.title;
    item.due = when;
    item.created = now;
    m_file.items.push_back(std::move(item));
    commit();
}

void StickyBoard::edit(const QString& id, const std::function<void(StickyItem&)>& change)
{
    auto found = std::find_if(m_file.items.begin(), m_file.items.end(), [&id](const StickyItem& i) { return i.id == id; });
    if (found == m_file.items.end())
        return;
    const std::optional<double> before = found->due;
    change(*found);
    // A moved, given or cleared time re-arms the note.
    if (found->due != before)
        found->alerted = false;
    commit();
}

void StickyBoard::toggle(const QString& id)
{
    const double now = m_env.now();
    edit(id, [now](StickyItem& item) {
        item.done = !item.done;
        item.doneAt = item.done ? std::optional(now) : std::nullopt;
    });
}

void StickyBoard::remove(const QString& id)
{
    std::erase_if(m_file.items, [&id](const StickyItem& i) { return i.id == id; });
    commit();
}

void StickyBoard::clearDone()
{
    std::erase_if(m_file.items, [](const StickyItem& i) { return i.done; });
    commit();
}

void StickyBoard::clearTest()
{
    if (std::erase_if(m_file.items, [](const StickyItem& i) { return i.title == testTitle; }) > 0)
        commit();
}

void StickyBoard::tick()
{
    // A tick reached from onDue (through whatever it sets off) must not report again.
    if (m_ticking)
        return;
    m_ticking = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done { m_ticking };

    const double now = m_env.now();
    const double minutes = std::floor(now / 60);
    const std::int64_t minute = std::isfinite(minutes) ? static_cast<std::int64_t>(std::clamp(minutes, -9e15, 9e15)) : 0;
    if (minute != m_minuteStamp) {
        m_minuteStamp = minute;
        ++m_revision;
        m_env.post();
    }

    std::vector<StickyItem> fresh;
    bool any = false;
    for (StickyItem& item : m_file.items) {
        if (item.done || item.alerted || !item.due || *item.due > now)
            continue;
        any = true;
        item.alerted = true;
        if (now - *item.due < staleAfter)
            fresh.push_back(item);
    }
    if (!any)
        return;
    commit();
    std::stable_sort(fresh.begin(), fresh.end(), [](const StickyItem& a, const StickyItem& b) { return *a.due < *b.due; });
    if (!fresh.empty() && onDue)
        onDue(fresh.front(), static_cast<int>(fresh.size()));
}
