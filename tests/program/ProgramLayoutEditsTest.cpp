// Layout edits that lost or squeezed widgets, as a new user met them in the running program: "Large"
// from the menu of a widget stacked above another, and a palette button that slid under a resting
// pointer after a drop widened the island. The program starts from a layout file and a language an
// earlier run left; the pictures go to the artefact folder for a person to look at.

#include "foundation/L10n.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/PlacedCanvas.h"
#include "island/IslandView.h"
#include "island/LayoutEditor.h"
#include "island/PromoClock.h"
#include "island/WidgetPalette.h"
#include "program/ProgramFixture.h"
#include "program/WindowPointer.h"
#include "support/Tools.h"
#include "widgets/LayoutStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::optional<LayoutModel> layoutOnDisk()
{
    std::ifstream in(LayoutStore::url());
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return LayoutModel::fromJson(json);
}

// The program as an earlier run left it: the layout file, the language and any further defaults, the
// one-time widget insertions already made.
std::unique_ptr<ProgramFixture> startWith(
    const std::string& layout, const std::string& language, const std::string& moreDefaults = {})
{
    writeText(ProgramFixture::home() + "/share/Brightmoor/layout.json", layout);
    writeText(ProgramFixture::configFolder() + "/defaults.json",
        R"({"language":")" + language
            + R"(","layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true)" + moreDefaults + "}");
    return std::make_unique<ProgramFixture>();
}

PointF middle(const RectF& r)
{
    return { r.midX(), r.midY() };
}

// Where a placed widget is drawn now, in view points.
std::optional<RectF> drawnFrame(IslandController& c, WidgetKind kind)
{
    std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
    if (!placed)
        return std::nullopt;
    return placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
}

// The island view drawn at rest, saved under the artefact folder.
void picture(ProgramFixture& program, const QString& name)
{
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !program.island().inspect().frame().pictureMoving; }));
    // A still island draws no frames by itself.
    const int painted = program.view().paintCount();
    program.view().update();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.view().paintCount() > painted; }));
    const QString folder = QString::fromStdString(testsupport::artefactDir());
    QDir(folder).mkpath(QStringLiteral("."));
    EXPECT_TRUE(program.view().grab().toImage().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

bool overlap(const RectF& a, const RectF& b)
{
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// --- "Large" from the menu of a widget stacked above another -----------------------------------------

struct LargeCase {
    const char* name;
    const char* language;
    const char* layout;
    // The island's limits the user chose, as defaults entries (each with a leading comma).
    const char* limits;
    // Whether the menu offers Large.
    bool offered;
};

void PrintTo(const LargeCase& c, std::ostream* os)
{
    *os << c.name;
}

// To-do (medium) above the large clock, as a new user had it.
constexpr const char* stacked = R"({"version":2,"left":[],"right":[],"body":["todo","clock"],)"
                                R"("cells":{"todo":[0,0],"clock":[0,2]},"sizes":{"todo":"medium","clock":"large"}})";
// The same with the battery beside them: at ten columns the clock finds no other place in four rows.
constexpr const char* stackedBesideBattery = R"({"version":2,"left":[],"right":[],"body":["todo","clock","battery"],)"
                                             R"("cells":{"todo":[0,0],"clock":[0,2],"battery":[4,0]},)"
                                             R"("sizes":{"todo":"medium","clock":"large","battery":"large"}})";

class ProgramLargeFromTheMenu : public ::testing::TestWithParam<LargeCase> { };

// Large for a to-do stacked above the clock cut the to-do's span at the clock's cell, so it came out
// smaller than before, and the clock, its cell met by the to-do's larger extent, was squeezed to two
// columns with its digits over each other. Now the to-do keeps its place at full size and the clock
// moves; where no place is left for it under the height cap, the entry is disabled.
TEST_P(ProgramLargeFromTheMenu, TheWidgetKeepsItsPlaceAndTheOthersMoveOrTheEntryIsDisabled)
{
    const LargeCase& row = GetParam();
    std::unique_ptr<ProgramFixture> program = startWith(row.layout, row.language, row.limits);
    IslandController& c = program->island();
    ASSERT_TRUE(program->openIsland());
    const LayoutModel before = c.layout().model();
    ASSERT_TRUE(before.cells.get(WidgetKind::clock));
    ASSERT_EQ(*before.cells.get(WidgetKind::clock), (GridPos { 0, 2 })) << "the file's layout was not kept";
    std::optional<RectF> todo;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        todo = drawnFrame(c, WidgetKind::todo);
        return todo && todo->width > 8;
    }));
    picture(*program, QStringLiteral("layout-large-%1-before").arg(QString::fromUtf8(row.name)));

    // Chooses Large from the menu the right button opens over the to-do.
    auto offered = std::make_shared<std::optional<bool>>();
    auto* poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++*waited > 1500)
                poll->deleteLater();
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() != L(QStringLiteral("大")))
                continue;
            *offered = action->isEnabled();
            if (action->isEnabled())
                action->trigger();
        }
        poll->deleteLater();
        menu->close();
    });
    poll->start(20);
    program->rightClick(middle(*todo));
    ASSERT_TRUE(offered->has_value()) << "no menu with a Large entry came";
    EXPECT_EQ(**offered, row.offered);

    if (!row.offered) {
        EXPECT_EQ(c.layout().model(), before);
        EXPECT_FALSE(ProgramFixture::logHas("  size todo -> large"));
        return;
    }
    EXPECT_EQ(c.layout().model().size(WidgetKind::todo), WidgetSize::large);
    ASSERT_TRUE(c.layout().model().cells.get(WidgetKind::todo));
    EXPECT_EQ(*c.layout().model().cells.get(WidgetKind::todo), (GridPos { 0, 0 })) << "the resized widget left its place";
    EXPECT_TRUE(ProgramFixture::logHas("  size todo -> large cells=todo@0,0:large clock@"));
    std::optional<LayoutModel> saved = layoutOnDisk();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, *LayoutModel::fromJson(c.layout().model().toJson()));

    // As laid out and drawn: each widget whole at its size, none over another.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        std::optional<RectF> t = drawnFrame(c, WidgetKind::todo);
        return t && std::abs(t->width - 184) < 0.5 && std::abs(t->height - 184) < 0.5;
    })) << "the to-do is not drawn at large";
    std::vector<RectF> frames;
    for (WidgetKind kind : c.layout().model().body) {
        const std::string name = WidgetKinds::rawValue(kind).toStdString();
        const GridSpan asked = c.layout().model().askedSpan(kind, c.layout().context());
        EXPECT_EQ(c.layout().model().span(kind, c.layout().context()), asked) << name << " was squeezed";
        auto frame = c.layout().result().frames.find(kind);
        ASSERT_NE(frame, c.layout().result().frames.end()) << name;
        EXPECT_DOUBLE_EQ(frame->second.width, 48.0 * asked.cols - 8) << name;
        EXPECT_DOUBLE_EQ(frame->second.height, 48.0 * asked.rows - 8) << name;
        for (const RectF& other : frames)
            EXPECT_FALSE(overlap(frame->second, other)) << name << " lies over another widget";
        frames.push_back(frame->second);
    }
    picture(*program, QStringLiteral("layout-large-%1-after").arg(QString::fromUtf8(row.name)));
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramLargeFromTheMenu,
    ::testing::Values(LargeCase { "en", "en", stacked, "", true }, LargeCase { "de", "de", stacked, "", true },
        LargeCase { "no_room_under_the_cap", "en", stackedBesideBattery,
            R"(,"island.maxWidth":520,"island.maxHeightRatio":0.55)", false }),
    ::testing::PrintToStringParamName());

// --- A palette button that slid under a resting pointer -----------------------------------------------

RectF doneButtonOf(LayoutEditor& editor)
{
    RectF card = editor.palette().card();
    return WidgetPalette::toView(card, WidgetPalette::doneButton(card.width));
}

RectF resetButtonOf(LayoutEditor& editor)
{
    RectF card = editor.palette().card();
    return WidgetPalette::toView(card, WidgetPalette::resetButton(card.width));
}

// Every tile of the palette faded in at its resting place.
bool paletteAtRest(IslandController& c, LayoutEditor& editor)
{
    WidgetPalette& palette = editor.palette();
    std::vector<WidgetKind> kinds = palette.paletteKinds();
    if (palette.tiles().size() != kinds.size())
        return false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto tile = palette.tiles().find(kinds[i]);
        auto fade = palette.fades().find(kinds[i]);
        if (tile == palette.tiles().end() || fade == palette.fades().end() || !(fade->second.value(c.now()) >= 1)
            || !(tile->second.current() == palette.paletteTileTarget(int(i))))
            return false;
    }
    return true;
}

// The island's clock taken over by the promo film's, which this test steps: one step of 1/60 s every
// 16 ms while it runs, so the island moves as usual, and none while held. Let go when the test ends.
class SteppedClock {
public:
    explicit SteppedClock(double from)
    {
        PromoClock& clock = PromoClock::shared();
        clock.begin(from);
        clock.active = true;
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_hold && m_hold())
                m_hold = nullptr;
            if (!m_hold)
                PromoClock::shared().step();
        });
        m_timer.start(16);
    }
    ~SteppedClock() { PromoClock::shared().active = false; }

    // Stops stepping once `until` holds, checked before every step.
    void holdWhen(std::function<bool()> until) { m_holding = true, m_hold = std::move(until); }
    bool held() const { return m_holding && !m_hold; }
    void resume() { m_holding = false, m_hold = nullptr; }
    // Time passed at once, without waiting for it.
    void advance(double seconds)
    {
        for (int i = 0; i < int(std::ceil(seconds * 60)); ++i)
            PromoClock::shared().step();
    }

private:
    QTimer m_timer;
    std::function<bool()> m_hold;
    bool m_holding = false;
};

class ProgramPaletteAfterAWideningDrop : public ::testing::TestWithParam<const char*> { };

// A drop that widens the island re-centres the palette under it, and Reset comes to stand where Done
// was. A click aimed at Done emptied the island, with no way back. A press on a button that moved under
// the resting pointer in the last second now does nothing; a second later the button acts as always.
TEST_P(ProgramPaletteAfterAWideningDrop, AButtonThatSlidUnderTheRestingPointerIgnoresThePressForASecond)
{
    const std::string language = GetParam();
    // One module in the band, so the island is as narrow as its one clock and grows with the grid.
    std::unique_ptr<ProgramFixture> program = startWith(
        R"({"version":2,"left":[],"right":[],"body":["clock"],"cells":{"clock":[0,0]},"sizes":{"clock":"large"}})",
        language, R"(,"band.items":["clock"])");
    IslandController& c = program->island();
    LayoutEditor& editor = c.editor();
    WindowPointer pointer(c);
    ASSERT_TRUE(program->openIsland());

    // The edit mode by a long press on the clock, released where it went down.
    std::optional<RectF> clock;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (clock = drawnFrame(c, WidgetKind::clock)).has_value(); }));
    const PointF onClock = middle(*clock);
    const double h0 = c.canvas()->height();
    pointer.press(onClock);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.editor().editing(); }));
    pointer.release({ onClock.x, onClock.y + c.canvas()->height() - h0 });
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return c.editor().editing() && c.editor().editT().finished(c.now()) && !c.editor().dragging()
            && paletteAtRest(c, editor);
    }));
    picture(*program, QStringLiteral("layout-palette-%1-before-drop").arg(QString::fromStdString(language)));
    const PointF aim = middle(doneButtonOf(editor));

    SteppedClock time(c.now());
    // A tile dragged onto the top row's last cell: the grid grows by columns, the island widens.
    const WidgetKind kind = editor.palette().paletteKinds().front();
    auto tile = editor.palette().tiles().find(kind);
    ASSERT_NE(tile, editor.palette().tiles().end());
    const PointF from = middle(WidgetPalette::toView(editor.palette().card(), tile->second.current()));
    const RectF island = c.geometry().currentIsland(c);
    pointer.press(from);
    pointer.moveInSteps(from, middle(island), 8);
    ASSERT_TRUE(editor.drag && editor.drag->started) << "the tile did not lift";
    const GridSpan span = c.layout().model().span(kind, c.layout().context());
    const GridPos cell { c.layout().result().editCols - span.cols, 0 };
    // Where the pointer must be for the dragged widget to stand over that cell.
    const DragState& d = *editor.drag;
    const double lift = d.lift.value(c.now());
    const double left = island.midX() - c.layout().result().width / 2 + 22 + 48.0 * cell.col;
    const double top = island.maxY() - c.layout().result().bodyTop - 48.0 * cell.row;
    const PointF over { left + lift * d.grab.x + (1 - lift) * d.size.width / 2,
        top - d.size.height / 2 + lift * d.size.height / 2 - lift * d.grab.y };
    pointer.moveInSteps(middle(island), over, 6);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return editor.drag && editor.drag->target && *editor.drag->target == DropTarget::cell(cell);
    })) << "the drag did not take the cell";
    const double narrow = editor.palette().card().width;

    // Dropped; the pointer goes straight to where Done stands and rests there while the island widens.
    pointer.release(over);
    pointer.move(aim);
    time.holdWhen([&] { return resetButtonOf(editor).insetBy(-4, -4).contains(aim); });
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return time.held(); })) << "Reset never came under the pointer";
    ASSERT_GT(c.layout().result().width, narrow) << "the drop did not widen the island";
    const LayoutModel dropped = c.layout().model();
    ASSERT_NE(std::find(dropped.body.begin(), dropped.body.end(), kind), dropped.body.end());

    pointer.press(aim);
    pointer.release(aim);
    EXPECT_TRUE(ProgramFixture::logHas("  edit press ignored: reset-button moved under the pointer"));
    EXPECT_FALSE(c.editor().resetPressed());
    EXPECT_TRUE(c.editor().editing());
    EXPECT_EQ(c.layout().model(), dropped) << "the press on the button that slid under the pointer acted";
    std::optional<LayoutModel> saved = layoutOnDisk();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->body.size(), 2u);

    // The palette at rest under the wider island, Reset where Done was.
    time.resume();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return std::abs(c.geometry().currentIsland(c).width - c.layout().result().width) < 0.5 && paletteAtRest(c, editor);
    }));
    ASSERT_TRUE(resetButtonOf(editor).insetBy(-4, -4).contains(aim));
    picture(*program, QStringLiteral("layout-palette-%1-after-drop").arg(QString::fromStdString(language)));

    // More than a second later the button is no longer taken for the one before it.
    time.holdWhen([] { return true; });
    time.advance(1.05);
    pointer.press(aim);
    pointer.release(aim);
    EXPECT_TRUE(c.layout().model().body.empty()) << "Reset did nothing a second after it came to rest";
    EXPECT_TRUE(c.editor().editing());
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramPaletteAfterAWideningDrop, ::testing::Values("en", "de"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
