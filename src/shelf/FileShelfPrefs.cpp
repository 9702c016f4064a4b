/*
 * Holds the shelf's settings in memory and mirrors them in the user defaults. Construction sends
 * each stored value, or its fallback, through the same setter that later changes use, so a stored
 * value that cannot be read is replaced by the one in use. A setter writes the key first, then
 * swaps the member and signals only when the value differs. The two namespaces translate between
 * enumerators and their stored form.
 */
#include "shelf/FileShelfPrefs.h"

#include "platform/UserDefaults.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace FileShelfSensitivities {

std::string name(FileShelfSensitivity sensitivity)
{
    switch (sensitivity) {
    case FileShelfSensitivity::low:
        return "low";
    case FileShelfSensitivity::medium:
        return "medium";
    case FileShelfSensitivity::high:
        return "high";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when an
    // enumerator is added.
    return "medium";
}

std::optional<FileShelfSensitivity> fromName(std::string_view name)
{
    if (name == "low")
        return FileShelfSensitivity::low;
    if (name == "medium")
        return FileShelfSensitivity::medium;
    if (name == "high")
        return FileShelfSensitivity::high;
    return std::nullopt;
}

}

namespace FileShelfRetentions {

// Numbers without an enumerator, such as 14, give nothing rather than being cast to an unnamed
// value.
std::optional<FileShelfRetention> fromRaw(std::int64_t days)
{
    switch (days) {
    case 0:
        return FileShelfRetention::never;
    case 1:
        return FileShelfRetention::day;
    case 7:
        return FileShelfRetention::week;
    case 30:
        return FileShelfRetention::month;
    default:
        return std::nullopt;
    }
}

std::optional<double> age(FileShelfRetention retention)
{
    if (retention == FileShelfRetention::never)
        return std::nullopt;
    // The enumerator's value is its count of days: week gives 86400 * 7 = 604800 seconds.
    return 86400.0 * static_cast<int>(retention);
}

}

FileShelfPrefs& FileShelfPrefs::shared()
{
    // Made once and not deleted, so it stays usable while other statics are destroyed at exit.
    static FileShelfPrefs* prefs = new FileShelfPrefs(UserDefaults::standard());
    return *prefs;
}

FileShelfPrefs::FileShelfPrefs(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    setEnabled(defaults.boolean(enabledKey).value_or(false));
    setRemoveAfterDrag(defaults.boolean(removeAfterDragKey).value_or(false));
    setShake(defaults.boolean(shakeKey).value_or(false));
    auto sensitivity = defaults.string(sensitivityKey);
    // A missing key becomes an empty name, which matches none of the three and so ends at medium,
    // as a misspelt name does.
    setSensitivity(
        FileShelfSensitivities::fromName(sensitivity.value_or("")).value_or(FileShelfSensitivity::medium));
    setActions(defaults.boolean(actionsKey).value_or(false));
    setShortcut(QString::fromStdString(defaults.string(shortcutKey).value_or("")));
    // An integer read, as the key was always written: a fraction is cut toward zero, anything that is no
    // number counts as 0.
    std::int64_t days = 0;
    // Converting NaN, an infinity or a number beyond the integer's range is undefined, hence the
    // tests before the cast. A stored 7.9 becomes 7, a week; 2.5 becomes 2, which has no
    // enumerator and ends as never.
    if (auto number = defaults.number(retentionKey); number && std::isfinite(*number) && std::abs(*number) < 1e15)
        days = static_cast<std::int64_t>(std::trunc(*number));
    setRetention(FileShelfRetentions::fromRaw(days).value_or(FileShelfRetention::never));
}

void FileShelfPrefs::setEnabled(bool value)
{
    m_defaults.setBool(enabledKey, value);
    // The exchange stores the new value before the signal goes out, so a slot that reads the
    // getter sees it.
    if (std::exchange(m_enabled, value) != value)
        emit enabledChanged(value);
}

void FileShelfPrefs::setRemoveAfterDrag(bool value)
{
    m_defaults.setBool(removeAfterDragKey, value);
    if (std::exchange(m_removeAfterDrag, value) != value)
        emit removeAfterDragChanged(value);
}

void FileShelfPrefs::setShake(bool value)
{
    m_defaults.setBool(shakeKey, value);
    if (std::exchange(m_shake, value) != value)
        emit shakeChanged(value);
}

void FileShelfPrefs::setSensitivity(FileShelfSensitivity value)
{
    m_defaults.setString(sensitivityKey, FileShelfSensitivities::name(value));
    if (std::exchange(m_sensitivity, value) != value)
        emit sensitivityChanged(value);
}

void FileShelfPrefs::setActions(bool value)
{
    m_defaults.setBool(actionsKey, value);
    if (std::exchange(m_actions, value) != value)
        emit actionsChanged(value);
}

void FileShelfPrefs::setShortcut(const QString& value)
{
    m_defaults.setString(shortcutKey, value.toStdString());
    if (std::exchange(m_shortcut, value) != value)
        emit shortcutChanged(value);
}

void FileShelfPrefs::setRetention(FileShelfRetention value)
{
    m_defaults.setValue(retentionKey, nlohmann::json(static_cast<int>(value)));
    if (std::exchange(m_retention, value) != value)
        emit retentionChanged(value);
}

void FileShelfPrefs::reset()
{
    // The setters signal one by one: a slot called directly by an early one still reads the old
    // values of the later fields.
    setEnabled(false);
    setRemoveAfterDrag(false);
    setShake(false);
    setActions(false);
    setSensitivity(FileShelfSensitivity::medium);
    setShortcut(QString());
    setRetention(FileShelfRetention::never);
}
