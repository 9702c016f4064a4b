#include "platform/UserDefaults.h"

#include "platform/ExclusiveRename.h"
#include "platform/NumberText.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/LinkedFile.h"

#include <QDateTime>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using nlohmann::json;

namespace {

// Revisions come from one count for every store, so two stores never give the same one.
std::atomic<std::uint64_t> revisions { 0 };

std::uint64_t nextRevision()
{
    return revisions.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Settings are far smaller; the cap only keeps a damaged or planted file from taking the memory.
constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

std::string configHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.config";
}

}

UserDefaults::UserDefaults(std::string filePath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(filePath))
    , m_values(std::make_unique<std::map<std::string, json>>())
    , m_revision(nextRevision())
{
    load();
}

UserDefaults::~UserDefaults() = default;

std::string UserDefaults::standardPath()
{
    return configHome() + "/tarnlight/defaults.json";
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* instance = new UserDefaults(standardPath());
    return *instance;
}

void UserDefaults::load()
{
    struct stat st { };
    if (::stat(m_path.c_str(), &st) != 0 && errno == ENOENT)
        return;
    auto bytes = readWholeFile(m_path, maxFileBytes);
    if (bytes) {
        json parsed = records::parseJson(*bytes).value_or(json());
        if (parsed.is_object()) {
            for (auto& [key, value] : parsed.items())
                (*m_values)[key] = std::move(value);
            return;
        }
    }
    // Two bad starts within one second must not put the second file over the first one kept aside.
    std::string stamp = m_path + ".unreadable-"
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::string aside = stamp;
    int error = renameWithoutReplacing(m_path, aside);
    for (int n = 2; error == EEXIST && n < 100; ++n) {
        aside = stamp + "-" + std::to_string(n);
        error = renameWithoutReplacing(m_path, aside);
    }
    if (error == 0) {
        qWarning("defaults: %s could not be read; kept aside as %s, starting from the defaults", m_path.c_str(),
            aside.c_str());
    } else {
        m_readOnly = true;
        qWarning("defaults: %s could not be read nor moved aside; settings will not be saved this run", m_path.c_str());
    }
}

bool UserDefaults::contains(const std::string& key) const
{
    std::shared_lock lock(m_mutex);
    return m_values->count(key) != 0;
}

std::optional<json> UserDefaults::value(const std::string& key) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_values->find(key);
    if (it == m_values->end())
        return std::nullopt;
    return it->second;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_values->find(key);
    if (it == m_values->end() || !it->second.is_boolean())
        return std::nullopt;
    return it->second.get<bool>();
}

std::optional<double> UserDefaults::number(const std::string& key) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_values->find(key);
    if (it == m_values->end() || !it->second.is_number())
        return std::nullopt;
    return it->second.get<double>();
}

std::optional<std::string> UserDefaults::string(const std::string& key) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_values->find(key);
    if (it == m_values->end() || !it->second.is_string())
        return std::nullopt;
    return it->second.get<std::string>();
}

std::optional<std::vector<std::string>> UserDefaults::strings(const std::string& key) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_values->find(key);
    if (it == m_values->end() || !it->second.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : it->second) {
        if (element.is_string())
            out.push_back(element.get<std::string>());
    }
    return out;
}

std::vector<std::string> UserDefaults::keys() const
{
    std::shared_lock lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& entry : *m_values)
        out.push_back(entry.first);
    return out;
}

std::optional<std::string> UserDefaults::text(const std::string& key) const
{
    std::optional<json> stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->is_string())
        return stored->get<std::string>();
    if (stored->is_boolean())
        return stored->get<bool>() ? "true" : "false";
    if (stored->is_number_integer())
        return stored->dump();
    if (stored->is_number_float())
        return decimalText(stored->get<double>());
    return stored->dump(-1, ' ', false, json::error_handler_t::replace);
}

void UserDefaults::setValue(const std::string& key, const json& value)
{
    store(key, value);
}
void UserDefaults::setBool(const std::string& key, bool value)
{
    store(key, json(value));
}
void UserDefaults::setNumber(const std::string& key, double value)
{
    store(key, json(value));
}
void UserDefaults::setString(const std::string& key, const std::string& value)
{
    store(key, json(value));
}
void UserDefaults::setStrings(const std::string& key, const std::vector<std::string>& value)
{
    store(key, json(value));
}
void UserDefaults::remove(const std::string& key)
{
    store(key, std::nullopt);
}

void UserDefaults::setValues(const std::map<std::string, json>& values, const std::vector<std::string>& removals)
{
    std::string bytes;
    std::uint64_t generation = 0;
    {
        std::unique_lock lock(m_mutex);
        for (const auto& [key, value] : values)
            (*m_values)[key] = value;
        for (const auto& key : removals)
            m_values->erase(key);
        m_revision.store(nextRevision(), std::memory_order_release);
        generation = ++m_generation;
        bytes = snapshot();
    }
    writeFile(generation, bytes);
    for (const auto& entry : values)
        emit changed(QString::fromStdString(entry.first));
    for (const auto& key : removals)
        emit changed(QString::fromStdString(key));
}

void UserDefaults::store(const std::string& key, std::optional<json> value)
{
    std::string bytes;
    std::uint64_t generation = 0;
    {
        std::unique_lock lock(m_mutex);
        if (value)
            (*m_values)[key] = std::move(*value);
        else
            m_values->erase(key);
        m_revision.store(nextRevision(), std::memory_order_release);
        generation = ++m_generation;
        bytes = snapshot();
    }
    writeFile(generation, bytes);
    emit changed(QString::fromStdString(key));
}

std::string UserDefaults::snapshot() const
{
    std::string bytes = json(*m_values).dump(2, ' ', false, json::error_handler_t::replace);
    bytes.push_back('\n');
    return bytes;
}

void UserDefaults::writeFile(std::uint64_t generation, const std::string& bytes)
{
    if (m_readOnly)
        return;
    std::lock_guard lock(m_fileMutex);
    // Every snapshot holds all earlier changes, so one that comes late is simply dropped.
    if (generation <= m_writtenGeneration)
        return;
    // Through a link to the file it names, so a linked defaults file stays linked.
    writeFileAtomically(linkedFile(m_path), bytes);
    m_writtenGeneration = generation;
}
