#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;
class SettingsModel;
enum class ProviderID;
enum class WidgetKind;

// Lookups by widget kind that every widget page of the settings window shares. Main thread only.
namespace WidgetSettings {

// The kind's one-line description in the interface language. Usage and reset name the providers the
// widgets show: those of the list whose agent is switched on, in list order, joined as the interface
// language joins a list; the main provider ("quotaProvider", Grok when unknown) when none is left.
QString summary(WidgetKind kind);
QString summary(WidgetKind kind, ProviderID provider);
QString summary(WidgetKind kind, const std::vector<ProviderID>& providers);
// What the usage and reset widgets follow: the providers of `list` whose agent is on, else `main`.
std::vector<ProviderID> followedProviders(const std::vector<ProviderID>& list, ProviderID main);
// The same for the settings model's list and main provider.
std::vector<ProviderID> followedProviders(const SettingsModel& model);

// The extra options view of a kind, made anew for each page. The kinds that have one register its
// factory; every other kind has none.
using DetailFactory = std::function<QWidget*(SettingsModel& model)>;
// Registers (or with an empty function removes) a kind's options view.
void setDetail(WidgetKind kind, DetailFactory factory);
// The kind's options view, or null when it has none or its factory made none.
QWidget* detail(WidgetKind kind, SettingsModel& model);

}
