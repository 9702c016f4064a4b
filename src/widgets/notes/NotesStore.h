#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

class QObject;

// One quick note: its upper-case UUID, its text and the wall time (seconds since 1970) of its last edit.
// The file holds the time as seconds since 2001-01-01 UTC.
struct QuickNote {
    QString id;
    QString text;
    double updated = 0;

    bool operator==(const QuickNote&) const = default;

    // A new empty note with a fresh id.
    static QuickNote fresh(double now);
    static std::optional<QuickNote> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// "notes.json": the notes in display order and the index of the one the island shows. Every key is
// required; a missing key or a value of the wrong type fails the whole file.
struct NotesFile {
    std::vector<QuickNote> notes;
    int current = 0;

    bool operator==(const NotesFile&) const = default;

    static std::optional<NotesFile> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// The user's quick notes. One of them is current: the one the island's notes widget shows and edits.
// There is always at least one note and `current` always indexes one, so callers index without checks.
// Every change raises `revision`, posts "NotesDidChange" and saves; while the user types the save
// waits for a pause of 0.6 s, and a newer change replaces a waiting save. A save still waiting when the
// program quits (or the store goes) is written first. Main thread only.
class NotesStore {
public:
    struct Environment {
        // Wall time, seconds since 1970.
        std::function<double()> now;
        // Runs `work` once after `seconds`, replacing whatever was waiting; cancel() drops it.
        std::function<void(double seconds, std::function<void()> work)> later;
        std::function<void()> cancel;
        // Writes the record; the standard one goes through WidgetStore and absorbs failures.
        std::function<void(const NotesFile& file)> save;
        // Announces a change ("NotesDidChange").
        std::function<void()> post;

        // A single-shot main-thread timer, restarted by each change.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("NotesDidChange");
    inline static const std::string fileName = "notes.json";
    // How long typing must pause before the text is written.
    static constexpr double typingDelay = 0.6;

    static NotesStore& shared();

    explicit NotesStore(Environment environment);
    ~NotesStore();
    NotesStore(const NotesStore&) = delete;
    NotesStore& operator=(const NotesStore&) = delete;

    const NotesFile& file() const { return m_file; }
    // Callers that select another note assign it, then call changed(0). Out-of-range values are
    // brought back into the list there.
    void setCurrent(int index) { m_file.current = index; }
    const QuickNote& currentNote() const { return m_file.notes[static_cast<std::size_t>(m_file.current)]; }
    std::int64_t revision() const { return m_revision; }
    bool savePending() const { return m_pending; }

    enum class SaveNow { no, yes };
    // Sets a note's text; an unknown id (a note deleted meanwhile) is ignored.
    void setText(const QString& text, const QString& id, SaveNow saveNow);
    // The one change path: raises the revision, posts, and saves after `saveDelay` seconds (at once
    // for 0 or less), replacing any save still waiting.
    void changed(double saveDelay);
    // Makes the first blank note current, or appends one; returns the current note.
    QuickNote add();
    // Removes every note with that id; the index stays where it was.
    void remove(const QString& id);
    // Drops blank notes other than the current one.
    void prune();
    // Writes a waiting save now.
    void flushPending();

    // Empty once white space and line breaks are trimmed.
    static bool isBlank(const QString& text);

private:
    void keepInvariants();
    void saveNow();

    Environment m_env;
    NotesFile m_file;
    std::int64_t m_revision = 0;
    bool m_pending = false;
    std::unique_ptr<QObject> m_quitContext;
};
