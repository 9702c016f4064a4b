/*
 * Runs the desktop pet against a fake window and an environment in which time, random numbers,
 * screens and delayed steps are all set by the test. A test fills in the stored settings, makes
 * the pet, gives it a state and then feeds it frames or window moves, checking the window, the
 * saves and the log. Later tests use the real Qt window for coordinates, mouse handling and the
 * shape cut from a picture. Those parts meet in the PetWindow interface, which both the fake and
 * the real window serve.
 */
#include "cat/DesktopPet.h"

#include "cat/CatRig.h"
#include "cat/DesktopPetWindow.h"
#include "platform/layers/MediaClock.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// A window made of plain fields. Tests write to them to play the user or the desktop, and read
// them to see what the pet has asked for.
class FakePetWindow final : public PetWindow {
public:
    // Writing here moves the window without telling the pet, as a drag would; windowMoved has to
    // be called afterwards.
    RectF rect;
    QString screen = QStringLiteral("eDP-1");
    bool ignores = false;
    // What exposed() answers. Neither present nor close changes it, so a test alone decides
    // whether the window counts as covered.
    bool visible = true;
    bool presented = false;
    bool closed = false;

    explicit FakePetWindow(SizeF size)
        : rect { 0, 0, size.width, size.height }
    {
    }
    RectF frame() const override { return rect; }
    void setFrame(const RectF& frame) override { rect = frame; }
    std::optional<QString> screenID() const override { return screen; }
    bool ignoresMouse() const override { return ignores; }
    void setIgnoresMouse(bool on) override { ignores = on; }
    bool exposed() const override { return visible; }
    void present(const layers::LayerPtr&) override { presented = true; }
    void close() override { closed = true; }
};

class DesktopPetTest : public testing::Test {
protected:
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(10);
    // Built from the clock above, so it has to be declared after it.
    layers::ScopedMediaClock scoped { clock };
    // What load returns; empty means a first start. Saves go into their own list and do not come
    // back here, so a test sees exactly what it stored itself.
    std::optional<DesktopPetFile> stored;
    std::vector<DesktopPetFile> saves;
    // Owned by the pet, and replaced whenever the pet makes a window. It is good for as long as
    // the pet keeps that window, so tests do not read it after hiding the pet.
    FakePetWindow* window = nullptr;
    double uptime = 100;
    // The ranges asked of the random source, in order. The answer is the middle of the range,
    // which makes each planned time predictable.
    std::vector<std::pair<double, double>> draws;
    bool reduced = false;
    DesktopPet::ScreenFlags flags;
    bool option = false;
    int optionReads = 0;
    // Delayed steps wait here until a test runs them by hand, so no real time passes.
    std::vector<std::function<void()>> pending;
    std::vector<QString> lines;
    std::vector<PetScreen> screens = {
        { QStringLiteral("eDP-1"), { 0, 0, 1512, 982 }, { 0, 0, 1512, 952 } },
        { QStringLiteral("DP-1"), { 1512, 0, 2560, 1440 }, { 1512, 0, 2560, 1410 } },
    };

    std::unique_ptr<DesktopPet> make()
    {
        DesktopPet::Environment env;
        env.load = [this] { return stored; };
        env.save = [this](const DesktopPetFile& file) { saves.push_back(file); };
        env.makeWindow = [this](SizeF size) {
            auto w = std::make_unique<FakePetWindow>(size);
            window = w.get();
            return w;
        };
        env.screens = [this] { return screens; };
        // Stays 0 even when a test empties the list of screens, so the pet then gets an index with
        // no screen behind it.
        env.mainScreen = [] { return std::optional<std::size_t>(0); };
        env.uptime = [this] { return uptime; };
        env.uniform = [this](double low, double high) {
            draws.emplace_back(low, high);
            return (low + high) / 2;
        };
        env.reduceMotion = [this] { return reduced; };
        env.screenFlags = [this] { return flags; };
        env.optionHeld = [this] {
            ++optionReads;
            return option;
        };
        env.after = [this](double seconds, std::function<void()> step) {
            // Checked on every delayed call, so any other delay fails the test that caused it.
            EXPECT_DOUBLE_EQ(seconds, 0.4);
            pending.push_back(std::move(step));
        };
        env.log = [this](const QString& line) { lines.push_back(line); };
        return std::make_unique<DesktopPet>(env);
    }

    // `n` frames at `rate` frames a second, the first at the current time.
    void frames(DesktopPet& pet, int n, PointF mouse = { -5000, -5000 }, double rate = 60)
    {
        // Time moves on after each step, so when the loop ends the last frame lies at uptime - 1 /
        // rate, not at uptime.
        for (int i = 0; i < n; ++i) {
            pet.step(mouse, uptime);
            uptime += 1 / rate;
        }
    }
};

TEST_F(DesktopPetTest, AFirstStartShowsNothingAndSwitchingOnShowsAMediumPetInTheCorner)
{
    auto pet = make();
    // A state alone does not bring up the pet: nothing is stored, and the default is switched off.
    pet->setState(CatState::fishing);
    EXPECT_FALSE(pet->shown());
    EXPECT_EQ(pet->debugLine(), QStringLiteral("pet=on:0,shown:0,size:medium,ct:0"));

    pet->setEnabled(true);
    // Must stop the test on failure, as the window pointer would still be null in the lines below.
    ASSERT_TRUE(pet->shown());
    EXPECT_TRUE(window->presented);
    EXPECT_NEAR(window->rect.width, 137.76, 1e-9);
    EXPECT_NEAR(window->rect.height, 110.88, 1e-9);
    EXPECT_NEAR(window->rect.maxX(), 1512 - 48, 1e-9);
    EXPECT_NEAR(window->rect.minY(), 48, 1e-9);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves.back().enabled);
    EXPECT_TRUE(pet->running());
    // The state was given before there was a rig, so the pet has to keep it and hand it on when it
    // shows.
    EXPECT_EQ(pet->rig()->state(), CatState::fishing);
    // The first stretch comes 20 to 40 s after showing.
    EXPECT_EQ(draws.back(), std::make_pair(20.0, 40.0));
    // The middle of 20 and 40 is 30 seconds from now.
    EXPECT_DOUBLE_EQ(pet->nextStretch(), uptime + 30);
    // 1512 - 137.76 - 48 = 1326.24, printed as 1326. What follows in the line is left open.
    EXPECT_TRUE(pet->debugLine().startsWith(QStringLiteral("pet=on:1,shown:1,size:medium,ct:0,ignores:0,frame:1326,")))
        << pet->debugLine().toStdString();

    pet->setEnabled(false);
    EXPECT_FALSE(pet->shown());
    EXPECT_FALSE(pet->running());
}

TEST_F(DesktopPetTest, MovesAreSavedOnceAfterTheLastOne)
{
    stored = DesktopPetFile { .enabled = true };
    auto pet = make();
    pet->setState(CatState::working);
    ASSERT_TRUE(pet->shown());
    // Plays a drag to the other screen: the screen's name and the frame have to change together,
    // since the stored place is counted from that screen's origin.
    window->screen = QStringLiteral("DP-1");
    window->rect.x = 2712;
    window->rect.y = 48;
    pet->windowMoved();
    pet->windowMoved();
    // Every move queues its own step; nothing queued is taken back.
    ASSERT_EQ(pending.size(), 2u);
    for (auto& step : pending)
        step();
    // Both steps have run, yet there is one line, so just one of them may act. 2712 in shared
    // coordinates becomes 1200 on DP-1.
    EXPECT_EQ(lines, std::vector<QString> { QStringLiteral("pet remember DP-1 2712,48") });
    EXPECT_EQ(saves.back().positions.at(QStringLiteral("DP-1")), (std::array<double, 2> { 1200, 48 }));
    EXPECT_EQ(saves.back().lastScreen, QStringLiteral("DP-1"));

    // A pending save does nothing once the pet has hidden.
    pet->windowMoved();
    pet->setEnabled(false);
    // Counted after hiding, because switching off may save in its own right; what matters is that
    // the late step adds nothing.
    const std::size_t count = saves.size();
    pending.back()();
    EXPECT_EQ(saves.size(), count);
}

TEST_F(DesktopPetTest, ALargerSizeKeepsTheMiddleAndTheBottomWithANewPausedRig)
{
    stored = DesktopPetFile { .enabled = true };
    auto pet = make();
    pet->setState(CatState::fishing);
    window->rect.x = 600;
    window->rect.y = 100;
    // Taken from the moved frame, 600 + 68.88 = 668.88, so the check does not rest on the default
    // corner.
    const double mid = window->rect.midX();
    const CatRig* before = pet->rig();
    window->visible = false; // covered: the new rig must stay paused
    pet->setSize(DesktopPetSize::large);
    EXPECT_NE(pet->rig(), before);
    EXPECT_NEAR(window->rect.midX(), mid, 1e-9);
    EXPECT_NEAR(window->rect.minY(), 100, 1e-9);
    // 1.32 times the new height of 120 is 158.4.
    EXPECT_NEAR(window->rect.height, 1.32 * 120, 1e-9);
    // A new rig must not start running just because it is new: the window is covered, so the pause
    // has to carry over to it.
    EXPECT_FALSE(pet->running());
    EXPECT_TRUE(pet->occluded());
    EXPECT_EQ(saves.back().size, DesktopPetSize::large);
}

// Counted in frames, the step acted 15 times a second at 60 Hz and 2.5 times at 10; kept as a time, it acts
// 15 times a second at every rate that has the frames for it.
TEST_F(DesktopPetTest, TheFrameStepActsFifteenTimesASecondAtEveryRate)
{
    // With the pointer over a click-through pet, each acting step asks for the Alt key, so the
    // count of reads is a count of acting steps.
    stored = DesktopPetFile { .enabled = true, .clickThrough = true };
    auto pet = make();
    pet->setState(CatState::fishing);
    for (double rate : { 10.0, 15.0, 60.0 }) {
        SCOPED_TRACE(std::to_string(int(rate)) + " frames a second");
        // Jumps well past any step planned at the previous rate, so each rate starts afresh.
        uptime += 100;
        const int before = optionReads;
        frames(*pet, int(3 * rate), window->rect.center(), rate);
        // Three seconds give 30 acting steps at 10 frames a second, where every frame acts, and 45
        // at both 15 and 60. One either way allows for where the first and last frames fall.
        EXPECT_NEAR(optionReads - before, 3 * std::min(rate, 15.0), 1);
        EXPECT_GT(pet->nextStep(), uptime - 1 / rate) << "the next step lies ahead of the last frame";
        // The next step is at most a fifteenth of a second after the last frame. The tiny extra
        // allows for rounding in the summed times.
        EXPECT_LE(pet->nextStep(), uptime - 1 / rate + 1.0 / 15 + 1e-9);
    }
}

TEST_F(DesktopPetTest, TheFrameStepActsWithinFourFramesAtSixty)
{
    stored = DesktopPetFile { .enabled = true, .clickThrough = true };
    auto pet = make();
    pet->setState(CatState::fishing);
    EXPECT_TRUE(window->ignores);

    // Alt over a click-through pet makes it take the mouse within four frames.
    option = true;
    const PointF over = window->rect.center();
    // One frame is enough here, because no step has acted yet and the first is due at once.
    frames(*pet, 1, over);
    EXPECT_FALSE(window->ignores);
    option = false;
    // A fifteenth of a second is four frames at 60, so after an acting step the next one falls on
    // the fourth frame at the latest.
    frames(*pet, 4, over);
    EXPECT_TRUE(window->ignores);

    // A lock pauses within four frames; unlocking resumes.
    flags.lockedOrAsleep = true;
    frames(*pet, 4);
    EXPECT_FALSE(pet->running());
    flags.lockedOrAsleep = false;
    // The frame step has to go on watching the flags while the pet is paused, or it could not
    // notice the unlocking.
    frames(*pet, 4);
    EXPECT_TRUE(pet->running());
}

TEST_F(DesktopPetTest, LooksAtThePointerWithinReachAndStretchesOnlyWhenIdle)
{
    stored = DesktopPetFile { .enabled = true };
    auto pet = make();
    pet->setState(CatState::fishing);
    const double h = 84;
    const RectF f = window->rect;
    // Works out the eye in window terms: 0.62 of the height from the left and 0.697 from the
    // bottom, which is 52.08 and 58.55 at a height of 84.
    const PointF eye { f.x + 0.82 * h - 0.7 * h + 50 * h / 100, f.y + 0.7 * h + 0.5 * h - 50.3 * h / 100 };
    // About 111 points from the eye (90 across, 65 down), which is within reach. The 600 points
    // tried next are not.
    frames(*pet, 1, { eye.x + 90, eye.y - 65 });
    EXPECT_TRUE(pet->rig()->following());
    // Four frames, so that an acting step is sure to see the new pointer place.
    frames(*pet, 4, { eye.x + 600, eye.y });
    EXPECT_FALSE(pet->rig()->following());

    // Due: the stretch plays and the next one is 45 to 90 s away.
    uptime = pet->nextStretch() + 1;
    frames(*pet, 4);
    EXPECT_TRUE(pet->stage()->animation("stretch.transform.scale.y"));
    EXPECT_TRUE(pet->stage()->animation("stretch.transform.scale.x"));
    // The last range drawn is the one for the following stretch, longer than the 20 to 40 used
    // after showing.
    EXPECT_EQ(draws.back(), std::make_pair(45.0, 90.0));

    struct Row {
        const char* name;
        CatState state;
        bool reduce;
    };
    for (const Row& row :
        { Row { "working", CatState::working, false }, Row { "reduce motion", CatState::fishing, true } }) {
        // Clears what the last stretch left behind, so that a missing animation speaks for this
        // row alone.
        pet->stage()->removeAllAnimations();
        pet->setState(row.state);
        reduced = row.reduce;
        // Called directly, past the timetable, so the refusal has to sit in stretch itself.
        pet->stretch();
        EXPECT_FALSE(pet->stage()->animation("stretch.transform.scale.y")) << row.name;
    }
}

TEST_F(DesktopPetTest, RestoresOnTheLastScreenAndFallsBackToTheMain)
{
    DesktopPetFile file;
    file.enabled = true;
    file.positions[QStringLiteral("DP-1")] = { 300, 200 };
    file.lastScreen = QStringLiteral("DP-1");
    stored = file;
    auto pet = make();
    pet->setState(CatState::fishing);
    // 300 from the left of DP-1, whose origin is at 1512.
    EXPECT_NEAR(window->rect.x, 1812, 1e-9);
    // DP-1 goes away while the file still names it as the last screen. There is no stored place
    // for eDP-1, so the default corner applies.
    screens.pop_back();
    pet->restorePosition();
    EXPECT_NEAR(window->rect.maxX(), 1512 - 48, 1e-9);
    // With no screens the panel stays where it is.
    const RectF kept = window->rect;
    // The main screen is still given as index 0 here, so the empty list has to be noticed before
    // the index is used.
    screens.clear();
    pet->restorePosition();
    EXPECT_EQ(window->rect, kept);
}

}

namespace {

TEST_F(DesktopPetTest, TheMenuOffersSizesClickThroughHidingAndSettings)
{
    stored = DesktopPetFile { .enabled = true };
    auto pet = make();
    pet->setState(CatState::fishing);
    std::optional<SettingsPane> opened;
    WidgetHost::setOpenSettings([&opened](SettingsPane pane) { opened = pane; });

    // The test takes ownership of the menu and deletes it at the end, together with its submenu.
    std::unique_ptr<QMenu> menu(pet->menu());
    const QList<QAction*> items = menu->actions();
    // The order is sizes, click-through, a separator, hiding and settings. The indices below rely
    // on it.
    ASSERT_EQ(items.size(), 5);
    ASSERT_TRUE(items[0]->menu());
    const QList<QAction*> sizes = items[0]->menu()->actions();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_TRUE(sizes[1]->isChecked());
    EXPECT_FALSE(sizes[2]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isSeparator());

    sizes[2]->trigger();
    EXPECT_EQ(pet->file().size, DesktopPetSize::large);
    items[1]->trigger();
    EXPECT_TRUE(pet->file().clickThrough);
    EXPECT_TRUE(window->ignores);
    // Triggered before the hiding item, so that settings are opened while the pet is still shown.
    items[4]->trigger();
    EXPECT_EQ(opened, SettingsPane::cat);
    items[3]->trigger();
    EXPECT_FALSE(pet->file().enabled);
    EXPECT_FALSE(pet->shown());
    // The callback refers to a local variable and is kept outside the test, so it has to be
    // cleared before that variable goes.
    WidgetHost::setOpenSettings({});
}

TEST(DesktopPetWindow, FramesRoundTripThroughQtCoordinates)
{
    const RectF frame { 300, 120, 137.76, 110.88 };
    const RectF back = DesktopPetWindow::fromQt(DesktopPetWindow::toQt(frame));
    // Qt rectangles hold whole numbers, so the round trip may lose up to a point.
    EXPECT_NEAR(back.x, 300, 1);
    EXPECT_NEAR(back.y, 120, 1);
    // Far-off coordinates are clamped before any integer conversion.
    const QRect far = DesktopPetWindow::toQt({ 1e300, -1e300, 10, 10 });
    // Turning a double beyond the range of int into an int is undefined in C++, so the limit has
    // to come first.
    EXPECT_LE(std::abs(far.x()), 1'000'000);

    DesktopPetWindow window({ 137.76, 110.88 }, {});
    auto stage = layers::Layer::create();
    window.present(stage);
    window.setFrame(frame);
    EXPECT_NEAR(window.frame().x, 300, 1);
    EXPECT_NEAR(window.frame().y, 120, 1);
    window.setIgnoresMouse(true);
    EXPECT_TRUE(window.ignoresMouse());
    window.close();
    // A closed window must count as not exposed, and asking it after close must still work.
    EXPECT_FALSE(window.exposed());
}

}

namespace {

// Delivers the event at once, without the queue. The global place is worked out from where the
// widget stands at that moment, so the same local point means another global one after the window
// has moved.
void send(QWidget* widget, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(DesktopPetWindowMouse, AShortPressIsAClickAndALongerOneDragsTheWindow)
{
    int clicks = 0;
    int drags = 0;
    std::vector<QString> lines;
    // The log function is shared by all tests and refers to a local list, so it is taken out again
    // at the end.
    WidgetHost::setLog([&lines](const QString& line) { lines.push_back(line); });
    DesktopPetWindow::Actions actions;
    actions.clicked = [&clicks] { ++clicks; };
    actions.dragEnded = [&drags] { ++drags; };
    DesktopPetWindow pet({ 137.76, 110.88 }, actions);
    pet.present(layers::Layer::create());
    pet.setFrame({ 200, 200, 137.76, 110.88 });
    QWidget* w = pet.widget();
    // Read from the widget rather than worked out from the frame, so the test does not depend on
    // the screen's height or on rounding.
    const QPoint start = w->pos();

    send(w, QEvent::MouseButtonPress, { 50, 50 }, Qt::LeftButton, Qt::LeftButton);
    // A shift of 2 and 1, about 2.2 points, is still a click: the window must not creep under a
    // slightly unsteady hand.
    send(w, QEvent::MouseMove, { 52, 51 }, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, { 52, 51 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(w->pos(), start);

    send(w, QEvent::MouseButtonPress, { 50, 50 }, Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, { 80, 40 }, Qt::NoButton, Qt::LeftButton);
    // The window has already moved by (30, -10), so this local point now lies just as much further
    // on in global terms. The release must not add that shift a second time.
    send(w, QEvent::MouseButtonRelease, { 80, 40 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(w->pos(), start + QPoint(30, -10));
    EXPECT_EQ(lines,
        (std::vector<QString> { QStringLiteral("pet mouseUp dragged=0"), QStringLiteral("pet mouseUp dragged=1") }));
    WidgetHost::setLog({});
}

}

namespace {

// One picture and the rectangles it should give. The expected list is compared in order, so the
// rectangles must come from top to bottom and, within the same rows, from left to right.
struct StripCase {
    const char* name;
    std::vector<QRect> filled; // drawn fully opaque
    std::vector<std::pair<QPoint, int>> pixels; // single pixels with their alpha
    std::vector<QRect> expected;
};

}

// Without a compositor the pet's window is cut to these rectangles: exactly the pixels at least half
// opaque, with repeating rows merged so a plain shape costs one rectangle, not one per row.
TEST(DesktopPetWindowShape, OpaqueStripsCoverTheHalfOpaquePixelsAndNothingElse)
{
    // Side by side, four equal rows of two runs give two rectangles, not eight. In the step the
    // run widens from 4 to 6 at row 2, which ends the first rectangle. The last block touches the
    // right and bottom edges, where a run has to be closed although no clear pixel follows it.
    const std::vector<StripCase> cases {
        { "empty", {}, {}, {} },
        { "one block is one rectangle", { QRect(2, 3, 4, 3) }, {}, { QRect(2, 3, 4, 3) } },
        { "faint pixels stay out, half opaque ones in", {}, { { { 0, 0 }, 127 }, { { 9, 9 }, 128 } },
            { QRect(9, 9, 1, 1) } },
        { "two blocks side by side share their rows", { QRect(0, 2, 2, 4), QRect(5, 2, 3, 4) }, {},
            { QRect(0, 2, 2, 4), QRect(5, 2, 3, 4) } },
        { "a step starts new rectangles", { QRect(1, 0, 4, 2), QRect(1, 2, 6, 2) }, {},
            { QRect(1, 0, 4, 2), QRect(1, 2, 6, 2) } },
        { "runs reach the right edge", { QRect(7, 4, 3, 6) }, {}, { QRect(7, 4, 3, 6) } },
    };
    for (const StripCase& c : cases) {
        QImage frame(10, 10, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so stray pixels could show up as strips without
        // this.
        frame.fill(Qt::transparent);
        // QRect's bottom() and right() are the last row and column inside it, hence the comparison
        // with "less or equal".
        for (const QRect& r : c.filled)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    frame.setPixel(x, y, qRgba(0, 0, 0, 255));
        // Black keeps its channels at 0 whatever the alpha, so the value is valid in the
        // premultiplied format too. Half of 255 is 127.5, which leaves 127 out and takes 128 in.
        for (const auto& [at, alpha] : c.pixels)
            frame.setPixel(at, qRgba(0, 0, 0, alpha));
        EXPECT_EQ(DesktopPetWindow::opaqueStrips(frame), c.expected) << c.name;
    }
    // A null image has no rows to read and gives an empty list.
    EXPECT_TRUE(DesktopPetWindow::opaqueStrips(QImage()).empty());
}
