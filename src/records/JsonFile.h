#pragma once

#include "records/RegularFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes all of `bytes` to `fd`, riding out short writes and signals.
bool writeAll(int fd, std::string_view bytes);

enum class FileMode {
    Private, // 0600 in folders made 0700: session records hold prompts and commands
};

// Writes `bytes` to a temporary file beside `path` and renames it over `path`, so a concurrent reader
// sees the old whole file or the new whole file. Creates missing folders (0700). The temporary name
// never ends in the target's suffix, so readers that list "*.json" never pick it up. On failure the old
// file stays as it was and the temporary file is removed.
bool writeFileAtomically(const std::string& path, std::string_view bytes, FileMode mode = FileMode::Private);

// Creates `folder` and its missing parents with mode 0700.
bool makeFolders(const std::string& folder);

// The largest file of a record: `Record::maxFileBytes` where the record names one.
template <typename Record> constexpr std::size_t fileCapOf()
{
    if constexpr (requires { Record::maxFileBytes; })
        return Record::maxFileBytes;
    else
        return recordFileCap;
}

// A record file read through the record's strict decoder; an unreadable, oversized or undecodable file
// gives nothing.
template <typename Record> std::optional<Record> readJSON(const std::string& path)
{
    auto bytes = readWholeFile(path, fileCapOf<Record>());
    if (!bytes)
        return std::nullopt;
    return Record::decode(*bytes);
}

// Writes a record compact with sorted keys. Failures are absorbed on purpose: the hook program and
// the application both treat a file that did not get written as one that is absent.
template <typename Record> void writeJSON(const Record& record, const std::string& path)
{
    writeFileAtomically(path, record.encode());
}
