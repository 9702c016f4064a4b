#include "agents/DetailLayout.h"

#include "agents/RowFacts.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/VisibleText.h"
#include "widgets/WidgetContext.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

using namespace DetailKinds;

double widthOf(const QString& text, const QFont& font)
{
    return text.isEmpty() ? 0 : std::ceil(measureText(text, font).width);
}

// The part of a row that does not fit the viewport: a full step card, or the note of a session
// without a timeline.
bool overflows(const BuiltDetail& built, double view, bool grok)
{
    for (const DetailDrawRow& row : built.rows) {
        const bool watched
            = std::holds_alternative<Step>(row.kind) || (!grok && std::holds_alternative<Note>(row.kind));
        if (watched && row.y + row.height > view + 0.5)
            return true;
    }
    return false;
}

ApprovalPlace placeCardInPage(
    const ApprovalView& view, const TerminalsInput& input, double width, double cardTop, double cardFloor)
{
    ApprovalPlace card;
    card.id = view.id;
    card.title = view.title;
    card.meta = view.meta;
    card.lines = view.lines;
    card.alpha = input.approvalAlpha;

    const FontExtents title = fontExtents(systemFont(13, FontWeight::medium));
    const double titleLine = std::ceil(title.ascent + title.descent);
    card.titleBaseline = cardTop + 10 + title.ascent;
    // Measured as the card draws it.
    card.metaW = std::min((width - 20) * 0.45, widthOf(visibleLine(view.meta), systemFont(11)));
    card.metaX = width - 10 - card.metaW;
    card.titleX = 23;
    card.titleW = std::max(0.0, card.metaX - 10 - 23);

    const double boxY = cardTop + 10 + titleLine + 8;
    const double lineCount = static_cast<double>(view.lines.size());
    const double fit = std::floor((cardFloor - cardTop - (boxY - cardTop + 8 + 10 + 26 + 10)) / 15);
    // Written so that a limit that is not a number still shows one line.
    const double visible = std::max(1.0, std::min({ lineCount, std::isnan(fit) ? 1.0 : fit, 12.0 }));
    card.diffBox = RectF(10, boxY, width - 20, visible * 15 + 8);

    std::int64_t largest = 0;
    for (const DiffLine& line : view.lines)
        largest = std::max<std::int64_t>(largest, line.number.value_or(0));
    if (largest >= 1)
        card.numberWidth = widthOf(QString::number(largest), monospacedSystemFont(10)) + 8;

    card.maxDiffScroll = std::max(0.0, (lineCount - visible) * 15);
    card.diffScroll = std::min(std::max(0.0, input.approvalScroll), card.maxDiffScroll);

    const double buttonsY = card.diffBox.y + card.diffBox.height + 10;
    card.approveRect = RectF(width - 74, buttonsY, 64, 26);
    card.rejectRect = RectF(card.approveRect.x - 8 - 64, buttonsY, 64, 26);
    card.jumpRect = RectF(6, buttonsY, 96, 26);
    card.rect = RectF(0, cardTop, width, buttonsY + 26 + 10 - cardTop);
    return card;
}

}

DetailBody detailBody(
    BuiltDetail built, const TerminalsInput& input, double below, double above, double top, double limit)
{
    DetailBody body;
    body.below = below;
    body.above = above;
    body.errorH = input.detailError && !built.ended ? 20 : 0;
    body.summaryH = built.summary ? 28 : 0;
    body.chrome = (built.ended ? 0 : 48) + 32 + body.summaryH + below + above + body.errorH;
    const double fixed = top + body.chrome;
    body.settledView = std::max(0.0, std::min(fixed + built.height, std::max(limit, fixed)) - fixed);
    body.built = std::move(built);
    return body;
}

DetailPlace placeTerminalDetail(
    const Piece& piece, const TerminalsInput& input, double width, double limit, double top, double listHeight)
{
    const bool grok = piece.agent == AgentKind::grok;
    DetailBody body = detailBody(buildDetailRows(piece, input, width, false), input, 8, 16, top, limit);
    if (overflows(body.built, body.settledView, grok))
        body = detailBody(buildDetailRows(piece, input, width, true), input, 4, 4, top, limit);
    const BuiltDetail& built = body.built;

    DetailPlace d;
    d.id = piece.id;
    d.ended = built.ended;
    d.grok = grok;
    d.stepCount = built.steps;
    d.fileCount = built.files;
    d.outputCount = built.outputs;
    d.state = piece.state;
    if (built.summary) {
        d.summaryBefore = built.summary->before;
        d.summaryContext = built.summary->context;
        d.summaryAfter = built.summary->after;
        d.summaryFrame = RectF(0, top + 32, width, 28);
    }

    double block = 0;
    if (input.approvalInDetail && !built.ended && input.approval) {
        const double cardTop = top + 32 + body.summaryH + 12;
        const double keepFree = body.errorH + body.above + 48;
        d.approval = placeCardInPage(*input.approval, input, width, cardTop, limit - keepFree);
        block = d.approval->rect.height + 12 + 12 - body.below;
    }

    const double fixed = body.chrome + block;
    const double natural = top + fixed + std::max(0.0, built.height);
    const double cap = std::max(limit, top + fixed);
    const double pageBottom = std::min(natural, cap);
    double grown = limit;
    if (!input.detailFill)
        grown = listHeight + (pageBottom - listHeight) * std::clamp(input.detailT, 0.0, 1.0);
    const double panel = std::max(fixed, grown - top);
    d.totalHeight = top + panel;

    const double viewHeight = std::max(0.0, panel - fixed);
    d.viewport = RectF(0, top + 32 + body.summaryH + body.below + block, width, viewHeight);
    d.contentHeight = built.height;
    d.maxScroll = std::max(0.0, d.contentHeight - viewHeight);
    d.scroll = std::min(std::max(0.0, input.detailScroll), d.maxScroll);
    d.rows = built.rows;
    const double viewBottom = d.viewport.y + d.viewport.height;

    if (!built.ended) {
        const double text = widthOf(L(QStringLiteral("前往终端")), DetailFont::button());
        const double buttonWidth = std::min(std::max(text + 22 + 56, 224.0), std::max(width - 64, 48.0));
        d.bottomRect = RectF((width - buttonWidth) / 2, viewBottom + body.above + body.errorH, buttonWidth, 48);
        d.errorY = viewBottom + 4;
        if (input.detailError)
            d.error = L(QStringLiteral("跳不过去：没有自动化权限"));
    }

    d.backRect = RectF(0, top + 3, widthOf(L(QStringLiteral("返回")), DetailFont::back()) + 36, 26);
    d.projectX = d.backRect.x + d.backRect.width + 8;
    d.projectY = top + 16;
    d.project = piece.project.isEmpty() ? piece.title : piece.project;
    if (piece.elapsed)
        d.elapsed = formatDuration(*piece.elapsed);
    const double elapsedWidth = widthOf(d.elapsed, DetailFont::time12());
    const double elapsedRoom = elapsedWidth > 0 ? elapsedWidth + 8 : 0;
    d.elapsedX = width - elapsedWidth;
    if (!built.ended) {
        TerminalFacts pillFacts;
        pillFacts.agent = piece.agent;
        pillFacts.project = piece.project;
        pillFacts.pill = piece.pill;
        pillFacts.interrupted = piece.interrupted;
        d.pill = pillLabel(pillFacts);
    }
    d.pillIdle = piece.interrupted || !piece.pill || piece.pill == SessionState::idle;
    const double pillWidth = d.pill.isEmpty() ? 0 : widthOf(d.pill, RowFont::pill()) + 14;
    const double room = width - elapsedRoom - d.projectX - (d.pill.isEmpty() ? 0 : pillWidth + 8);
    d.projectW = std::min(std::max(room, 40.0), widthOf(d.project, DetailFont::project()));
    if (!d.pill.isEmpty())
        d.pillFrame = RectF(d.projectX + d.projectW + 8, top + 7, pillWidth, 18);

    for (const DetailDrawRow& row : d.rows) {
        const double rowTop = d.viewport.y + row.y - d.scroll;
        if (const Output* output = std::get_if<Output>(&row.kind)) {
            if (!output->lines.empty()) {
                QStringList lines;
                for (const QString& line : output->lines)
                    lines << line;
                d.copyOutput = lines.join(u'\n');
                d.copyOutputRect = RectF(width - 28, rowTop + 4, 24, 24);
            }
        } else if (const Step* step = std::get_if<Step>(&row.kind)) {
            if (step->command && !step->command->isEmpty()) {
                d.copyCommand = *step->command;
                d.copyCommandRect = RectF(width - 28, rowTop + (step->compact ? 0 : 4), 24, 24);
            }
        } else if (const File* file = std::get_if<File>(&row.kind)) {
            d.filePaths.push_back(file->path);
            d.fileRects.push_back(RectF(0, rowTop, width, row.height));
        }
    }
    return d;
}
