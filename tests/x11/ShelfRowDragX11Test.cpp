#include "BuildPaths.h"
#include "platform/UserDefaults.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRowDragView.h"
#include "shelf/FileShelfStore.h"
#include "shelf/ShelfFiles.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Counts the presses a widget receives.
class PressWatch final : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

// The user's hand, one xdotool step at a time: each step is sent once the one before it has taken
// effect, however slow the machine, never on a fixed timetable. It runs from a timer, so it goes on
// inside the loop Qt runs while the drag lasts.
class Hand {
public:
    struct Step {
        const char* what;
        std::vector<std::string> xdotool;
        // The step took effect.
        std::function<bool()> done;
    };

    explicit Hand(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
        m_timer.start(20);
    }

    // The step waited for now, or nothing once all took effect.
    const char* waitingFor() const { return m_next < m_steps.size() ? m_steps[m_next].what : nullptr; }
    bool failed() const { return m_failed; }

private:
    void turn()
    {
        while (m_next < m_steps.size()) {
            Step& step = m_steps[m_next];
            if (!m_sent) {
                m_sent = true;
                std::vector<std::string> argv { "xdotool" };
                argv.insert(argv.end(), step.xdotool.begin(), step.xdotool.end());
                if (testsupport::runTool(argv).exitCode != 0) {
                    m_failed = true;
                    m_timer.stop();
                    return;
                }
            }
            if (!step.done())
                return;
            ++m_next;
            m_sent = false;
        }
        m_timer.stop();
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_sent = false;
    bool m_failed = false;
    QTimer m_timer;
};

// A real drag under X: xdotool holds the button on a shelf row and carries it into another program's
// window, which takes the drop over XDND. What arrives is what a file manager or an editor would get.
TEST(ShelfRowDragOnX11, AFileDraggedIntoAnotherProgramArrivesAsACopiedUriList)
{
    ASSERT_TRUE(testsupport::hasProgram("xdotool"));
    testsupport::TempDir dir;
    dir.write("files/report 1.txt", "figures");
    UserDefaults defaults(dir.file("defaults.json"));
    FileShelfPrefs prefs(defaults);
    prefs.setEnabled(true);
    prefs.setRemoveAfterDrag(true);
    FileShelfStore::Environment storeEnv;
    storeEnv.now = [] { return 1'700'000'000.0; };
    storeEnv.post = [](FileShelfStore&) {};
    FileShelfStore store(dir.file("data/file-shelf.json"), storeEnv);
    const QUrl url = ShelfPaths::fileUrl(dir.file("files/report 1.txt"));
    ASSERT_TRUE(store.add({ url }, 1'700'000'000.0));

    FileShelfRowDragView::Environment env;
    env.store = &store;
    env.prefs = &prefs;
    env.starter = FileShelfDragStarter::system();
    env.altHeld = [] { return false; };
    FileShelfRowDragView row(store.items().front(), env);
    row.setGeometry(40, 40, 300, 48);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row, 30000));
    PressWatch watch;
    row.installEventFilter(&watch);

    QProcess target;
    target.start(QStringLiteral(TARNLIGHT_DROP_TARGET), { "500", "40", "300", "200" });
    ASSERT_TRUE(target.waitForStarted(30000));
    QByteArray said;
    auto hear = [&] {
        said += target.readAllStandardOutput();
        return said;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return hear().contains("ready"); }, 30000))
        << "the drop target never showed its window";
    auto overs = [&] { return hear().count("over\n"); };

    // A drop lands only where the target has answered the drag's position, so the hand lets go only
    // after the target took a second position: by then the answer to the first is on its way back.
    Hand hand({
        { "the press on the row", { "mousemove", "60", "64", "mousedown", "1" }, [&] { return watch.presses == 1; } },
        { "the drag to start", { "mousemove", "80", "64", "mousemove", "200", "100" },
            [&] { return row.findChild<QDrag*>() != nullptr; } },
        { "the target to take the drag", { "mousemove", "600", "120" }, [&] { return overs() >= 1; } },
        { "the target to take a second position", { "mousemove", "610", "130" }, [&] { return overs() >= 2; } },
        { "the drop", { "mouseup", "1" }, [&] { return target.state() == QProcess::NotRunning; } },
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hand.waitingFor() || hand.failed(); }, 60000))
        << "the drag stopped waiting for " << hand.waitingFor() << "; the target said: " << said.toStdString();
    ASSERT_FALSE(hand.failed()) << "xdotool failed";
    // The target quit on the drop; all it said is read.
    target.waitForFinished(0);
    hear();

    const QList<QByteArray> lines = said.trimmed().split('\n');
    EXPECT_TRUE(lines.contains("action copy")) << said.toStdString();
    bool uriList = false;
    for (const QByteArray& line : lines)
        if (line.startsWith("formats ") && line.split(' ').contains("text/uri-list"))
            uriList = true;
    EXPECT_TRUE(uriList) << said.toStdString();
    EXPECT_TRUE(lines.contains("url " + url.toEncoded())) << said.toStdString();

    // Copied out with the preference on: the shelf lets the file go, with an undo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.items().empty(); }, 30000));
    EXPECT_TRUE(store.canUndo());
}

}
