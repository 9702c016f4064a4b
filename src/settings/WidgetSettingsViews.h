#pragma once

// The widgets' own settings pages, registered with the widgets tab's page table. The program calls
// install() once, before the settings window is made.
namespace WidgetSettingsViews {
void install();
}
