#pragma once

#include <optional>
#include <string>

namespace testsupport {

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes `content` to `relative`, creating missing folders.
    void write(const std::string& relative, const std::string& content) const;
    std::optional<std::string> read(const std::string& relative) const;

private:
    std::string m_path;
};

// Sets (or, with nullopt, unsets) an environment variable for the lifetime of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

std::optional<std::string> readFile(const std::string& path);

}
