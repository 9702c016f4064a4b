#pragma once

#include <QObject>

class ScreenLockWatcher;

// Whether anybody can see the screen: the session's lock, the displays' sleep, and a pretended lock
// the developer self-test sets. Everything that goes quiet while the screen is unavailable reads it;
// nothing is pushed to readers, they look when they need to. Main thread only.
//
// `locked` and `asleep` start false whatever the real state is and become right at the next event.
class ScreenState : public QObject {
    Q_OBJECT
public:
    explicit ScreenState(QObject* parent = nullptr);

    // The instance every reader shares, fed from logind and the screen saver on first use.
    static ScreenState& shared();

    bool locked() const { return m_locked; }
    bool asleep() const { return m_asleep; }
    bool simulatedLock() const { return m_simulatedLock; }
    // Any of the three.
    bool unavailable() const { return m_locked || m_asleep || m_simulatedLock; }

    // Only for the developer self-test.
    void setSimulatedLock(bool on) { m_simulatedLock = on; }

    // Takes the watcher's lock and sleep events from now on.
    void observe(ScreenLockWatcher* watcher);

public slots:
    // The watcher's events; nothing else writes these.
    void noteLocked(bool locked) { m_locked = locked; }
    void noteAsleep(bool asleep) { m_asleep = asleep; }

private:
    bool m_locked = false;
    bool m_asleep = false;
    bool m_simulatedLock = false;
};
