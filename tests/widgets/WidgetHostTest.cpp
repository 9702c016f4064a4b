/*
 * Exercises the static hooks of WidgetHost and its record of visible and edited kinds. Most tests
 * install lambdas that push into local vectors, make calls and compare what arrived. A log call
 * from a worker thread reaches its hook only when the main thread processes events, while one made
 * on the main thread arrives during the call. Visibility is tested with a separate WidgetSet of
 * probes, and each update is compared with the set left by the one before. As this state outlives
 * a test, the fixture resets it on both sides.
 */
#include "widgets/WidgetHost.h"

#include "widgets/IslandWidget.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

class WidgetHostTest : public ::testing::Test {
protected:
    void SetUp() override { WidgetHost::reset(); }
    // Hooks capture test locals by reference, and those are gone once the body returns, so the
    // hooks must be dropped here.
    void TearDown() override { WidgetHost::reset(); }
};

// Records every setVisible call, in order, as "kind:1" or "kind:0".
class VisibilityProbe final : public IslandWidget {
public:
    VisibilityProbe(const WidgetFields& fields, std::vector<std::string>& calls)
        : IslandWidget(fields)
        , m_calls(calls)
    {
    }
    QString title() const override { return {}; }
    double bodyHeight(double, double, const WidgetContext&) override { return 0; }
    void draw(Surface&, const WidgetCanvas&, Placement, SizeF, const WidgetContext&) override { }
    void setVisible(bool visible) override
    {
        m_calls.push_back(WidgetKinds::rawValue(kind()).toStdString() + (visible ? ":1" : ":0"));
    }

private:
    // Held by reference, so the vector must outlive the widget set that owns the probes.
    std::vector<std::string>& m_calls;
};

} // namespace

TEST_F(WidgetHostTest, HooksDoNothingUntilInstalled)
{
    WidgetEditorRequest request;
    WidgetHost::log("line");
    WidgetHost::notify("title", "detail", "timer");
    WidgetHost::beginText(request);
    WidgetHost::openSettings(SettingsPane::todo);
    EXPECT_TRUE(WidgetHost::visibleKinds().empty());
    EXPECT_EQ(WidgetHost::editingKind(), std::nullopt);

    // One vector serves four hooks, so the comparison also fixes their order. The calls made
    // before installation must not show up in it, which proves that they are not queued for later.
    std::vector<QString> seen;
    WidgetHost::setLog([&](const QString& line) { seen.push_back("log " + line); });
    WidgetHost::setNotify([&](const QString& t, const QString& d, const QString& s) {
        seen.push_back("notify " + t + "|" + d + "|" + s);
    });
    WidgetHost::setBeginText(
        [&](const WidgetEditorRequest& r) { seen.push_back("text " + WidgetKinds::rawValue(r.kind)); });
    WidgetHost::setOpenSettings([&](SettingsPane pane) { seen.push_back("settings " + QString::number(int(pane))); });
    request.kind = WidgetKind::notes;
    WidgetHost::log("a");
    WidgetHost::notify("t", "d", "s");
    WidgetHost::beginText(request);
    WidgetHost::openSettings(SettingsPane::general);
    EXPECT_EQ(seen,
        (std::vector<QString> {
            "log a", "notify t|d|s", "text notes", "settings " + QString::number(int(SettingsPane::general)) }));
}

TEST_F(WidgetHostTest, NoticesOffLetOnlyThePomodorosThrough)
{
    struct Case {
        bool on;
        const char* symbol;
        bool passes;
    };
    // With notices off, two of the listed symbols still pass, and an empty symbol is held back
    // like an ordinary one.
    const Case cases[] = {
        { false, "timer", true },
        { false, "cup.and.saucer.fill", true },
        { false, "music.note", false },
        { false, "", false },
        { true, "music.note", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + (c.on ? " on" : " off"));
        EXPECT_EQ(WidgetHost::noticePasses(c.on, c.symbol), c.passes);
    }
}

TEST_F(WidgetHostTest, LogFromWorkersArrivesOnTheMainThreadInOrder)
{
    std::vector<QString> lines;
    std::vector<bool> onMain;
    WidgetHost::setLog([&](const QString& line) {
        lines.push_back(line);
        onMain.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    });
    std::thread worker([] {
        for (int i = 0; i < 50; ++i)
            WidgetHost::log(QString::number(i));
    });
    // Joining first means that all 50 lines are posted before the check below, so an empty vector
    // can't be a matter of timing.
    worker.join();
    // Posted, not run on the worker.
    EXPECT_TRUE(lines.empty());
    QElapsedTimer timer;
    timer.start();
    // The time limit turns a lost line into a failure instead of an endless loop, and the size
    // assertion after it protects the indexing.
    while (lines.size() < 50 && timer.elapsed() < 30000)
        QCoreApplication::processEvents();
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(lines[i], QString::number(i));
        EXPECT_TRUE(onMain[i]);
    }
}

TEST_F(WidgetHostTest, LogOnTheMainThreadIsWrittenAtOnce)
{
    std::vector<QString> lines;
    WidgetHost::setLog([&](const QString& line) { lines.push_back(line); });
    // No events are processed here, so the line can only arrive from within log() itself.
    WidgetHost::log("now");
    EXPECT_EQ(lines, std::vector<QString> { "now" });
}

TEST_F(WidgetHostTest, VisibilityIsAnnouncedOnceAcrossIslands)
{
    std::vector<std::string> calls;
    WidgetSet::Factories factories;
    for (WidgetKind kind : WidgetKinds::allCases) {
        factories[static_cast<std::size_t>(kind)]
            = [&calls](const WidgetFields& f) { return std::make_unique<VisibilityProbe>(f, calls); };
    }
    WidgetSet widgets(factories);
    using K = WidgetKind;
    // Merges the kinds of two islands and returns just the calls caused by this update. The
    // visible set carries over between passes: after {clock}, passing {clock, music} yields only
    // "music:1".
    auto pass = [&](std::set<K> a, std::set<K> b) {
        calls.clear();
        a.insert(b.begin(), b.end());
        WidgetHost::updateVisibleKinds(a, widgets);
        return calls;
    };

    EXPECT_EQ(pass({ K::clock }, { K::clock }), (std::vector<std::string> { "clock:1" }));
    EXPECT_EQ(pass({ K::clock }, {}), std::vector<std::string> {}) << "still shown on the first island";
    EXPECT_EQ(pass({}, { K::clock, K::music }), (std::vector<std::string> { "music:1" }));
    EXPECT_EQ(pass({ K::music }, {}), (std::vector<std::string> { "clock:0" }));
    // Leaving comes before arriving.
    EXPECT_EQ(pass({ K::weather }, {}), (std::vector<std::string> { "music:0", "weather:1" }));
    EXPECT_EQ(WidgetHost::visibleKinds(), (std::set<K> { K::weather }));
    EXPECT_EQ(pass({}, {}), (std::vector<std::string> { "weather:0" }));
    EXPECT_TRUE(WidgetHost::visibleKinds().empty());
}

TEST_F(WidgetHostTest, EditingKindIsSetAndCleared)
{
    WidgetHost::setEditingKind(WidgetKind::stickies);
    EXPECT_EQ(WidgetHost::editingKind(), WidgetKind::stickies);
    WidgetHost::setEditingKind(std::nullopt);
    EXPECT_EQ(WidgetHost::editingKind(), std::nullopt);
}
