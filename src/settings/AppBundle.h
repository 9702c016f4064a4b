#pragma once

#include <string>

// The installed application: a relocatable tree with the application in "bin", the helper programs in
// "libexec/tarnlight" and the scripts and other resources in "share/tarnlight". The build tree has the
// same layout, so a build runs as it would once installed.
class AppBundle {
public:
    // The tree around the running executable: the prefix is one folder above the executable's folder.
    static AppBundle current();
    // A tree at `prefix` (tests, and the tools that inspect another install).
    static AppBundle at(std::string prefix) { return AppBundle(std::move(prefix)); }

    const std::string& prefix() const { return m_prefix; }
    std::string executableFolder() const { return m_prefix + "/bin"; }
    std::string helpersFolder() const { return m_prefix + "/libexec/tarnlight"; }
    std::string resourcesFolder() const { return m_prefix + "/share/tarnlight"; }
    // A program the application ships for the data folder's "bin": the hook program, the status-line
    // program and the "tarnlight" command-line tool, all in the helpers folder.
    std::string shippedProgram(const std::string& name) const { return helpersFolder() + "/" + name; }
    // Where the install and uninstall scripts ship; `script` is not checked to exist.
    std::string bundledScript(const std::string& script) const { return resourcesFolder() + "/hooks/" + script; }
    // The folder that holds the whole tree.
    std::string projectDir() const;

private:
    explicit AppBundle(std::string prefix)
        : m_prefix(std::move(prefix))
    {
    }

    std::string m_prefix;
};
