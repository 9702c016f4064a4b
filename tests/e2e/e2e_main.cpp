// The main of the tests that drive the real agents: the program first moves into a network namespace
// of its own with only loopback, while it is still one thread, so the stand-in and the agents share a
// 127.0.0.1 that leads nowhere else.
#include "AgentSetup.h"

#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    e2e::NetworkIsolation isolation = e2e::isolateNetwork();
    if (isolation.isolated)
        std::fprintf(stderr, "e2e: %s\n", isolation.why.c_str());
    else
        std::fprintf(stderr, "e2e: agents run on this machine's own network (%s); they are pointed at 127.0.0.1\n",
            isolation.why.c_str());
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
