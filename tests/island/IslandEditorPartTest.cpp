#include "island/IslandEditorPart.h"

#include "IslandFixture.h"
#include "island/InputFakes.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandView.h"
#include "island/PagelessSources.h"
#include "widgets/LayoutStore.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// A real island with the real geometry, layout and editor; the layout file in a temporary data home.
class IslandEditorPartTest : public ::testing::Test, public IslandFixture {
protected:
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    std::shared_ptr<IslandEditorPart> widgets = std::make_shared<IslandEditorPart>(defaults);
    std::unique_ptr<IslandController> c;

    void SetUp() override
    {
        LayoutStore::reset();
        dir.write("share/Brightmoor/layout.json", R"({"left":["clock"],"body":["music"]})");
        defaults.setBool("layoutAddedWeChat", true);
        defaults.setBool("layoutAddedMusic", true);
        defaults.setBool("layoutAddedStickies", true);
        IslandParts parts;
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        parts.widgets = widgets;
        // The island view hands keys to the island's input, which ends the mode.
        parts.input = std::make_shared<IslandInput>(
            std::make_shared<RecordingSettingsLink>(), std::make_shared<StandardInputSources>());
        c = island(parts);
    }
    void TearDown() override { LayoutStore::reset(); }
};

TEST_F(IslandEditorPartTest, TheIslandLoadsItsLayoutAndEditsIt)
{
    IslandState& s = c->state();
    EXPECT_EQ(s.model.left, std::vector { WidgetKind::clock });
    EXPECT_EQ(s.model.body, std::vector { WidgetKind::music });

    LayoutEditor& editor = widgets->editor(*c);
    editor.enterEdit(true, QStringLiteral("menu"));
    EXPECT_TRUE(s.editing);
    EXPECT_TRUE(s.wantsOpen);
    // The panel spans the screen while editing.
    EXPECT_DOUBLE_EQ(IslandGeometry::panelSize(*c).height, 1117);
    EXPECT_TRUE(s.layout.editRows >= 2);

    editor.endEdit(QStringLiteral("key 53"));
    std::vector<std::string> lines = logLines();
    auto on = std::find(lines.begin(), lines.end(), "edit-mode ON via menu");
    auto off = std::find(lines.begin(), lines.end(), R"(edit-mode OFF via key 53 layout=["clock", "music"])");
    EXPECT_NE(on, lines.end());
    EXPECT_NE(off, lines.end());
    EXPECT_LT(on, off);
    EXPECT_EQ(LayoutStore::revision(), 1);
}

TEST_F(IslandEditorPartTest, EscapeReturnAndEnterEndTheModeOnlyWhileEditing)
{
    LayoutEditor& editor = widgets->editor(*c);
    struct Case {
        Qt::Key key;
        const char* line;
    } cases[] = {
        { Qt::Key_Escape, R"(edit-mode OFF via key 53 layout=["clock", "music"])" },
        { Qt::Key_Return, R"(edit-mode OFF via key 36 layout=["clock", "music"])" },
        { Qt::Key_Enter, R"(edit-mode OFF via key 76 layout=["clock", "music"])" },
    };
    for (const Case& k : cases) {
        editor.enterEdit(false, QStringLiteral("menu"));
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
        QCoreApplication::sendEvent(c->canvas(), &press);
        EXPECT_FALSE(c->state().editing) << k.line;
        EXPECT_EQ(logLines().back(), k.line);
    }
    // Outside the mode the keys are not taken, and other keys never are.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(c->canvas(), &escape);
    editor.enterEdit(false, QStringLiteral("menu"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(c->canvas(), &space);
    EXPECT_TRUE(c->state().editing);
}

TEST_F(IslandEditorPartTest, ActionsDoNothingOnceTheIslandIsGone)
{
    int ran = 0;
    std::function<void()> enter = IslandEditorPart::editorAction(*c, [&](LayoutEditor& editor) {
        ++ran;
        editor.enterEdit(true, QStringLiteral("menu"));
    });
    enter();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(c->state().editing);
    // The island's seams reach the same editor.
    EXPECT_EQ(c->parts().widgets->layoutEditor(*c), &widgets->editor(*c));

    c.reset();
    enter();
    EXPECT_EQ(ran, 1);
}

}
