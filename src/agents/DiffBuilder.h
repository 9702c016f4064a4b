#pragma once

#include "widgets/WidgetContext.h"

#include <QLocale>
#include <QString>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ApprovalRequest;

// Turns a pending approval into the content of the approval card: a red/green line diff of a file
// edit placed at the lines where the edit sits, the lines of a file about to be created, or the lines of
// a shell command. A request whose text the hook could not read shows a note saying so instead. The
// view gives every text it takes from the request as the card draws it (`visibleLine`), so what is
// measured is what is drawn; `diff` gives lines as the texts hold them. Keeps no state; reads the
// target file, so callers off the main thread are welcome.
namespace DiffBuilder {

// Middles of more lines than this many cells are shown unaligned: the table stays at 1 MB.
inline constexpr std::size_t maxCells = 250000;
// Lines of each side an unaligned middle shows.
inline constexpr std::size_t unalignedLines = 300;
inline constexpr std::size_t maxLines = 800;
inline constexpr std::size_t commandLines = 200;
inline constexpr std::size_t newFileLines = 400;
// Target files of this size or more are not read: an edit stays at line 1, a write shows as a new file.
inline constexpr std::size_t fileCap = 4000000;
// Lines kept on either side of a change.
inline constexpr std::size_t context = 2;

// The card's texts in the interface language, taken on the main thread (the language lives there) so
// the card can be built on any thread.
struct Texts {
    QString noChanges;
    QString more;
    QString line;
    QString run;
    QString rewrite;
    QString create;
    QString edit;
    // The note on a rewrite of a file that is not shown: too large or not text.
    QString unshown;
    // The note that stands for a text the hook could not read.
    QString tooLarge;
    QLocale locale;

    static Texts current();
};

// Main thread: the interface language and the user's home folder.
ApprovalView view(const ApprovalRequest& request, int queued);
// Any thread.
ApprovalView view(const ApprovalRequest& request, int queued, const std::string& home, const Texts& texts);

// Main thread.
std::vector<DiffLine> diff(std::string_view oldText, std::string_view newText, int start);
// Any thread: `noChanges` is the note shown when nothing changed.
std::vector<DiffLine> diff(std::string_view oldText, std::string_view newText, int start, const QString& noChanges);

// The lines of `text` split at every line feed, empty ones kept: an empty text is one empty line, and a
// text ending in a line feed has an empty last line. A "\r" stays part of its line. Stops after `limit`
// lines, so a caller that shows a few hundred never splits a huge text whole. Views into `text`.
std::vector<std::string_view> split(std::string_view text, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Absent for an absent or empty path; "~" and "~/…" expand to `home`; other relative paths are taken
// in `cwd`.
std::optional<std::string> absolute(
    const std::optional<std::string>& path, const std::string& cwd, const std::string& home);

// The edit script before numbering and elision: `prefix` leading and `suffix` trailing lines are the
// same on both sides, and `middle` turns the old lines between them into the new ones. A middle too
// large to align holds the first lines of each side only; one side of an empty-against-anything middle
// is cut after `maxLines`, since no more could be shown.
struct Step {
    DiffLine::Kind kind = DiffLine::Kind::same;
    std::string_view text;

    bool operator==(const Step&) const = default;
};

struct Script {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    std::vector<Step> middle;
    bool aligned = true;
    // Byte offsets in the old text: where the middle starts and where the suffix starts.
    std::size_t middleStart = 0;
    std::size_t suffixStart = 0;
};

Script script(std::string_view oldText, std::string_view newText);

}
