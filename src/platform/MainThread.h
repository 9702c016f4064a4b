#pragma once

#include <functional>

class QObject;

// Runs `work` on the main thread at its next turn of the event loop, never inline, even when called on
// the main thread already. With a `context`, the work runs in that object's thread and is dropped if
// the object is destroyed first, so a callback never reaches an owner that is gone; without one it runs
// on the application object. Returns false when there is nothing to run it on (no context and no
// application object).
bool runOnMain(QObject* context, std::function<void()> work);
