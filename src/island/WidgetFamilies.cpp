#include "island/WidgetFamilies.h"

#include "cat/CatWidget.h"
#include "widgets/battery/BatteryWidget.h"
#include "widgets/clock/ClockWidget.h"
#include "widgets/launcher/LauncherWidget.h"
#include "widgets/stickies/StickiesWidget.h"
#include "widgets/music/MusicWidget.h"
#include "widgets/system/SystemWidget.h"

void installWidgetFamilies()
{
    BatteryWidget::install();
    ClockWidget::install();
    MusicWidget::install();
    SystemWidget::install();
    StickiesWidget::install();
    LauncherWidget::install();
    CatWidget::install();
}
