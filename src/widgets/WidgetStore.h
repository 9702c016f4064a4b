#pragma once

#include <QDateTime>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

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
