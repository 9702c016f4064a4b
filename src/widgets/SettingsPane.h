#pragma once

#include <QString>
#include <array>
#include <optional>

enum class WidgetKind;

// The pages of the settings window, in their order. Widgets name a page when they ask the island to open
// the settings window; what each page holds is the settings window's business.
enum class SettingsPane {
    home,
    island,
    compact,
    activity,
    fileShelf,
    appearance,
    cat,
    widgets,
    music,
    system,
    weather,
    pomodoro,
    notes,
    todo,
    stickies,
    launcher,
    shortcuts,
    photos,
    mirror,
    catWidget,
    stats,
    providers,
    terminal,
    sound,
    general,
};

namespace SettingsPanes {

inline constexpr std::size_t count = 25;

// Every page, in order.
std::array<SettingsPane, count> allCases();

// The stored name: the case name as text. It follows "settings open pane=" in the log and is what the
// self-test command file names.
QString rawValue(SettingsPane pane);
// Exactly a case name, case-sensitive; anything else is no page.
std::optional<SettingsPane> fromRawValue(const QString& raw);

// The widget a widget page configures (the pages from music to catWidget); nothing for the others.
std::optional<WidgetKind> widgetKind(SettingsPane pane);

}
