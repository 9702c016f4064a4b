// The settings model's layout edits: every one edits a copy of `layout`, hands it to the island and
// shows what the island made of it.
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"

#include <algorithm>

namespace {

QString placementName(Placement placement)
{
    switch (placement) {
    case Placement::leftEar:
        return QStringLiteral("leftEar");
    case Placement::rightEar:
        return QStringLiteral("rightEar");
    case Placement::body:
        return QStringLiteral("body");
    }
    return {};
}

bool contains(const std::vector<WidgetKind>& list, WidgetKind kind)
{
    return std::find(list.begin(), list.end(), kind) != list.end();
}

// The lists are searched left, right, then body, and the first hit wins. No value means the widget
// is in none of them, which the page treats as switched off.
std::optional<Placement> placementOf(const LayoutModel& layout, WidgetKind kind)
{
    if (contains(layout.left, kind))
        return Placement::leftEar;
    if (contains(layout.right, kind))
        return Placement::rightEar;
    if (contains(layout.body, kind))
        return Placement::body;
    return std::nullopt;
}

}

std::vector<std::pair<WidgetKind, Placement>> SettingsModel::earWidgets() const
{
    std::vector<std::pair<WidgetKind, Placement>> ears;
    for (WidgetKind kind : layout().left)
        ears.emplace_back(kind, Placement::leftEar);
    for (WidgetKind kind : layout().right)
        ears.emplace_back(kind, Placement::rightEar);
    return ears;
}

// Collects the kinds found in none of the three lists, in the order of allCases and not in the
// order they were switched off.
std::vector<WidgetKind> SettingsModel::offWidgets() const
{
    std::vector<WidgetKind> off;
    for (WidgetKind kind : WidgetKinds::allCases) {
        if (!placementOf(layout(), kind))
            off.push_back(kind);
    }
    return off;
}

void SettingsModel::previewLater()
{
    later(0.12, [this] { refreshSnapshot(Force::no, States::current); });
}

// The edit is shown at once and then replaced by the layout the island returns, which may differ
// from what was asked. Without an island the edit stands as given.
void SettingsModel::apply(const LayoutModel& edited, const QString& why)
{
    setLayout(edited);
    if (SettingsIsland* i = island())
        setLayout(i->applyLayout(edited, QStringLiteral("settings ") + why));
    cheer();
    previewLater();
}

void SettingsModel::setEnabled(WidgetKind kind, bool on)
{
    LayoutModel edited = layout();
    if (on) {
        // A widget already placed in an ear counts as on, so it stays there and is not added to
        // the body a second time.
        if (placementOf(edited, kind))
            return;
        edited.body.push_back(kind);
    } else {
        edited.remove(kind);
    }
    apply(edited, WidgetKinds::rawValue(kind) + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
}

// The body widgets in reading order, by row and then by column, with terminals left out. For a at
// row 1 column 0, b without a cell and c at row 0 column 2, the result is b, c, a.
std::vector<WidgetKind> SettingsModel::bodyOrder(const LayoutModel& layout)
{
    std::vector<WidgetKind> order;
    for (WidgetKind kind : layout.body) {
        if (kind != WidgetKind::terminals)
            order.push_back(kind);
    }
    auto cell = [&layout](WidgetKind kind) {
        // A widget without a cell counts as row 0, column 0 and so sorts to the front; the stable
        // sort keeps such widgets in their body order.
        const GridPos* pos = layout.cells.get(kind);
        return pos ? std::pair(pos->row, pos->col) : std::pair(0, 0);
    };
    std::stable_sort(order.begin(), order.end(), [&](WidgetKind a, WidgetKind b) { return cell(a) < cell(b); });
    return order;
}

// Swaps the cells of the widget and the one delta places away in reading order. In a, b, c, moving
// c by -1 makes b its partner, while moving it by 1 gives index 3, past the end, and is ignored.
// Terminals is never in that order, so it cannot be moved here.
void SettingsModel::moveBody(WidgetKind kind, int delta)
{
    std::vector<WidgetKind> order = bodyOrder(layout());
    auto found = std::find(order.begin(), order.end(), kind);
    if (found == order.end())
        return;
    // Signed arithmetic, so a move before the first widget gives a negative target that the next
    // test can catch.
    long target = long(found - order.begin()) + delta;
    if (target < 0 || target >= long(order.size()))
        return;
    WidgetKind partner = order[std::size_t(target)];

    LayoutModel edited = layout();
    // Both positions are copied before either cell is erased, because get() returns a pointer into
    // the map.
    std::optional<GridPos> mine = edited.cells.contains(kind) ? std::optional(*edited.cells.get(kind)) : std::nullopt;
    std::optional<GridPos> theirs
        = edited.cells.contains(partner) ? std::optional(*edited.cells.get(partner)) : std::nullopt;
    // Both cells are erased first so that a missing position is swapped too: if the widget has a
    // cell and its partner has none, the partner takes that cell and the widget is left without
    // one.
    edited.cells.erase(kind);
    edited.cells.erase(partner);
    if (theirs)
        edited.cells[kind] = *theirs;
    if (mine)
        edited.cells[partner] = *mine;
    // First in the body, so it claims its new cell before the others are laid out.
    edited.body.erase(std::remove(edited.body.begin(), edited.body.end(), kind), edited.body.end());
    edited.body.insert(edited.body.begin(), kind);
    apply(edited, QStringLiteral("move ") + WidgetKinds::rawValue(kind) + QLatin1Char(' ') + QString::number(delta));
}

// A widget that is off has no placement and so never equals the one asked for; choosing a place
// therefore also switches it on.
void SettingsModel::setPlacement(WidgetKind kind, Placement placement)
{
    LayoutModel edited = layout();
    if (placementOf(edited, kind) == placement)
        return;
    if (placement == Placement::body) {
        // Removed before it is appended, so a widget coming from an ear is not listed twice.
        edited.remove(kind);
        edited.body.push_back(kind);
    } else {
        edited.claimEar(kind, placement);
    }
    apply(edited, WidgetKinds::rawValue(kind) + QStringLiteral(" -> ") + placementName(placement));
}

// Toggling the ear a widget is in switches it off, and toggling the other ear moves it there. For
// the body this only removes: a widget that is not in the body is left alone.
void SettingsModel::toggleEar(WidgetKind kind, Placement side)
{
    LayoutModel edited = layout();
    std::optional<Placement> now = placementOf(edited, kind);
    if (side == Placement::body) {
        if (now != Placement::body)
            return;
        edited.remove(kind);
    } else if (now == side) {
        edited.remove(kind);
    } else {
        edited.claimEar(kind, side);
    }
    apply(edited, QStringLiteral("toggle ") + WidgetKinds::rawValue(kind) + QLatin1Char(' ') + placementName(side));
}

// The widgets taken out are not added to another list, so they end up off. Asking for the body, or
// for an ear already empty, does nothing.
void SettingsModel::clearEar(Placement side)
{
    LayoutModel edited = layout();
    std::vector<WidgetKind>* ear = side == Placement::leftEar ? &edited.left
        : side == Placement::rightEar                         ? &edited.right
                                                              : nullptr;
    if (!ear || ear->empty())
        return;
    ear->clear();
    apply(edited, QStringLiteral("clear ") + placementName(side));
}

// Unlike the other edits this goes straight to the island instead of through apply(), so it needs
// one. An edit in progress on the island is ended before the size is changed.
void SettingsModel::setSize(WidgetKind kind, WidgetSize size)
{
    SettingsIsland* i = island();
    if (!i)
        return;
    if (i->editing())
        i->endEdit(QStringLiteral("settings size"));
    // The layout is taken back only if the island accepted the size; the preview is asked for
    // either way.
    if (i->setWidgetSize(kind, size)) {
        setLayout(i->layout());
        cheer();
    }
    previewLater();
}
