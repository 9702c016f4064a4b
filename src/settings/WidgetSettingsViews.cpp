#include "settings/WidgetSettingsViews.h"

#include "settings/MirrorSettingsPane.h"
#include "settings/MusicPane.h"
#include "settings/NotesSettingsPane.h"
#include "settings/PomodoroSettingsPane.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/SystemSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WeatherSettingsPane.h"
#include "settings/WidgetDetail.h"
#include "widgets/WidgetKind.h"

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
}
