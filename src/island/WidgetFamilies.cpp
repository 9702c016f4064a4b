#include "island/WidgetFamilies.h"

#include "widgets/battery/BatteryWidget.h"
#include "widgets/chat/WeChatWidget.h"
#include "widgets/clock/ClockWidget.h"
#include "widgets/launcher/LauncherWidget.h"
#include "widgets/mirror/MirrorWidget.h"
#include "widgets/stickies/StickiesWidget.h"
#include "widgets/music/MusicWidget.h"
#include "widgets/shortcuts/ShortcutsWidget.h"
#include "widgets/photos/PhotosWidget.h"
#include "widgets/system/SystemWidget.h"

void installWidgetFamilies()
{
    BatteryWidget::install();
    ClockWidget::install();
    MusicWidget::install();
    SystemWidget::install();
    StickiesWidget::install();
    LauncherWidget::install();
    ShortcutsWidget::install();
    WeChatWidget::install();
    PhotosWidget::install();
    MirrorWidget::install();
}
