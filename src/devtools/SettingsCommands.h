#pragma once

#include <memory>

class SelfTestCommands;
class UpdateSource;

// The self-test words that change what a user changes in the settings window: the window itself, its
// model's switches, the approval modes, the island preferences, the first-run wizard and the update
// check. Each goes through the same operation as the window's own control, so the window, the island
// and the stored preferences react as they would to the user. A word whose controller, window or value
// is missing does nothing; the dispatcher logs the line all the same.
namespace SettingsCommands {

struct Environment {
    // The application's update checker, as the General page sees it; "update-check" does nothing
    // without one.
    std::shared_ptr<UpdateSource> updates;
};

void install(SelfTestCommands& commands, Environment env);

}
