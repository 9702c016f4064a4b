/*
 * Checks the island's context menu: which entries it offers for a point, and what choosing an
 * entry does to the layout, the editor and the approval config on disk. The fixture opens an
 * island built from fake parts and puts three widget canvases at known places, so a test can aim
 * at a point. Some tests build a menu model and inspect or run its entries directly; others send
 * mouse and key events through the fake input and compare the log.
 */
#include "island/IslandMenu.h"

#include "foundation/MenuTarget.h"
#include "island/DebugMenu.h"
#include "island/InputFakes.h"
#include "island/IslandFixture.h"
#include "island/IslandLayout.h"
#include "island/PagelessSources.h"
#include "records/ApprovalConfig.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "sessions/SessionStore.h"
#include "widgets/LayoutStore.h"
#include "support/WidgetAreaEdits.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// gtest builds a new fixture for each test, so changes to the fakes or the layout do not carry
// over, whereas static state such as DebugMenu::seconds() outlives it.
class IslandMenuTest : public ::testing::Test, public IslandFixture {
public:
    void SetUp() override
    {
        c = island(fakes.parts(env()));
        // The progress and the wish to be open are separate state: snapTo(1) sets the first,
        // requestOpen the second, and an island at rest in the open state needs both.
        c->open().snapTo(1);
        c->open().requestOpen(c->open().openIntent(), c->now());
        openShapeAt(*c, { 456, 653, 600, 400 });
        testsupport::modelEdit(*c)->left = { WidgetKind::clock };
        testsupport::modelEdit(*c)->body = { WidgetKind::terminals, WidgetKind::weather };
        placeWidgets();
    }

    // The clock in the left ear, the terminals and the weather in the body, where the open island at rest
    // shows them; leaving the edit mode lays the island out again, and a test places them once more.
    void placeWidgets()
    {
        // A canvas is placed by its top left corner with y counting upward: the clock covers y 900
        // to 940, the terminals 700 to 900, the weather 660 to 700. So (480, 910) hits the clock,
        // (600, 800) the terminals, (600, 680) the weather and (1000, 1000) none of them.
        placeCanvas(*c, WidgetKind::clock, 470, 940, { 40, 40 }, Placement::leftEar);
        placeCanvas(*c, WidgetKind::terminals, 520, 900, { 500, 200 });
        placeCanvas(*c, WidgetKind::weather, 520, 700, { 200, 40 });
    }
    IslandMenuModel menuAt(PointF p) { return IslandMenuModel::build(*c, p); }
    // The centre of a kind's palette tile in the edit mode, once the palette has placed its tiles.
    std::optional<PointF> tileCentre(WidgetKind kind)
    {
        LayoutEditor& editor = c->editor();
        // A step of zero length lets the palette place its tiles; the caller must have entered the
        // edit mode before.
        editor.stepEdit(0);
        const WidgetPalette& palette = editor.palette();
        std::vector<WidgetKind> kinds = palette.paletteKinds();
        auto it = std::find(kinds.begin(), kinds.end(), kind);
        if (it == kinds.end())
            return std::nullopt;
        // The position of a kind in paletteKinds() is also the index of its tile, so the two must
        // come from the same palette.
        RectF tile = WidgetPalette::toView(palette.card(), palette.paletteTileTarget(int(it - kinds.begin())));
        return PointF { tile.midX(), tile.midY() };
    }
    std::vector<std::string> linesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : logLines()) {
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        }
        return out;
    }

    // Declared before the island, so that the island is destroyed first and the fakes outlive it.
    InputParts fakes;
    std::unique_ptr<IslandController> c;
};

// The entries outside the edit mode, "-" being a separator: edit widgets, settings, approval of
// file changes, approval of terminal commands, restore the default layout. A widget in the body
// puts its own section in front.
const QStringList general { "编辑小组件…", "设置…", "-", "文件改动审批", "终端命令审批", "-", "恢复默认布局" };

TEST_F(IslandMenuTest, MenuModelPerTarget)
{
    fakes.sources->sizes[WidgetKind::weather] = { WidgetSize::medium };
    struct Case {
        const char* name;
        PointF at;
        bool editing;
        QStringList keys;
    };
    c->editor().enterEdit(true, QStringLiteral("test"));
    // Tiles have a place only in the edit mode, so the centre is measured in a short edit session
    // before the table is built.
    std::optional<PointF> battery = tileCentre(WidgetKind::battery);
    ASSERT_TRUE(battery);
    c->editor().endEdit(QStringLiteral("test"));
    placeWidgets();
    std::vector<Case> cases {
        { "a widget in an ear has no widget section", { 480, 910 }, false, general },
        { "nothing under the pointer", { 1000, 1000 }, false, general },
        { "the terminals offer two sizes", { 600, 800 }, false,
            QStringList { "整行", "大", "-", "移除", "-" } + general },
        { "a single size gives Remove at once", { 600, 680 }, false, QStringList { "移除", "-" } + general },
        { "a palette tile while editing", *battery, true, { "小", "中", "大", "-", "完成编辑", "-", "恢复默认布局" } },
    };
    // The editing case stands last, so no earlier case has to place the canvases again after a
    // change of mode.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.editing) {
            c->editor().enterEdit(true, QStringLiteral("test"));
            c->editor().stepEdit(0);
        } else {
            c->editor().endEdit(QStringLiteral("test"));
        }
        EXPECT_EQ(menuAt(k.at).keys(), k.keys);
    }
    c->editor().endEdit(QStringLiteral("test"));
    placeWidgets();
    IslandMenuModel terminals = menuAt({ 600, 800 });
    EXPECT_TRUE(terminals.find("整行")->checked) << "the terminals are wide unless stored large";
    EXPECT_FALSE(terminals.find("大")->checked);
}

TEST_F(IslandMenuTest, ASizeOverTheHeightCapIsShownDisabled)
{
    // The editor's sizes under the real layout's height cap, on a screen so short that the large
    // weather card does not fit.
    IslandController::Environment parts = fakes.parts(env());
    parts.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
    // Copied before c is assigned, because the assignment destroys the old island together with
    // its model.
    LayoutModel model0 = c->layout().model();
    c = island(parts, nullptr, screen(300));
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    *testsupport::modelEdit(*c) = model0;
    placeWidgets();
    IslandMenuModel model = menuAt({ 600, 680 });
    EXPECT_TRUE(model.find("中")->enabled) << "the current size stays enabled";
    EXPECT_TRUE(model.find("中")->checked);
    EXPECT_TRUE(model.find("小")->enabled);
    EXPECT_FALSE(model.find("大")->enabled);
    // A disabled entry is refused with false. The next two run from the same model: small is
    // stored, then the weather is removed, and its size can still be read afterwards.
    EXPECT_FALSE(model.run("大"));
    EXPECT_TRUE(model.run("小"));
    EXPECT_TRUE(model.run("移除"));
    EXPECT_EQ(c->layout().model().size(WidgetKind::weather), WidgetSize::small);
    EXPECT_FALSE(c->layout().model().isPlaced(WidgetKind::weather));
}

TEST_F(IslandMenuTest, MenuActionsReachTheEditorAndDoNothingOnceTheIslandIsGone)
{
    IslandMenuModel model = menuAt({ 1000, 1000 });
    EXPECT_TRUE(model.run("编辑小组件…"));
    EXPECT_TRUE(c->editor().editing());
    EXPECT_EQ(linesStartingWith("edit-mode ON"), std::vector<std::string> { "edit-mode ON via menu" });
    EXPECT_TRUE(model.run("恢复默认布局"));
    EXPECT_EQ(c->layout().model().left, LayoutModel::standard().left);
    EXPECT_EQ(c->layout().model().body, LayoutModel::standard().body);
    const int saves = LayoutStore::revision();
    c.reset();
    // The model outlives the island. The entry is still there and enabled, so run() returns true,
    // but its action saves nothing and the revision stays put.
    EXPECT_TRUE(model.run("恢复默认布局"));
    EXPECT_EQ(LayoutStore::revision(), saves);
}

TEST_F(IslandMenuTest, TheClosedIslandOnlyLogsTheSkip)
{
    // Takes back both halves of SetUp's opening. The point would hit the terminals in an open
    // island, so only the closed state can cause the skip.
    c->open().snapTo(0);
    c->open().requestClose(CloseReason::scripted, c->now());
    fakes.input->rightMouseDown(*c, { 600, 800 });
    EXPECT_EQ(logLines(), std::vector<std::string> { "  menu skipped: island not open (t=0.0)" });
    EXPECT_FALSE(fakes.input->menuOpen());
}

TEST_F(IslandMenuTest, ApprovalInTheNotchForCommandsWritesTheWholeConfig)
{
    SessionStore& store = *c->services().store;
    ASSERT_TRUE(store.setConfig({ ApprovalMode::follow, ApprovalMode::follow }));
    IslandMenuModel model = menuAt({ 1000, 1000 });
    const IslandMenuItem* shell = model.find("终端命令审批");
    ASSERT_TRUE(shell);
    ASSERT_EQ(shell->submenu.size(), 2u);
    EXPECT_EQ(shell->submenu[1].key, "在刘海批准");
    // A submenu entry carries an index into model.actions, and its action is called through that
    // index.
    model.actions[std::size_t(shell->submenu[1].action)]();

    EXPECT_EQ(store.config(), (ApprovalConfig { ApprovalMode::follow, ApprovalMode::always }));
    EXPECT_EQ(logLines().back(), "approval config edits=follow shell=always");
    std::optional<std::string> bytes = testsupport::readFile(SessionPaths::config());
    ASSERT_TRUE(bytes);
    nlohmann::json json = nlohmann::json::parse(*bytes);
    EXPECT_EQ(json.size(), 4u);
    // Written in sorted order, as every file the hook reads.
    std::vector<size_t> at;
    for (const char* key : { "\"edits\"", "\"editsMode\"", "\"shell\"", "\"shellMode\"" })
        at.push_back(bytes->find(key));
    // find() gives npos, the largest size_t, for a missing key. Sorted positions whose last is not
    // npos therefore prove that all four keys are there.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_EQ(at.back() == std::string::npos, false);
    EXPECT_EQ(json.value("edits", false), true);
    EXPECT_EQ(json.value("shellMode", ""), "always");
    EXPECT_EQ(json.value("editsMode", ""), "follow");
}

TEST_F(IslandMenuTest, AStoredOffShowsFollowTerminalChecked)
{
    ASSERT_TRUE(c->services().store->setConfig({ ApprovalMode::off, ApprovalMode::always }));
    IslandMenuModel model = menuAt({ 1000, 1000 });
    const IslandMenuItem* edits = model.find("文件改动审批");
    ASSERT_TRUE(edits);
    EXPECT_TRUE(edits->submenu[0].checked);
    EXPECT_FALSE(edits->submenu[1].checked);
    EXPECT_TRUE(model.find("终端命令审批")->submenu[1].checked);
}

TEST_F(IslandMenuTest, AFailedWriteKeepsTheModeTheHookFollows)
{
    SessionStore& store = *c->services().store;
    ASSERT_TRUE(store.setConfig({ ApprovalMode::follow, ApprovalMode::follow }));
    // A folder in the file's place: no rename can replace it, whoever runs the test.
    std::filesystem::remove(SessionPaths::config());
    // This turns the config path itself into a folder with a child; the file has to be removed
    // first, as a folder cannot be made over it.
    std::filesystem::create_directories(SessionPaths::config() + "/inside");
    fakes.input->setApproval(*c, true, ApprovalMode::always);
    EXPECT_EQ(store.config(), (ApprovalConfig { ApprovalMode::follow, ApprovalMode::follow }));
    EXPECT_EQ(logLines().back(), "approval config write failed: edits=follow shell=follow kept");
    EXPECT_FALSE(menuAt({ 1000, 1000 }).find("终端命令审批")->submenu[1].checked);
}

TEST_F(IslandMenuTest, ARealMenuClosedByTheSelfTest)
{
    // The menu closes itself after 0.2 s and uses the setting up. rightMouseDown returns only once
    // the menu has closed, so the timer is armed before it and fires at 50 ms, while the menu is
    // still up.
    DebugMenu::seconds() = 0.2;
    bool stayedOpen = false;
    bool openMeanwhile = false;
    // A click elsewhere while the menu is up must not close the island.
    QTimer::singleShot(50, [&] {
        openMeanwhile = fakes.input->menuOpen();
        PointF origin = c->canvasPoint({ 0, 0 });
        fakes.input->outsideClick(*c, { 100 - origin.x, 300 - origin.y });
        stayedOpen = c->open().wantsOpen();
    });
    fakes.input->rightMouseDown(*c, { 600, 800 });
    EXPECT_TRUE(openMeanwhile);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(fakes.input->menuOpen());
    EXPECT_FALSE(DebugMenu::seconds());
    EXPECT_EQ(logLines(), (std::vector<std::string> { "  menu open", "  menu closed editing=0" }));
}

TEST_F(IslandMenuTest, KeysEndTheEditorOnlyWhileEditing)
{
    EXPECT_FALSE(fakes.input->keyDown(*c, IslandKeys::escape)) << "Escape outside the editor goes on";
    // False means the key was not taken. The loop below enters the edit mode anew each round,
    // because the key before has ended it.
    for (int code : { 53, 36, 76 }) {
        c->editor().enterEdit(true, QStringLiteral("test"));
        EXPECT_TRUE(fakes.input->keyDown(*c, code));
        EXPECT_FALSE(c->editor().editing());
    }
    c->editor().enterEdit(true, QStringLiteral("test"));
    EXPECT_FALSE(fakes.input->keyDown(*c, 0));
    EXPECT_TRUE(c->editor().editing());
    std::vector<std::string> ended = linesStartingWith("edit-mode OFF via key");
    ASSERT_EQ(ended.size(), 3u);
    // The space after the number keeps a longer key code with the same first digits from matching.
    EXPECT_EQ(ended[0].rfind("edit-mode OFF via key 53 ", 0), 0u);
    EXPECT_EQ(ended[1].rfind("edit-mode OFF via key 36 ", 0), 0u);
    EXPECT_EQ(ended[2].rfind("edit-mode OFF via key 76 ", 0), 0u);
}

}
