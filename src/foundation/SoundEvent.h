#pragma once

#include <QString>
#include <array>
#include <optional>

// Something that may make the island sound: a new chat message, a session waiting or finished, a quota
// reset, a low battery, the end of a pomodoro block, a due sticky note, the cat's change of mood.
// Stored by its id.
class SoundEvent {
public:
    enum Kind { message, waiting, done, error, quota, battery, pomodoro, reminder, cat };

    constexpr SoundEvent(Kind kind)
        : m_kind(kind)
    {
    }

    // Every event, in the order the settings list them.
    static const std::array<SoundEvent, 9>& allCases();
    static std::optional<SoundEvent> fromId(const QString& id);

    Kind kind() const { return m_kind; }
    QString id() const;
    // In the interface language.
    QString title() const;
    QString detail() const;
    bool defaultOn() const;
    float gain() const;
    // The synthesised sound it plays unless the user chose another.
    QString builtInSound() const;
    // Seconds that must pass before the event sounds again.
    int minimumGap() const;

    friend bool operator==(SoundEvent a, SoundEvent b) { return a.m_kind == b.m_kind; }
    friend bool operator<(SoundEvent a, SoundEvent b) { return a.m_kind < b.m_kind; }

private:
    Kind m_kind;
};
