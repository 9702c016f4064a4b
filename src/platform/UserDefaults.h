#pragma once

#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

// The user defaults: a typed key-value store kept in one JSON file. Reads come from an in-memory map
// (getters sit on the frame path and may be called from worker threads); every write replaces the file
// atomically and emits `changed` on the thread that wrote. Values keep their JSON type, so a reader that
// finds a value of another type can fall back to its default.
//
// A file that cannot be read or parsed is moved aside as "<name>.unreadable-<yyyyMMdd-HHmmss>" and the
// store starts empty; when it cannot even be moved aside, the store stays read-only for the run so the
// user's file is never overwritten in place.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(std::string filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // $XDG_CONFIG_HOME/tarnlight/defaults.json (default ~/.config), created on first use.
    static UserDefaults& standard();
    static std::string standardPath();

    const std::string& filePath() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }

    bool contains(const std::string& key) const;
    // The raw stored value, or nothing when the key is absent.
    std::optional<nlohmann::json> value(const std::string& key) const;
    // Typed reads: nothing when the key is absent or holds another type. `number` accepts integers and
    // floating-point values alike.
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    // A list's string elements; other elements are skipped. Nothing when the value is not a list.
    std::optional<std::vector<std::string>> strings(const std::string& key) const;

    void setValue(const std::string& key, const nlohmann::json& value);
    void setBool(const std::string& key, bool value);
    void setNumber(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setStrings(const std::string& key, const std::vector<std::string>& value);
    void remove(const std::string& key);

    std::vector<std::string> keys() const;

signals:
    // Any key was written or removed.
    void changed(const QString& key);

private:
    void load();
    void store(const std::string& key, std::optional<nlohmann::json> value);

    std::string m_path;
    bool m_readOnly = false;
    mutable std::shared_mutex m_mutex;
    std::unique_ptr<std::map<std::string, nlohmann::json>> m_values;
};
