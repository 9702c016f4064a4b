/*
 * Drives the film's script frame by frame, without play or an encoder, and checks on which frame
 * each thing happens to the island. Film::run sets the frame number and the clock, then calls
 * PromoFilm::apply, and RecordingIsland notes the calls it receives against that frame. The demo
 * approval travels through real files: the film writes a pending request, the island finds it when
 * polled, and the film answers it and updates the session file. The later tests check the static
 * rules on their own, such as check frames, layouts and the frame count, along with the display
 * scale shared by the layouts.
 */
#include "devtools/PromoFilm.h"
#include "devtools/PromoIsland.h"

#include "records/JsonCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// Records what the film does to the island, by frame. Approvals appear once the pending file exists,
// as the island's store would read them.
class RecordingIsland final : public PromoStage {
public:
    explicit RecordingIsland(std::string root)
        : m_root(std::move(root))
    {
    }

    // Film::run sets this before each apply, so a record carries the frame that caused it.
    int frame = 0;
    double clock = 1000;
    bool approval = false;

    std::vector<std::pair<int, int>> layouts; // frame, layout
    std::vector<std::pair<int, CatState>> cats;
    std::vector<int> snaps;
    std::vector<std::pair<int, bool>> wants; // frame of each change of wantsOpen
    std::vector<int> decisions;
    std::vector<std::tuple<int, LevelKind, double>> drags;
    std::vector<std::pair<int, double>> scrubs;
    std::vector<int> releases;
    std::vector<int> dismissals;
    std::vector<int> hides;
    std::optional<PointF> pointer;
    std::vector<int> pointerOnIsland;

    double time() override { return clock; }
    double backingScale() override { return 2; }
    RectF currentIsland() override { return { 400, 700, 200, 32 }; }
    RectF collapsedRect() override { return { 400, 700, 200, 32 }; }
    // The size follows the layout installed last, so a layout has to be installed before it can be
    // measured. Before the first install it counts as layout 0.
    RectF targetExpandedRect() override
    {
        // Layout 2 opens widest.
        int layout = layouts.empty() ? 0 : layouts.back().second;
        return layout == 2 ? RectF { 150, 500, 700, 232 } : RectF { 250, 560, 500, 172 };
    }
    void installLayout(int layout) override { layouts.push_back({ frame, layout }); }
    void stepCatFully() override { }
    void setWantsOpen(bool open, double) override
    {
        // The first call is recorded whatever its value, which is why the expected list opens with
        // { 0, false }.
        if (wants.empty() || wants.back().second != open)
            wants.push_back({ frame, open });
    }
    // The first frame of each run of frames that snap closed.
    void snapClosed() override
    {
        // Calls on 276, 277, 278 leave the single entry 276, since each follows the frame before
        // it. A second call within one frame would be recorded again, so the expected lists also
        // hold the film to one call a frame.
        if (snaps.empty() || lastSnap != frame - 1)
            snaps.push_back(frame);
        lastSnap = frame;
    }
    int lastSnap = -2;
    bool hasApprovalRequest() override { return approval; }
    void clearApprovalRequest() override { approval = false; }
    void forceCatState(CatState, double) override { }
    void setChromeCat(CatState state) override { cats.push_back({ frame, state }); }
    void setFakePointer(PointF point) override
    {
        // A negative x means the pointer is parked off the island. Only the move from there, or
        // from no pointer at all, to a positive x is noted, so a pointer resting on the island
        // adds nothing more.
        if (point.x > 0 && (!pointer || pointer->x < 0))
            pointerOnIsland.push_back(frame);
        pointer = point;
    }
    void pollApprovals() override
    {
        // Polling only ever raises the flag. After decide has cleared it, another poll would raise
        // it again if the pending file were still there.
        if (::access((m_root + "/approvals/pending/demo-approve-1.json").c_str(), F_OK) == 0)
            approval = true;
    }
    void reloadSessions() override { }
    void applyRows() override { }
    void decide(bool allow) override
    {
        EXPECT_TRUE(allow);
        decisions.push_back(frame);
        approval = false;
    }
    void levelBeginDrag(LevelKind kind, double value, double) override { drags.push_back({ frame, kind, value }); }
    void levelScrub(double raw, double, double) override { scrubs.push_back({ frame, raw }); }
    void levelEndDrag(double) override { releases.push_back(frame); }
    void levelBeginDismiss(double) override { dismissals.push_back(frame); }
    void levelHide() override { hides.push_back(frame); }
    double levelTrackWidth() override { return 120; }

    int prepared = 0;
    int advanced = 0;
    bool grabs = true;
    void prepare() override { ++prepared; }
    void styleChrome(IslandStyle, bool, bool, bool, double) override { }
    void resetUsageFocus() override { }
    void advance() override { ++advanced; }
    std::optional<QImage> grab(RectF& plate) override
    {
        if (!grabs)
            return std::nullopt;
        plate = currentIsland().insetBy(-28, -22);
        QImage image(int(plate.width * 2), int(plate.height * 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }

private:
    std::string m_root;
};

// The order of the members matters: island is built from data's path, and film holds a pointer to
// island, so island must come before film to outlive it.
struct Film {
    TempDir data;
    RecordingIsland island { data.path() };
    PromoFilm film;
    // One entry is added per applied frame, so cam[n] belongs to frame n only if the runs start at
    // 0 and follow on without gaps.
    std::vector<double> cam; // camBlend after each frame

    Film()
    {
        film.dataRoot = data.path();
        film.logPath = data.file("film.log");
        // A fixed wall time lets the created and turnEnded stamps be compared exactly.
        film.wallNow = [] { return 1.7e9; };
        film.setIsland(&island);
    }

    void waitSession(const std::string& json) { data.write("sessions/demo-wait.json", json); }

    // Applies frames [from, to) on the promo clock, as the film's loop does.
    void run(int from = 0, int to = 1800)
    {
        for (int i = from; i < to; ++i) {
            island.frame = i;
            // Worked out from the frame number rather than summed, so rounding does not build up
            // and a run split in two sees the same times as one in a single piece.
            island.clock = 1000 + i / 60.0;
            film.apply(i / 60.0);
            cam.push_back(film.camBlend);
        }
    }

    std::string pendingFile() const { return data.file("approvals/pending/demo-approve-1.json"); }
};

}

// A full film is 1800 frames at 60 a second, or 30 s, so a time in the script times 60 gives its
// frame: 2.00 s is 120, 7.10 s is 426 and 13.65 s is 819. Layout and cat calls are recorded
// without filtering, so a repeated call inside a shot would fail the comparison too.
TEST(PromoFilmScript, LayoutsAndCatStatesSwitchOnTheirShotsFrames)
{
    Film f;
    f.run();
    EXPECT_EQ(f.island.layouts, (std::vector<std::pair<int, int>> { { 0, 0 }, { 426, 1 }, { 819, 2 }, { 1023, 1 } }));
    EXPECT_EQ(f.island.cats,
        (std::vector<std::pair<int, CatState>> { { 0, CatState::fishing }, { 120, CatState::working },
            { 819, CatState::fishing }, { 972, CatState::waiting }, { 1176, CatState::happy },
            { 1458, CatState::fishing } }));
    // Hard cuts keep the island shut through their shots; the pointer rests on it from 0.70 s only.
    EXPECT_EQ(f.island.snaps, (std::vector<int> { 0, 276, 1584 }));
    EXPECT_EQ(f.island.pointerOnIsland, std::vector<int> { 42 });
    EXPECT_EQ(f.island.wants,
        (std::vector<std::pair<int, bool>> { { 0, false }, { 120, true }, { 276, false }, { 426, true }, { 768, false },
            { 819, true }, { 972, false }, { 1023, true }, { 1230, false } }));
}

TEST(PromoFilmScript, DemoApprovalIsWrittenThenApprovedOnce)
{
    Film f;
    f.waitSession(R"({"id":"demo-wait","agent":"claude","state":"waiting","pid":4242})");
    // The end is exclusive: the last frame applied here is 1022, at about 17.03 s, one short of
    // the shot that writes the request.
    f.run(0, 1023);
    EXPECT_NE(::access(f.pendingFile().c_str(), F_OK), 0) << "nothing before 17.05 s";
    f.run(1023, 1024);
    auto request = records::parseJson(f.data.read("approvals/pending/demo-approve-1.json").value_or(""));
    ASSERT_TRUE(request && request->is_object());
    // The checks below name 13 keys, so the size rules out any further one.
    EXPECT_EQ(request->size(), 13u);
    EXPECT_EQ((*request)["id"], "demo-approve-1");
    EXPECT_EQ((*request)["session"], "demo-wait");
    EXPECT_EQ((*request)["agent"], "claude");
    EXPECT_EQ((*request)["tool"], "Edit");
    EXPECT_EQ((*request)["kind"], "edit");
    EXPECT_EQ((*request)["cwd"], "/Users/demo/demo-app");
    EXPECT_EQ((*request)["tty"], "/dev/ttys099");
    // Taken over from demo-wait.json, which was given this pid above.
    EXPECT_EQ((*request)["pid"], 4242);
    EXPECT_EQ((*request)["filePath"], PromoFilm::demoFileName);
    EXPECT_EQ((*request)["oldText"], "timeout = 10\n");
    EXPECT_EQ((*request)["newText"], "timeout = 30\n");
    EXPECT_EQ((*request)["created"], 1.7e9);
    EXPECT_EQ((*request)["host"], (records::Json { { "bundle", "com.googlecode.iterm2" }, { "termProgram", "iTerm.app" } }));
    // True after a single frame, so the same apply both writes the pending file and polls for it.
    EXPECT_TRUE(f.island.approval);

    f.run(1024, 1800);
    EXPECT_EQ(f.island.decisions, std::vector<int> { 1176 });
    // The stub's decide does not touch the disk, so it is the film itself that removes the file.
    EXPECT_NE(::access(f.pendingFile().c_str(), F_OK), 0) << "its pending file is gone";
    auto wait = records::parseJson(f.data.read("sessions/demo-wait.json").value_or(""));
    ASSERT_TRUE(wait);
    EXPECT_EQ((*wait)["state"], "done");
    EXPECT_EQ((*wait)["detail"], PromoFilm::demoFileName);
    EXPECT_EQ((*wait)["turnEnded"], 1.7e9);
    EXPECT_EQ((*wait)["pid"], 4242) << "the rest of the record stays";
    auto log = f.data.read("film.log").value_or("");
    EXPECT_NE(log.find("approval written pid=4242\n"), std::string::npos);
    EXPECT_NE(log.find("demo-wait marked done\n"), std::string::npos);
}

TEST(PromoFilmScript, WithoutANumericPidThereIsNoApprovalAndTheFilmGoesOn)
{
    struct Case {
        const char* name;
        std::optional<std::string> session;
    };
    const Case cases[] = {
        { "no demo-wait.json", std::nullopt },
        { "pid as text", R"({"id":"demo-wait","pid":"4242"})" },
        { "no pid", R"({"id":"demo-wait"})" },
        { "not JSON", "{pid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Film for each case gives it an empty data folder and log, so a message from one
        // case cannot satisfy the next.
        Film f;
        if (c.session)
            f.waitSession(*c.session);
        f.run();
        EXPECT_NE(::access(f.pendingFile().c_str(), F_OK), 0);
        EXPECT_TRUE(f.island.decisions.empty());
        // The wording is the same in all four cases, including those where the file exists but
        // holds no numeric pid.
        EXPECT_NE(f.data.read("film.log").value_or("").find("approval skipped: demo-wait.json missing\n"),
            std::string::npos);
        EXPECT_EQ(f.island.cats.back().first, 1458) << "the script runs to its end";
    }
}

TEST(PromoFilmScript, LevelDragsOvershootAndLetGoOnce)
{
    Film f;
    f.run();
    using Drag = std::tuple<int, LevelKind, double>;
    EXPECT_EQ(f.island.drags, (std::vector<Drag> { { 1275, LevelKind::volume, 0.18 }, { 1365, LevelKind::brightness, 0.3 } }));
    // Gives the raw value scrubbed on exactly that frame, or -1 if there was none; a real scrub
    // here starts at 0.18 or higher.
    auto rawAt = [&](int frame) {
        for (auto [at, raw] : f.island.scrubs)
            if (at == frame)
                return raw;
        return -1.0;
    };
    // Scrubs are stored in frame order, so the last match is the latest one. The result is -1 if
    // none came earlier.
    auto lastScrubBefore = [&](int frame) {
        int last = -1;
        for (auto [at, raw] : f.island.scrubs)
            if (at < frame)
                last = at;
        return last;
    };
    // Volume rises from 0.18 towards 1.23 over the first 68 % of its 1.5 s; brightness from 0.3 to 1.12.
    EXPECT_DOUBLE_EQ(rawAt(1275), 0.18);
    // 68 % of 1.5 s is 1.02 s, or 61.2 frames. The last scrub therefore falls on frame 1275 + 61 =
    // 1336, a little before the end of the move, so the value comes close to 1.23 without reaching
    // it.
    EXPECT_NEAR(rawAt(lastScrubBefore(1365)), 1.23, 0.005);
    EXPECT_LT(rawAt(lastScrubBefore(1365)), 1.23);
    EXPECT_DOUBLE_EQ(rawAt(1365), 0.3);
    EXPECT_NEAR(rawAt(lastScrubBefore(1458)), 1.12, 0.005);
    // One release in each drag shot, where its drag stops; the third shot lets go and dismisses.
    ASSERT_EQ(f.island.releases.size(), 3u);
    // The release comes on the first frame after the scrubbing ends, 1337 for the volume, and not
    // at the end of the shot.
    EXPECT_EQ(f.island.releases[0], lastScrubBefore(1365) + 1);
    EXPECT_EQ(f.island.releases[1], lastScrubBefore(1458) + 1);
    // No drag begins in this shot; the release arrives on the same frame as the dismissal.
    EXPECT_EQ(f.island.releases[2], 1458);
    EXPECT_EQ(f.island.dismissals, std::vector<int> { 1458 });
    EXPECT_EQ(f.island.hides, (std::vector<int> { 0, 1584 }));
}

TEST(PromoFilmScript, CameraEasesAndSnapsOnHardCutsAndTheEndCard)
{
    Film f;
    f.run();
    // The share of the remaining gap that the camera closes in one frame. From 0 towards 1 it goes
    // 0.0926, then 0.1766, and after n frames a gap of (1 - k)^n is left.
    const double k = 0.0925925925925926;
    EXPECT_EQ(f.cam[119], 0.0);
    EXPECT_DOUBLE_EQ(f.cam[120], k) << "raised from 2.00 s, easing";
    EXPECT_DOUBLE_EQ(f.cam[121], k + (1 - k) * k);
    EXPECT_GT(f.cam[275], 0.99);
    EXPECT_EQ(f.cam[276], 0.0) << "the hard cut at 4.60 s snaps";
    EXPECT_GT(f.cam[1583], 0.0);
    // Easing shrinks the value by a factor each frame and so leaves a small remainder, as frame
    // 1583 shows; an exact 0 on the next frame can only come from a snap.
    EXPECT_EQ(f.cam[1584], 0.0) << "the end card snaps";
    EXPECT_LT(f.cam[1240], f.cam[1229]) << "lowered from 20.50 s, easing";
    // Frames 1230 to 1240 are 11 easing steps, and 0.9074^11 is about 0.34, so a value that began
    // near 1 must still be above 0.3. A snap would fail here.
    EXPECT_GT(f.cam[1240], 0.3);
}

TEST(PromoFilmScript, CheckFramesAreEveryThirtiethTheLastAndEachShotStart)
{
    std::set<int> expected;
    for (int i = 0; i < 1800; i += 30)
        expected.insert(i);
    expected.insert(1799);
    // Frames 120 and 1230 are multiples of 30 already, and the set keeps them once: 60 + 1 + 13
    // makes 74 check frames.
    for (int i : { 42, 96, 120, 276, 426, 768, 819, 972, 1023, 1176, 1230, 1275, 1365, 1458, 1584 })
        expected.insert(i);
    std::set<int> got;
    for (int i = 0; i < 1800; ++i)
        if (PromoFilm::isCheckFrame(i, 1800))
            got.insert(i);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(PromoFilm::isCheckFrame(119, 120)) << "the last frame of a shorter film";
}

TEST(PromoFilmScript, OneScaleFitsEveryLayout)
{
    Film f;
    f.film.applyLayout(0);
    // Closed 200 × 32 at scale 2 (640 / 400), open 500 × 172 (1560 / 1000): the smallest is 1.56.
    EXPECT_DOUBLE_EQ(f.film.displayScale, 1.56);
    // The stub reports the wide rectangle only while layout 2 is installed, so lockScale has to
    // try the other layouts to find the smallest scale, and then put layout 0 back.
    f.film.lockScale();
    // Layout 2 opens 700 × 232: 1560 / 1400.
    EXPECT_DOUBLE_EQ(f.film.displayScale, 1560.0 / 1400);
    EXPECT_TRUE(f.film.scaleLocked);
    EXPECT_EQ(f.film.layoutID, 0);
    f.film.applyLayout(0);
    // Unlocked, layout 0 alone would give 1.56 again. The lock keeps the film at one size when its
    // layouts change.
    EXPECT_DOUBLE_EQ(f.film.displayScale, 1560.0 / 1400) << "locked";
    EXPECT_EQ(f.island.wants.back().second, false);
}

TEST(PromoFilmScript, LayoutTable)
{
    using K = WidgetKind;
    LayoutModel one = PromoFilm::layoutModel(1);
    EXPECT_EQ(one.left, std::vector<K> { K::clock });
    EXPECT_EQ(one.right, std::vector<K> { K::usage });
    EXPECT_EQ(one.body, std::vector<K> { K::terminals });
    LayoutModel two = PromoFilm::layoutModel(2);
    EXPECT_TRUE(two.left.empty() && two.right.empty());
    EXPECT_EQ(two.body, (std::vector<K> { K::clock, K::usage }));
    EXPECT_TRUE(two.legacyRowStarts.empty());
    EXPECT_EQ(PromoFilm::layoutModel(7), PromoFilm::layoutModel(0)) << "any other number is layout 0";
    EXPECT_EQ(PromoFilm::layoutModel(0).body, std::vector<K> { K::usage });
}

// The whole text must be a number with at most one sign. Anything else falls back to the full 1800
// frames, while a valid negative number is raised to 0.
TEST(PromoFilmScript, FrameCountReadsASignedDecimalInteger)
{
    struct Case {
        const char* name;
        std::optional<std::string> text;
        int frames;
    };
    const Case cases[] = {
        { "unset", std::nullopt, 1800 },
        { "not a number", "abc", 1800 },
        { "empty", "", 1800 },
        { "a plus sign", "+600", 600 },
        { "plain", "120", 120 },
        { "zero", "0", 0 },
        { "negative counts as none", "-5", 0 },
        { "trailing text", "600x", 1800 },
        { "two signs", "+-5", 1800 },
        { "a fraction", "60.5", 1800 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PromoFilm::frameCount(c.text), c.frames) << c.name;
}
