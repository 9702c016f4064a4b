#include "island/DragState.h"

bool DropTarget::operator==(const DropTarget& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Case::ear:
        return side == other.side && index == other.index;
    case Case::cell:
    case Case::insertRow:
        return pos == other.pos;
    case Case::terminals:
        return row == other.row;
    }
    return false;
}

QString DropTarget::description() const
{
    auto pair = [](int a, int b) { return QString::number(a) + QLatin1Char(',') + QString::number(b); };
    switch (kind) {
    case Case::ear:
        return QStringLiteral("ear(") + (side == Placement::rightEar ? QStringLiteral("rightEar") : QStringLiteral("leftEar"))
            + QLatin1Char(',') + QString::number(index) + QLatin1Char(')');
    case Case::cell:
        return QStringLiteral("cell(") + pair(pos.col, pos.row) + QLatin1Char(')');
    case Case::terminals:
        return QStringLiteral("terminals(") + QString::number(row) + QLatin1Char(')');
    case Case::insertRow:
        return QStringLiteral("insertRow(") + pair(pos.col, pos.row) + QLatin1Char(')');
    }
    return {};
}
