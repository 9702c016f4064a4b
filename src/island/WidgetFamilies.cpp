#include "island/WidgetFamilies.h"

#include "widgets/battery/BatteryWidget.h"
#include "widgets/system/SystemWidget.h"

void installWidgetFamilies()
{
    BatteryWidget::install();
    SystemWidget::install();
}
