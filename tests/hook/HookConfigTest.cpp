/*
 * Checks how hookEvents() turns the JSON text of a hook configuration into a map from event name
 * to the command that runs the hook program. Each ConfigCase pairs a text with the map expected
 * from it, and a single parameterised test compares the two. Broken or foreign input is expected
 * to give an empty map, or to lose only the unusable entry while its neighbours still count.
 */
#include "hook/HookConfig.h"

#include <gtest/gtest.h>

namespace {

using EventMap = std::map<std::string, std::string>;

struct ConfigCase {
    const char* name;
    std::string json;
    EventMap expected;
};

// GoogleTest finds this overload by the argument's type and uses it to describe a failing case by
// name.
void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.name;
}

// Six levels surround the brackets, so nested(200) is 206 deep and nested(300) is 306; the two
// cases that use it place the depth limit between those.
std::string nested(int depth)
{
    // {"hooks": {"Stop": [{"hooks": [{"command": "/b/brightmoor-hook", "x": [[[...]]]}]}]}}
    return R"({"hooks":{"Stop":[{"hooks":[{"command":"/b/brightmoor-hook","x":)" + std::string(depth, '[')
        + std::string(depth, ']') + "}]}]}}";
}

// In quotedCommands, quotes are dropped at both ends of the command whether or not they pair up: C
// loses two different ones in front, and D loses its last quote while the inner opening one stays.
// In laterMatchWins the later entry replaces the earlier path for the same event. The program's
// name counts only inside "command", not in a note, a URL or a key.
const ConfigCase configCases[] = {
    { "notJson", "{\"hooks\": {", {} },
    { "emptyInput", "", {} },
    { "arrayAtTop", R"([{"hooks":{"Stop":[{"hooks":[{"command":"/b/brightmoor-hook"}]}]}}])", {} },
    { "hooksNotObject", R"({"hooks":[{"Stop":[{"hooks":[{"command":"/b/brightmoor-hook"}]}]}]})", {} },
    { "eventNotList",
        R"({"hooks":{"Stop":{"hooks":[{"command":"/b/brightmoor-hook"}]},
            "SessionEnd":[{"hooks":[{"command":"/b/brightmoor-hook end"}]}]}})",
        { { "SessionEnd", "/b/brightmoor-hook end" } } },
    { "entriesWithoutHooks",
        R"({"hooks":{"Stop":[{"matcher":"*"},{"hooks":"brightmoor-hook"},7,
            {"hooks":[{"command":"/b/brightmoor-hook"}]}]}})",
        { { "Stop", "/b/brightmoor-hook" } } },
    { "commandNotString", R"({"hooks":{"Stop":[{"hooks":[{"command":["/b/brightmoor-hook"]},{"command":42}]}]}})",
        {} },
    { "quotedCommands",
        R"({"hooks":{"A":[{"hooks":[{"command":"'/b/brightmoor-hook'"}]}],
                     "B":[{"hooks":[{"command":"\"/b/brightmoor-hook\""}]}],
                     "C":[{"hooks":[{"command":"'\"/b/brightmoor-hook'"}]}],
                     "D":[{"hooks":[{"command":"/b/brightmoor-hook 'x y'"}]}]}})",
        { { "A", "/b/brightmoor-hook" }, { "B", "/b/brightmoor-hook" }, { "C", "/b/brightmoor-hook" },
            { "D", "/b/brightmoor-hook 'x y" } } },
    { "laterMatchWins",
        R"({"hooks":{"Stop":[{"hooks":[{"command":"/old/brightmoor-hook"},{"command":"/usr/bin/other"}]},
            {"hooks":[{"command":"/new/brightmoor-hook"}]}]}})",
        { { "Stop", "/new/brightmoor-hook" } } },
    { "programNamedOutsideCommand",
        R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"/usr/bin/notify","note":"brightmoor-hook"}]}]},
            "brightmoor-hook":true})",
        {} },
    { "foreignHooksWithoutCommand",
        R"({"hooks":{"Stop":[{"hooks":[{"type":"http","url":"http://localhost/brightmoor-hook"},
            {"type":"prompt","prompt":"run brightmoor-hook"}]}],
            "PreToolUse":[{"hooks":[{"type":"command","command":"/b/brightmoor-hook"}]}]}})",
        { { "PreToolUse", "/b/brightmoor-hook" } } },
    { "nestedWithinCap", nested(200), { { "Stop", "/b/brightmoor-hook" } } },
    { "nested300Deep", nested(300), {} },
};

class HookConfigTable : public testing::TestWithParam<ConfigCase> { };

TEST_P(HookConfigTable, EventsRunningTheHookProgram)
{
    EXPECT_EQ(hookEvents(GetParam().json), GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, HookConfigTable, testing::ValuesIn(configCases),
    [](const testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

}
