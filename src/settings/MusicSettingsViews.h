#pragma once

// The music and chat widgets' views in the settings window: their options views join the widget
// options registry, and the music page's factory is what the widgets tab's page table takes.
namespace MusicSettingsViews {
void install();
}
