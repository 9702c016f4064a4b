/*
 * Builds one process-wide state on the first shared() call and links a D-Bus watcher's three
 * signals to its slots.
 */
#include "platform/ScreenState.h"

#include "platform/ScreenLockWatcher.h"

#include <QDBusConnection>

ScreenState::ScreenState(QObject* parent)
    : QObject(parent)
{
}

ScreenState& ScreenState::shared()
{
    // Kept for the life of the process, as is its watcher.
    static ScreenState* state = [] {
        auto* s = new ScreenState;
        // The state is the watcher's parent, so the two share one lifetime.
        s->observe(new ScreenLockWatcher(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), s));
        return s;
    }();
    return *state;
}

void ScreenState::observe(ScreenLockWatcher* watcher)
{
    connect(watcher, &ScreenLockWatcher::lockedChanged, this, &ScreenState::noteLocked);
    connect(watcher, &ScreenLockWatcher::asleepChanged, this, &ScreenState::noteAsleep);
    // The sense flips here: activeChanged(false) makes inactive() true.
    connect(watcher, &ScreenLockWatcher::activeChanged, this, &ScreenState::noteActive);
}
