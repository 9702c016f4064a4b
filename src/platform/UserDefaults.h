#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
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
    // The stored value written as text, for change signatures: a string as it is, a boolean as "true" or
    // "false", a whole number as an integer, other numbers as the shortest text that reads back the same
    // (with ".0" when whole), lists and objects as compact JSON. Nothing when the key is absent.
    std::optional<std::string> text(const std::string& key) const;

    void setValue(const std::string& key, const nlohmann::json& value);
    void setBool(const std::string& key, bool value);
    void setNumber(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setStrings(const std::string& key, const std::vector<std::string>& value);
    void remove(const std::string& key);
    // Several keys in one file write: `values` are stored, `removals` removed; `changed` is emitted once
    // for each of them afterwards.
    void setValues(const std::map<std::string, nlohmann::json>& values, const std::vector<std::string>& removals = {});

    std::vector<std::string> keys() const;

    // A number that moves with every write, before the write returns, and that no other store of the
    // run ever gives: what is read from a store may be kept while its revision stays the same. Read it
    // before the values it guards, so a write in between makes the next read take them again. Any thread.
    std::uint64_t revision() const { return m_revision.load(std::memory_order_acquire); }

signals:
    // Any key was written or removed.
    void changed(const QString& key);

private:
    void load();
    void store(const std::string& key, std::optional<nlohmann::json> value);
    std::string snapshot() const;
    void writeFile(std::uint64_t generation, const std::string& bytes);

    std::string m_path;
    bool m_readOnly = false;
    mutable std::shared_mutex m_mutex;
    // Orders file writes, so a slower writer never puts an older snapshot over a newer one.
    std::mutex m_fileMutex;
    std::uint64_t m_generation = 0;
    std::uint64_t m_writtenGeneration = 0;
    std::unique_ptr<std::map<std::string, nlohmann::json>> m_values;
    std::atomic<std::uint64_t> m_revision;
};
