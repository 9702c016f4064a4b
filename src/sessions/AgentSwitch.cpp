#include "sessions/AgentSwitch.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <set>
#include <string>
#include <vector>

namespace AgentSwitch {

namespace {

const std::string offKey = "tarnlight.agents.off";

}

bool isOn(AgentID agent, const UserDefaults& defaults)
{
    std::vector<std::string> off = defaults.strings(offKey).value_or(std::vector<std::string> {});
    std::string raw = AgentIDs::rawValue(agent).toStdString();
    for (const auto& text : off) {
        if (text == raw)
            return false;
    }
    return true;
}

bool isOn(AgentID agent)
{
    return isOn(agent, UserDefaults::standard());
}

void set(AgentID agent, bool on, UserDefaults& defaults, NotificationCenter& center)
{
    std::vector<std::string> stored = defaults.strings(offKey).value_or(std::vector<std::string> {});
    // Texts of agents this build does not know stay: a newer build may have written them.
    std::set<std::string> off(stored.begin(), stored.end());
    std::string raw = AgentIDs::rawValue(agent).toStdString();
    if (on)
        off.erase(raw);
    else
        off.insert(raw);
    defaults.setStrings(offKey, std::vector<std::string>(off.begin(), off.end()));
    center.post(didChange);
}

void set(AgentID agent, bool on)
{
    set(agent, on, UserDefaults::standard(), NotificationCenter::defaultCenter());
}

}
