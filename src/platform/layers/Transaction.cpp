/*
 * Keeps a thread's open transactions as a stack linked through m_outer, with g_innermost at its
 * top. Construction copies the outer settings and pushes, destruction pops, so transactions must
 * end in the reverse order of their creation, as scoped locals do. The static readers consult the
 * top alone.
 */
#include "platform/layers/Transaction.h"

#include <cmath>

namespace layers {

namespace {

thread_local Transaction* g_innermost = nullptr;

} // namespace

Transaction::Transaction()
    : m_outer(g_innermost)
{
    if (m_outer) {
        m_disableActions = m_outer->m_disableActions;
        m_duration = m_outer->m_duration;
        m_timing = m_outer->m_timing;
    }
    g_innermost = this;
}

Transaction::~Transaction()
{
    g_innermost = m_outer;
}

void Transaction::setDisableActions(bool disable)
{
    m_disableActions = disable;
}

void Transaction::setAnimationDuration(double seconds)
{
    m_duration = seconds;
}

void Transaction::setTimingFunction(const TimingFunction& function)
{
    m_timing = function;
}

bool Transaction::implicitAnimationsEnabled()
{
    // A zero, negative or non-finite duration turns implicit animations off just as disabled
    // actions do.
    return g_innermost && !g_innermost->m_disableActions && std::isfinite(g_innermost->m_duration)
        && g_innermost->m_duration > 0;
}

double Transaction::animationDuration()
{
    return g_innermost ? g_innermost->m_duration : 0;
}

TimingFunction Transaction::timingFunction()
{
    return g_innermost ? g_innermost->m_timing : TimingFunction::standard();
}

} // namespace layers
