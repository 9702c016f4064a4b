#include "agents/TerminalList.h"

#include "foundation/L10n.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowServer.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

const QString terminalBundle = QStringLiteral("com.apple.Terminal");
const QString untitled = QStringLiteral("Untitled");
constexpr qint64 terminalPid = 500;

ServerWindow terminalWindow(std::int64_t number, const char* name)
{
    ServerWindow w;
    w.number = number;
    w.ownerPID = terminalPid;
    w.layer = 0;
    w.bounds = WindowBounds { 10, 20, 400, 300 };
    w.onScreen = true;
    w.name = QString::fromUtf8(name);
    return w;
}

std::shared_ptr<FakeRunningApps> terminalRunning()
{
    return std::make_shared<FakeRunningApps>(
        QHash<QString, std::vector<qint64>> { { terminalBundle, { 12, terminalPid } } });
}

struct FilterCase {
    const char* name;
    std::function<void(ServerWindow&)> change;
    // Nothing: the window is not listed.
    std::optional<QString> title;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminalListFilter : public ::testing::TestWithParam<FilterCase> { };

TEST_P(TerminalListFilter, ListsOnlyTerminalWindows)
{
    const FilterCase& c = GetParam();
    ServerWindow window = terminalWindow(7, "build");
    c.change(window);
    TerminalList list(std::make_shared<FakeWindowServer>(std::vector<ServerWindow> { window }), terminalRunning());
    std::vector<TerminalWindow> expected;
    if (c.title)
        expected.push_back({ 7, *c.title });
    EXPECT_EQ(list.current(1512, untitled), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalListFilter,
    ::testing::Values(FilterCase { "Plain", [](ServerWindow&) {}, QStringLiteral("build") },
        FilterCase { "AtTheLimits",
            [](ServerWindow& w) {
                w.bounds = WindowBounds { 0, 0, 40, 50 };
            },
            QStringLiteral("build") },
        FilterCase { "NarrowBy1",
            [](ServerWindow& w) {
                w.bounds = WindowBounds { 0, 0, 39, 50 };
            },
            std::nullopt },
        FilterCase { "ShortBy1",
            [](ServerWindow& w) {
                w.bounds = WindowBounds { 0, 0, 40, 49 };
            },
            std::nullopt },
        FilterCase { "WidthAbsentCountsAsZero", [](ServerWindow& w) { w.bounds->width.reset(); }, std::nullopt },
        FilterCase { "HeightAbsent", [](ServerWindow& w) { w.bounds->height.reset(); }, std::nullopt },
        FilterCase { "OriginAbsentIsFine", [](ServerWindow& w) { w.bounds->x.reset(), w.bounds->y.reset(); },
            QStringLiteral("build") },
        FilterCase { "NoBounds", [](ServerWindow& w) { w.bounds.reset(); }, std::nullopt },
        // Docks, dialogs, menus and the like.
        FilterCase { "AnotherLayer", [](ServerWindow& w) { w.layer = 1; }, std::nullopt },
        FilterCase { "WindowTypeOfWrongKind", [](ServerWindow& w) { w.layer.reset(); }, std::nullopt },
        FilterCase { "NumberZero", [](ServerWindow& w) { w.number = 0; }, std::nullopt },
        FilterCase { "NumberWithSyntheticBit", [](ServerWindow& w) { w.number = 0x8000'0007; }, std::nullopt },
        FilterCase { "AnotherProgram", [](ServerWindow& w) { w.ownerPID = 777; }, std::nullopt },
        FilterCase { "NoOwner", [](ServerWindow& w) { w.ownerPID.reset(); }, std::nullopt },
        FilterCase { "UnnamedOnScreen", [](ServerWindow& w) { w.name.reset(); }, untitled },
        FilterCase { "UnnamedOffScreen", [](ServerWindow& w) { w.name.reset(), w.onScreen = false; }, std::nullopt },
        FilterCase { "BlankNameOnScreen", [](ServerWindow& w) { w.name = QStringLiteral(" \t\n "); }, untitled },
        FilterCase { "BlankNameOffScreen", [](ServerWindow& w) { w.name = QStringLiteral(" \n"), w.onScreen = false; },
            std::nullopt },
        FilterCase { "MinimisedWithTitle", [](ServerWindow& w) { w.onScreen = false; }, QStringLiteral("build") },
        FilterCase { "NameTrimmed", [](ServerWindow& w) { w.name = QStringLiteral("\n  vim main.cpp \r\n"); },
            QStringLiteral("vim main.cpp") }),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(TerminalListCurrent, SortedByNumber)
{
    auto server = std::make_shared<FakeWindowServer>(std::vector<ServerWindow> {
        terminalWindow(812, "second"), terminalWindow(95, "first"), terminalWindow(300, "third") });
    TerminalList list(server, terminalRunning());
    std::vector<TerminalWindow> expected { { 95, "first" }, { 300, "third" }, { 812, "second" } };
    EXPECT_EQ(list.current(0, untitled), expected);
}

TEST(TerminalListCurrent, NothingWithoutTerminalsOrWindowServer)
{
    auto server = std::make_shared<FakeWindowServer>(std::vector<ServerWindow> { terminalWindow(5, "x") });
    TerminalList notRunning(server, std::make_shared<FakeRunningApps>());
    EXPECT_TRUE(notRunning.current(0, untitled).empty());
    EXPECT_EQ(server->reads(), 0) << "no terminal running: the window list is not read";

    TerminalList noServer(std::make_shared<FakeWindowServer>(std::nullopt), terminalRunning());
    EXPECT_TRUE(noServer.current(0, untitled).empty());

    TerminalList noWindows(std::make_shared<FakeWindowServer>(std::vector<ServerWindow> {}), terminalRunning());
    EXPECT_TRUE(noWindows.current(0, untitled).empty());
}

TEST(TerminalListBounds, OfOneWindow)
{
    ServerWindow dockTwin = terminalWindow(9, "dock");
    dockTwin.layer = 1;
    dockTwin.bounds = WindowBounds { 1, 1, 100, 100 };
    ServerWindow noOrigin = terminalWindow(11, "a");
    noOrigin.bounds = WindowBounds { std::nullopt, 35, 640, 480 };
    ServerWindow small = terminalWindow(12, "b");
    small.bounds = WindowBounds { 0, 0, 39, 480 };
    ServerWindow noBounds = terminalWindow(13, "c");
    noBounds.bounds.reset();
    auto server = std::make_shared<FakeWindowServer>(
        std::vector<ServerWindow> { dockTwin, terminalWindow(9, "x"), noOrigin, small, noBounds });
    TerminalList list(server, terminalRunning());

    EXPECT_EQ(list.bounds(0x8000'0009), std::nullopt);
    EXPECT_EQ(server->reads(), 0) << "a synthetic id reads nothing";

    // The entry with the number in another layer is passed over.
    EXPECT_EQ(list.bounds(9), RectF(10, 20, 400, 300));
    EXPECT_EQ(list.bounds(11), RectF(0, 35, 640, 480));
    EXPECT_EQ(list.bounds(12), std::nullopt);
    EXPECT_EQ(list.bounds(13), std::nullopt);
    EXPECT_EQ(list.bounds(14), std::nullopt);

    TerminalList noServer(std::make_shared<FakeWindowServer>(std::nullopt), terminalRunning());
    EXPECT_EQ(noServer.bounds(9), std::nullopt);
}

// Holds every read until the test opens the gate.
class GatedWindowServer : public FakeWindowServer {
public:
    using FakeWindowServer::FakeWindowServer;

    std::optional<std::vector<ServerWindow>> windows() const override
    {
        std::unique_lock lock(m_gateMutex);
        m_entered = true;
        m_opened.notify_all();
        m_opened.wait(lock, [this] { return m_open; });
        return FakeWindowServer::windows();
    }
    // Blocks until a read waits at the gate.
    void awaitRead()
    {
        std::unique_lock lock(m_gateMutex);
        m_opened.wait(lock, [this] { return m_entered; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    mutable std::mutex m_gateMutex;
    mutable std::condition_variable m_opened;
    mutable bool m_entered = false;
    bool m_open = false;
};

TEST(TerminalListRequest, OneReadInFlightAnswersOnTheMainThread)
{
    auto server = std::make_shared<GatedWindowServer>(std::vector<ServerWindow> { terminalWindow(3, "build") });
    TerminalList list(server, terminalRunning());

    int firstCalls = 0, secondCalls = 0;
    std::vector<TerminalWindow> received;
    QThread* answeredOn = nullptr;
    list.request(1512, [&](std::vector<TerminalWindow> windows) {
        ++firstCalls;
        received = std::move(windows);
        answeredOn = QThread::currentThread();
    });
    list.request(1512, [&](std::vector<TerminalWindow>) { ++secondCalls; });
    server->open();

    ASSERT_TRUE(QTest::qWaitFor([&] { return firstCalls > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(server->reads(), 1);
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
    std::vector<TerminalWindow> expected { { 3, "build" } };
    EXPECT_EQ(received, expected);

    // Once answered, the next request reads again, and nameless windows get the localised text.
    ServerWindow unnamed = terminalWindow(4, "");
    server->setWindows(std::vector<ServerWindow> { unnamed });
    list.request(1512, [&](std::vector<TerminalWindow> windows) { received = std::move(windows), ++secondCalls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondCalls > 0; }, 10000));
    EXPECT_EQ(server->reads(), 2);
    std::vector<TerminalWindow> untitledRow { { 4, L(QStringLiteral("终端")) } };
    EXPECT_EQ(received, untitledRow);
}

TEST(TerminalListRequest, AnswerDroppedWhenTheListIsGone)
{
    auto server = std::make_shared<GatedWindowServer>(std::vector<ServerWindow> { terminalWindow(3, "build") });
    bool called = false;
    std::thread opener;
    {
        TerminalList list(server, terminalRunning());
        list.request(0, [&](std::vector<TerminalWindow>) { called = true; });
        server->awaitRead();
        // The list goes while its read waits; the read finishes first, and its answer reaches no one.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            server->open();
        });
    }
    opener.join();
    EXPECT_EQ(server->reads(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}
