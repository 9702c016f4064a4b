#pragma once

#include <string>

// The developer folder, "bright-moor" in the user's home folder, and its "selftest" folder, which holds
// every file the self-test tooling reads and writes. Folders are made 0700, files 0600: the lines name
// sessions and the commands agents ran.
namespace DeveloperFolder {

inline std::string root(const std::string& home)
{
    return home + "/bright-moor";
}

inline std::string selftest(const std::string& home)
{
    return root(home) + "/selftest";
}

}
