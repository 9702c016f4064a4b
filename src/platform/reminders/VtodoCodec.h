#pragma once

#include "platform/reminders/ReminderStore.h"

#include <optional>
#include <string>
#include <string_view>

// Reads and writes the one to-do of an iCalendar file through libical. libical keeps process-wide
// state (its time-zone cache, its error flag), so every call here takes one lock.
namespace VtodoCodec {

struct Parsed {
    Reminder::Fields fields;
    // libical marked something it could not read (X-LIC-ERROR); such a file is never written back,
    // since what libical would write is not what the other program wrote.
    bool hasErrors = false;
};

// The first VTODO with a UID, or nothing when the bytes are not valid UTF-8, not iCalendar, or hold no
// such to-do. `why` says which, for the log.
std::optional<Parsed> parse(std::string_view bytes, std::string* why = nullptr);

// `bytes` with the to-do that parse() found changed in the fields `reminder` had set, and with
// LAST-MODIFIED and DTSTAMP at `now`; everything else stays. Nothing when the file cannot be rewritten.
std::optional<std::string> update(std::string_view bytes, const Reminder& reminder, double now);

// A new calendar holding one to-do with the reminder's fields, created at `now`.
std::string create(const Reminder& reminder, double now);

}
