#pragma once

#include "records/DiffRow.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

// The rows of a session's detail page, as the page layout places them and the page drawing draws
// them. Widget points, y down from the top of the row list (before scrolling).
namespace DetailKinds {

// The page header's summary: agent, model and permission before the context gauge, tokens after it.
struct Summary {
    QString before;
    std::optional<int> context;
    QString after;

    bool operator==(const Summary&) const = default;
};

// The card of the session's current or last step; shown as a single 24-point line when compact.
struct Step {
    QString symbol;
    QString label;
    QString elapsed;
    std::vector<QString> lines;
    // The lines are a command, shown in the code font.
    bool mono = false;
    bool error = false;
    bool compact = false;
    std::optional<QString> command;

    bool operator==(const Step&) const = default;
};

struct Heading {
    QString text;
    QString trail;

    bool operator==(const Heading&) const = default;
};

// Explanatory text, possibly several lines joined by line feeds; no symbol when empty.
struct Note {
    QString text;
    QString symbol;

    bool operator==(const Note&) const = default;
};

// One tool call. The counts are 0 on the call whose diff is shown below it; nextDot is the y of the
// next timeline row's dot centre, none on the last.
struct Timeline {
    QString label;
    QString target;
    QString time;
    bool failed = false;
    bool running = false;
    int add = 0;
    int del = 0;
    std::optional<double> nextDot;

    bool operator==(const Timeline&) const = default;
};

// The diff of the last edited file: at most six lines, and whether lines were left out.
struct Diff {
    QString name;
    int add = 0;
    int del = 0;
    std::vector<DiffRow> lines;
    bool more = false;

    bool operator==(const Diff&) const = default;
};

// One changed file; `index` is its place in the page's file list.
struct File {
    QString name;
    QString dir;
    int add = 0;
    int del = 0;
    QString path;
    int index = 0;

    bool operator==(const File&) const = default;
};

// The first lines of the latest command output and that command's exit code.
struct Output {
    std::vector<QString> lines;
    std::optional<int> exitCode;

    bool operator==(const Output&) const = default;
};

// The page's session has ended.
struct Ended {
    bool operator==(const Ended&) const = default;
};

}

using DetailKind = std::variant<DetailKinds::Summary, DetailKinds::Step, DetailKinds::Heading, DetailKinds::Note,
    DetailKinds::Timeline, DetailKinds::Diff, DetailKinds::File, DetailKinds::Output, DetailKinds::Ended>;

struct DetailDrawRow {
    DetailKind kind;
    double y = 0;
    double height = 0;
    // The row's place in the page's staggered reveal, 0 … 7.
    int reveal = 0;

    bool operator==(const DetailDrawRow&) const = default;
};
