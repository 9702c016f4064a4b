#pragma once

#include <QString>
#include <functional>

class QWidget;
class SettingsModel;
enum class ProviderID;
enum class WidgetKind;

// Lookups by widget kind that every widget page of the settings window shares. Main thread only.
namespace WidgetSettings {

// The kind's one-line description in the interface language. Usage and reset name the main quota
// provider: the stored one ("quotaProvider"), Grok when none is stored or it is unknown.
QString summary(WidgetKind kind);
QString summary(WidgetKind kind, ProviderID provider);

// The extra options view of a kind, made anew for each page. The kinds that have one register its
// factory; every other kind has none.
using DetailFactory = std::function<QWidget*(SettingsModel& model)>;
// Registers (or with an empty function removes) a kind's options view.
void setDetail(WidgetKind kind, DetailFactory factory);
// The kind's options view, or null when it has none or its factory made none.
QWidget* detail(WidgetKind kind, SettingsModel& model);

}
