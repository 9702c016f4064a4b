#include "island/WidgetFamilies.h"

#include "widgets/battery/BatteryWidget.h"

void installWidgetFamilies()
{
    BatteryWidget::install();
}
