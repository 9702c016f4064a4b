/*
 * Connects twelve widget kinds to the functions that make their settings panes, so the widgets tab
 * can look a pane up by kind. Only function addresses are handed over; no pane is built here.
 */
#include "settings/WidgetSettingsViews.h"

#include "settings/CatWidgetSettingsPane.h"
#include "settings/LauncherSettingsPane.h"
#include "settings/MirrorSettingsPane.h"
#include "settings/MusicPane.h"
#include "settings/NotesSettingsPane.h"
#include "settings/PhotosSettingsPane.h"
#include "settings/PomodoroSettingsPane.h"
#include "settings/ShortcutsSettingsPane.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/SystemSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WeatherSettingsPane.h"
#include "settings/WidgetDetail.h"
#include "widgets/WidgetKind.h"

// The lines name different kinds, so their order does not matter. The usage, reset, terminals,
// battery, clock, wechat and tokenuse kinds get no pane from here; giving one of them a pane takes
// a line here and its include above.
void WidgetSettingsViews::install()
{
    WidgetDetail::setPane(WidgetKind::music, &MusicPane::make);
    WidgetDetail::setPane(WidgetKind::pomodoro, &PomodoroSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::notes, &NotesSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::todo, &TodoSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::stickies, &StickiesSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::weather, &WeatherSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::system, &SystemSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::mirror, &MirrorSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::launcher, &LauncherSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::photos, &PhotosSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::shortcuts, &ShortcutsSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::cat, &CatWidgetSettingsPane::make);
}
