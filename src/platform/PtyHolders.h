#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who holds the master side of a pseudo-terminal. A terminal emulator owns the master of each tab's
// /dev/pts/N; the kernel names the slave's number in the master's fdinfo ("tty-index"), so the
// process behind a tty can be found without asking the terminal. Only this user's processes are looked
// at. `procRoot` is "/proc" except in tests.
namespace PtyHolders {

// N of "/dev/pts/N"; nothing for any other text (a quote, a newline, a sign or a leading zero included).
std::optional<int> ptsIndex(std::string_view tty);

// The slave numbers of the masters `pid` holds open, ascending and without repeats.
std::vector<int> masterIndexes(std::int32_t pid, const std::string& procRoot = "/proc");

// This user's process holding the master of /dev/pts/`index`: the parent of a process running on that
// tty when it holds it (the lowest such), else the lowest pid of all that hold it.
std::optional<std::int32_t> holder(int index, const std::string& procRoot = "/proc");

}
