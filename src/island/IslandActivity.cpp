/*
 * Turns the activity enums into the words used for storage and the zh-Hans keys used for display,
 * and reads stored words back. Reading goes through the writing functions: fromRawValue walks
 * allCases and compares with rawValue, so the two directions cannot disagree. An unknown word
 * gives nullopt, which leaves the choice of a default to the caller.
 */
#include "island/IslandActivity.h"

namespace IslandActivityKinds {

QString rawValue(IslandActivityKind kind)
{
    switch (kind) {
    case IslandActivityKind::music:
        return QStringLiteral("music");
    case IslandActivityKind::agent:
        return QStringLiteral("agent");
    case IslandActivityKind::pomodoro:
        return QStringLiteral("pomodoro");
    case IslandActivityKind::thinking:
        return QStringLiteral("thinking");
    }
    // Reached by a value outside the enumerators, such as one made by a cast; the function still
    // has to return something.
    return QStringLiteral("music");
}

std::optional<IslandActivityKind> fromRawValue(const QString& raw)
{
    // A kind absent from allCases is never found here, so a new enumerator has to be added to that
    // array as well as to the switch.
    for (IslandActivityKind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

}

namespace IslandActivityPlacements {

QString rawValue(IslandActivityPlacement placement)
{
    switch (placement) {
    case IslandActivityPlacement::automatic:
        return QStringLiteral("automatic");
    case IslandActivityPlacement::main:
        return QStringLiteral("main");
    case IslandActivityPlacement::satellite:
        return QStringLiteral("satellite");
    }
    return QStringLiteral("automatic");
}

std::optional<IslandActivityPlacement> fromRawValue(const QString& raw)
{
    for (IslandActivityPlacement placement : allCases) {
        if (rawValue(placement) == raw)
            return placement;
    }
    return std::nullopt;
}

QString nameKey(IslandActivityPlacement placement)
{
    switch (placement) {
    case IslandActivityPlacement::automatic:
        return QStringLiteral("自动分配");
    case IslandActivityPlacement::main:
        return QStringLiteral("主岛");
    case IslandActivityPlacement::satellite:
        return QStringLiteral("小岛");
    }
    return QStringLiteral("自动分配");
}

}

namespace ForegroundActivityFields {

QString rawValue(ForegroundActivityField field)
{
    return field == ForegroundActivityField::memory ? QStringLiteral("memory") : QStringLiteral("name");
}

QString nameKey(ForegroundActivityField field)
{
    return field == ForegroundActivityField::memory ? QStringLiteral("占用内存") : QStringLiteral("应用名");
}

}
