#include "widgets/SettingsPane.h"

#include "widgets/WidgetKind.h"

namespace SettingsPanes {

namespace {

constexpr std::array<const char*, count> names = { "home", "island", "compact", "activity", "fileShelf", "appearance",
    "cat", "widgets", "music", "system", "weather", "pomodoro", "notes", "todo", "stickies", "launcher", "shortcuts",
    "photos", "mirror", "catWidget", "stats", "providers", "terminal", "sound", "general" };

}

std::array<SettingsPane, count> allCases()
{
    std::array<SettingsPane, count> panes {};
    for (std::size_t i = 0; i < count; ++i)
        panes[i] = static_cast<SettingsPane>(i);
    return panes;
}

QString rawValue(SettingsPane pane)
{
    auto index = static_cast<std::size_t>(pane);
    return index < count ? QString::fromLatin1(names[index]) : QString();
}

std::optional<SettingsPane> fromRawValue(const QString& raw)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (raw == QLatin1String(names[i]))
            return static_cast<SettingsPane>(i);
    }
    return std::nullopt;
}

std::optional<WidgetKind> widgetKind(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::music:
        return WidgetKind::music;
    case SettingsPane::system:
        return WidgetKind::system;
    case SettingsPane::weather:
        return WidgetKind::weather;
    case SettingsPane::pomodoro:
        return WidgetKind::pomodoro;
    case SettingsPane::notes:
        return WidgetKind::notes;
    case SettingsPane::todo:
        return WidgetKind::todo;
    case SettingsPane::stickies:
        return WidgetKind::stickies;
    case SettingsPane::launcher:
        return WidgetKind::launcher;
    case SettingsPane::shortcuts:
        return WidgetKind::shortcuts;
    case SettingsPane::photos:
        return WidgetKind::photos;
    case SettingsPane::mirror:
        return WidgetKind::mirror;
    case SettingsPane::catWidget:
        return WidgetKind::cat;
    default:
        return std::nullopt;
    }
}

}
