/*
 * Drives the shortcuts store and its widget against a fake command tool, with no real shortcut
 * run. The fixture gives the store an environment that counts saves and posts, collects log lines
 * and queues timers, so a test decides when a delayed step happens. Requests are answered by the
 * tool's handler on a worker, and the tests wait in the event loop until the store has taken in
 * the result. Runs can be held open by name, which lets a test look at the running state before
 * choosing how the run ends. Layout is checked through the widget's pill rectangles, and drawing
 * through a surface that records each call.
 */
#include "foundation/DrawOpacity.h"
#include "foundation/L10n.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/RecordingSurface.h"
#include "platform/ShortcutsTool.h"
#include "support/TempDir.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetStore.h"
#include "widgets/shortcuts/ShortcutsStore.h"
#include "widgets/shortcuts/ShortcutsWidget.h"

#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace {

using Kind = RecordingSurface::Kind;
using Output = ShortcutsTool::Output;

// A run the test holds open until it says how it ended.
class HeldRuns {
public:
    // On the run's worker. The test may finish the run before the worker gets here.
    Output wait(const QString& name)
    {
        // Whichever of `wait` and `finish` comes first creates the promise through operator[], and
        // the other finds it under the same name. That makes their order irrelevant.
        std::future<Output> future;
        {
            std::lock_guard lock(m_mutex);
            future = m_promises[name].get_future();
        }
        // Blocks with the lock released; holding it here would keep `finish` from ever setting the
        // value.
        Output output = future.get();
        std::lock_guard lock(m_mutex);
        // A promise delivers only once, so it is removed to let a later run of the same name start
        // with a new one.
        m_promises.erase(name);
        return output;
    }
    void finish(const QString& name, Output output)
    {
        // The lock is held across set_value, so the woken worker cannot erase the promise until
        // the call is done. Call this once per run: setting a value twice on one promise throws.
        std::lock_guard lock(m_mutex);
        m_promises[name].set_value(std::move(output));
    }

private:
    std::mutex m_mutex;
    std::map<QString, std::promise<Output>> m_promises;
};

class ShortcutsTest : public ::testing::Test {
protected:
    ShortcutsTest()
    {
        WidgetStore::resetGuards();
        make();
        // The widget gets a function that looks up `store` at each call, not a reference to one
        // store, so it follows along when `make` puts a new store in place.
        widget = std::make_unique<ShortcutsWidget>(
            WidgetRegistry::fields(WidgetKind::shortcuts), [this]() -> ShortcutsStore& { return *store; });
        // This hook is static and captures the fixture, so the destructor resets WidgetHost before
        // the fixture goes away.
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
    }
    ~ShortcutsTest() override
    {
        // Every test finishes the runs it holds; their results find no store and are dropped.
        store.reset();
        WidgetHost::reset();
        WidgetStore::resetGuards();
    }

    void make()
    {
        // Used for the first store and again by tests that want a reload. The counters, logs and
        // timers belong to the fixture and carry on across stores.
        ShortcutsStore::Environment env;
        env.tool = tool;
        env.save = [this](const ShortcutsFile& file) {
            ++saves;
            // Counts the save and also writes it to the temporary folder, which is what lets a
            // second `make` read back what the first store saved.
            WidgetStore::save(file, ShortcutsStore::fileName);
        };
        env.post = [this] { ++posts; };
        env.log = [this](const QString& line) { logs.push_back(line); };
        // Nothing here waits for real time: the delay is recorded and the work is kept until
        // `fireTimer`.
        env.after = [this](double seconds, std::function<void()> work) {
            timers.push_back({ seconds, std::move(work) });
        };
        store = std::make_unique<ShortcutsStore>(env);
    }

    // The tool answers every request at once with this.
    void answer(Output output)
    {
        tool->setHandler([output](const QStringList&) { return output; });
    }
    // Runs wait for HeldRuns::finish; listings answer `list`.
    void hold(Output list = {})
    {
        // Listings and runs go through the same handler, told apart by the first argument. `value`
        // gives an empty string for a missing argument, so a short list falls through to the
        // listing answer.
        tool->setHandler([this, list](const QStringList& arguments) {
            return arguments.value(0) == QLatin1String("run") ? held.wait(arguments.value(1)) : list;
        });
    }

    void listAndWait()
    {
        // The request returns before the tool has answered. qWaitFor keeps the event loop turning,
        // which lets the outcome reach the store, and gives up after 30 seconds.
        store->refreshList();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    }
    void runAndWait(const QString& name)
    {
        // The state is already `running` when this returns, so the wait below cannot pass on the
        // state from before the run.
        store->runShortcut(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->runs().value(name) != ShortcutsStore::running; }, 30000));
    }
    // Runs the earliest pending single shot.
    void fireTimer()
    {
        ASSERT_FALSE(timers.empty());
        // Taken out of the list before it is called, because the work may queue another timer, and
        // growing the vector would move the function that is being run.
        auto work = std::move(timers.front().second);
        timers.erase(timers.begin());
        work();
    }

    void pick(std::initializer_list<const char*> names)
    {
        // Each name is a separate setPicked call, so picking three names adds three saves and
        // three posts.
        for (const char* name : names)
            store->setPicked(QString::fromUtf8(name), true);
    }

    RecordingSurface record(SizeF size, Placement placement = Placement::body, std::optional<PointF> pointer = {},
        double hover = 0, double scale = 1)
    {
        WidgetCanvas canvas;
        // Widget rectangles count y down from the top of the card, while the recorded bounds count
        // up from the bottom. The card's top edge therefore sits at its full height.
        canvas.topY = size.height * scale;
        canvas.scaleX = scale;
        canvas.scaleY = scale;
        canvas.pointer = pointer;
        canvas.hoverAmount = hover;
        RecordingSurface surface;
        widget->draw(surface, canvas, placement, size, ctx);
        return surface;
    }

    static double pillWidth(const QString& name)
    {
        // The width rounds up to a whole point and adds 30 for everything beside the name: a
        // measured 41.2 gives 42 + 30 = 72.
        return std::ceil(measureText(name, ShortcutsWidget::pillFont()).width) + 30;
    }

    testsupport::TempDir dir;
    // Built from `dir`, so it has to stay below it.
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    std::shared_ptr<FakeShortcutsTool> tool = std::make_shared<FakeShortcutsTool>();
    HeldRuns held;
    std::unique_ptr<ShortcutsStore> store;
    std::unique_ptr<ShortcutsWidget> widget;
    std::vector<SettingsPane> opened;
    std::vector<QString> logs;
    std::vector<std::pair<double, std::function<void()>>> timers;
    WidgetContext ctx;
    int saves = 0;
    int posts = 0;
};

TEST_F(ShortcutsTest, ListingReadsNamesSortedLikeAFileManager)
{
    // Has to come before the table, since the expected messages there are translated by L() as the
    // table is built.
    L10nScope l10n { AppLanguage::en, QStringLiteral("US") };
    struct Case {
        const char* name;
        Output output;
        QStringList all;
        std::optional<QString> error;
    };
    const QStringList before { QStringLiteral("kept") };
    // Names sort without regard to case and with numbers by value, so "Shortcut 2" precedes
    // "Shortcut 10". Names that compare equal keep their output order: b, B, a, A, a becomes a, A,
    // a, b, B. The line-break string is split into pieces because a hex escape would otherwise
    // swallow a following letter such as c, b or a.
    const Case cases[] = {
        { "blank lines and spaces", { "b\n\n  Alpha \nShortcut 10\nShortcut 2\n", {}, 0 },
            { "Alpha", "b", "Shortcut 2", "Shortcut 10" }, std::nullopt },
        { "every line break",
            { "h\rg\r\nf\vE\fd\xC2\x85"
              "c\xE2\x80\xA8"
              "b\xE2\x80\xA9"
              "a",
                {}, 0 },
            { "a", "b", "c", "d", "E", "f", "g", "h" }, std::nullopt },
        { "tabs trimmed, duplicates and equal names in output order", { "\tb\nB \na\nA\na\n", {}, 0 },
            { "a", "A", "a", "b", "B" }, std::nullopt },
        { "invalid UTF-8 is no output", { "a\n\xFF\n", {}, 0 }, {}, std::nullopt },
        { "failure with standard error", { "x\n", " went wrong \n", 1 }, before, QStringLiteral("went wrong") },
        { "failure without standard error", { "x\n", "", 7 }, before, L(QStringLiteral("读不到快捷指令列表")) },
        { "failure with undecodable standard error", { "", "\xFF", 7 }, before,
            L(QStringLiteral("读不到快捷指令列表")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a successful listing of "kept", so a failing one can show that the
        // previous list survives.
        answer({ "kept\n", {}, 0 });
        listAndWait();
        answer(c.output);
        logs.clear();
        const int postsBefore = posts;
        listAndWait();
        EXPECT_EQ(store->all(), c.all);
        EXPECT_EQ(store->listError(), c.error);
        EXPECT_EQ(posts, postsBefore + 2) << "one when it starts, one with the outcome";
        // The count is that of the list the store holds afterwards. A failure that printed "x"
        // logs count=1 for the "kept" it still has.
        EXPECT_EQ(logs,
            (std::vector<QString> {
                QStringLiteral("shortcuts list code=%1 count=%2").arg(c.output.status).arg(c.all.size()) }));
    }
    EXPECT_EQ(tool->calls().back(), QStringList { QStringLiteral("list") });
}

TEST_F(ShortcutsTest, OneListingAtATime)
{
    std::promise<void> release;
    // A shared_future can be copied along with the handler, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    tool->setHandler([released](const QStringList&) {
        released.wait();
        return Output { "one\n", {}, 0 };
    });
    store->refreshList();
    EXPECT_TRUE(store->listing());
    const int postsBefore = posts;
    const auto revision = store->revision();
    // The listing flag is still set, so this call returns without a post and without a new
    // revision.
    store->refreshList();
    EXPECT_EQ(posts, postsBefore);
    EXPECT_EQ(store->revision(), revision);
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->listing(); }, 30000));
    // Checked after the listing has ended, when a second request would have shown up as another
    // call.
    EXPECT_EQ(tool->calls().size(), 1u);
    EXPECT_EQ(store->all(), QStringList { QStringLiteral("one") });
}

TEST_F(ShortcutsTest, RunStatesShowAndClear)
{
    L10nScope l10n { AppLanguage::en, QStringLiteral("US") };
    hold();
    const QString name = QStringLiteral("Backup");
    store->runShortcut(name);
    EXPECT_EQ(store->runs().value(name), ShortcutsStore::running);
    EXPECT_EQ(logs.back(), QStringLiteral("shortcuts run Backup"));
    // A second click while it runs is ignored.
    const int postsRunning = posts;
    store->runShortcut(name);
    EXPECT_EQ(posts, postsRunning);

    // Standard output plays no part in the message: with empty standard error, the exit code
    // supplies it.
    held.finish(name, { "ignored", "", 3 });
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->runs().value(name) == ShortcutsStore::failed; }, 30000));
    EXPECT_EQ(store->lastError().value(name), QStringLiteral("Failed (exit code 3)"));
    EXPECT_EQ(logs.back(), QStringLiteral("shortcuts run Backup code=3 ")) << "the blank stays without an error";
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, 2.5);
    const int postsFailed = posts;
    // The clear removes only the state, with one post. The message stays until a later run
    // succeeds.
    fireTimer();
    EXPECT_FALSE(store->runs().contains(name));
    EXPECT_EQ(posts, postsFailed + 1);
    EXPECT_EQ(store->lastError().value(name), QStringLiteral("Failed (exit code 3)")) << "the error outlives the state";

    // Exit 0 with standard error is a success and clears the last error.
    store->runShortcut(name);
    held.finish(name, { "", "just a warning", 0 });
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->runs().value(name) == ShortcutsStore::ok; }, 30000));
    EXPECT_FALSE(store->lastError().contains(name));

    // A new run inside the 2.5 s: the old clear leaves the running state, and later the new result, alone.
    store->runShortcut(name);
    // The one queued clear belongs to the run that just ended well. Fired now, during the next
    // run, it has to find that its own result is no longer the one shown.
    fireTimer();
    EXPECT_EQ(store->runs().value(name), ShortcutsStore::running);
    held.finish(name, { "", "", 0 });
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->runs().value(name) == ShortcutsStore::ok; }, 30000));
    // The old clear has been taken from the queue, so this one comes from the latest run.
    ASSERT_EQ(timers.size(), 1u);
    fireTimer();
    EXPECT_FALSE(store->runs().contains(name));
    // A clear of a state that is gone already still counts as a change.
    EXPECT_EQ(tool->calls().size(), 3u);
}

TEST_F(ShortcutsTest, RunErrorsAndTheirLogLine)
{
    L10nScope l10n { AppLanguage::en, QStringLiteral("US") };
    // An emoji of several code points joined by zero-width joiners sits across the 120th character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // 119 letters and one family emoji make 120 characters as a reader counts them, though the
    // emoji alone takes 8 UTF-16 units. The log keeps all of it and drops "tail", while lastError
    // keeps the full text.
    const QString error = QString(119, QLatin1Char('e')) + family + QStringLiteral("tail");
    struct Case {
        const char* name;
        Output output;
        QString lastError;
        QString logTail;
    };
    const Case cases[] = {
        { "long error cut at whole characters", { "", error.toUtf8(), 9 }, error,
            QString(119, QLatin1Char('e')) + family },
        { "undecodable error reads as none", { "", "bad\xFF", 5 }, QStringLiteral("Failed (exit code 5)"), QString() },
        { "could not start", { "", "No such file", -1 }, QStringLiteral("No such file"),
            QStringLiteral("No such file") },
        { "name with a pattern mark", { "", "", 2 }, QStringLiteral("Failed (exit code 2)"), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every name holds "%2". If a log line were filled in by chained arg() calls, a later
        // argument would replace that mark inside the name.
        const QString name = QStringLiteral("n%2 ") + QString::fromUtf8(c.name);
        answer(c.output);
        runAndWait(name);
        EXPECT_EQ(store->runs().value(name), ShortcutsStore::failed);
        EXPECT_EQ(store->lastError().value(name), c.lastError);
        // Joined with + for the same reason, so the expected text cannot be altered by the mark
        // either.
        EXPECT_EQ(logs.back(),
            QStringLiteral("shortcuts run ") + name + QStringLiteral(" code=") + QString::number(c.output.status)
                + QLatin1Char(' ') + c.logTail);
        EXPECT_EQ(tool->calls().back(), (QStringList { QStringLiteral("run"), name }));
    }
}

TEST_F(ShortcutsTest, PickingAndMovingSaveAndPost)
{
    pick({ "a", "b", "c" });
    EXPECT_EQ(saves, 3);
    store->setPicked(QStringLiteral("a"), true);
    EXPECT_EQ(store->file().picked, (std::vector<QString> { "a", "b", "c" }));
    EXPECT_EQ(saves, 4) << "picking a picked name still saves";
    EXPECT_EQ(posts, 4);

    const int postsBefore = posts;
    // "a" is already first and "c" already last, and "missing" is not in the list, so none of
    // these has a place to go.
    store->move(QStringLiteral("a"), -1);
    store->move(QStringLiteral("c"), +1);
    store->move(QStringLiteral("missing"), +1);
    EXPECT_EQ(posts, postsBefore) << "moves at either end change nothing";
    EXPECT_EQ(saves, 4);
    store->move(QStringLiteral("a"), +1);
    EXPECT_EQ(store->file().picked, (std::vector<QString> { "b", "a", "c" }));
    // Together with the move of "a" this makes the two posts expected next, and it leaves a and c
    // in the order the move gave them.
    store->setPicked(QStringLiteral("b"), false);
    EXPECT_EQ(posts, postsBefore + 2);

    // What was saved is what a new store starts with.
    make();
    EXPECT_EQ(store->file().picked, (std::vector<QString> { "a", "c" }));
}

TEST_F(ShortcutsTest, UnreadableFileIsAnEmptyListAndIsKept)
{
    struct Case {
        const char* name;
        const char* content;
    };
    // One case parses but holds a number among the names, one parses but lacks the key, and one
    // does not parse at all.
    for (const Case& c : { Case { "names not texts", R"({"picked": ["a", 3]})" },
             Case { "no picked", R"({"other": []})" }, Case { "not JSON", "{" } }) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty data folder, so a copy kept by the previous case is not
        // counted again.
        std::filesystem::remove_all(dir.file("share"));
        WidgetStore::resetGuards();
        const std::string path = WidgetStore::folder() + "/shortcuts.json";
        std::filesystem::create_directories(WidgetStore::folder());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before `make` loads it.
        std::ofstream(path) << c.content;
        make();
        EXPECT_TRUE(store->file().picked.empty());
        // Adds one for each file whose name starts with the kept-copy prefix, and exactly one is
        // expected.
        int kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(WidgetStore::folder()))
            kept += entry.path().filename().string().starts_with("shortcuts.json.unreadable-");
        EXPECT_EQ(kept, 1);
    }
}

TEST_F(ShortcutsTest, PillsFlowInRowsAndStopAtTheBottom)
{
    pick({ "Alpha", "Backup photos", "C" });
    const double a = pillWidth("Alpha"), b = pillWidth("Backup photos"), c = pillWidth("C");
    // Wide enough for all three in one row.
    const double wide = 12 + a + 6 + b + 6 + c + 12;
    std::vector<ShortcutsWidget::Pill> row = widget->pills({ wide, 110 });
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].rect, RectF(12, 32, a, 24));
    EXPECT_EQ(row[1].rect, RectF(12 + a + 6, 32, b, 24));
    EXPECT_EQ(row[2].rect, RectF(12 + a + 6 + b + 6, 32, c, 24));
    // One point less: the last one moves to the next row, which needs 32 + 30 + 24 + 8 = 94 high.
    row = widget->pills({ wide - 1, 94 });
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[2].rect, RectF(12, 62, c, 24));
    // The second row ends at 62 + 24 = 86 and needs 8 below it, so 94 is the least height that
    // shows it.
    EXPECT_EQ(widget->pills({ wide - 1, 93.9 }).size(), 2u) << "no room below: no pill";

    // A name wider than the card takes the card less its margins and ends in "…".
    store->setPicked(QStringLiteral("Alpha"), false);
    store->setPicked(QStringLiteral("Backup photos"), false);
    store->setPicked(QStringLiteral("C"), false);
    pick({ "A very long shortcut name that never fits" });
    row = widget->pills({ 120, 110 });
    ASSERT_EQ(row.size(), 1u);
    // 120 less a margin of 12 on each side.
    EXPECT_EQ(row[0].rect.width, 96);
    const RecordingSurface drawn = record({ 120, 110 });
    const std::vector<RecordingSurface::Call> texts = drawn.callsOf(Kind::text);
    // The card's title comes first, then the shortened name.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[1].text.endsWith(QStringLiteral("…")));
    // The pill's 96 less the 30 beside the name leaves 66 for the text, ellipsis included.
    EXPECT_LE(measureText(texts[1].text, ShortcutsWidget::pillFont()).width, 96 - 30);
}

TEST_F(ShortcutsTest, BodyHeightCountsRows)
{
    // An empty list is as high as one row, which leaves the same space for the prompt.
    EXPECT_EQ(widget->bodyHeight(200, 1, ctx), 58);
    pick({ "one" });
    EXPECT_EQ(widget->bodyHeight(200, 1, ctx), 58);
    for (int i = 0; i < 20; ++i)
        store->setPicked(QStringLiteral("A rather long shortcut %1").arg(i), true);
    // One row takes 58 and each further row 30, so five take 58 + 4 * 30 = 178. A sixth would
    // start at 182 and need 182 + 24 + 8 = 214, more than 200. The fifth starts at 32 + 4 * 30 =
    // 152.
    EXPECT_EQ(widget->bodyHeight(200, 1, ctx), 178) << "five rows fit in 200";
    EXPECT_EQ(widget->pills({ 200, 200 }).back().rect.y, 152);
}

TEST_F(ShortcutsTest, ClicksRunPillsAndOpenSettingsElsewhere)
{
    hold();
    pick({ "Alpha", "Beta" });
    const SizeF size { 300, 110 };
    const std::vector<ShortcutsWidget::Pill> laid = widget->pills(size);
    ASSERT_EQ(laid.size(), 2u);
    // The middle of the 6-point gap, so it touches neither pill.
    const PointF between { laid[0].rect.maxX() + 3, laid[0].rect.midY() };
    const PointF header { 100, 15 };
    const PointF onBeta { laid[1].rect.midX(), laid[1].rect.midY() };

    // Pills are numbered from 1, which leaves 0 to mean that no pill is under the pointer.
    EXPECT_EQ(widget->hoverRegion(onBeta, Placement::body, size, ctx), 2);
    EXPECT_EQ(widget->hoverRegion(between, Placement::body, size, ctx), 0);

    EXPECT_TRUE(widget->click(between, Placement::body, size, ctx));
    EXPECT_TRUE(widget->click(header, Placement::body, size, ctx));
    EXPECT_EQ(opened, (std::vector<SettingsPane> { SettingsPane::shortcuts, SettingsPane::shortcuts }));
    EXPECT_TRUE(store->runs().isEmpty());

    EXPECT_TRUE(widget->click(onBeta, Placement::body, size, ctx));
    EXPECT_EQ(store->runs().value(QStringLiteral("Beta")), ShortcutsStore::running);
    // The click is consumed without starting a second run or falling through to the settings. The
    // single tool call and the unchanged `opened` show both.
    EXPECT_TRUE(widget->click(onBeta, Placement::body, size, ctx)) << "a running pill still takes the click";
    EXPECT_EQ(store->runs().value(QStringLiteral("Beta")), ShortcutsStore::running);
    EXPECT_EQ(opened.size(), 2u);
    held.finish(QStringLiteral("Beta"), { {}, {}, 0 });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return store->runs().value(QStringLiteral("Beta")) == ShortcutsStore::ok; }, 30000));
    EXPECT_EQ(tool->calls().size(), 1u);
    EXPECT_EQ(widget->revision(), store->revision());
}

TEST_F(ShortcutsTest, DrawsEachRunStateInItsGlyphAndColour)
{
    struct Case {
        const char* name;
        int status; // -2: still running; -3: never run
        QString glyph;
        QColor color;
        double fill;
    };
    const Case cases[] = {
        { "idle", -3, QStringLiteral("play.fill"), ShortcutsWidget::accent(), 0.16 },
        { "running", -2, QStringLiteral("ellipsis"), ShortcutsWidget::accent(), 0.26 },
        { "ok", 0, QStringLiteral("checkmark"), Card::calmGreen(), 0.16 },
        { "failed", 1, QStringLiteral("xmark"), Card::badgeRed(), 0.16 },
    };
    const SizeF size { 200, 80 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        pick({ c.name });
        hold();
        // Sends every case but the idle one to the tool. The running one is left held while it is
        // drawn.
        if (c.status > -3)
            store->runShortcut(name);
        if (c.status >= 0) {
            held.finish(name, { {}, {}, c.status });
            ASSERT_TRUE(QTest::qWaitFor([&] { return store->runs().value(name) != ShortcutsStore::running; }, 30000));
        }
        const RectF pill = widget->pills(size).front().rect;
        const RecordingSurface drawn = record(size);
        // Header symbol, title, the pill's fill, glyph and name, in that order.
        const std::vector<RecordingSurface::Call> calls = drawn.drawings();
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[1].text, widget->title());
        EXPECT_EQ(calls[1].color, Ink::title());
        EXPECT_EQ(calls[2].kind, Kind::fill);
        // Flips y: a pill from 32 to 56 in a card 80 high is recorded from 24 up to 48.
        EXPECT_EQ(calls[2].bounds, RectF(pill.x, size.height - pill.maxY(), pill.width, 24));
        // rgb() reports the colour as opaque, so this compares only the hue parts, and the
        // strength of the fill is checked separately on the next line.
        EXPECT_EQ(calls[2].color.rgb(), c.color.rgb());
        EXPECT_NEAR(calls[2].color.alphaF(), c.fill, 0.002);
        ASSERT_EQ(calls[3].kind, Kind::image);
        EXPECT_EQ(calls[3].image, *SymbolCache::image(c.glyph, 10, FontWeight::bold, c.color));
        // The glyph is a 10-point square, 9 in from the pill's left edge and centred on its
        // middle. With the middle at 44, its lower edge is 80 - (44 + 5) = 31.
        EXPECT_EQ(calls[3].bounds, RectF(pill.x + 9, size.height - (pill.midY() + 5), 10, 10));
        EXPECT_EQ(calls[4].text, name);
        EXPECT_EQ(calls[4].color, Ink::percent());
        // Ends the run that was held for drawing; its worker would otherwise stay blocked after
        // the test.
        if (c.status == -2)
            held.finish(name, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->runs().value(name) != ShortcutsStore::running; }, 30000));
        // Empties the card again, so that front() is the next case's own pill.
        store->setPicked(name, false);
    }
}

TEST_F(ShortcutsTest, HoverStrengthensOnlyThePillUnderThePointer)
{
    pick({ "Alpha", "Beta" });
    const SizeF size { 300, 80 };
    const std::vector<ShortcutsWidget::Pill> laid = widget->pills(size);
    // The pointer is given in the same top-down coordinates as the pill rectangles, with the hover
    // half faded in. That lifts the second fill from 0.16 to 0.22 and leaves the first alone.
    const RecordingSurface drawn
        = record(size, Placement::body, PointF { laid[1].rect.midX(), laid[1].rect.midY() }, 0.5);
    const std::vector<RecordingSurface::Call> fills = drawn.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_NEAR(fills[0].color.alphaF(), 0.16, 0.002);
    EXPECT_NEAR(fills[1].color.alphaF(), 0.22, 0.002);
}

TEST_F(ShortcutsTest, EarsDrawNothingAndAnEmptyCardAsksToChoose)
{
    L10nScope l10n { AppLanguage::en, QStringLiteral("US") };
    // Checked with an empty list and again with a picked name, so neither the prompt nor a pill
    // shows up in an ear.
    EXPECT_TRUE(record({ 120, 24 }, Placement::leftEar).calls().empty());
    pick({ "x" });
    EXPECT_TRUE(record({ 120, 24 }, Placement::rightEar).calls().empty());
    store->setPicked(QStringLiteral("x"), false);

    const RecordingSurface drawn = record({ 200, 110 });
    std::vector<QString> texts;
    for (const RecordingSurface::Call& call : drawn.callsOf(Kind::text))
        texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<QString> { "Shortcuts", "No shortcuts yet", "Click to choose" }));
    // Names with control characters are text, nothing more.
    pick({ "tab\there<b>x</b>" });
    const std::vector<RecordingSurface::Call> named = record({ 300, 110 }).callsOf(Kind::text);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1].text, QStringLiteral("tab\there<b>x</b>"));
}

TEST_F(ShortcutsTest, RegistryBuildsTheWidgetOnceInstalled)
{
    // The braces leave the other slots empty, and only the slot indexed by this kind gets a
    // factory. The test therefore asks the set for no other kind.
    WidgetSet::Factories factories {};
    factories[static_cast<std::size_t>(WidgetKind::shortcuts)]
        = [](const WidgetFields& fields) { return std::make_unique<ShortcutsWidget>(fields); };
    const WidgetFields& fields = WidgetRegistry::fields(WidgetKind::shortcuts);
    EXPECT_EQ(fields.symbol, QStringLiteral("square.stack.3d.up.fill"));
    EXPECT_EQ(fields.defaultSize, WidgetSize::medium);
    EXPECT_FALSE(fields.fitsEar);
    WidgetSet set(factories);
    // The pointer cast gives null for any other widget type, so this checks what the factory built
    // and not merely that something was built.
    EXPECT_NE(dynamic_cast<ShortcutsWidget*>(&set.widget(WidgetKind::shortcuts)), nullptr);
}

}
