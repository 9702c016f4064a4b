// The layout editor's palette as the running program draws it, in every interface language: the tile
// names show whole on their tiles (on two lines where one does not hold them) and the buttons' labels
// inside their buttons.

#include "foundation/AppLanguage.h"
#include "foundation/L10n.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/PlacedCanvas.h"
#include "island/LayoutEditor.h"
#include "island/WidgetPalette.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "program/ProgramFixture.h"
#include "program/WindowPointer.h"
#include "support/Tools.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <map>
#include <fstream>
#include <gtest/gtest.h>

namespace {

LayoutEditor& paletteEditorOf(IslandController& c)
{
    LayoutEditor* editor = &c.editor();
    if (!editor)
        throw std::runtime_error("the island has no layout editor");
    return *editor;
}

// The edit mode entered as a user does: a long press on a placed widget of the open island.
bool enterEditByLongPress(ProgramFixture& program, WindowPointer& pointer)
{
    // Tries the placed body widgets in turn, passing over the session list and widgets that give
    // no canvas, and presses the first that has one. Returns false when no widget can be pressed
    // or when the press does not lead to edit mode.
    IslandController& c = program.island();
    for (const auto& [kind, placement] : c.layout().result().placements) {
        if (placement != Placement::body || kind == WidgetKind::terminals)
            continue;
        std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
        if (!placed)
            continue;
        // The widget's whole area mapped through its own canvas, so the press lands in its middle
        // wherever the layout put it.
        RectF r = placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
        const PointF at { r.midX(), r.midY() };
        // Taken before the press because the canvas may change height as edit mode comes. The
        // release moves by the same difference and so keeps its distance from the canvas's top
        // value: if the height goes from 400 to 520, the release is at y + 120.
        const double h0 = c.canvas()->height();
        pointer.press(at);
        // The button stays down while the program turns; releasing earlier would end the long
        // press before it counts.
        if (!ProgramFixture::turnUntil([&] { return c.editor().editing(); }))
            return false;
        pointer.release({ at.x, at.y + c.canvas()->height() - h0 });
        // Editing is on already, but callers measure tiles, so this also waits for the transition
        // to end and for the pressed widget to be let go.
        return ProgramFixture::turnUntil(
            [&] { return c.editor().editT().finished(c.now()) && !c.editor().dragging(); });
    }
    return false;
}

bool inside(const RectF& outer, const RectF& inner)
{
    return inner.minX() >= outer.minX() - 0.5 && inner.maxX() <= outer.maxX() + 0.5
        && inner.minY() >= outer.minY() - 0.5 && inner.maxY() <= outer.maxY() + 0.5;
}

class ProgramPaletteTexts : public testing::TestWithParam<const char*> { };

TEST_P(ProgramPaletteTexts, TileNamesAndButtonLabelsShowWhole)
{
    const QString language = QString::fromLatin1(GetParam());
    // Written before the fixture exists, so the program starts with this language.
    std::filesystem::create_directories(ProgramFixture::configFolder());
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json")
        << "{\"language\":\"" + language.toStdString() + "\"}";
    ProgramFixture program;
    // Without this check a language that did not take would let every case pass on the same texts.
    ASSERT_EQ(AppLanguages::rawValue(L10n::resolved()), language);
    IslandController& c = program.island();
    ASSERT_TRUE(program.openIsland());
    WindowPointer pointer(c);
    ASSERT_TRUE(enterEditByLongPress(program, pointer)) << "no edit mode";
    WidgetPalette& palette = paletteEditorOf(c).palette();
    // Tiles are matched to kinds below, so each kind must have its tile first. Two empty lists
    // would also satisfy this wait, hence the check after it.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return palette.tiles().size() == palette.paletteKinds().size(); }));
    ASSERT_FALSE(palette.paletteKinds().empty());

    // What the palette draws: every text it cuts, and where each label lies.
    RecordingSurface surface;
    std::vector<TextCuts::Cut> cuts;
    // Listens only around this one draw, so texts cut elsewhere in the island do not count. The
    // listener holds a pointer to a local vector and has to be cleared before that vector goes.
    TextCuts::listen(&cuts);
    palette.drawPalette(surface, 1);
    TextCuts::listen(nullptr);
    for (const TextCuts::Cut& cut : cuts)
        ADD_FAILURE() << language.toStdString() << ": \"" << cut.text.toStdString() << "\" is cut to \""
                      << cut.shown.toStdString() << "\"";

    const RectF card = palette.card();
    std::map<WidgetKind, QString> shownNames;
    // The order matters: the last check on the buttons takes index 0 as the done button and index
    // 1 as the reset button, which lies to its left.
    const std::pair<QString, RectF> buttons[] = {
        { L(QStringLiteral("完成")), WidgetPalette::toView(card, WidgetPalette::doneButton(card.width)) },
        { L(QStringLiteral("恢复默认")), WidgetPalette::toView(card, WidgetPalette::resetButton(card.width)) },
    };
    for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text)) {
        // The width is measured from the text itself, so a label wider than the box it was drawn
        // in is still noticed. The height of 1 is nominal; only the horizontal extent is of
        // interest.
        const RectF line { call.bounds.x, call.bounds.y, measureText(call.text, call.font).width, 1 };
        for (const auto& [label, button] : buttons) {
            if (call.text == label)
                EXPECT_TRUE(line.minX() >= button.minX() + 4 && line.maxX() <= button.maxX() - 4)
                    << language.toStdString() << ": \"" << label.toStdString() << "\" runs past its button";
        }
        // A line belongs to the tile that holds its middle, so a name running out at the sides is
        // still tied to its tile and fails there.
        for (const auto& [kind, rect] : palette.tiles()) {
            const RectF tile = WidgetPalette::toView(card, rect.current());
            if (!tile.contains({ call.bounds.x + line.width / 2, call.bounds.y + 1 }))
                continue;
            // Put in front because the lower line comes first: "B" and then "A" read as "AB".
            shownNames[kind] = call.text + shownNames[kind];
                // A tile from 100 to 180 takes a line from 103.5 to 176.5: 4 units of margin less
                // the half unit of tolerance.
                EXPECT_TRUE(inside(tile.insetBy(4, 0), line))
                    << language.toStdString() << ": \"" << call.text.toStdString() << "\" runs past its tile";
        }
    }
    // Each tile reads its widget's whole name (lines are drawn bottom first).
    for (WidgetKind kind : palette.paletteKinds()) {
        const QString title = WidgetRegistry::widget(kind).title();
        // Spaces are dropped on both sides because a break between two lines may swallow one. A
        // kind with no text drawn has an empty entry and fails here.
        EXPECT_EQ(shownNames[kind].remove(' ').toStdString(), QString(title).remove(' ').toStdString())
            << language.toStdString();
    }
    // The two buttons keep apart.
    EXPECT_LE(buttons[1].second.maxX(), buttons[0].second.minX() - 4);

    // Any widget can come back to the palette: every name fits a tile's width.
    const double room = WidgetPalette::tileFrame(0, card.width).width - 8;
    // Goes over the whole registry, since the palette drawn above holds only the widgets it offers
    // now. The room is the tile's width less the same 4 units on each side.
    for (IslandWidget* widget : WidgetRegistry::all()) {
        WidgetPalette::TileName name = WidgetPalette::tileName(widget->title(), room);
        EXPECT_EQ(name.lines.join(QString()).remove(' '), QString(widget->title()).remove(' '))
            << language.toStdString() << ": \"" << widget->title().toStdString() << "\" is not shown whole";
        for (const QString& line : name.lines)
            EXPECT_LE(measureText(line, name.font).width, room) << line.toStdString();
    }

    if (qEnvironmentVariableIsSet("TARNLIGHT_LAYOUT_SHOTS")) {
        // Two pixels to a unit, with a border of 8 pixels all round.
        QImage image(int(card.width * 2) + 16, int(card.height * 2) + 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40, 40, 40));
        {
            QPainter painter(&image);
            // Set before the scale, so it counts in pixels: with the card at x 100, its left edge
            // lands at 8 - 200 + 200 = 8.
            painter.translate(8 - card.minX() * 2, 8);
            painter.scale(2, 2);
            QPainterSurface drawn(painter, card.maxY());
            palette.drawPalette(drawn, 1);
        }
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        image.save(dir.filePath(QStringLiteral("palette-%1.png").arg(language)));
    }
}

// Test names take no hyphen, so "zh-Hans" becomes "zhHans".
INSTANTIATE_TEST_SUITE_P(Languages, ProgramPaletteTexts, testing::Values("zh-Hans", "zh-Hant", "en", "ja", "ko", "de"),
    [](const auto& info) { return QString::fromLatin1(info.param).remove('-').toStdString(); });

} // namespace
