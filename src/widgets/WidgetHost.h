#pragma once

#include "widgets/WidgetKind.h"

#include <QString>
#include <functional>
#include <optional>
#include <set>

class WidgetSet;
enum class SettingsPane;
struct WidgetEditorRequest;

// The way back from widget code, which knows nothing of islands, to the island: log a line, show a
// notice, start an in-island text edit, open a settings page; and what widgets may see of the island
// (the kind being edited, the kinds on screen). Every hook does nothing until an island installs it.
// Main-thread state, except that log() may be called from any thread.
namespace WidgetHost {

using LogHook = std::function<void(const QString& line)>;
using NotifyHook = std::function<void(const QString& title, const QString& detail, const QString& symbol)>;
using BeginTextHook = std::function<void(const WidgetEditorRequest& request)>;
using OpenSettingsHook = std::function<void(SettingsPane pane)>;

// One complete line for the island's input log, without a time stamp. From another thread the line is
// posted to the main thread, where the hook is read: reading it on a worker while a press re-points it
// would race.
void log(const QString& line);
void notify(const QString& title, const QString& detail, const QString& symbol);
void beginText(const WidgetEditorRequest& request);
void openSettings(SettingsPane pane);

void setLog(LogHook hook);
void setNotify(NotifyHook hook);
void setBeginText(BeginTextHook hook);
void setOpenSettings(OpenSettingsHook hook);

// With island notices off only the pomodoro's notices ("timer", "cup.and.saucer.fill") still show.
bool noticePasses(bool noticesOn, const QString& symbol);

// The kind whose text is being edited in the island, while an edit runs.
std::optional<WidgetKind> editingKind();
void setEditingKind(std::optional<WidgetKind> kind);

// The kinds shown on any island.
const std::set<WidgetKind>& visibleKinds();
// Brings visibleKinds to `shown`, the union over all live islands: first every kind that left gets
// setVisible(false), then every kind that arrived setVisible(true), each on its widget in `widgets`.
void updateVisibleKinds(const std::set<WidgetKind>& shown, const WidgetSet& widgets);
void updateVisibleKinds(const std::set<WidgetKind>& shown);

// Every hook inert again, nothing edited or visible; for tests.
void reset();

}
