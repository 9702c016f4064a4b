/*
 * Drives the island through a fixed script and turns each film frame into one encoded video frame.
 * play() lets the island settle, locks one scale and starts the encoder; then for each frame it
 * sets the film time, applies the active shot, steps the clock and the stage, grabs the island,
 * composes the picture and writes the buffer out. apply() compares the shot with what it did last
 * (layoutID, lastCat, levelMode, approvalArmed, didApprove), so film times must rise and a second
 * film needs a fresh object. The demo session and approval are JSON files under dataRoot that the
 * island is told to read again.
 */
#include "devtools/PromoFilm.h"

#include "devtools/Encoder.h"
#include "devtools/PromoIsland.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/RegularFile.h"
#include "records/SessionPaths.h"
#include "records/WallClock.h"

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Where the fake pointer is parked in shots that do not swell, well away from the island.
constexpr PointF farPointer { -4000, -4000 };
// Ends the last shot, which has no following start to end it.
constexpr double filmLength = 30;

std::string sessionsFolder(const std::string& root)
{
    return root + "/sessions";
}

std::string pendingFolder(const std::string& root)
{
    return root + "/approvals/pending";
}

// Plain serialisation, as the demo files are written by hand.
bool writePlain(const std::string& path, const records::Json& json)
{
    std::string bytes = json.dump();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

// A missing file, broken JSON and JSON that is not an object all give nullopt, so callers can look
// up keys without further checks.
std::optional<records::Json> readObject(const std::string& path)
{
    auto bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    auto json = records::parseJson(*bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

}

const char* const PromoFilm::demoFileName = "AuthView.swift";

// Starts must ascend: shotIndexAt() takes the last start reached, and apply() takes the next row's
// start as the shot's end. `approval` and `approve` stay true once they turn true, and `approve`
// must not come before `approval`.
const std::vector<PromoFilm::Shot>& PromoFilm::shotScript()
{
    using C = CatState;
    // t, open, layout, cat, cam, hard, swell, level, approval, approve
    static const std::vector<Shot> shots {
        { 0.00, false, 0, C::fishing, 0, true, false, 0, false, false },
        { 0.70, false, 0, C::fishing, 0, false, true, 0, false, false },
        { 1.60, false, 0, C::fishing, 0, false, false, 0, false, false },
        { 2.00, true, 0, C::working, 1, false, false, 0, false, false },
        { 4.60, false, 0, C::working, 0, true, false, 0, false, false },
        { 7.10, true, 1, C::working, 1, false, false, 0, false, false },
        { 12.80, false, 1, C::working, 1, false, false, 0, false, false },
        { 13.65, true, 2, C::fishing, 1, false, false, 0, false, false },
        { 16.20, false, 2, C::waiting, 1, false, false, 0, false, false },
        { 17.05, true, 1, C::waiting, 1, false, false, 0, true, false },
        { 19.60, true, 1, C::happy, 1, false, false, 0, true, true },
        { 20.50, false, 1, C::happy, 0, false, false, 0, true, true },
        { 21.25, false, 1, C::happy, 0, false, false, 1, true, true },
        { 22.75, false, 1, C::happy, 0, false, false, 2, true, true },
        { 24.30, false, 1, C::fishing, 0, false, false, 3, true, true },
        { 26.40, false, 1, C::fishing, 2, true, false, 0, true, true },
    };
    return shots;
}

const std::vector<PromoFilm::Cap>& PromoFilm::captionScript()
{
    // Drawn as they stand in every interface language: the film is one cut.
    static const std::vector<Cap> caps {
        { 4.70, 7.00, QStringLiteral("每个 Agent 的额度，"), QStringLiteral("一眼看清。"), 0 },
        { 7.25, 9.40, QStringLiteral("demo-app"), QStringLiteral("Refactor auth module"), 1 },
        { 9.55, 12.70, QStringLiteral("运行中  ·  已完成  ·  等你批准"), {}, 2 },
        { 13.80, 16.10, QStringLiteral("时间，就在岛上"), {}, 2 },
        { 17.20, 19.50, QStringLiteral("在灵动岛上，直接批准"), {}, 2 },
        { 19.70, 21.15, QStringLiteral("任务完成"), {}, 2 },
        { 21.35, 24.20, QStringLiteral("音量  ·  亮度"), {}, 2 },
    };
    return caps;
}

LayoutModel PromoFilm::layoutModel(int layout)
{
    using K = WidgetKind;
    LayoutModel model;
    // The numbers are those of Shot::layout. In each layout the widgets given a cell are exactly
    // those in the body; the ones at the left or right have none.
    switch (layout) {
    case 1:
        model.left = { K::clock };
        model.right = { K::usage };
        model.body = { K::terminals };
        model.sizes = { { K::terminals, WidgetSize::large }, { K::usage, WidgetSize::medium } };
        model.cells = { { K::terminals, GridPos { 0, 0 } } };
        break;
    case 2:
        model.body = { K::clock, K::usage };
        model.sizes = { { K::clock, WidgetSize::large }, { K::usage, WidgetSize::medium } };
        model.cells = { { K::clock, GridPos { 0, 0 } }, { K::usage, GridPos { 4, 0 } } };
        break;
    default:
        model.left = { K::clock };
        model.body = { K::usage };
        model.sizes = { { K::usage, WidgetSize::large } };
        model.cells = { { K::usage, GridPos { 0, 0 } } };
        break;
    }
    return model;
}

// The last start not after t wins, so t = 5 gives index 4, the shot from 4.60. The 0.0001 s of
// slack lets a time that falls a rounding error short of a start still count, and a time before
// the first start gives 0.
std::size_t PromoFilm::shotIndexAt(double t)
{
    const auto& shots = shotScript();
    std::size_t index = 0;
    for (std::size_t i = 0; i < shots.size(); ++i)
        if (shots[i].t <= t + 0.0001)
            index = i;
    return index;
}

bool PromoFilm::isCheckFrame(int i, int frames)
{
    if (i % 30 == 0 || i == frames - 1)
        return true;
    const double t = i / fps;
    // Half a frame either way picks the frame nearest a shot's start: 0.70 s is frame 42, which is
    // no multiple of 30 and is kept only by this test.
    for (const Shot& shot : shotScript())
        if (std::abs(shot.t - t) < 1 / (2 * fps))
            return true;
    return false;
}

// Both defaults are public members, so a caller can set another data folder or clock before
// filming. The :: is needed because the member wallNow hides the function of that name.
PromoFilm::PromoFilm()
    : dataRoot(SessionPaths::root())
    , wallNow(&::wallNow)
{
}

void PromoFilm::apply(double t)
{
    if (!m_island)
        return;
    PromoIsland& island = *m_island;
    const auto& shots = shotScript();
    const std::size_t a = shotIndexAt(t);
    const Shot& shot = shots[a];
    const double next = a + 1 < shots.size() ? shots[a + 1].t : filmLength;
    // The floor keeps the division for the drag's progress away from zero.
    const double d = std::max(next - shot.t, 0.05);
    // The island's own clock, not film time; every time handed to the island below is on this
    // clock, while t only picks the shot and the drag's progress.
    const double now = island.time();

    if (shot.layout != layoutID) {
        applyLayout(shot.layout);
        island.stepCatFully(); // the next frame's mood reads the new shot's sessions
    }
    // Repeated every frame, so the time passed stays 8 s ahead of the island's clock for as long
    // as the shot is open.
    island.setWantsOpen(shot.open, shot.open ? now + 8 : 0);
    if (shot.hard && !shot.open)
        island.snapClosed();
    if (didApprove && !shot.open)
        island.clearApprovalRequest();

    // 1000 s ahead outlasts the whole film. The chrome's cat, in contrast, is changed only when
    // the mood differs from the last one.
    island.forceCatState(shot.cat, now + 1000);
    if (lastCat != shot.cat) {
        island.setChromeCat(shot.cat);
        island.stepCatFully();
        lastCat = shot.cat;
    }
    // The centre is read anew each frame, because the island's rectangle can move while it
    // animates.
    island.setFakePointer(shot.swell ? island.currentIsland().center() : farPointer);

    // The file has to exist before the poll that should find it. The flag is set even when
    // writeApproval() skipped, so the attempt is made once and not on every frame.
    if (shot.approval && !approvalArmed) {
        writeApproval();
        island.pollApprovals();
        island.reloadSessions();
        island.applyRows();
        approvalArmed = true;
    }
    if (shot.approve && !didApprove) {
        // The request may not have been picked up yet, so it gets one more poll before the
        // decision. The file is removed and the session marked done either way.
        if (!island.hasApprovalRequest())
            island.pollApprovals();
        if (island.hasApprovalRequest())
            island.decide(true);
        ::unlink((pendingFolder(dataRoot) + "/demo-approve-1.json").c_str()); // already gone is fine
        // The session file changes before reloadSessions(), so the rows applied afterwards show
        // the finished state.
        markWaitDone();
        island.pollApprovals();
        island.reloadSessions();
        island.applyRows();
        didApprove = true;
    }

    // Runs only when the level changes. levelMode starts at -1, so the first frame hides any level
    // display left from before.
    if (shot.level != levelMode) {
        switch (shot.level) {
        case 3:
            island.levelEndDrag(now);
            island.levelBeginDismiss(now);
            break;
        case 2:
            island.levelBeginDrag(LevelKind::brightness, 0.3, now);
            levelReleased = false;
            break;
        case 1:
            island.levelBeginDrag(LevelKind::volume, 0.18, now);
            levelReleased = false;
            break;
        default:
            island.levelHide();
            break;
        }
        levelMode = shot.level;
    }
    if (levelMode == 1 || levelMode == 2) {
        // Share of the shot already played. The drag takes the first 68 % and the rest shows the
        // level let go: the volume shot from 21.25 to 22.75 lasts 1.5 s, so its drag ends after
        // 1.02 s.
        const double p = (t - shot.t) / d;
        if (p < 0.68) {
            const double u = std::clamp(p / 0.68, 0.0, 1.0);
            // Past full into the display's rubber band, as a hand overshoots.
            const double k = levelMode == 1 ? 1.05 : 0.82;
            const double b = levelMode == 1 ? 0.18 : 0.3;
            // Eases out from the value the drag began with, so the first step does not jump.
            // Halfway through the volume drag u is 0.5, the eased part 0.75 and raw 0.75 * 1.05 +
            // 0.18 = 0.9675; at the end it is 1.23, and 1.12 for brightness.
            const double raw = (1 - (1 - u) * (1 - u)) * k + b;
            island.levelScrub(raw, std::max(island.levelTrackWidth(), 80.0), now);
        } else if (!levelReleased) {
            // levelReleased makes this happen once per drag; the later frames of the shot leave
            // the display alone.
            island.levelEndDrag(now);
            levelReleased = true;
        }
    }

    // Camera 2 shares target 0 with camera 0 but jumps there. Otherwise each call closes about 9.3
    // % of the remaining gap (0.093 after one frame, 0.177 after two, half after about seven), so
    // the speed depends on one call per film frame.
    const double target = shot.cam == 1 ? 1 : 0;
    if (shot.cam == 2 || shot.hard)
        camBlend = target;
    else
        camBlend += (target - camBlend) * 0.0925925925925926;
}

void PromoFilm::applyLayout(int layout)
{
    if (!m_island)
        return;
    PromoIsland& island = *m_island;
    island.installLayout(layout);
    layoutID = layout;
    // With the scale locked the layout still changes, but displayScale keeps its value, so the
    // island does not change size at a cut.
    if (scaleLocked)
        return;
    // The closed island fits 640 × 300 film pixels and the open one 1560 × 760.
    const double s = island.backingScale();
    const RectF open = island.targetExpandedRect();
    const RectF closed = island.collapsedRect();
    // The smallest of four ratios lets both states fit in both directions. At backing scale 2, an
    // open island of 600 × 250 points allows 1.3 and 1.52, a closed one of 200 × 32 allows 1.6 and
    // 4.69, and the result is 1.3. The floor of 1.0 prevents a division by zero for an empty
    // rectangle.
    displayScale = std::min({ 300 / std::max(closed.height * s, 1.0), 640 / std::max(closed.width * s, 1.0),
        760 / std::max(open.height * s, 1.0), 1560 / std::max(open.width * s, 1.0) });
}

void PromoFilm::lockScale()
{
    if (!m_island)
        return;
    // Unlocked first, or applyLayout() would return before measuring and every layout would report
    // the old scale.
    scaleLocked = false;
    double smallest = 8;
    for (int layout : { 0, 1, 2 }) {
        applyLayout(layout);
        smallest = std::min(smallest, displayScale);
    }
    displayScale = smallest;
    scaleLocked = true;
    // Measuring left layout 2 installed. This puts back layout 0, and the island is then closed,
    // as the first shot expects; the lock set just before keeps displayScale untouched.
    applyLayout(0);
    m_island->setWantsOpen(false, 0);
    m_island->snapClosed();
}

void PromoFilm::writeApproval()
{
    auto wait = readObject(sessionsFolder(dataRoot) + "/demo-wait.json");
    // Points into `wait`, which must stay alive and unchanged until the request is written. The
    // pid is copied so that the request names the same process as the session.
    const records::Json* pid = wait && wait->contains("pid") ? &(*wait)["pid"] : nullptr;
    if (!pid || !pid->is_number()) {
        note(QStringLiteral("approval skipped: demo-wait.json missing"));
        return;
    }
    // Opening a file with O_CREAT does not create its folder.
    makeFolders(pendingFolder(dataRoot));
    records::Json request {
        { "id", "demo-approve-1" },
        { "session", "demo-wait" },
        { "agent", "claude" },
        { "tool", "Edit" },
        { "kind", "edit" },
        { "cwd", "/Users/demo/demo-app" },
        { "tty", "/dev/ttys099" },
        { "pid", *pid },
        { "filePath", demoFileName },
        { "oldText", "timeout = 10\n" },
        { "newText", "timeout = 30\n" },
        { "created", wallNow() },
        { "host", { { "bundle", "com.googlecode.iterm2" }, { "termProgram", "iTerm.app" } } },
    };
    // The file name repeats the request's id, and apply() removes the file by this same name.
    writePlain(pendingFolder(dataRoot) + "/demo-approve-1.json", request);
    note(QStringLiteral("approval written pid=") + QString::fromStdString(pid->dump()));
}

// Rewrites the object it read, so the session's other fields, its pid among them, survive. Without
// a session file nothing is written.
void PromoFilm::markWaitDone()
{
    const std::string path = sessionsFolder(dataRoot) + "/demo-wait.json";
    auto wait = readObject(path);
    if (!wait)
        return;
    const double now = wallNow();
    (*wait)["state"] = "done";
    (*wait)["detail"] = demoFileName;
    (*wait)["turnEnded"] = now;
    (*wait)["updated"] = now;
    writePlain(path, *wait);
    note(QStringLiteral("demo-wait marked done"));
}

void PromoFilm::note(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    if (logPath.empty())
        return;
    // Opened and closed for each line, so the lines already noted are in the file however the
    // process ends.
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return; // the film's report is best effort
    writeAll(fd, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    ::close(fd);
}
PromoFilm::~PromoFilm() = default;

namespace {

// Keeps unset apart from empty: value_or() puts in a default only for an unset variable.
std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string developerFolder()
{
    return SessionPaths::home() + "/bright-moor";
}

void makePath(const std::string& folder)
{
    // A bare file name has an empty parent path, and then there is no folder to make.
    if (!folder.empty())
        QDir().mkpath(QString::fromStdString(folder)); // a folder that cannot be made fails the writes later
}

}

int PromoFilm::frameCount(const std::optional<std::string>& text)
{
    if (!text)
        return standardFrames;
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The empty test stands first because front() on an empty text is undefined. from_chars takes
    // no plus sign, hence the stripping above, and "+-5" is refused here. "12x" gives 1800 and
    // "-5" gives 0; a number too large for long long gives 1800, while 3000000000 is clamped to
    // 2147483647.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || (text->front() == '+' && digits.front() == '-'))
        return standardFrames;
    // A negative count makes no film at all; a huge one is the same as the largest int.
    return int(std::clamp<long long>(value, 0, std::numeric_limits<int>::max()));
}

PromoFilm::Settings PromoFilm::settingsFromEnvironment(const std::string& outDir)
{
    Settings s;
    const std::string dev = developerFolder();
    s.outDir = outDir;
    s.qaDir = variable("TARNLIGHT_PROMO_QA").value_or(outDir + "/qa");
    s.frames = frameCount(variable("TARNLIGHT_PROMO_MAX_FRAMES"));
    s.mp4 = variable("TARNLIGHT_PROMO_MP4").value_or(dev + "/promo/grok-out/tarnlight-promo-v2.mp4");
    s.audio = variable("TARNLIGHT_PROMO_AUDIO").value_or(dev + "/promo/grok-out/bed.wav");
    s.iconPath = dev + "/assets/tarnlight.icns";
    s.flip = variable("TARNLIGHT_PROMO_FLIP") == std::optional<std::string>("1");
    s.webAddress = QString::fromStdString(variable("TARNLIGHT_PROMO_URL").value_or(""));
    s.encoders = Encoder::standardCandidates();
    return s;
}

// The clock moves first, so the stage animates to the new time and not the previous one.
void PromoFilm::advance(PromoStage& stage, const Clock& clock)
{
    if (clock.step)
        clock.step();
    stage.advance();
}

int PromoFilm::play(PromoStage& stage, const Settings& settings, const Clock& clock)
{
    setIsland(&stage);
    qaDir = settings.qaDir;
    makePath(qaDir);
    makePath(settings.outDir);
    // Set before the first note(), which would otherwise go to standard error only.
    logPath = settings.outDir + "/film.log";
    writeFileAtomically(logPath, "", FileMode::Private); // an old log starts over
    webAddress = settings.webAddress;
    const int frames = settings.frames;

    if (clock.start)
        clock.start();
    stage.prepare();
    // The film shows the plain look whatever the user chose; the cat is drawn at the window's scale.
    stage.styleChrome(IslandStyle::classic, false, true, true, stage.backingScale());
    stage.resetUsageFocus();
    applyLayout(0);
    stage.forceCatState(CatState::fishing, stage.time() + 1000);
    stage.setChromeCat(CatState::fishing);
    lastCat = CatState::fishing;
    for (int i = 0; i < 48; ++i) // 0.8 s for the island to settle
        advance(stage, clock);
    // Measured after the settling frames, so the rectangles are those of an island at rest.
    lockScale();
    note(QString::asprintf("settle done scale=%.3f frames=%d flip=%d", displayScale, frames, settings.flip ? 1 : 0));

    // ffmpeg makes no folders: the film's own must stand before it opens its output.
    makePath(std::filesystem::path(settings.mp4).parent_path().string());
    auto encoder = Encoder::start(settings.mp4, settings.audio, frames, int(fps), settings.outDir + "/ffmpeg.log",
        settings.encoders);
    // This way out leaves no DONE file, since that is written only after the encoder has finished.
    if (!encoder) {
        note(QStringLiteral("ffmpeg failed to start"));
        return 1;
    }
    icon = loadIcon(settings.iconPath);

    for (int i = 0; i < frames; ++i) {
        // Worked out from the index and not summed up, so rounding errors do not build up over
        // 1800 frames.
        const double t = i / fps;
        if (clock.setFilm)
            clock.setFilm(t);
        // Applied before the step, so the grabbed picture already shows the island moving towards
        // this shot.
        apply(t);
        advance(stage, clock);

        RectF plate;
        std::optional<QImage> image = stage.grab(plate);
        if (image && !image->isNull()) {
            if (settings.flip)
                *image = image->mirrored(false, true);
            // currentIsland() is read after the step, as the grab was, so the rectangle and the
            // picture belong to the same moment.
            render(*image, plate, t, shotScript()[shotIndexAt(t)], stage.currentIsland());
        } else {
            note(QString::asprintf("grab empty t=%.3f", t));
        }
        if (isCheckFrame(i, frames))
            writeQA(i, t);
        // Straight from the buffer; a frame whose grab was empty repeats the one before.
        if (frameBytes() && encoder->isOpen())
            encoder->writeFrame(frameBytes(), frameByteCount);
        if (i % 60 == 0)
            note(QString::asprintf("t=%.2f frame %d/%d", t, i, frames));
    }

    const int status = encoder->finish();
    note(QStringLiteral("ffmpeg exit ") + QString::number(status));
    // Holds the encoder's own status, while the return value reduces every failure to 1.
    writeFileAtomically(settings.outDir + "/DONE",
        "done " + std::to_string(frames) + " status " + std::to_string(status) + "\n", FileMode::Private);
    return status == 0 ? 0 : 1;
}

void PromoFilm::writeQA(int index, double t)
{
    if (m_frame.isNull())
        return;
    // Frame 42 at 0.70 s becomes f_0042_t0.70.jpg; the padded index keeps the files in film order
    // when sorted by name.
    const QString path = QString::asprintf("%s/f_%04d_t%.2f.jpg", qaDir.c_str(), index, t);
    m_frame.save(path, "JPEG", 82); // a check frame that cannot be written is just missing
}

QImage PromoFilm::loadIcon(const std::string& path)
{
    QImage source(QString::fromStdString(path));
    if (source.isNull()) {
        note(QStringLiteral("icon missing"));
        return {};
    }
    QImage out(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through the icon's transparent parts
    // without this fill.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 256, 256), source);
    return out;
}
