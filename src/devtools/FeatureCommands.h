#pragma once

#include "devtools/SelfTestCommands.h"

#include <QString>
#include <map>
#include <optional>
#include <string>

// The self-test words that force the island's features into hard-to-reach states and report what the
// running system sees: the cat, the desktop pet, the pomodoro, notices, music, chat apps, sounds, the
// lock and battery stand-ins, the level display, the quota, the probe's label, the gallery and the widget
// debug words. `folder` is the self-test folder, where the gallery and the sound dump go by default; the
// gallery is drawn through `pictures`, in turn with the other pictures the commands make.
namespace FeatureCommands {

void add(std::map<QString, SelfTestCommands::Handler>& handlers, const std::string& folder, PictureWork& pictures);

// The badge-probe line for a process: its launcher-entry badge, found through the desktop entry the
// process was started from; `label` answers a desktop id. Nothing when the word is no 32-bit pid.
std::optional<QString> badgeProbeLine(const QString& word, const std::function<QString(const QString&)>& label);

}
