#include "widgets/IslandButton.h"

QString IslandButton::text() const
{
    switch (kind) {
    case Kind::approve:
        return QStringLiteral("approve");
    case Kind::reject:
        return QStringLiteral("reject");
    case Kind::approvalJump:
        return QStringLiteral("approvalJump");
    case Kind::rowJump:
        return QStringLiteral("rowJump(%1)").arg(row);
    case Kind::detailBack:
        return QStringLiteral("detailBack");
    case Kind::detailGo:
        return QStringLiteral("detailGo");
    case Kind::detailCopyCommand:
        return QStringLiteral("detailCopyCommand");
    case Kind::detailCopyOutput:
        return QStringLiteral("detailCopyOutput");
    case Kind::detailFile:
        return QStringLiteral("detailFile(%1)").arg(file);
    }
    return {};
}
