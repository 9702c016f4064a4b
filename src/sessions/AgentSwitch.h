#pragma once

#include "foundation/AgentID.h"

#include <QString>

class NotificationCenter;
class UserDefaults;

// Which agents the island follows: the switched-off agents' raw values, kept sorted and once each under
// "tarnlight.agents.off". Readers ask at every use and never cache, so a change counts from the next read;
// the log watcher asks from its own thread.
namespace AgentSwitch {

inline const QString didChange = AgentIDs::tarnlightAgents;

// True unless the agent is switched off. A missing key or a value that is not a list means every agent
// is on.
bool isOn(AgentID agent, const UserDefaults& defaults);
bool isOn(AgentID agent);

// Switches the agent on or off, writes the list and posts `didChange`, also when nothing changed.
void set(AgentID agent, bool on, UserDefaults& defaults, NotificationCenter& center);
void set(AgentID agent, bool on);

}
