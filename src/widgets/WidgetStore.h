#pragma once

#include <QDateTime>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The one place widget data reaches the disk: each widget family keeps its settings and content as one
// record, stored as one JSON file in the widgets folder. A record provides
//
//   static std::optional<Record> fromJson(const nlohmann::json&);   // checks the shape, fails whole
//   nlohmann::json toJson() const;
//
// and its owner decides when to load and save; callers of save() include the JSON library's header.
// Files are pretty-printed with sorted keys and written atomically, 0600 in folders 0700: notes and
// to-dos are private. Main thread, synchronous.
namespace WidgetStore {

// Files above this count as unreadable, never as something to load into memory.
inline constexpr std::size_t fileCap = 16u << 20;

// <Application Support>/Brightmoor/widgets, whatever the data-folder override says.
std::string folder();

// A date field is seconds since 2001-01-01 00:00:00 UTC.
double dateToJson(const QDateTime& date);
QDateTime dateFromJson(double seconds);
// The same for wall time kept as seconds since 1970: plain arithmetic, so a far-off stored date reads
// without overflow.
double wallToJson(double wallSeconds);
double wallFromJson(double seconds);

// The file's record, or nothing: when the file is missing or unreadable, or when it does not decode.
// A file that reads but does not decode gets a byte-for-byte kept copy beside it (unless one holding
// the same bytes is there already) and a log line. A file that exists but cannot be read, or whose copy
// could not be kept, is not replaced by save() for the rest of the run: nothing else preserves it.
template <typename Record> std::optional<Record> load(const std::string& name);
// Encodes the record and writes it over the file; failures leave the old file and are absorbed.
template <typename Record> void save(const Record& record, const std::string& name);

// Forgets which files this run must not replace; for tests.
void resetGuards();

// A list read from a file can hold one id twice: a file put together from a backup, a hand edit. Every
// id must name one item, as rows, clicks and edits find an item by it. A repeat equal to an item kept
// under its id goes; a different one stays under a fresh id, so nothing typed is lost. `repeated` is
// called with each re-identified item and the items kept before it. Returns, for each old position,
// the item's position now (a dropped copy: its twin's); nothing when every id was already its own.
template <typename Item, typename Fresh, typename Repeated>
std::optional<std::vector<std::size_t>> settleRepeatedIds(std::vector<Item>& items, Fresh freshId, Repeated repeated)
{
    std::unordered_map<std::string, std::vector<std::size_t>> kept;
    std::vector<Item> settled;
    std::vector<std::size_t> moved;
    bool changed = false;
    settled.reserve(items.size());
    moved.reserve(items.size());
    for (Item& item : items) {
        std::vector<std::size_t>& twins = kept[item.id.toStdString()];
        if (twins.empty()) {
            twins.push_back(settled.size());
            moved.push_back(settled.size());
            settled.push_back(std::move(item));
            continue;
        }
        changed = true;
        auto twin = std::find_if(twins.begin(), twins.end(), [&](std::size_t at) {
            Item copy = item;
            copy.id = settled[at].id;
            return copy == settled[at];
        });
        if (twin != twins.end()) {
            moved.push_back(*twin);
            continue;
        }
        item.id = freshId();
        repeated(item, settled);
        twins.push_back(settled.size());
        moved.push_back(settled.size());
        settled.push_back(std::move(item));
    }
    items = std::move(settled);
    if (!changed)
        return std::nullopt;
    return moved;
}

namespace detail {

// Reads and parses `name`; calls `decode` with the document; handles everything that fails.
void load(const std::string& name, const std::function<bool(const nlohmann::json&)>& decode);
void save(const std::string& name, const std::function<bool(std::string& bytes)>& encode);
// Pretty, sorted keys, "/" escaped.
std::string encode(const nlohmann::json& value);

}

template <typename Record> std::optional<Record> load(const std::string& name)
{
    std::optional<Record> record;
    detail::load(name, [&record](const nlohmann::json& document) {
        record = Record::fromJson(document);
        return record.has_value();
    });
    return record;
}

template <typename Record> void save(const Record& record, const std::string& name)
{
    detail::save(name, [&record](std::string& bytes) {
        bytes = detail::encode(record.toJson());
        return true;
    });
}

}
