#pragma once

#include <QObject>

class ScreenLockWatcher;

// Whether anybody can see the screen: the session's lock, the displays' sleep, whether this login
// session is the active one (not switched away from), and a pretended lock the developer self-test
// sets. Everything that goes quiet while the screen is unavailable reads it when it needs to; what
// must act at once (a playing film) listens to `changed`. Main thread only.
//
// `locked`, `asleep` and `inactive` start false whatever the real state is and become right at the
// next event.
class ScreenState : public QObject {
    Q_OBJECT
public:
    explicit ScreenState(QObject* parent = nullptr);

    // The instance every reader shares, fed from logind and the screen saver on first use.
    static ScreenState& shared();

    bool locked() const { return m_locked; }
    bool asleep() const { return m_asleep; }
    bool inactive() const { return m_inactive; }
    bool simulatedLock() const { return m_simulatedLock; }
    // Any of the four.
    bool unavailable() const { return m_locked || m_asleep || m_inactive || m_simulatedLock; }

    // Only for the developer self-test.
    void setSimulatedLock(bool on) { set(m_simulatedLock, on); }

    // Takes the watcher's lock and sleep events from now on.
    void observe(ScreenLockWatcher* watcher);

signals:
    // Any of the four states changed.
    void changed();

public slots:
    // The watcher's events; nothing else writes these.
    void noteLocked(bool locked) { set(m_locked, locked); }
    void noteAsleep(bool asleep) { set(m_asleep, asleep); }
    void noteActive(bool active) { set(m_inactive, !active); }

private:
    void set(bool& field, bool value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    bool m_locked = false;
    bool m_asleep = false;
    bool m_inactive = false;
    bool m_simulatedLock = false;
};
