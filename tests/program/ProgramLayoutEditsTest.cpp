// Layout edits that lost or squeezed widgets, as a new user met them in the running program: "Large"
// from the menu of a widget stacked above another, and a palette button that slid under a resting
// pointer after a drop widened the island. The program starts from a layout file and a language an
// earlier run left; the pictures go to the artefact folder for a person to look at.

#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandParts.h"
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
#include <filesystem>
#include <fstream>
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
std::unique_ptr<ProgramFixture> startWith(const std::string& layout, const std::string& language,
    const std::string& moreDefaults = {})
{
    writeText(ProgramFixture::home() + "/share/Brightmoor/layout.json", layout);
    writeText(ProgramFixture::configFolder() + "/defaults.json",
        R"({"language":")" + language
            + R"(","layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true)" + moreDefaults
            + "}");
    return std::make_unique<ProgramFixture>();
}

PointF middle(const RectF& r)
{
    return { r.midX(), r.midY() };
}

// Where a placed widget is drawn now, in view points.
std::optional<RectF> drawnFrame(IslandController& c, WidgetKind kind)
{
    std::optional<PlacedCanvas> placed = c.parts().geometry->widgetCanvas(c, kind, 1);
    if (!placed)
        return std::nullopt;
    return placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
}

// The island view as drawn once the frames since show it at rest, saved under the artefact folder.
void picture(ProgramFixture& program, const QString& name)
{
    IslandState& s = program.island().state();
    const int painted = program.view().paintCount();
    ASSERT_TRUE(
        ProgramFixture::turnUntil([&] { return program.view().paintCount() >= painted + 2 && !s.pictureMoving; }));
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
constexpr const char* stackedBesideBattery
    = R"({"version":2,"left":[],"right":[],"body":["todo","clock","battery"],)"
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
    IslandState& s = c.state();
    ASSERT_TRUE(program->openIsland());
    const LayoutModel before = s.model;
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
        EXPECT_EQ(s.model, before);
        EXPECT_FALSE(ProgramFixture::logHas("  size todo -> large"));
        return;
    }
    EXPECT_EQ(s.model.size(WidgetKind::todo), WidgetSize::large);
    ASSERT_TRUE(s.model.cells.get(WidgetKind::todo));
    EXPECT_EQ(*s.model.cells.get(WidgetKind::todo), (GridPos { 0, 0 })) << "the resized widget left its place";
    EXPECT_TRUE(ProgramFixture::logHas("  size todo -> large cells=todo@0,0:large clock@"));
    std::optional<LayoutModel> saved = layoutOnDisk();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, *LayoutModel::fromJson(s.model.toJson()));

    // As laid out and drawn: each widget whole at its size, none over another.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        std::optional<RectF> t = drawnFrame(c, WidgetKind::todo);
        return t && std::abs(t->width - 184) < 0.5 && std::abs(t->height - 184) < 0.5;
    })) << "the to-do is not drawn at large";
    std::vector<RectF> frames;
    for (WidgetKind kind : s.model.body) {
        const std::string name = WidgetKinds::rawValue(kind).toStdString();
        const GridSpan asked = s.model.askedSpan(kind, s.ctx);
        EXPECT_EQ(s.model.span(kind, s.ctx), asked) << name << " was squeezed";
        auto frame = s.layout.frames.find(kind);
        ASSERT_NE(frame, s.layout.frames.end()) << name;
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

} // namespace
