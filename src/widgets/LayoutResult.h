#pragma once

#include "foundation/Geometry.h"
#include "records/SessionState.h"
#include "widgets/DetailRows.h"
#include "widgets/RowLayout.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetKind.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The places the terminals widget's layout computes. Rectangles are widget-local (origin at the
// widget's top left, y down). The layout fills them; drawing and hit tests read them.

// One laid-out session row.
struct BarPlace {
    std::uint32_t id = 0;
    RectF hit;
    bool visible = false;
    std::optional<double> lightX;
    double titleBaseline = 0;
    // The project text: its left edge and room.
    QString title;
    double titleX = 42;
    double titleW = 0;
    // The step line, its left edge, room and the bottom of its text box.
    QString replyText;
    double replyX = 48;
    double replyW = 0;
    double replyBaseline = 0;
    // The row's ask field, which nothing opens: empty and 0 wide.
    QString draft;
    double draftX = 48;
    double draftW = 0;
    bool showField = false;
    QString statusText;
    double statusX = 0;
    double statusW = 0;
    SessionState state = SessionState::idle;
    // Left edge of the state dot.
    double dotX = 0;
    // No row carries a jump button, so this stays absent.
    std::optional<RectF> jumpRect;
    RowLayout row;

    bool operator==(const BarPlace&) const = default;
};

// The laid-out approval card: above the session list, or inside a session's detail page.
struct ApprovalPlace {
    QString id;
    RectF rect;
    QString title;
    double titleX = 0;
    // The width available to the title.
    double titleW = 0;
    double titleBaseline = 0;
    QString meta;
    double metaX = 0;
    double metaW = 0;
    // The dark box holding the lines.
    RectF diffBox;
    std::vector<DiffLine> lines;
    double lineHeight = 15;
    // 0 when no line has a number of 1 or more.
    double numberWidth = 0;
    double diffScroll = 0;
    double maxDiffScroll = 0;
    RectF approveRect;
    RectF rejectRect;
    RectF jumpRect;
    double alpha = 1;

    bool operator==(const ApprovalPlace&) const = default;
};

// A session's detail page inside the widget: the header, the summary line, the approval card of the
// page's session, the scrolled viewport over the rows, the error line and the bottom button, with the
// hit rectangles of the copy buttons and the changed files.
struct DetailPlace {
    std::uint32_t id = 0;
    // The page's bottom in widget points.
    double totalHeight = 0;
    RectF backRect;
    QString project;
    double projectX = 0;
    double projectW = 0;
    // The header text's vertical middle.
    double projectY = 0;
    QString pill;
    RectF pillFrame;
    bool pillIdle = false;
    SessionState state = SessionState::idle;
    QString elapsed;
    double elapsedX = 0;
    RectF viewport;
    double contentHeight = 0;
    double scroll = 0;
    double maxScroll = 0;
    // Each row is drawn at viewport.y + row.y − scroll.
    std::vector<DetailDrawRow> rows;
    std::optional<RectF> bottomRect;
    QString error;
    double errorY = 0;
    bool ended = false;
    bool grok = false;
    int stepCount = 0;
    int fileCount = 0;
    int outputCount = 0;
    QString summaryBefore;
    std::optional<int> summaryContext;
    QString summaryAfter;
    RectF summaryFrame;
    std::optional<ApprovalPlace> approval;
    std::optional<RectF> copyCommandRect;
    std::optional<RectF> copyOutputRect;
    std::optional<QString> copyCommand;
    std::optional<QString> copyOutput;
    // Hit rectangles of the file rows after scrolling, not clipped to the viewport; the index is the
    // detailFile button's.
    std::vector<RectF> fileRects;
    std::vector<QString> filePaths;

    bool operator==(const DetailPlace&) const = default;
};

struct TerminalsPlace {
    // The height the content takes.
    double height = 0;
    std::vector<BarPlace> bars;
    double maxScroll = 0;
    std::optional<ApprovalPlace> approval;
    std::optional<DetailPlace> detail;
    // The session-count line, cut to the widget width, and where it is drawn.
    QString countText;
    double countBaseline = 0;
    // The list's visible window (zero without rows), the scroll in effect and the rows' total height.
    RectF viewport;
    double scroll = 0;
    double contentHeight = 0;

    bool operator==(const TerminalsPlace&) const = default;
};

// What the layout engine gives the island for one model: the open island's size, each shown widget's
// frame (island coordinates: origin at the open island's top left, y down) and placement, where the
// notch hole falls, the resolved grid and what the editor may offer around it.
struct LayoutResult {
    double width = 0;
    // Never above the environment's maxHeight.
    double height = 0;
    std::map<WidgetKind, RectF> frames;
    std::map<WidgetKind, Placement> placements;
    // The empty ear drop areas the editor shows; zero when a widget fills the ear or it is too small.
    RectF leftEarSlot;
    RectF rightEarSlot;
    double holeLeft = 0;
    double holeRight = 0;
    // Drawn while editing an island whose body shows nothing.
    std::optional<RectF> emptyZone;
    std::optional<TerminalsPlace> terminals;
    // The height the content needs, before the editor's extra rows and the height cap.
    double contentHeight = 0;
    // The resolved top-left cell of every grid-placed body widget.
    std::map<WidgetKind, GridPos> positions;
    // The grid row of the terminals strip, when the body shows one.
    std::optional<int> terminalsRow;
    // The strip's height, or the terminals panel's frame height.
    double terminalsHeight = 0;
    double bodyTop = 0;
    int usedCols = 0;
    int usedRows = 0;
    int maxCols = 0;
    int editCols = 0;
    int editRows = 0;
    std::vector<WidgetKind> leftShown;
    std::vector<WidgetKind> rightShown;

    // The empty result: nothing placed.
    static LayoutResult none() { return {}; }

    bool operator==(const LayoutResult&) const = default;
};
