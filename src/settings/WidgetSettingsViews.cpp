#include "settings/WidgetSettingsViews.h"

#include "settings/CatWidgetSettingsPane.h"
#include "settings/MusicPane.h"
#include "settings/NotesSettingsPane.h"
#include "settings/PomodoroSettingsPane.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WidgetDetail.h"
#include "widgets/WidgetKind.h"

void WidgetSettingsViews::install()
{
    WidgetDetail::setPane(WidgetKind::music, &MusicPane::make);
    WidgetDetail::setPane(WidgetKind::pomodoro, &PomodoroSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::notes, &NotesSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::todo, &TodoSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::stickies, &StickiesSettingsPane::make);
    WidgetDetail::setPane(WidgetKind::cat, &CatWidgetSettingsPane::make);
}
