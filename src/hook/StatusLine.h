#pragma once

#include <string>
#include <string_view>

// tarnlight-statusline: the line Claude Code shows under its prompt, and the rate-limit file the
// quota reader takes the Claude Code quota from.
namespace StatusLine {

// "<Application Support>/Brightmoor/providers", whatever TARNLIGHT_DATA_ROOT says.
std::string providersFolder();

// The printed line, without its line feed. Writes "claude.json" in `providersFolder` when the input
// carries rate limits; failures to write are absorbed, the line is printed all the same.
std::string run(std::string_view input, double now, const std::string& providersFolder);

}
