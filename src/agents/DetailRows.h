#pragma once

#include "widgets/DetailRows.h"

#include <QString>
#include <optional>
#include <vector>

class QFont;
struct Piece;
struct TerminalsInput;

// The fonts of the detail page, each made once on first use. Noto Sans's digits already share one
// advance, so the faces with steady digits (time, time12, diffNum) are the system font itself.
namespace DetailFont {
const QFont& project(); // 15 semibold
const QFont& summary(); // 11 regular
const QFont& label(); // 12 semibold
const QFont& body(); // 12 regular
const QFont& heading(); // 11 semibold
const QFont& time(); // 11 regular
const QFont& time12(); // 12 regular
const QFont& code(); // monospaced 11 regular
const QFont& file(); // 12 regular
const QFont& dir(); // 11 regular
const QFont& fileName(); // 11 medium
const QFont& button(); // 13 medium
const QFont& back(); // 12 medium
const QFont& exit(); // monospaced 10 regular
const QFont& diffNum(); // 11 regular
}

// The step card before it becomes a row.
struct StepCardBuilt {
    QString symbol;
    QString label;
    QString elapsed;
    std::vector<QString> lines;
    bool mono = false;
    bool error = false;
    double height = 0;
    std::optional<QString> command;

    bool operator==(const StepCardBuilt&) const = default;
};

using SummaryParts = DetailKinds::Summary;

// The page's rows with their total height, the counts of the activity's steps, files and output lines
// (0 without an activity), and the header's summary (none when all its parts are empty).
struct BuiltDetail {
    std::vector<DetailDrawRow> rows;
    double height = 0;
    bool ended = false;
    int steps = 0;
    int files = 0;
    int outputs = 0;
    std::optional<SummaryParts> summary;

    bool operator==(const BuiltDetail&) const = default;
};

// Pure functions of their arguments (and the text measuring caches); main thread.
BuiltDetail buildDetailRows(const Piece& piece, const TerminalsInput& input, double width, bool compactStep);
std::optional<StepCardBuilt> stepCard(const Piece& piece, const TerminalsInput& input, double width);
SummaryParts summaryParts(const Piece& piece, const TerminalsInput& input);

// The text on at most maxLines lines of the width: line feeds become spaces, a line breaks after its
// last space when more than half its characters precede it, else between user-perceived characters;
// the last allowed line ends in "…" when text remains. Results are kept in a bounded cache, since the
// page is laid out several times a frame.
std::vector<QString> detailClip(const QString& text, const QFont& font, double width, int maxLines);

// The short label of a tool call.
QString timelineLabel(const QString& toolName);
// The step card's symbol of a tool call.
QString toolSymbol(const QString& toolName);
