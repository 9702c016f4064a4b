#include "sessions/AgentSwitch.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace AgentSwitch {

namespace {

const std::string offKey = "tarnlight.agents.off";

// The switched-off agents. A value that is not an array of texts, such as ["claude", 7], means every
// agent is on: obeying the texts in it would follow a list nobody wrote.
std::vector<std::string> switchedOff(const UserDefaults& defaults)
{
    std::vector<std::string> off;
    auto stored = defaults.value(offKey);
    if (!stored || !stored->is_array())
        return off;
    for (const auto& element : *stored) {
        if (!element.is_string())
            return {};
        off.push_back(element.get<std::string>());
    }
    return off;
}

}

bool isOn(AgentID agent, const UserDefaults& defaults)
{
    std::vector<std::string> off = switchedOff(defaults);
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
    std::vector<std::string> stored = switchedOff(defaults);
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
