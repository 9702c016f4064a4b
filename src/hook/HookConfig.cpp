/*
 * Walks the hooks JSON level by level and collects, for each event, the command that contains the
 * program name. A part with an unexpected shape is skipped on its own, so its siblings still
 * count.
 */
#include "hook/HookConfig.h"

#include "records/JsonCodec.h"

namespace {

std::string withoutQuotes(std::string_view command)
{
    auto quote = [](char c) { return c == '\'' || c == '"'; };
    // Each end is stripped separately and without pairing: `'"/a/b"'` becomes `/a/b`, and quotes
    // inside the text stay.
    while (!command.empty() && quote(command.front()))
        command.remove_prefix(1);
    while (!command.empty() && quote(command.back()))
        command.remove_suffix(1);
    return std::string(command);
}

}

std::map<std::string, std::string> hookEvents(std::string_view data)
{
    std::map<std::string, std::string> result;
    auto document = records::parseJson(data);
    if (!document || !document->is_object())
        return result;
    auto hooks = document->find("hooks");
    if (hooks == document->end() || !hooks->is_object())
        return result;
    for (const auto& [event, entries] : hooks->items()) {
        if (!entries.is_array())
            continue;
        for (const auto& entry : entries) {
            if (!entry.is_object())
                continue;
            auto inner = entry.find("hooks");
            if (inner == entry.end() || !inner->is_array())
                continue;
            for (const auto& hook : *inner) {
                auto command = records::textAt(hook, "command");
                // The name may stand anywhere in the command, so a full path or trailing arguments
                // still match.
                if (command && command->find(hookProgramName) != std::string_view::npos)
                    result[event] = withoutQuotes(*command);
            }
        }
    }
    return result;
}
