#include "BuildPaths.h"
#include "platform/UserDefaults.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRowDragView.h"
#include "shelf/FileShelfStore.h"
#include "shelf/ShelfFiles.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));

    QProcess target;
    target.start(QStringLiteral(TARNLIGHT_DROP_TARGET), { "500", "40", "300", "200" });
    ASSERT_TRUE(target.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.readAllStandardOutput().contains("ready"); }, 10000))
        << "the drop target never showed its window";

    // The drag runs in a loop of Qt's own inside the row's mouse handler, so xdotool must already be
    // moving the pointer by then: it runs on its own while this test keeps the event loop turning.
    QProcess pointer;
    pointer.start(QStringLiteral("xdotool"),
        { "mousemove", "60", "64", "sleep", "0.3", "mousedown", "1", "sleep", "0.2", "mousemove", "70", "64",
            "sleep", "0.2", "mousemove", "200", "100", "sleep", "0.2", "mousemove", "600", "120", "sleep", "0.3",
            "mousemove", "610", "130", "sleep", "0.3", "mouseup", "1" });
    ASSERT_TRUE(pointer.waitForStarted(5000));
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += target.readAllStandardOutput();
            return target.state() == QProcess::NotRunning;
        },
        15000))
        << "no drop reached the other program; it said: " << said.toStdString();
    said += target.readAllStandardOutput();
    pointer.waitForFinished(5000);

    const QList<QByteArray> lines = said.trimmed().split('\n');
    EXPECT_TRUE(lines.contains("action copy")) << said.toStdString();
    bool uriList = false;
    for (const QByteArray& line : lines)
        if (line.startsWith("formats ") && line.split(' ').contains("text/uri-list"))
            uriList = true;
    EXPECT_TRUE(uriList) << said.toStdString();
    EXPECT_TRUE(lines.contains("url " + url.toEncoded())) << said.toStdString();

    // Copied out with the preference on: the shelf lets the file go, with an undo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.items().empty(); }, 5000));
    EXPECT_TRUE(store.canUndo());
}

}
