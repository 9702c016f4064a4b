#pragma once

#include "records/HostInfo.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class InstalledApps;

// What the program knows about terminal applications and editors: their names, the TERM_PROGRAM
// values that stand for them, and which of them are opened on a folder rather than brought forward.
namespace TerminalHost {

// Bundle identifier → display name.
const std::map<std::string, QString>& names();
// TERM_PROGRAM as the hook recorded it → bundle identifier; compared exactly.
const std::map<std::string, std::string>& termPrograms();
// Bundle identifiers opened on the session's working folder.
const std::set<std::string>& editors();

// The editor's own command-line programs that open a folder, in order of preference; empty for an
// identifier that is not an editor.
std::vector<std::string> editorCommands(const std::string& bundle);

// Whether a jump may start the application when it is not running: only those named in the tables
// above. Any other identifier read from a session file is brought forward only when it runs.
bool mayLaunch(const std::string& bundle);

// The application that hosts a session: its recorded bundle, else what TERM_PROGRAM stands for, else
// kitty or WezTerm by their window variables, else the plain terminal. Never nothing; the optional
// stays for the callers that compare it.
std::optional<std::string> bundle(const HostInfo& host);

// The host's display name for rows and labels: "终端" (localised) for the plain terminal or an unknown
// host, the table's name, else the name of the application's desktop entry.
QString name(const HostInfo& host, const InstalledApps& installed);
QString name(const HostInfo& host);

}
