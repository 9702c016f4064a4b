#pragma once

#include "foundation/RuntimePrefs.h"

#include <QString>

// Why the island is open.
struct IslandOpenIntent {
    enum class Source {
        none,
        hover,
        click,
    };

    Source source = Source::none;
    bool suppressHoverUntilExit = false;

    bool operator==(const IslandOpenIntent&) const = default;

    static QString rawValue(Source source)
    {
        switch (source) {
        case Source::hover:
            return QStringLiteral("hover");
        case Source::click:
            return QStringLiteral("click");
        case Source::none:
            break;
        }
        return QStringLiteral("none");
    }

    // Whether an island the user clicked open stays open when the pointer leaves.
    bool holdsOpen(RuntimePrefs::CloseMode closeMode) const
    {
        return source == Source::click && closeMode == RuntimePrefs::CloseMode::click;
    }
    bool holdsOpen() const { return holdsOpen(RuntimePrefs::closeMode()); }
};
