#pragma once

#include <QString>
#include <string_view>

// The display name of a session's agent text: "claude" in any case → "Claude Code", "" → "AI", an
// unknown agent with each word capitalised. Session rows and notices show the same names.
QString agentName(std::string_view agent);
