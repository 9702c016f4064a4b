#include "agents/TerminalRowLayout.h"

#include "agents/RowFacts.h"
#include "foundation/DisplayText.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "widgets/WidgetContext.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace RowFont {

const QFont& name()
{
    static const QFont font = systemFont(13, FontWeight::semibold);
    return font;
}

const QFont& pill()
{
    static const QFont font = systemFont(11, FontWeight::semibold);
    return font;
}

const QFont& digit()
{
    static const QFont font = systemFont(11, FontWeight::regular);
    return font;
}

const QFont& diff()
{
    static const QFont font = systemFont(11, FontWeight::medium);
    return font;
}

const QFont& host()
{
    static const QFont font = monospacedSystemFont(10, FontWeight::regular);
    return font;
}

const QFont& step()
{
    static const QFont font = systemFont(12, FontWeight::regular);
    return font;
}

}

namespace {

// The symbol column and the gap before the project name.
constexpr double leading = 42;
constexpr double gap = 8;
// Beside the items the project name counts for no more than this.
constexpr double nameFloor = 80;

double widthOf(const QString& text, const QFont& font)
{
    return text.isEmpty() ? 0 : std::ceil(measureText(text, font).width);
}

enum class Item { elapsed, counts, context, host };

struct Placed {
    Item kind;
    double width = 0;
    double x = 0;
};

double total(const std::vector<Placed>& items)
{
    if (items.empty())
        return 0;
    double sum = gap * static_cast<double>(items.size() - 1);
    for (const Placed& item : items)
        sum += item.width;
    return sum;
}

}

RowLayout layoutTerminalRow(const Piece& piece, double top, double width, bool compact)
{
    RowLayout r;
    const bool oneLine = compact || piece.step.isEmpty();
    r.line1 = top + 16;
    if (oneLine) {
        r.height = 32;
        r.buttonMid = top + 16;
    } else {
        r.height = 48;
        r.line2 = top + 34;
        r.buttonMid = top + 24;
        r.step = piece.step;
        r.stepSymbol = piece.stepSymbol;
    }
    r.stepError = piece.stepIsError;

    r.symbol = AgentKinds::symbol(piece.agent);
    r.agent = piece.agent;
    r.project = piece.project.isEmpty() ? piece.title : piece.project;
    TerminalFacts pillFacts;
    pillFacts.agent = piece.agent;
    pillFacts.project = piece.project;
    pillFacts.pill = piece.pill;
    pillFacts.interrupted = piece.interrupted;
    r.pill = pillLabel(pillFacts);
    r.pillIdle = piece.interrupted || piece.pill == SessionState::idle;
    r.elapsedLive = piece.elapsed.has_value() && piece.pill == SessionState::running;
    if (piece.elapsed)
        r.elapsed = formatDuration(*piece.elapsed);
    if (piece.add)
        r.addLabel = u'+' + QString::number(*piece.add);
    if (piece.del)
        r.delLabel = QChar(0x2212) + QString::number(*piece.del);
    r.context = piece.contextPercent;
    r.host = piece.hostName;

    const double right = width;
    const double pillWidth = r.pill.isEmpty() ? 0 : widthOf(r.pill, RowFont::pill()) + 14;
    const double pillSlot = r.pill.isEmpty() ? 0 : pillWidth + gap;
    const double nameWidth = widthOf(r.project, RowFont::name());

    std::vector<Placed> items;
    if (!r.elapsed.isEmpty())
        items.push_back({ Item::elapsed, widthOf(r.elapsed, RowFont::digit()) });
    if (!r.addLabel.isEmpty() || !r.delLabel.isEmpty()) {
        const double joint = !r.addLabel.isEmpty() && !r.delLabel.isEmpty() ? 4 : 0;
        items.push_back(
            { Item::counts, widthOf(r.addLabel, RowFont::diff()) + widthOf(r.delLabel, RowFont::diff()) + joint });
    }
    if (r.context)
        items.push_back({ Item::context, widthOf(QString::number(*r.context) + u'%', RowFont::digit()) + 14 });
    if (!r.host.isEmpty())
        items.push_back({ Item::host, widthOf(r.host, RowFont::host()) + 10 });

    const double room = right - leading - std::min(nameWidth, nameFloor) - pillSlot - gap;
    for (Item kind : { Item::host, Item::context, Item::counts, Item::elapsed }) {
        if (total(items) > room)
            std::erase_if(items, [kind](const Placed& item) { return item.kind == kind; });
    }

    const double itemsTotal = total(items);
    const double available = right - leading - pillSlot - (itemsTotal > 0 ? itemsTotal + gap : 0);
    // Written so that a width that is not a number gives 0 rather than passing through.
    r.projectW = std::max(0.0, std::min(available, nameWidth));
    if (!r.pill.isEmpty())
        r.pillFrame = RectF(leading + r.projectW + gap, top + 7, pillWidth, 18);

    double x = right;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        x -= item->width;
        item->x = x;
        x -= gap;
    }
    auto find = [&items](Item kind) -> const Placed* {
        for (const Placed& item : items) {
            if (item.kind == kind)
                return &item;
        }
        return nullptr;
    };
    if (const Placed* item = find(Item::elapsed))
        r.elapsedX = item->x;
    else
        r.elapsed.clear();
    if (const Placed* item = find(Item::counts)) {
        r.diffX = item->x;
    } else {
        r.addLabel.clear();
        r.delLabel.clear();
    }
    if (const Placed* item = find(Item::context))
        r.contextX = item->x;
    else
        r.context.reset();
    if (const Placed* item = find(Item::host))
        r.hostFrame = RectF(item->x, top + 8, item->width, 16);
    else
        r.host.clear();

    r.plate = RectF(-8, top, width + 16, r.height);
    return r;
}
