#include "agents/TerminalTools.h"

#include "records/ExecutableFile.h"

std::optional<std::string> TerminalTools::which(const std::vector<std::string>& candidates) const
{
    for (const std::string& candidate : candidates) {
        std::string path = root + candidate;
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

int TerminalTools::run(const std::string& path, const std::vector<std::string>& arguments) const
{
    return ChildProcess::run(path, arguments, ChildProcess::Output::Discard, timeout).status;
}

ChildProcess::Result TerminalTools::capture(const std::string& path, const std::vector<std::string>& arguments) const
{
    return ChildProcess::run(path, arguments, ChildProcess::Output::Capture, timeout);
}

std::vector<std::string> TerminalTools::inBinFolders(const std::string& name)
{
    return { "/usr/bin/" + name, "/usr/local/bin/" + name };
}

const std::vector<std::string>& TerminalTools::tmuxCandidates()
{
    static const std::vector<std::string> paths { "/opt/homebrew/bin/tmux", "/usr/local/bin/tmux", "/usr/bin/tmux" };
    return paths;
}

const std::vector<std::string>& TerminalTools::weztermCandidates()
{
    static const std::vector<std::string> paths { "/Applications/WezTerm.app/Contents/MacOS/wezterm",
        "/opt/homebrew/bin/wezterm", "/usr/bin/wezterm", "/usr/local/bin/wezterm" };
    return paths;
}

const std::vector<std::string>& TerminalTools::kittenCandidates()
{
    static const std::vector<std::string> paths { "/Applications/kitty.app/Contents/MacOS/kitten",
        "/opt/homebrew/bin/kitten", "/usr/bin/kitten", "/usr/local/bin/kitten", "/usr/bin/kitty",
        "/usr/local/bin/kitty" };
    return paths;
}

const std::vector<std::string>& TerminalTools::gioCandidates()
{
    static const std::vector<std::string> paths = inBinFolders("gio");
    return paths;
}
