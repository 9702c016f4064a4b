#include "widgets/pomodoro/PomodoroFile.h"

#include "foundation/L10n.h"
#include "records/JsonCodec.h"
#include "widgets/WidgetStore.h"

namespace {

struct PresetRow {
    PomodoroPreset preset;
    const char* raw;
    const char* titleKey;
    int minutes; // 0: the record's own
};

constexpr std::array<PresetRow, 6> presetRows { {
    { PomodoroPreset::focus, "focus", "专注", 25 },
    { PomodoroPreset::study, "study", "学习", 30 },
    { PomodoroPreset::reading, "reading", "阅读", 20 },
    { PomodoroPreset::exercise, "exercise", "运动", 45 },
    { PomodoroPreset::writing, "writing", "写作", 40 },
    { PomodoroPreset::custom, "custom", "自定义", 0 },
} };

const PresetRow& row(PomodoroPreset preset)
{
    return presetRows[static_cast<std::size_t>(preset)];
}

constexpr std::array<const char*, 4> phaseRaw { "idle", "focus", "shortBreak", "longBreak" };

bool readPreset(const records::Json& json, PomodoroPreset& out)
{
    std::string raw;
    if (!records::readRequired(json, "preset", raw))
        return false;
    std::optional<PomodoroPreset> preset = PomodoroPresets::fromRawValue(QString::fromStdString(raw));
    if (!preset)
        return false;
    out = *preset;
    return true;
}

bool readPhase(const records::Json& json, PomodoroPhase& out)
{
    std::string raw;
    if (!records::readRequired(json, "phase", raw))
        return false;
    std::optional<PomodoroPhase> phase = PomodoroPhases::fromRawValue(QString::fromStdString(raw));
    if (!phase)
        return false;
    out = *phase;
    return true;
}

}

namespace PomodoroPresets {

QString rawValue(PomodoroPreset preset)
{
    return QString::fromLatin1(row(preset).raw);
}

std::optional<PomodoroPreset> fromRawValue(const QString& raw)
{
    for (const PresetRow& r : presetRows) {
        if (raw == QLatin1String(r.raw))
            return r.preset;
    }
    return std::nullopt;
}

QString title(PomodoroPreset preset)
{
    return L(QString::fromUtf8(row(preset).titleKey));
}

std::optional<int> minutes(PomodoroPreset preset)
{
    int m = row(preset).minutes;
    return m > 0 ? std::optional<int>(m) : std::nullopt;
}

int index(PomodoroPreset preset)
{
    return static_cast<int>(preset);
}

}

namespace PomodoroPhases {

QString rawValue(PomodoroPhase phase)
{
    return QString::fromLatin1(phaseRaw[static_cast<std::size_t>(phase)]);
}

std::optional<PomodoroPhase> fromRawValue(const QString& raw)
{
    for (std::size_t i = 0; i < phaseRaw.size(); ++i) {
        if (raw == QLatin1String(phaseRaw[i]))
            return static_cast<PomodoroPhase>(i);
    }
    return std::nullopt;
}

}

std::optional<PomodoroFile> PomodoroFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    PomodoroFile file;
    std::string day;
    std::optional<double> endAt;
    bool ok = readPreset(json, file.preset) && records::readRequired(json, "customMinutes", file.customMinutes)
        && records::readRequired(json, "shortBreak", file.shortBreak)
        && records::readRequired(json, "longBreak", file.longBreak)
        && records::readRequired(json, "longEvery", file.longEvery)
        && records::readRequired(json, "autoBreak", file.autoBreak)
        && records::readRequired(json, "autoFocus", file.autoFocus) && readPhase(json, file.phase)
        && records::readOptional(json, "endAt", endAt) && records::readOptional(json, "remaining", file.remaining)
        && records::readRequired(json, "blockLength", file.blockLength)
        && records::readRequired(json, "round", file.round) && records::readRequired(json, "day", day)
        && records::readRequired(json, "today", file.today)
        && records::readRequired(json, "todayMinutes", file.todayMinutes)
        && records::readRequired(json, "total", file.total)
        && records::readRequired(json, "totalMinutes", file.totalMinutes);
    if (!ok)
        return std::nullopt;
    if (endAt)
        file.endAt = WidgetStore::wallFromJson(*endAt);
    file.day = QString::fromStdString(day);
    return file;
}

nlohmann::json PomodoroFile::toJson() const
{
    records::Json json = records::Json::object();
    json["preset"] = PomodoroPresets::rawValue(preset).toStdString();
    json["customMinutes"] = customMinutes;
    json["shortBreak"] = shortBreak;
    json["longBreak"] = longBreak;
    json["longEvery"] = longEvery;
    json["autoBreak"] = autoBreak;
    json["autoFocus"] = autoFocus;
    json["phase"] = PomodoroPhases::rawValue(phase).toStdString();
    if (endAt)
        json["endAt"] = WidgetStore::wallToJson(*endAt);
    records::writeOptional(json, "remaining", remaining);
    json["blockLength"] = blockLength;
    json["round"] = round;
    json["day"] = day.toStdString();
    json["today"] = today;
    json["todayMinutes"] = todayMinutes;
    json["total"] = total;
    json["totalMinutes"] = totalMinutes;
    return json;
}
