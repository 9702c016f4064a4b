/*
 * Decides when the shelf panel is up, where it stands, which island owns it and what becomes of
 * files dropped on an island or on the panel. An explicit open, a drag entering an island and a
 * shake during a file drag all lead to show(), whose transient flag says whether the panel goes
 * away once the mouse button is up. Accepted drops clear that flag, so the panel stays.
 * applyPreferences() runs or stops the two long-lived timers, one sampling the pointer for shakes
 * and one cleaning old items; a third, short-lived one watches for the release.
 */
#include "shelf/FileShelfRuntime.h"

#include "platform/PointerSource.h"
#include "platform/ScreenState.h"
#include "records/MonotonicClock.h"
#include "records/WallClock.h"
#include "shelf/DragProbe.h"
#include "shelf/FileShelfActions.h"
#include "shelf/FileShelfPanel.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfStore.h"
#include "shelf/ShelfFiles.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>

// Names the kind alone: two shortcut targets with different names share a key.
QString FileShelfTarget::key() const
{
    switch (kind) {
    case Kind::store:
        return QStringLiteral("store");
    case Kind::airDrop:
        return QStringLiteral("airDrop");
    case Kind::zip:
        return QStringLiteral("zip");
    case Kind::shortcut:
        return QStringLiteral("shortcut");
    }
    return QStringLiteral("store");
}

FileShelfDrag FileShelfDrag::from(const QDropEvent& event)
{
    FileShelfDrag drag;
    if (const QMimeData* data = event.mimeData(); data && data->hasUrls())
        drag.urls = data->urls();
    QObject* source = event.source();
    // Qt gives no source for a drag that began in another program, so only a widget of this one
    // can carry the marker.
    drag.fromShelfRow = source && source->property(rowMarker).toBool();
    drag.actions = event.possibleActions();
    return drag;
}

namespace {

// Screen points, y up from the primary screen's bottom edge, of a rectangle in Qt's global coordinates.
RectF upFromGlobal(const QRect& rect)
{
    double primaryBottom = 0;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        primaryBottom = primary->geometry().y() + primary->geometry().height();
    // The y axis is flipped: on a primary screen 1080 high with its top at 0, a rectangle at y 100
    // and 50 high gets 1080 - 150 = 930, its lower edge. y plus height is used because
    // QRect::bottom() is one less.
    return { double(rect.x()), primaryBottom - (rect.y() + rect.height()), double(rect.width()), double(rect.height()) };
}

}

FileShelfRuntime::Environment FileShelfRuntime::Environment::standard()
{
    Environment env;
    env.prefs = &FileShelfPrefs::shared();
    env.store = &FileShelfStore::shared();
    env.probe = DragProbe::system();
    env.pointer = PointerSource::system();
    env.uptime = [] { return monotonicNow(); };
    env.wallNow = [] { return ::wallNow(); };
    env.screenUnavailable = [] { return ScreenState::shared().unavailable(); };
    env.mainScreen = []() -> std::optional<Screen> {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary)
            return std::nullopt;
        return Screen { upFromGlobal(primary->geometry()), upFromGlobal(primary->availableGeometry()) };
    };
    env.pickedShortcuts = [] {
        const auto& picked = ShortcutsStore::shared().file().picked;
        return QStringList(picked.begin(), picked.end());
    };
    env.makePanel = [](FileShelfRuntime& runtime) { return FileShelfPanel::create(runtime); };
    return env;
}

FileShelfRuntime& FileShelfRuntime::shared()
{
    static FileShelfRuntime* runtime = [] {
        // The actions need a finished runtime, so perform cannot come with the standard
        // environment and is set afterwards. As the runtime's child, the actions object lives as
        // long as the callback that points to it.
        auto* made = new FileShelfRuntime(Environment::standard());
        auto* actions = new FileShelfActions(FileShelfActions::Environment::standard(*made), made);
        made->setPerform([actions](const FileShelfTarget& target, Accesses accesses) {
            actions->perform(target, std::move(accesses));
        });
        return made;
    }();
    return *runtime;
}

FileShelfRuntime::FileShelfRuntime(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    // The timers are the runtime's children: none outlives it, so none reaches a runtime that is gone.
    m_activityTimer = new QTimer(this);
    // A coarse timer may be off by about five per cent; this one keeps to the 33 ms that the
    // integer division gives.
    m_activityTimer->setTimerType(Qt::PreciseTimer);
    m_activityTimer->setInterval(1000 / 30);
    connect(m_activityTimer, &QTimer::timeout, this, &FileShelfRuntime::samplePointer);
    m_cleanTimer = new QTimer(this);
    m_cleanTimer->setInterval(3600 * 1000);
    // The retention is read at each turn, not captured when the timer starts.
    connect(m_cleanTimer, &QTimer::timeout, this, [this] {
        m_env.store->clean(m_env.prefs->retention(), m_env.wallNow());
    });
    m_releaseTimer = new QTimer(this);
    m_releaseTimer->setInterval(150);
    connect(m_releaseTimer, &QTimer::timeout, this, &FileShelfRuntime::releaseStep);
}

FileShelfRuntime::~FileShelfRuntime() = default;

void FileShelfRuntime::setPerform(std::function<void(const FileShelfTarget&, Accesses)> perform)
{
    m_env.perform = std::move(perform);
}

void FileShelfRuntime::setActionTray(bool on)
{
    if (std::exchange(m_actionTray, on) != on)
        emit actionTrayChanged(on);
}

void FileShelfRuntime::setHighlight(const std::optional<QString>& key)
{
    if (m_highlight == key)
        return;
    m_highlight = key;
    emit highlightChanged();
}

void FileShelfRuntime::setActing(bool on)
{
    if (std::exchange(m_acting, on) != on)
        emit actingChanged(on);
}

// Without a pointer source the button counts as up, which lets a transient panel close at the
// first check.
bool FileShelfRuntime::buttonHeld() const
{
    return m_env.pointer && m_env.pointer->query().primaryButtonDown;
}

// Brings the panel, the tray and both timers in line with the settings and the visible islands.
// Repeating it leaves running sampling alone but cleans at once and starts the hour anew.
void FileShelfRuntime::applyPreferences()
{
    const FileShelfPrefs& prefs = *m_env.prefs;
    if (!prefs.enabled())
        close();
    if (!prefs.actions())
        setActionTray(false);
    // samplePointer uses the probe without testing it and relies on this condition for that.
    if (prefs.enabled() && prefs.shake() && m_anchors.anyVisible() && m_env.probe && m_env.probe->available()) {
        if (!m_activityTimer->isActive())
            m_activityTimer->start();
    } else {
        m_activityTimer->stop();
        // A half-seen shake or an old press number must not count when sampling starts again.
        m_dragShake.clear();
        m_dismissedPress.reset();
    }
    m_cleanTimer->stop();
    if (prefs.enabled() && prefs.retention() != FileShelfRetention::never) {
        m_env.store->clean(prefs.retention(), m_env.wallNow());
        m_cleanTimer->start();
    }
}

// Without an island given, the first visible one is taken; if there is none, the panel goes to the
// main screen. It is not transient, so releasing the button does not close it.
void FileShelfRuntime::open(FileShelfIsland* island)
{
    if (!m_env.prefs->enabled())
        return;
    if (!island) {
        auto visible = m_anchors.visible();
        island = visible.empty() ? nullptr : visible.front();
    }
    show(island, false);
}

void FileShelfRuntime::show(FileShelfIsland* island, bool transient)
{
    m_anchors.setOwner(island);
    m_transient = transient;
    // Also identifies this showing: the release watch compares it to notice that a later one has
    // replaced its own.
    m_shownAt = m_env.uptime();
    if (!m_shelf && m_env.makePanel)
        m_shelf = m_env.makePanel(*this);
    if (!m_shelf)
        return;

    std::optional<RectF> screen = island ? island->shelfScreenFrame() : std::nullopt;
    std::optional<Screen> main;
    if (!screen) {
        main = m_env.mainScreen ? m_env.mainScreen() : std::nullopt;
        if (main)
            screen = main->frame;
    }
    // No frame from the island or the main screen: the panel comes forward without being placed.
    if (!screen) {
        m_shelf->orderFront();
        return;
    }
    double top = 0;
    double centre = 0;
    if (island) {
        RectF window = island->shelfWindowFrame();
        RectF shape = island->currentIsland();
        // The island's shape is relative to its window, so the two are added. With y pointing up,
        // minY is the lower edge, and the panel hangs 4 points beneath it.
        top = window.minY() + shape.minY();
        centre = window.minX() + shape.midX();
    } else {
        // main is set here: with no island the frame could come from nowhere else.
        top = main->visibleFrame.maxY();
        centre = main->frame.midX();
    }
    const RectF& f = *screen;
    // Centred, then kept 8 points inside the screen. A panel 300 wide centred at 100 on a screen
    // starting at 0 would begin at -50 and is moved to 8.
    double x = std::max(f.minX() + 8, centre - shelfSize.width / 2);
    // Applied last, so on a screen too narrow for both margins the right one is kept.
    x = std::min(x, f.maxX() - shelfSize.width - 8);
    double y = std::max(f.minY() + 8, top - shelfSize.height - 4);
    m_shelf->setOrigin({ x, y });
    m_shelf->orderFront();
}

void FileShelfRuntime::close()
{
    // Closed in the middle of a press: its number is remembered so that shaking on with the same
    // press does not reopen the panel. The probe is refreshed first, as the sampling timer may not
    // be running.
    if (buttonHeld() && m_env.probe) {
        m_env.probe->refresh();
        m_dismissedPress = m_env.probe->pressNumber();
    }
    m_transient = false;
    m_releaseTimer->stop();
    setActionTray(false);
    setHighlight(std::nullopt);
    m_anchors.setOwner(nullptr);
    if (m_shelf)
        m_shelf->orderOut();
}

// Tells an island that wants to be open whether its panel is a reason to stay so.
bool FileShelfRuntime::keepsIslandOpen(FileShelfIsland& island)
{
    // Cheap first: every island asks every frame, and only the owner of a shown panel can be held.
    if (m_anchors.owner() != &island || !m_shelf || !m_shelf->isShown() || !island.wantsOpen())
        return false;
    // The pointer the island already has for this frame is preferred; the pointer source is
    // queried only without it.
    std::optional<PointerState> framed = island.framePointer();
    if (!framed && !m_env.pointer)
        return false;
    PointerState pointer = framed ? *framed : m_env.pointer->query();
    // While the button is down, a transient panel holds its island wherever the pointer is, so a
    // drag can travel from one to the other.
    return m_shelf->frame().contains(pointer.location) || (m_transient && pointer.primaryButtonDown);
}

bool FileShelfRuntime::shelfUnder(PointF screenPoint) const
{
    return m_shelf && m_shelf->isShown() && m_shelf->frame().contains(screenPoint);
}

// Call it after show(), whose time stamp it copies. The button is polled because the release of a
// drag from another program reaches this one as no mouse event.
void FileShelfRuntime::monitorRelease()
{
    m_releaseTimer->stop();
    m_releaseShownAt = m_shownAt;
    m_releaseTimer->start();
}

void FileShelfRuntime::releaseStep()
{
    // A drop or an explicit open has made the panel permanent, or a newer showing has taken over;
    // in both cases this watch must not close it.
    if (!m_transient || m_shownAt != m_releaseShownAt) {
        m_releaseTimer->stop();
        return;
    }
    if (!buttonHeld())
        close();
}

// The common gate for entering and dropping; an empty result means refusal. URLs are judged one by
// one, so a drag of a local file and a web link still delivers the file.
std::vector<QUrl> FileShelfRuntime::incoming(const FileShelfDrag& drag) const
{
    std::vector<QUrl> files;
    if (!m_env.prefs->enabled() || drag.fromShelfRow || !drag.actions.testFlag(Qt::CopyAction))
        return files;
    for (const QUrl& url : drag.urls) {
        if (ShelfPaths::localPath(url))
            files.push_back(url);
    }
    return files;
}

bool FileShelfRuntime::draggingEntered(FileShelfIsland& island, const FileShelfDrag& drag)
{
    if (incoming(drag).empty())
        return false;
    auto visible = m_anchors.visible();
    if (std::find(visible.begin(), visible.end(), &island) == visible.end())
        return false;
    if (m_env.prefs->actions()) {
        setActionTray(true);
        // A panel already up for this island is left as it is: one opened explicitly stays
        // permanent, and a transient one keeps its running release watch.
        if (!m_shelf || !m_shelf->isShown() || m_anchors.owner() != &island) {
            show(&island, true);
            monitorRelease();
        }
    }
    return true;
}

bool FileShelfRuntime::performDragOperation(FileShelfIsland& island, const FileShelfDrag& drag)
{
    auto files = incoming(drag);
    if (files.empty())
        return false;
    bool stored = m_env.store->add(files, m_env.wallNow());
    auto all = m_anchors.all();
    // Any registered island may own the panel, even a hidden one; an unregistered one is replaced
    // by none, which places the panel on the main screen.
    FileShelfIsland* owner = std::find(all.begin(), all.end(), &island) != all.end() ? &island : nullptr;
    setActionTray(false);
    // Shown whether or not the store took the files. Not being transient, it also ends a release
    // watch left from the drag.
    show(owner, false);
    return stored;
}

bool FileShelfRuntime::performShelfDrop(const FileShelfDrag& drag, PointF at)
{
    auto files = incoming(drag);
    if (files.empty())
        return false;
    // Must come before the tray is switched off, since target() picks no tile without it.
    FileShelfTarget dropTarget = target(at);
    // The button goes up with this drop, and the release watch would otherwise close the panel.
    m_transient = false;
    setHighlight(std::nullopt);
    setActionTray(false);
    if (dropTarget.kind == FileShelfTarget::Kind::store)
        return m_env.store->add(files, m_env.wallNow());
    Accesses accesses;
    for (const QUrl& url : files) {
        auto path = ShelfPaths::localPath(url);
        accesses.push_back(std::make_shared<FileShelfURLAccess>(FileShelfURLAccess { url, path.value_or(""), false }));
    }
    // The action starts on a later turn, after the drop has been answered.
    QTimer::singleShot(0, this, [this, dropTarget, accesses = std::move(accesses)]() mutable {
        // perform is looked up on that later turn, and the timer is dropped if the runtime is gone
        // by then. The lambda is mutable so that the accesses can be moved out.
        if (m_env.perform)
            m_env.perform(dropTarget, std::move(accesses));
    });
    // Says that the drop was accepted; how the action ends is not known yet.
    return true;
}

std::optional<QString> FileShelfRuntime::shortcutTileName() const
{
    const QString& name = m_env.prefs->shortcut();
    if (name.isEmpty() || !m_env.pickedShortcuts)
        return std::nullopt;
    // A shortcut still named in the preferences but no longer picked gets no tile.
    if (!m_env.pickedShortcuts().contains(name))
        return std::nullopt;
    return name;
}

std::vector<std::pair<FileShelfTarget, RectF>> FileShelfRuntime::tiles() const
{
    auto shortcut = shortcutTileName();
    const int count = shortcut ? 3 : 2;
    // There is one gap fewer than tiles. In a tray 316 wide with gaps of 8, three tiles get (316 -
    // 16) / 3 = 100 each and start 0, 108 and 216 from the left; two tiles get 154.
    const double width = (trayWidth - tileGap * (count - 1)) / count;
    std::vector<std::pair<FileShelfTarget, RectF>> out;
    for (int i = 0; i < count; ++i) {
        FileShelfTarget tile;
        tile.kind = i == 0 ? FileShelfTarget::Kind::airDrop : i == 1 ? FileShelfTarget::Kind::zip : FileShelfTarget::Kind::shortcut;
        if (i == 2)
            tile.shortcut = *shortcut;
        out.emplace_back(tile, RectF { trayLeft + i * (width + tileGap), trayBottom, width, trayTop - trayBottom });
    }
    return out;
}

FileShelfTarget FileShelfRuntime::target(PointF at) const
{
    // With the tray off, or above or below it, the answer is the default target, as it is in a gap
    // between tiles.
    if (!m_actionTray || at.y < trayBottom || at.y > trayTop)
        return {};
    for (const auto& [tile, rect] : tiles()) {
        // Both ends of a tile count as on it.
        if (at.x < rect.minX() || at.x > rect.maxX())
            continue;
        if (tile.kind != FileShelfTarget::Kind::shortcut)
            return tile;
        // The name is read and tested again: the pick may have changed since the tiles were laid out.
        if (auto name = shortcutTileName())
            return FileShelfTarget { FileShelfTarget::Kind::shortcut, *name };
        // The shortcut was unpicked meanwhile: better the default target than a shortcut without a
        // name.
        return {};
    }
    return {};
}

// Takes one sample of the search for a shaken file drag. Movement counts once the drag data has
// changed since the press began and holds files, so shaking the mouse with the button merely held
// does nothing.
void FileShelfRuntime::samplePointer()
{
    if (m_env.screenUnavailable && m_env.screenUnavailable()) {
        m_dragShake.clear();
        m_dismissedPress.reset();
        return;
    }
    DragProbe& probe = *m_env.probe;
    probe.refresh();
    const bool held = probe.leftButtonHeld();
    const std::uint32_t press = probe.pressNumber();
    std::optional<PointF> pointer;
    if (held) {
        bool panelShown = m_shelf && m_shelf->isShown();
        // With the panel up, or for a press already used or dismissed, the pointer stays empty,
        // and that resets the shake further down.
        if (!panelShown && m_dismissedPress != press)
            pointer = probe.pointer();
    } else {
        m_dismissedPress.reset();
    }
    const std::int64_t generation = probe.generation();
    const double now = m_env.uptime();
    const double threshold = FileShelfShake::threshold(m_env.prefs->sensitivity());

    if (!held) {
        // The generation seen with the button up is the reference for the next press.
        m_dragShake.released = FileShelfDragShake::Released { press, generation };
        m_dragShake.press.reset();
        return;
    }
    auto& current = m_dragShake.press;
    if (!current || current->id != press) {
        const auto& released = m_dragShake.released;
        // A drag may start before its press is first sampled. If press 7 was released at
        // generation 40 and press 8 is first seen at 41, the baseline is 40 and the change counts.
        // If press 9 is seen instead, a whole press was missed and 40 may be stale, so the
        // baseline is 41 and only a further change counts.
        std::int64_t baseline = released && press == released->id + 1 ? released->generation : generation;
        current = FileShelfDragShake::Press { press, baseline, std::nullopt, {} };
    }
    // New drag data within the same press: movement gathered for the old data is discarded.
    if (current->generation != generation) {
        current->generation = generation;
        current->shake.reset();
    }
    // The probe is asked about files last, when the other two conditions already hold.
    if (!(current->baseline < generation && pointer && probe.holdsFiles(generation))) {
        current->shake.reset();
        return;
    }
    if (!current->shake.sample(*pointer, now, threshold))
        return;
    for (FileShelfIsland* island : m_anchors.visible()) {
        auto screen = island->shelfScreenFrame();
        // Opens on the first visible island whose screen holds the pointer; with none there, the
        // shake has no effect.
        if (screen && screen->contains(*pointer)) {
            show(island, true);
            // This press is spent: if the panel closes while the button is still down, further
            // shaking does not bring it back.
            m_dismissedPress = press;
            monitorRelease();
            return;
        }
    }
}
