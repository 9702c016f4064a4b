#pragma once

#include "widgets/pomodoro/PomodoroFile.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The pomodoro timer: focus blocks and breaks in turn, a short break after each counted focus block
// and a long one after every `longEvery`-th, with the finished blocks and minutes counted per day and in
// total. One record holds everything and is written to "pomodoro.json" after every change, so a running
// or paused block outlives a restart. Every change raises `revision` and posts "PomodoroDidChange"; a
// running block does both once a second without writing. Main thread only.
//
// States follow from the record: idle (phase idle), running (a block with `endAt`, and the one-second
// timer), paused (a block without `endAt`, with `remaining` seconds left).
class Pomodoro {
public:
    // What the timer reads from and hands to the rest of the program, so tests can stand in for it.
    struct Environment {
        // Wall time, seconds since 1970.
        std::function<double()> now;
        // Starts a repeating one-second timer that calls `tick`; it stops when the handle goes.
        std::function<std::shared_ptr<void>(std::function<void()> tick)> startTimer;
        std::function<void(const QString& title, const QString& text, const QString& symbol)> notify;
        std::function<void(const QString& line)> log;
        // The end-of-block sound, with the finished phase as the note for the sound log.
        std::function<void(const QString& note)> sound;
        // Writes the record; the standard one goes through WidgetStore and absorbs failures.
        std::function<void(const PomodoroFile& file)> save;
        // Announces a change ("PomodoroDidChange").
        std::function<void()> post;

        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("PomodoroDidChange");
    inline static const std::string fileName = "pomodoro.json";

    static QColor focusColor();
    static QColor breakColor();

    // Created on first use over the machine's clock, timer and hooks; lives for the whole run.
    static Pomodoro& shared();

    // Loads the record and carries on where it stood: a block still running keeps its stored end, one
    // that ended while the program was not running is counted quietly.
    explicit Pomodoro(Environment environment);
    ~Pomodoro();
    Pomodoro(const Pomodoro&) = delete;
    Pomodoro& operator=(const Pomodoro&) = delete;

    const PomodoroFile& file() const { return m_file; }
    std::int64_t revision() const { return m_revision; }
    // Whether the one-second timer exists.
    bool timerRunning() const { return m_timer != nullptr; }

    PomodoroPhase phase() const { return m_file.phase; }
    // A block counts down: not idle, and not paused (a paused block has no end time).
    bool running() const { return m_file.phase != PomodoroPhase::idle && m_file.endAt.has_value(); }
    // Seconds left: running, until the end (at least 0); paused, as stored; otherwise what the next
    // focus block would last.
    double remaining() const;
    // The share of the current block done, 0 ... 1; 0 when idle or without a block length.
    double progress() const;
    bool focusing() const;
    bool paused() const;
    int focusMinutes() const;

    // "m:ss" of the seconds rounded up; nothing below zero, and "0:00" for a non-number or an infinity.
    static QString clock(double seconds);

    // Idle: a focus block begins. Paused: runs on from where it stood. Otherwise saves and posts only.
    void start();
    void pause();
    // The start/pause control of every caller.
    void toggle();
    // Back to idle; the round and the counts stay.
    void reset();
    // Moves on from a block of `phase`: counted is its end on time, not counted a skip.
    enum class Counted { no, yes };
    void next(PomodoroPhase after, Counted counted);
    // Idle only: the focus length one step up (step > 0) or down, as a custom preset.
    void stepMinutes(int step);
    // The one path for changing settings; the ranges are kept afterwards, whatever `body` did.
    void update(const std::function<void(PomodoroFile&)>& body);
    // Brings the daily counts to today's date; saves nothing.
    void rollDay();
    // For the self-test: the block under way ends `seconds` from now.
    void debugEnd(double seconds);

    // One second of the timer; public for the timer's own callback.
    void tick();

    // The local date of a wall time as "yyyy-MM-dd", in ASCII digits whatever the locale; empty for a
    // time no calendar holds.
    static QString localDay(double wallSeconds);

private:
    void begin(PomodoroPhase phase);
    void finish(bool quiet);
    void startTimer();
    void stopTimer();
    // Raises the revision, saves and posts: the close of every change.
    void changed();
    // Counts one finished focus block that ended at `endedAt`; only a block that ended today adds to
    // today's counts.
    void countFocus(double endedAt);
    double now() const { return m_env.now(); }

    Environment m_env;
    PomodoroFile m_file;
    std::int64_t m_revision = 0;
    std::shared_ptr<void> m_timer;
};
