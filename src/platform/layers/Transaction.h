#pragma once

#include "platform/layers/TimingFunction.h"

namespace layers {

// Groups property changes, like the platform's layer transactions. Implicit animations exist only
// inside an open transaction whose actions are enabled: there, changing an animatable property adds a
// basic animation from the value on screen to the new one, under the property's key path, for the
// transaction's duration (0.25 s unless set). Outside any transaction a change takes effect at once.
// This is narrower than the platform, whose standalone layers animate every change by default; the
// island sets its properties with actions disabled anyway, and the one place that wants a cross-fade
// (the music tint) opens a transaction with a duration.
//
// Transactions nest; settings apply to the innermost one. Main thread only.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void setDisableActions(bool disable);
    void setAnimationDuration(double seconds);
    void setTimingFunction(const TimingFunction& function);

    // Read by layers when a property changes.
    static bool implicitAnimationsEnabled();
    static double animationDuration();
    static TimingFunction timingFunction();

private:
    Transaction* m_outer;
    bool m_disableActions = false;
    double m_duration = 0.25;
    TimingFunction m_timing = TimingFunction::standard();
};

} // namespace layers
