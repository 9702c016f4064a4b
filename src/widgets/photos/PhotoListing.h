#pragma once

#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

// The photo wall's folder listing: pure functions of their arguments, run on the photos queue.
namespace PhotoListing {

// Listing stops once this many pictures are taken.
inline constexpr std::size_t limit = 5000;

// Whether a name's extension (after its last dot, any case) is one of the picture extensions.
bool isPicture(const QString& fileName);

// The picture paths under `folder`, in the order the directory gives them, at most `limit`. Names
// beginning with "." are skipped and not entered; subfolders are entered only with `subfolders`, and
// links to folders never. What an entry is (file, folder, socket) is not looked at: only its name. A
// folder that is missing or unreadable lists nothing.
std::vector<QString> list(const QString& folder, bool subfolders);

// Sorts stably by file name the way a file manager shows names: case-insensitive, digit runs compared
// as numbers, in the given locale; equal names keep their order.
void sortByName(std::vector<QString>& paths, const QLocale& locale);

// The whole listing step: list, sort, and with `shuffle` a uniform shuffle drawn from `seed`.
std::vector<QString> scan(
    const QString& folder, bool subfolders, bool shuffle, const QLocale& locale, std::uint64_t seed);

}
