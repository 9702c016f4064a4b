/*
 * Exercises the shelf's panel, its rows and its drop view as real widgets over a real store and
 * preferences in a temporary directory, with fakes for the drag, the probe and the pointer. The
 * runtime is built with the fixture, while panel() builds the widgets on first use, so a test can
 * fill the store beforehand. Changes enter through the runtime, the store, the preferences or
 * events sent straight to a widget, and come back as visibility, geometry, rendered pixels or
 * recorded calls. RowFixture adds one stored file and its row for the drag and double-click tests.
 */
#include "foundation/L10n.h"
#include "platform/FileReveal.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "shelf/DragProbe.h"
#include "shelf/FileShelfDropView.h"
#include "shelf/FileShelfPanelContent.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"
#include "support/FakeFileManager.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// Replaces the modal drag: exec records the URLs and returns `answer` at once, so whatever the row
// does after a drag has happened by the time the mouse move has been delivered.
class FakeStarter final : public FileShelfDragStarter {
public:
    Qt::DropAction answer = Qt::CopyAction;
    std::vector<QList<QUrl>> drags;
    bool markedRow = false;
    Qt::DropAction exec(QWidget* source, QMimeData* data, const QPixmap&) override
    {
        drags.push_back(data->urls());
        // Read while exec runs, so the row has to carry its marker before it starts the drag;
        // marking it afterwards would leave this false.
        markedRow = source->property(FileShelfDrag::rowMarker).toBool();
        // The fake takes over the mime data and frees it, as QDrag does with the data given to it.
        // The URLs were copied into `drags` first, so nothing refers to it later.
        delete data;
        return answer;
    }
};

// The order of the members matters: they are destroyed from last to first, so the panel goes
// before the runtime, store and preferences it was built on, and the directory goes after
// everything that keeps a file in it.
struct PanelFixture : ::testing::Test {
    TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    FileShelfPrefs prefs { defaults };
    FileShelfStore store { dir.file("data/file-shelf.json"), storeEnv() };
    std::unique_ptr<FileShelfRuntime> runtime;
    std::shared_ptr<FakeStarter> starter = std::make_shared<FakeStarter>();
    std::vector<std::string> revealed;
    // The answer to the row's altHeld question. The lambda reads it at the time of asking, so a
    // test can change it after the row exists.
    bool altAtEnd = false;
    QStringList picked;
    std::unique_ptr<FileShelfPanelContent> content;

    // Static because it runs while the store member is being initialised and needs nothing of the
    // fixture. The clock stands still at the same second that the tests pass to add, so new items
    // have age zero.
    static FileShelfStore::Environment storeEnv()
    {
        FileShelfStore::Environment env;
        env.now = [] { return 1'700'000'000.0; };
        env.post = [](FileShelfStore&) {};
        return env;
    }

    // The result points at fixture members and its lambdas hold `this`, so a row built from it
    // must not outlive the fixture.
    FileShelfRowDragView::Environment rowEnv()
    {
        FileShelfRowDragView::Environment env;
        env.store = &store;
        env.prefs = &prefs;
        env.starter = starter;
        env.reveal = [this](const std::string& path) { revealed.push_back(path); };
        env.altHeld = [this] { return altAtEnd; };
        return env;
    }

    PanelFixture()
    {
        // Fixed before any text is produced, because a later test compares a message with its
        // Chinese wording.
        L10n::set(AppLanguage::zhHans);
        prefs.setEnabled(true);
        FileShelfRuntime::Environment env;
        env.prefs = &prefs;
        env.store = &store;
        env.probe = std::make_shared<FakeDragProbe>();
        env.pointer = std::make_shared<FakePointerSource>();
        env.uptime = [] { return 1.0; };
        env.wallNow = [] { return 1'700'000'000.0; };
        env.pickedShortcuts = [this] { return picked; };
        runtime = std::make_unique<FileShelfRuntime>(env);
    }

    // Builds the panel once and hands out the same one afterwards. It is shown and given a turn of
    // the event loop, because isVisible and the geometry mean nothing before that. After
    // content.reset() the next call builds a new panel from the store as it then is.
    FileShelfPanelContent& panel()
    {
        if (!content) {
            // An orange accent, strong in red and weak in blue; the pixel tests rely on that
            // difference.
            FileShelfPanelContent::Style style { QColor::fromRgbF(0.973f, 0.525f, 0.165f), QFont(), QFont(), QFont() };
            content = std::make_unique<FileShelfPanelContent>(*runtime, store, prefs, style, rowEnv());
            // The rendered images and the expected tray position use the same 358 by 258, so a
            // change here has to be made there as well.
            content->resize(358, 258);
            content->show();
            QApplication::processEvents();
        }
        return *content;
    }

    // Writes a real file, whose content is its own name, before it returns the URL. The row tests
    // depend on the file being there until they remove it themselves.
    QUrl file(const std::string& name)
    {
        dir.write("files/" + name, name);
        return ShelfPaths::fileUrl(dir.file("files/" + name));
    }

    // Keeps the two button arguments as Qt reports them: a move has no button that caused it but
    // the left one held, and a release names the left button with none held. sendEvent delivers at
    // once, so the next line of a test can check the effect.
    static void send(QWidget* widget, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(widget, &event);
    }
};

using FileShelfPanelTest = PanelFixture;

// The tint depends on both the content and the highlight: 0.08 and 0.23 with the prompt showing, 0
// and 0.16 with the list. The "zip" highlight belongs to a tray tile, so the body stays at 0.
TEST_F(FileShelfPanelTest, TheBodyTintFollowsTheStoreHighlight)
{
    panel();
    EXPECT_TRUE(panel().prompt()->isVisible());
    EXPECT_DOUBLE_EQ(panel().bodyTint(), 0.08);
    runtime->setHighlight(QStringLiteral("store"));
    EXPECT_DOUBLE_EQ(panel().bodyTint(), 0.23);
    runtime->setHighlight(std::nullopt);

    ASSERT_TRUE(store.add({ file("a.txt") }, 1'700'000'000.0));
    // Gives the panel a turn of the event loop to exchange the prompt for the list before
    // visibility is read.
    QApplication::processEvents();
    EXPECT_FALSE(panel().prompt()->isVisible());
    EXPECT_TRUE(panel().list()->isVisible());
    EXPECT_DOUBLE_EQ(panel().bodyTint(), 0);
    runtime->setHighlight(QStringLiteral("store"));
    EXPECT_DOUBLE_EQ(panel().bodyTint(), 0.16);
    runtime->setHighlight(QStringLiteral("zip"));
    EXPECT_DOUBLE_EQ(panel().bodyTint(), 0);
}

TEST_F(FileShelfPanelTest, ThePromptIsDrawnInTheAccentAtItsTint)
{
    panel();
    QImage quiet(358, 258, QImage::Format_ARGB32_Premultiplied);
    // Both images start from the same black, so a difference between them comes from the
    // highlight. Painted over plain black, going from 0.08 to 0.23 of a red near 248 adds about
    // 37, which clears the margin of 20.
    quiet.fill(Qt::black);
    panel().render(&quiet);
    runtime->setHighlight(QStringLiteral("store"));
    QImage lit(358, 258, QImage::Format_ARGB32_Premultiplied);
    lit.fill(Qt::black);
    panel().render(&lit);
    // A point of the prompt's background away from its texts.
    QPoint at = panel().prompt()->geometry().topLeft() + QPoint(20, 8);
    QColor before = quiet.pixelColor(at);
    QColor after = lit.pixelColor(at);
    EXPECT_GT(after.red(), before.red() + 20) << "deeper orange while files are over the list";
    // Red has to grow faster than blue. A plain lightening towards white would pass the check on
    // red alone but not this one.
    EXPECT_GT(after.red() - after.blue(), before.red() - before.blue());
}

TEST_F(FileShelfPanelTest, StatusShowsTheMessageOrTheSpinner)
{
    panel();
    EXPECT_FALSE(panel().spinner()->isVisible());
    runtime->setActing(true);
    EXPECT_TRUE(panel().spinner()->isVisible());
    // Acting is still true here, so the spinner would show if the message did not take precedence.
    // The markup in the text gives the plain-text check below something to get wrong.
    store.setMessage(QStringLiteral("<b>x</b> failed"));
    EXPECT_FALSE(panel().spinner()->isVisible()) << "a message hides the spinner";
    EXPECT_TRUE(panel().messageLabel()->isVisible());
    EXPECT_EQ(panel().messageLabel()->textFormat(), Qt::PlainText);
    // The height is capped at two lines of the label's own font, so a long message cannot push the
    // rest of the panel away.
    EXPECT_LE(panel().messageLabel()->maximumHeight(), 2 * panel().messageLabel()->fontMetrics().lineSpacing());
}

// Two coordinate systems meet here: tiles() counts y upwards from the panel's bottom, widgets
// count downwards from its top. The tray's upper edge at 50 is therefore 258 - 50 = 208 for the
// widget.
TEST_F(FileShelfPanelTest, TheTrayMatchesTheDropTargets)
{
    panel();
    EXPECT_FALSE(panel().tray()->isVisible());
    runtime->setActionTray(true);
    QApplication::processEvents();
    ASSERT_TRUE(panel().tray()->isVisible());
    // The tray is 12…50 points above the bottom and 334 wide from x = 12, as target(at:) assumes.
    EXPECT_EQ(panel().tray()->geometry(), QRect(12, 258 - 50, 334, 38));
    auto two = runtime->tiles();
    ASSERT_EQ(two.size(), 2u);
    // Two tiles share the 334 points with a gap of 8: (334 - 8) / 2 = 163, and the second starts
    // at 12 + 163 + 8 = 183.
    EXPECT_EQ(two[0].second, (RectF { 12, 12, 163, 38 }));
    EXPECT_EQ(two[1].second, (RectF { 183, 12, 163, 38 }));
    prefs.setShortcut(QStringLiteral("A very long shortcut name that cannot fit in one tile"));
    // Choosing a shortcut is not enough for a third tile; its name must also be among the picked
    // ones.
    picked = { prefs.shortcut() };
    auto three = runtime->tiles();
    ASSERT_EQ(three.size(), 3u);
    // With three tiles there are two gaps: (334 - 16) / 3 = 106, and the third starts at 12 + 2 *
    // (106 + 8) = 240.
    EXPECT_EQ(three[2].second, (RectF { 240, 12, 106, 38 }));
    // The long name is cut on one line: the tray draws, and its text stays inside the tile.
    QImage image(358, 258, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    panel().render(&image);
    // x = 352 lies just right of the last tile, which ends at 346, and 31 is the tray's middle
    // height, where a name running over the edge would leave bright pixels.
    QColor margin = image.pixelColor(352, 258 - 31);
    EXPECT_LT(margin.red(), 80) << "the name stays inside its tile";
    // Inside the third tile, 5 points from its left edge and 3 above its bottom, away from the
    // line of text, so the colour is the tile's own.
    QColor tile = image.pixelColor(245, 258 - 15);
    EXPECT_GT(tile.red(), margin.red()) << "the tile is tinted";
}

TEST_F(FileShelfPanelTest, UndoShowsOnlyWhileARemovalCanBeUndone)
{
    ASSERT_TRUE(store.add({ file("a.txt") }, 1'700'000'000.0));
    panel();
    EXPECT_FALSE(panel().undoButton()->isVisible());
    // This removal, made with `true`, leaves something to undo. The button has to appear without a
    // turn of the event loop, and the click below both restores the item and hides it again.
    ASSERT_TRUE(store.remove(store.items()[0].id, true));
    EXPECT_TRUE(panel().undoButton()->isVisible());
    panel().undoButton()->click();
    EXPECT_EQ(store.items().size(), 1u);
    EXPECT_FALSE(panel().undoButton()->isVisible());
}

TEST_F(FileShelfPanelTest, NamesAreShownLiterally)
{
    ASSERT_TRUE(store.add({ file("<b>x") }, 1'700'000'000.0));
    panel();
    auto rows = panel().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rows[0]->label()->text(), QStringLiteral("<b>x"));

    // A name as a list file may hold it, with markup that a file name could not carry.
    FileShelfItem item = store.items()[0];
    item.name = QStringLiteral("<b>x</b>");
    // Built straight from the changed item, since the store still holds the name that came from
    // the file.
    FileShelfRowDragView row(item, rowEnv());
    row.resize(300, 28);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(row.label()->text(), QStringLiteral("<b>x</b>"));
    // Qt guesses whether a tool tip is rich text, so the name is escaped there, while the label is
    // set to plain text and holds it unchanged.
    EXPECT_TRUE(row.toolTip().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
}

TEST_F(FileShelfPanelTest, ALongShelfShowsItsFirstRowsAtOnceAndTheRestSoonAfter)
{
    std::vector<QUrl> urls;
    for (int i = 0; i < 40; ++i)
        urls.push_back(file("f" + std::to_string(i)));
    ASSERT_TRUE(store.add(urls, 1'700'000'000.0));
    FileShelfPanelContent::Style style { QColor(Qt::red), QFont(), QFont(), QFont() };
    // Built directly and not through panel(), which runs the event loop and could add further rows
    // before the first count is taken.
    FileShelfPanelContent fresh(*runtime, store, prefs, style, rowEnv());
    EXPECT_EQ(fresh.rows().size(), std::size_t(FileShelfPanelContent::firstRows));
    // The limit of 20 turns makes a panel that stops adding rows fail the next check instead of
    // hanging the test.
    for (int turn = 0; turn < 20 && fresh.rows().size() < 40; ++turn)
        QApplication::processEvents();
    auto rows = fresh.rows();
    ASSERT_EQ(rows.size(), 40u);
    // The file given last stands first, and rows added in later turns must keep that order down to
    // f0.
    EXPECT_EQ(rows.front()->item().name, QStringLiteral("f39"));
    EXPECT_EQ(rows.back()->item().name, QStringLiteral("f0"));
}

TEST_F(FileShelfPanelTest, TheCloseButtonClosesTheShelf)
{
    panel();
    // The fixture sets no makePanel, so there is no window to look at; the tray going off is the
    // sign that the button closed the shelf.
    runtime->setActionTray(true);
    panel().closeButton()->click();
    EXPECT_FALSE(runtime->actionTray());
}

struct RowFixture : PanelFixture {
    // Owned by the panel, so it is invalid after content.reset() until makeRow() runs again.
    FileShelfRowDragView* row = nullptr;

    // Stores its result in `row` because gtest's ASSERT macros can be used only in functions that
    // return void.
    void makeRow()
    {
        ASSERT_TRUE(store.add({ file("a.txt") }, 1'700'000'000.0));
        panel();
        auto rows = panel().rows();
        ASSERT_EQ(rows.size(), 1u);
        row = rows[0];
    }

    // Press at (10, 10), then move by `distance` to the right.
    void dragBy(double distance, Qt::KeyboardModifiers atPress = Qt::NoModifier, Qt::KeyboardModifiers atStart = Qt::NoModifier)
    {
        // The press and the move carry separate modifiers, so a test can hold Alt at exactly one
        // of the two moments. No release follows, so a further move still belongs to the same
        // press.
        send(row, QEvent::MouseButtonPress, { 10, 10 }, atPress);
        send(row, QEvent::MouseMove, { 10 + distance, 10 }, atStart);
    }
};

using FileShelfRowTest = RowFixture;

TEST_F(FileShelfRowTest, ADragStartsAtFivePointsAndOpensTheFileOnce)
{
    makeRow();
    dragBy(4.9);
    EXPECT_TRUE(starter->drags.empty());
    // The distance counts from the press at x = 10: 15 is exactly 5 away and starts the drag,
    // although it is only 0.1 from the previous move.
    send(row, QEvent::MouseMove, { 15, 10 });
    ASSERT_EQ(starter->drags.size(), 1u);
    EXPECT_EQ(starter->drags[0], (QList<QUrl> { ShelfPaths::fileUrl(dir.file("files/a.txt")) }));
    EXPECT_TRUE(starter->markedRow);
    send(row, QEvent::MouseMove, { 30, 10 });
    EXPECT_EQ(starter->drags.size(), 1u) << "one attempt per press";
}

// A dragged file leaves the shelf only if the drop was taken, the preference is on and Alt was up
// at the press, at the start and at the end. Each case that keeps the file changes one of these
// from the first case.
TEST_F(FileShelfRowTest, RemovalAfterADrag)
{
    struct Case {
        const char* name;
        Qt::DropAction result;
        bool altAtPress;
        bool altAtStart;
        bool altAtEnd;
        bool preference;
        bool removed;
    };
    const Case cases[] = {
        { "copied, preference on", Qt::CopyAction, false, false, false, true, true },
        { "copied, preference off", Qt::CopyAction, false, false, false, false, false },
        { "refused", Qt::IgnoreAction, false, false, false, true, false },
        { "Alt at the press", Qt::CopyAction, true, false, false, true, false },
        { "Alt at the start", Qt::CopyAction, false, true, false, true, false },
        { "Alt at the end", Qt::CopyAction, false, false, true, true, false },
    };
    for (const auto& c : cases) {
        // The old panel goes first, so that makeRow() builds a new one holding a single row.
        content.reset();
        // Loops over a copy, because remove changes the list that items() refers to.
        for (const auto& item : std::vector<FileShelfItem>(store.items()))
            store.remove(item.id, false);
        // canUndo is checked below, so undo left from clearing up or from the previous case must
        // not count.
        store.clearUndo();
        makeRow();
        starter->answer = c.result;
        altAtEnd = c.altAtEnd;
        prefs.setRemoveAfterDrag(c.preference);
        // 6 points is past the threshold of 5. The fake drag returns at once, so the store can be
        // checked straight after this call.
        dragBy(6, c.altAtPress ? Qt::AltModifier : Qt::NoModifier, c.altAtStart ? Qt::AltModifier : Qt::NoModifier);
        EXPECT_EQ(store.items().empty(), c.removed) << c.name;
        EXPECT_EQ(store.canUndo(), c.removed) << c.name;
        // Lets the panel deal with the store's change before the next case destroys it.
        QApplication::processEvents();
    }
}

TEST_F(FileShelfRowTest, AnUnreachableFileGivesItsMessageAndNoDragOrReveal)
{
    makeRow();
    // The file goes after its row was made, so the store still lists an item whose file no longer
    // exists.
    ASSERT_EQ(::unlink(dir.file("files/a.txt").c_str()), 0);
    send(row, QEvent::MouseButtonDblClick, { 10, 10 });
    ASSERT_TRUE(store.message());
    EXPECT_TRUE(store.message()->startsWith(QStringLiteral("打不开暂存文件："))) << store.message()->toStdString();
    EXPECT_TRUE(revealed.empty());
    // Cleared so that the message found below can come only from the attempted drag.
    store.setMessage(std::nullopt);
    dragBy(6);
    EXPECT_TRUE(starter->drags.empty());
    EXPECT_TRUE(store.message());
    EXPECT_EQ(store.items().size(), 1u);
}

TEST_F(FileShelfRowTest, ADoubleClickRevealsTheFile)
{
    makeRow();
    send(row, QEvent::MouseButtonDblClick, { 10, 10 });
    // The row passes on a plain path, not a file URL.
    EXPECT_EQ(revealed, (std::vector<std::string> { dir.file("files/a.txt") }));
}

// The whole way to the desktop's file manager: the row's double click reaches ShowItems on the bus.
TEST_F(FileShelfRowTest, ADoubleClickAsksTheFileManagerOnTheBus)
{
    testsupport::PrivateBus bus;
    // Without a bus daemon there is nothing to talk to, so the test is skipped, not failed.
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon did not start";
    testsupport::FakeFileManager manager;
    // The name, and the object below, must be registered before the double click, or the call
    // would find no receiver.
    ASSERT_TRUE(bus.connection().registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(bus.connection().registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    QDBusConnection caller = bus.connect(QStringLiteral("shelf"));
    std::vector<QUrl> folders;
    auto env = rowEnv();
    // Swaps the recording reveal for the real one. The lambda refers to locals, which is sound
    // because the view is declared after them and destroyed before them.
    env.reveal = [&](const std::string& path) {
        FileReveal::reveal(QFile::decodeName(QByteArray::fromStdString(path)), caller,
            [&](const QUrl& folder) { folders.push_back(folder); });
    };
    dir.write("files/a b#1.txt", "x");
    ASSERT_TRUE(store.add({ ShelfPaths::fileUrl(dir.file("files/a b#1.txt")) }, 1'700'000'000.0));
    FileShelfRowDragView view(store.items().front(), env);
    view.resize(300, 48);
    send(&view, QEvent::MouseButtonDblClick, { 10, 10 });
    // The fake manager lives in this process, so the wait has to run the event loop for the call
    // to reach it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 30000));
    // The space and the hash travel escaped, so the file manager reads the name back whole.
    EXPECT_EQ(manager.shown.join('|').toStdString(), "file://" + dir.file("files/a%20b%231.txt"));
    EXPECT_TRUE(folders.empty()) << "the file manager answered, so no folder opens";
}

TEST_F(FileShelfPanelTest, TheDropViewHighlightsAndClears)
{
    FileShelfDropView drops(*runtime);
    drops.resize(358, 258);
    QMimeData data;
    data.setUrls({ file("a.txt") });
    // Widget y runs downwards: 100 is 158 above the bottom, well over the tray, so the target is
    // the store.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drops, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(runtime->highlight(), QStringLiteral("store"));
    runtime->setActionTray(true);
    // 258 - 30 is 30 above the bottom and x = 20 lies in the first tile (12 to 175), so the
    // highlight moves from the store to "airDrop".
    QDragMoveEvent move(QPoint(20, 258 - 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drops, &move);
    EXPECT_EQ(runtime->highlight(), QStringLiteral("airDrop"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&drops, &leave);
    EXPECT_FALSE(runtime->highlight());

    prefs.setEnabled(false);
    QDragEnterEvent off(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drops, &off);
    EXPECT_FALSE(off.isAccepted());
    EXPECT_FALSE(runtime->highlight());
    // Qt does not send a drop after a refused enter; sending one by hand shows that the drop
    // checks the preference itself.
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drops, &drop);
    EXPECT_TRUE(store.items().empty());
}

}
