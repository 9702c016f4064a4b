#include "platform/UserDefaults.h"

#include "records/JsonFile.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

using nlohmann::json;

namespace {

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
{
    load();
}

UserDefaults::~UserDefaults() = default;

std::string UserDefaults::standardPath() { return configHome() + "/tarnlight/defaults.json"; }

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* instance = new UserDefaults(standardPath());
    return *instance;
}

void UserDefaults::load()
{
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0 && errno == ENOENT)
        return;
    auto bytes = readWholeFile(m_path);
    if (bytes) {
        json parsed = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object()) {
            for (auto& [key, value] : parsed.items())
                (*m_values)[key] = std::move(value);
            return;
        }
    }
    std::string aside = m_path + ".unreadable-"
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    if (std::rename(m_path.c_str(), aside.c_str()) == 0) {
        qWarning("defaults: %s could not be read; kept aside as %s, starting from the defaults", m_path.c_str(),
            aside.c_str());
    } else {
        m_readOnly = true;
        qWarning("defaults: %s could not be read nor moved aside; settings will not be saved this run",
            m_path.c_str());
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

void UserDefaults::setValue(const std::string& key, const json& value) { store(key, value); }
void UserDefaults::setBool(const std::string& key, bool value) { store(key, json(value)); }
void UserDefaults::setNumber(const std::string& key, double value) { store(key, json(value)); }
void UserDefaults::setString(const std::string& key, const std::string& value) { store(key, json(value)); }
void UserDefaults::setStrings(const std::string& key, const std::vector<std::string>& value)
{
    store(key, json(value));
}
void UserDefaults::remove(const std::string& key) { store(key, std::nullopt); }

void UserDefaults::store(const std::string& key, std::optional<json> value)
{
    std::string bytes;
    {
        std::unique_lock lock(m_mutex);
        if (value)
            (*m_values)[key] = std::move(*value);
        else
            m_values->erase(key);
        json all(*m_values);
        bytes = all.dump(2, ' ', false, json::error_handler_t::replace);
        bytes.push_back('\n');
    }
    if (!m_readOnly)
        writeFileAtomically(m_path, bytes);
    emit changed(QString::fromStdString(key));
}
