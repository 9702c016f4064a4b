#pragma once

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
