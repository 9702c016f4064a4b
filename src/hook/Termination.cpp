#include "hook/Termination.h"

#include <csignal>

namespace Termination {

namespace {

volatile std::sig_atomic_t g_requested = 0;

void onSignal(int)
{
    g_requested = 1;
}

}

void install()
{
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the poll's sleep returns at once and the wait ends without delay.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // An agent that closed its end of the pipe must not kill the hook before it cleans up.
    std::signal(SIGPIPE, SIG_IGN);
}

bool requested()
{
    return g_requested != 0;
}

}
