// A session waiting for an approval, made through the real hook: while the request waits the cat shows
// "waiting" and its glow breathes and turns around the island, for as long as the user takes to answer.
// Each of its steps once repainted the whole island the ordinary way, sixty times a second; now each
// repaints only the glow's pixels that changed, from its own picture, closed or open with the pointer
// inside.

#include "BuildPaths.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
#include "island/SessionAreaPort.h"
#include "support/ImageDifference.h"
#include "support/Tools.h"
#include "hook/FakeAgent.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "platform/UserDefaults.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"
#include "program/ProgramFixture.h"

#include <QElapsedTimer>
#include <QRegion>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QTime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Claude Code about to run a shell command in a session with full access: with shell commands set to
// "always" the island decides, and the hook waits for its answer.
std::string commandPayload(const std::string& cwd)
{
    nlohmann::json payload = {
        { "hook_event_name", "PreToolUse" },
        { "session_id", "7a0e-waiting-cost" },
        { "cwd", cwd },
        { "permission_mode", "bypassPermissions" },
        { "tool_name", "Bash" },
        { "tool_use_id", "toolu_waiting_cost" },
        { "tool_input", { { "command", "rm -rf build" }, { "description", "Remove the build folder" } } },
    };
    return payload.dump();
}

// Whether the wall clock's minute will not turn in the next `seconds`: a new minute repaints the
// island's time once, which is not the waiting this test watches.
bool clearOfMinuteTurn(int seconds)
{
    const int second = QTime::currentTime().second();
    return second >= 2 && second + seconds < 59;
}

void waitClearOfMinuteTurn(int seconds)
{
    if (!clearOfMinuteTurn(seconds))
        ProgramFixture::turnUntil([seconds] { return clearOfMinuteTurn(seconds); }, 65000);
}

// A picture as a screen without a compositor shows it: over black.
QImage overBlack(const QImage& image)
{
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), image);
    return out;
}

// The window's shape in widget points of the view, which fills the window: outside it the screen shows
// nothing of the island. Without a compositor the panel is cut to what the island draws, and the glow
// beyond it shows nowhere.
QRegion windowShape(const IslandView& view)
{
    const auto* panel = qobject_cast<const IslandPanel*>(view.window());
    if (!panel || !panel->boundingRegion())
        return QRegion(view.rect());
    QRegion shape;
    for (const RectF& r : *panel->boundingRegion())
        shape += view.toWidget(r);
    return shape;
}

// A picture of widget rectangle `area` with what lies outside `shape` black, as the screen shows it.
QImage within(const QImage& image, const QRect& area, const QRegion& shape)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double dpr = area.width() > 0 ? double(out.width()) / area.width() : 1;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (!shape.contains(area.topLeft() + QPoint(int(x / dpr), int(y / dpr))))
                out.setPixel(x, y, qRgb(0, 0, 0));
    return out;
}

struct WaitingCase {
    const char* name;
    bool open;
};

class ProgramWaitingCost : public testing::TestWithParam<WaitingCase> { };

} // namespace

TEST_P(ProgramWaitingCost, NoPaintWhileTheCatWaitsCoversMostOfTheIsland)
{
    UserDefaults::standard().setString("language", "en");
    const std::string cwd = ProgramFixture::home() + "/home/project";
    std::filesystem::create_directories(cwd);
    std::ofstream(ProgramFixture::dataFolder() + "/approval.json") << R"({"editsMode":"always","shellMode":"always"})";

    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& sessions = c.inspect().sessions();
    IslandView& view = program.view();
    std::string why;
    ASSERT_TRUE(program.settleIdleCat(why)) << why;

    hooktest::FakeAgent agent(TARNLIGHT_HOOK_PROGRAM,
        { "TARNLIGHT_DATA_ROOT=" + ProgramFixture::dataFolder(), "HOME=" + ProgramFixture::home() + "/home",
            "PATH=/usr/bin:/bin" });
    agent.send(commandPayload(cwd));
    ASSERT_TRUE(
        ProgramFixture::turnUntil([&] { return ProgramFixture::logHas("-> waiting") && sessions.approvalCard(); }, 120000))
        << "the cat never reported waiting for the request";
    const IslandChrome& chrome = c.inspect().chrome().layers();
    EXPECT_EQ(chrome.auraKind(), AuraKind::waiting);

    // The card opens the island; it is closed with the request still waiting, or kept open with the
    // pointer resting on it.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().open().progress() > 0.99; }))
        << "the card never opened the island";
    if (GetParam().open) {
        const RectF island = c.geometry().currentIsland(c);
        program.moveTo({ island.midX(), island.maxY() - 12 });
    } else {
        c.input().closeIsland(c, true);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().open().progress() < 0.01; }))
            << "the island did not close";
    }
    // Whatever the opening or closing left moving settles first, and the card's pulse ends: what is
    // measured is the wait, which lasts as long as the user takes to answer.
    ProgramFixture::turnUntil([&] { return c.now() > chrome.haloUntil() + 0.5; });
    ProgramFixture::turn(1000);

    // The island as it shows while waiting: its outline and the glow around it, which is what a step of
    // the glow repainted whole. The closed island is a strip not much taller than its corners; its glow
    // alone covers more than the strip does.
    const QRect outline = view.toWidget(c.geometry().currentIsland(c));
    QImage glow(view.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    layers::Compositor::renderTo(glow, *chrome.auraHost(), view.bounds(), 1, layers::mediaTime());
    const QRect shown = outline.united(layers::Compositor::inkBounds(glow));
    const double islandPoints = double(shown.width()) * shown.height();
    ASSERT_GT(islandPoints, 0);

    waitClearOfMinuteTurn(3);
    view.resetPaintTally();
    QElapsedTimer watched;
    watched.start();
    ProgramFixture::turnUntil([&] { return watched.elapsed() >= 2000; });
    const IslandView::PaintTally tally = view.paintTally();
    // The cat's and the label's edges, which may lie a fraction of a pixel from this moment's pose: on a
    // busy machine some fifty of their pixels. A glow drawn wrong differs in thousands (drawn twice over
    // itself, about 9,600).
    constexpr int edgePixels = 160;
    EXPECT_LE(double(tally.largestPaint), 0.6 * islandPoints)
        << "one paint covered " << tally.largestPaint << " points of an island of " << shown.width() << " x "
        << shown.height() << "; " << tally.ordinary << " paints drawn the ordinary way over "
        << tally.ordinaryArea.boundingRect().width() << " x " << tally.ordinaryArea.boundingRect().height()
        << " points";
    EXPECT_GT(tally.fromKeptLayer, 0) << "the glow was never repainted from its own picture";
    const QRegion shape = windowShape(view);
    EXPECT_TRUE((tally.keptLayerArea - shape).isEmpty())
        << "the glow was drawn and put where the window shows nothing, over "
        << (tally.keptLayerArea - shape).boundingRect().width() << " x "
        << (tally.keptLayerArea - shape).boundingRect().height() << " points";
    EXPECT_EQ(chrome.auraKind(), AuraKind::waiting) << "the request stopped waiting while measured";
    EXPECT_TRUE(sessions.approvalCard());

    // What the glow's own picture over the copies around it shows is what the whole drawing shows at
    // the same moment, at moments across its breathe and turn. The clock stands still past the glow's
    // next picture, which the next frames draw and put on screen; the glow's pixels there are then
    // within two levels of that picture. The values compared are the premultiplied ones the screen is
    // made of: a faint pixel's colour worked back from its alpha magnifies a level of difference.
    const QRect area = shown.intersected(view.rect());
    const IslandKeptLayer& keptLayer = view.keptLayer();
    QWidget* window = view.window();
    const QPoint at = view.mapTo(window, area.topLeft());
    const auto keep = [&](const char* what, const QImage& got, const QImage& wanted) {
        std::filesystem::create_directories(testsupport::artefactDir());
        const std::string name = testsupport::artefactDir() + "/waiting-" + GetParam().name + "-" + what;
        got.save(QString::fromStdString(name + ".png"));
        wanted.save(QString::fromStdString(name + "-whole.png"));
    };
    for (const double later : { 0.25, 0.7, 1.15 }) {
        SCOPED_TRACE(testing::Message() << later << " s on");
        layers::ScopedMediaClock still(std::make_shared<layers::ManualMediaClock>(layers::mediaTime() + later));
        const int drawn = keptLayer.picturesDrawn();
        ASSERT_TRUE(ProgramFixture::turnUntil(
            [&] { return keptLayer.picturesDrawn() > drawn && keptLayer.pending().isEmpty(); }))
            << "no picture of the glow was drawn at the frozen moment";

        // The window, over black as a screen without a compositor shows it, within its shape; the frame
        // that puts the frozen moment comes when it comes on a busy machine.
        QImage screen;
        QImage expected;
        ProgramFixture::turnUntil([&] {
            screen = overBlack(window->screen()
                                   ->grabWindow(window->winId(), at.x(), at.y(), area.width(), area.height())
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied));
            screen = within(screen, area, shape);
            expected = within(overBlack(view.drawnOrdinarily(area)), area, shape);
            return screen.size() == expected.size() && testsupport::differingPixels(screen, expected, 4) <= edgePixels;
        });
        ASSERT_EQ(screen.size(), expected.size());
        const int onScreen = testsupport::differingPixels(screen, expected, 4);
        if (onScreen > edgePixels)
            keep("screen", screen, expected);
        EXPECT_LE(onScreen, edgePixels) << "on screen, over " << area.width() << " x " << area.height() << " points";

        const QImage keptWhole = view.drawnFromKeptLayer(area);
        ASSERT_FALSE(keptWhole.isNull()) << "the glow's picture and copies could not draw the island";
        const QImage kept = within(keptWhole, area, shape);
        const QImage whole = within(view.drawnOrdinarily(area), area, shape);
        ASSERT_EQ(kept.size(), whole.size());
        const int differing = testsupport::differingPixels(kept, whole, 4);
        if (differing > edgePixels)
            keep("kept", kept, whole);
        // The cat's and the label's kept poses may lie an eighth of a pixel from this moment's: a few
        // of their edge pixels may differ, by up to an eighth of full scale.
        EXPECT_LE(differing, edgePixels) << "over " << area.width() << " x " << area.height() << " points";
        EXPECT_LE(testsupport::largestDifference(kept, whole), 32);
    }
}

INSTANTIATE_TEST_SUITE_P(ClosedAndOpen, ProgramWaitingCost,
    testing::Values(WaitingCase { "Closed", false }, WaitingCase { "OpenWithThePointerInside", true }),
    [](const testing::TestParamInfo<WaitingCase>& info) { return std::string(info.param.name); });
