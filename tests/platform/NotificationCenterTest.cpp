/*
 * Checks who receives a posted notification, for how long, and on which thread. An observer is
 * tied to an owner object: it falls silent when the owner is destroyed or its token is removed,
 * and it runs on the owner's thread wherever the post came from.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(NotificationCenter, DeliversByNameToLiveOwnersOnly)
{
    NotificationCenter center;
    auto owner = std::make_unique<QObject>();
    QObject other;
    QStringList seen;
    center.addObserver("a", owner.get(), [&](const Notification& n) { seen << "owner:" + n.name + ":" + n.userInfo.value("area").toString(); });
    center.addObserver("", &other, [&](const Notification& n) { seen << "all:" + n.name; });
    center.post("a", nullptr, { { "area", "island" } });
    center.post("b");
    // Destroying the owner is enough to end its observer, with no token removed. The last post
    // therefore adds one entry, not two.
    owner.reset();
    center.post("a");
    EXPECT_EQ(seen, (QStringList { "owner:a:island", "all:a", "all:b", "all:a" }));
}

TEST(NotificationCenter, RemovedObserverIsSilent)
{
    NotificationCenter center;
    QObject owner;
    int calls = 0;
    auto token = center.addObserver("x", &owner, [&](const Notification&) { ++calls; });
    center.post("x");
    center.removeObserver(token);
    center.post("x");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, PostFromWorkerRunsOnOwnersThread)
{
    NotificationCenter center;
    QObject owner;
    std::thread::id ranOn;
    center.addObserver("x", &owner, [&](const Notification&) { ranOn = std::this_thread::get_id(); });
    std::thread([&] { center.post("x"); }).join();
    // The worker has ended by now, so its post is waiting in this thread's event queue and runs
    // here. Without a delivery the id would stay that of no thread and the comparison would fail.
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}
