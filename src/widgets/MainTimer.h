#pragma once

#include <functional>

// A restartable single-shot main-thread timer, as the two functions a store's environment takes:
// later() runs the work once after that many seconds, replacing whatever was waiting; cancel() drops it.
// The timer lives as long as either function.
struct MainTimer {
    std::function<void(double seconds, std::function<void()> work)> later;
    std::function<void()> cancel;

    static MainTimer make();
};
