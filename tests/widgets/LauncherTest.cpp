#include "widgets/launcher/LauncherStore.h"
#include "widgets/launcher/LauncherWidget.h"

#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/FakeAppLauncher.h"
#include "platform/RecordingSurface.h"
#include "support/TempDir.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetStore.h"

#include <QImage>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;

QString app(int i)
{
    return QStringLiteral("/apps/app%1.desktop").arg(i);
}

class LauncherTest : public ::testing::Test {
protected:
    LauncherTest()
    {
        WidgetStore::resetGuards();
        make();
        widget = std::make_unique<LauncherWidget>(
            WidgetRegistry::fields(WidgetKind::launcher), [this]() -> LauncherStore& { return *store; });
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
        ctx.menuBar = 24;
    }
    ~LauncherTest() override
    {
        WidgetHost::reset();
        WidgetStore::resetGuards();
    }

    void make()
    {
        LauncherStore::Environment env;
        env.save = [this](const LauncherFile& file) {
            ++saves;
            WidgetStore::save(file, LauncherStore::fileName);
        };
        env.post = [this] { ++posts; };
        env.shown = [this] { ++shown; };
        env.uptime = [this] { return uptime; };
        env.exists = [this](const QString& path) {
            ++stats;
            return !missing.contains(path);
        };
        env.icon = [](const QString&) {
            QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        };
        env.localeName = [] { return QStringLiteral("en_US"); };
        env.launcher = [this]() -> AppLauncher& { return launcher; };
        env.applicationFolders = [this] { return QStringList { QString::fromStdString(dir.file("apps")) }; };
        env.log = [this](const QString& line) { logs.push_back(line); };
        store = std::make_unique<LauncherStore>(env);
    }

    // A store over no file at all.
    void fresh()
    {
        std::filesystem::remove_all(dir.file("share"));
        WidgetStore::resetGuards();
        make();
    }

    void pin(int n)
    {
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << app(i);
        store->add(paths);
    }
    void recent(int from, int n)
    {
        for (int i = from + n - 1; i >= from; --i)
            store->noteActivated(app(i));
    }
    RecordingSurface record(SizeF size, Placement placement = Placement::body, std::optional<PointF> pointer = {}, double hover = 0)
    {
        WidgetCanvas canvas;
        canvas.topY = size.height;
        canvas.pointer = pointer;
        canvas.hoverAmount = hover;
        RecordingSurface surface;
        widget->draw(surface, canvas, placement, size, ctx);
        return surface;
    }

    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    std::unique_ptr<LauncherStore> store;
    std::unique_ptr<LauncherWidget> widget;
    FakeAppLauncher launcher;
    std::vector<SettingsPane> opened;
    std::vector<QString> logs;
    QSet<QString> missing;
    WidgetContext ctx;
    double uptime = 100;
    int saves = 0;
    int posts = 0;
    int shown = 0;
    int stats = 0;
};

// What the widget shows beyond the pinned list (running and recent applications) is announced at each
// change and only then, so the island draws it again; the pinned list's own notice stays its own.
TEST_F(LauncherTest, ARunningOrRecentChangeIsAnnouncedOnce)
{
    struct Step {
        const char* name;
        std::function<void(LauncherStore&)> change;
        bool announced;
    };
    const Step steps[] = {
        { "windows at the start", [](LauncherStore& s) { s.setRunning({ { app(1), 11 }, { app(2), 12 } }); }, true },
        { "the same windows", [](LauncherStore& s) { s.setRunning({ { app(1), 11 }, { app(2), 12 } }); }, false },
        { "a window gone", [](LauncherStore& s) { s.setRunning({ { app(1), 11 } }); }, true },
        { "an activation", [](LauncherStore& s) { s.noteActivated(app(3)); }, true },
        { "an entry never seen ends", [](LauncherStore& s) { s.noteTerminated(QStringLiteral("/never/seen.desktop")); },
            false },
        { "a recent entry ends", [](LauncherStore& s) { s.noteTerminated(app(3)); }, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = shown;
        const auto revision = store->revision();
        step.change(*store);
        EXPECT_EQ(shown - before, step.announced ? 1 : 0);
        EXPECT_EQ(store->revision() != revision, step.announced) << "announced exactly when the widget changes";
    }
    EXPECT_EQ(posts, 0) << "the pinned list did not change";
}

TEST_F(LauncherTest, StorePinsMovesAndFollowsActivity)
{
    store->add({ QStringLiteral("/a/x.desktop"), QStringLiteral("/a/x.desktop"), QStringLiteral("/a/Y.DESKTOP"),
        QStringLiteral("/a/z.app"), QStringLiteral("/a/w.desktop") });
    EXPECT_EQ(store->file().apps, (std::vector<QString> { "/a/x.desktop", "/a/w.desktop" }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(posts, 1);
    store->add({ QStringLiteral("/a/x.desktop") });
    EXPECT_EQ(posts, 1);
    store->add({ QStringLiteral("/a/v.desktop") });
    store->move(QStringLiteral("/a/x.desktop"), -1);
    EXPECT_EQ(posts, 2);
    store->move(QStringLiteral("/a/x.desktop"), 5);
    EXPECT_EQ(store->file().apps, (std::vector<QString> { "/a/v.desktop", "/a/w.desktop", "/a/x.desktop" }));
    EXPECT_EQ(posts, 3);
    make();
    EXPECT_EQ(store->file().apps.size(), 3u);

    // Running applications at the start, in list order; activations move to the front, 24 at most.
    store->setRunning({ { app(1), 11 }, { app(2), 12 }, { app(1), 13 } });
    EXPECT_EQ(store->recent(), (std::vector<QString> { app(1), app(2) }));
    EXPECT_TRUE(store->running(app(2)));
    for (int i = 10; i < 40; ++i)
        store->noteActivated(app(i));
    EXPECT_EQ(store->recent().size(), 24u);
    EXPECT_EQ(store->recent().front(), app(39));
    const auto revision = store->revision();
    store->noteActivated(app(30));
    EXPECT_EQ(store->recent().front(), app(30));
    EXPECT_EQ(store->recent().size(), 24u);
    store->noteTerminated(QStringLiteral("/never/seen.desktop"));
    EXPECT_EQ(store->revision(), revision + 1);
    // An entry whose last window leaves the list ends.
    store->noteActivated(app(2));
    store->setRunning({ { app(1), 11 } });
    EXPECT_FALSE(store->running(app(2)));
    EXPECT_EQ(std::count(store->recent().begin(), store->recent().end(), app(2)), 0);
}

TEST_F(LauncherTest, LaunchActivatesAWindowOrStartsTheEntryAndLogs)
{
    dir.write("apps/notes.desktop", "[Desktop Entry]\nName=Notes\nName[de]=Notizen\nExec=/bin/true --new\n");
    dir.write("apps/broken.desktop", "[Desktop Entry]\nName=Broken\nExec=/bin/true %z\n");
    const QString notes = QString::fromStdString(dir.file("apps/notes.desktop"));
    store->launch(notes);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].arguments, QStringList { QStringLiteral("--new") });
    store->setRunning({ { notes, 0x200001 } });
    store->launch(notes);
    EXPECT_EQ(launcher.activations, std::vector<std::uint32_t> { 0x200001 });
    store->launch(QString::fromStdString(dir.file("apps/broken.desktop")));
    EXPECT_EQ(logs, (std::vector<QString> { "launcher open notes.desktop ok", "launcher open notes.desktop ok",
                        "launcher open broken.desktop failed: Exec does not parse" }));
    EXPECT_EQ(store->name(notes), QStringLiteral("Notes"));
    EXPECT_EQ(store->name(QStringLiteral("/gone/Some App.desktop")), QStringLiteral("Some App"));
}

TEST_F(LauncherTest, BodyCellsFollowTheCard)
{
    struct Row {
        SizeF size;
        int pinned;
        int recents;
        std::size_t cells;
        int columns;
    };
    for (const Row& row : { Row { { 136, 136 }, 2, 10, 6, 3 }, Row { { 200, 96 }, 2, 10, 8, 4 }, Row { { 200, 200 }, 3, 20, 12, 4 },
             Row { { 200, 96 }, 0, 0, 0, 4 } }) {
        fresh();
        pin(row.pinned);
        recent(100, row.recents);
        const std::vector<LauncherWidget::Cell> cells = widget->cells(row.size);
        ASSERT_EQ(cells.size(), row.cells) << row.size.width << "x" << row.size.height;
        if (!cells.empty())
            EXPECT_NEAR(cells[0].rect.width, (row.size.width - 20) / row.columns, 1e-9);
        for (int i = 0; i < row.pinned && i < int(cells.size()); ++i)
            EXPECT_EQ(cells[static_cast<std::size_t>(i)].path, app(i));
    }
    // Five items in rows of four: the second row's one icon centred, the two rows centred.
    fresh();
    pin(5);
    const std::vector<LauncherWidget::Cell> five = widget->cells({ 200, 96 });
    ASSERT_EQ(five.size(), 5u);
    EXPECT_NEAR(five[4].rect.midX(), 100, 1e-9);
    EXPECT_NEAR(five[0].rect.minY(), (96 - 2 * 38.0) / 2, 1e-9);
    EXPECT_EQ(widget->bodyHeight(200, 500, ctx), 120);
    fresh();
    pin(3);
    EXPECT_EQ(widget->bodyHeight(200, 500, ctx), 64);
}

TEST_F(LauncherTest, EarCellsDividerAndHitAreas)
{
    pin(1);
    recent(100, 3);
    const LauncherWidget::EarLayout ear = widget->earLayout(100, 24);
    ASSERT_EQ(ear.cells.size(), 2u);
    ASSERT_TRUE(ear.divider);
    EXPECT_NEAR(ear.cells[0].rect.x, (100 - (68 + 13)) / 2.0, 1e-9);
    EXPECT_NEAR(*ear.divider, ear.cells[0].rect.maxX() + 6.5, 1e-9);
    EXPECT_TRUE(widget->earLayout(8, 24).cells.empty());
    fresh();
    pin(3);
    EXPECT_FALSE(widget->earLayout(200, 24).divider);
    fresh();
    recent(100, 3);
    EXPECT_FALSE(widget->earLayout(200, 24).divider);

    // Ears take points 4 outside a cell; the body only inside.
    const LauncherWidget::EarLayout only = widget->earLayout(200, 24);
    const RectF first = only.cells[0].rect;
    EXPECT_EQ(widget->hoverRegion({ first.minX() - 3.5, 12 }, Placement::leftEar, { 200, 24 }, ctx), 1);
    EXPECT_EQ(widget->hoverRegion({ first.minX() - 4.5, 12 }, Placement::leftEar, { 200, 24 }, ctx), 0);
    const std::vector<LauncherWidget::Cell> body = widget->cells({ 200, 96 });
    EXPECT_EQ(widget->hoverRegion({ body[0].rect.minX() - 0.5, body[0].rect.midY() }, Placement::body, { 200, 96 }, ctx), 0);
    EXPECT_EQ(widget->hoverRegion({ body[1].rect.midX(), body[1].rect.midY() }, Placement::body, { 200, 96 }, ctx), 2);

    // With nothing pinned a click between cells opens the settings; a cell launches.
    EXPECT_TRUE(widget->click({ 1, 1 }, Placement::body, { 200, 96 }, ctx));
    EXPECT_EQ(opened, std::vector { SettingsPane::launcher });
    EXPECT_TRUE(widget->click({ body[0].rect.midX(), body[0].rect.midY() }, Placement::body, { 200, 96 }, ctx));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].startsWith(QStringLiteral("launcher open app100.desktop failed")));
    pin(1);
    EXPECT_FALSE(widget->click({ 1, 1 }, Placement::body, { 200, 96 }, ctx));
}

TEST_F(LauncherTest, DrawingMarksMissingAndRunningEntries)
{
    pin(2);
    missing.insert(app(1));
    store->setRunning({ { app(0), 5 } });
    const SizeF size { 200, 96 };
    const RecordingSurface s = record(size);
    // The dark overlay over the missing entry's icon, the dot under the running one.
    int overlays = 0;
    int dots = 0;
    for (const Call& call : s.callsOf(Kind::fill)) {
        if (call.color.black() == 255 && std::abs(call.color.alphaF() - 0.55) < 0.01)
            ++overlays;
        if (call.color.rgb() == DS::ink2().rgb() && std::abs(call.bounds.width - 3) < 1e-6)
            ++dots;
    }
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(dots, 1);
    // Existence is asked again only after two seconds.
    const int asked = stats;
    record(size);
    EXPECT_EQ(stats, asked);
    uptime += 2.5;
    record(size);
    EXPECT_EQ(stats, asked + 2);

    // Tall cards name the apps: ink1 only above hover 0.5.
    const SizeF tall { 200, 200 };
    const std::vector<LauncherWidget::Cell> cells = widget->cells(tall);
    const PointF over { cells[0].rect.midX(), cells[0].rect.midY() };
    for (double hover : { 0.4, 0.6 }) {
        const RecordingSurface named = record(tall, Placement::body, over, hover);
        const auto texts = named.callsOf(Kind::text);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, QStringLiteral("app0"));
        EXPECT_EQ(texts[0].color.rgba(), (hover > 0.5 ? DS::ink1() : DS::ink2()).rgba()) << hover;
    }
}

}
