#pragma once

#include "foundation/Geometry.h"
#include "shelf/FileShelfAnchors.h"
#include "shelf/FileShelfShake.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DragProbe;
class FileShelfPrefs;
class FileShelfStore;
class PointerSource;
class QDropEvent;
class QTimer;
struct FileShelfURLAccess;

// Where a drop on the shelf panel goes.
struct FileShelfTarget {
    enum class Kind { store, airDrop, zip, shortcut };
    Kind kind = Kind::store;
    // The shortcut to run, for `shortcut`.
    QString shortcut;

    // The highlight key: "store", "airDrop", "zip" or "shortcut".
    QString key() const;
    bool operator==(const FileShelfTarget&) const = default;
};

// A drag as the shelf judges it, read from Qt's drop events.
struct FileShelfDrag {
    QList<QUrl> urls;
    // The drag came out of a shelf row: files dragged out are never taken back in.
    bool fromShelfRow = false;
    Qt::DropActions actions = Qt::CopyAction;

    // The dynamic property a shelf row's drag source carries.
    static constexpr const char* rowMarker = "fileShelfRow";
    static FileShelfDrag from(const QDropEvent& event);
};

// The shelf panel as the runtime moves it: a frame in screen points, y up from the primary screen's
// bottom edge. The window itself (and what it shows) is made by the panel factory.
class FileShelfPanelWindow {
public:
    virtual ~FileShelfPanelWindow() = default;
    virtual void setOrigin(PointF origin) = 0;
    virtual RectF frame() const = 0;
    virtual bool isShown() const = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

// The live side of the file shelf: the islands that may show it, the floating panel under one of
// them, drops on islands and on the panel, the shake that calls the shelf up during a file drag, and the
// hourly clean-up. Open pinned (from the settings, or after a drop) it stays until closed; open
// transient (a drag entered an island, or a shake) it closes when the left button comes up. Main thread
// only; its timers are main-thread QTimers, which also fire inside a drag's event loop.
class FileShelfRuntime : public QObject {
    Q_OBJECT
public:
    struct Screen {
        RectF frame;
        RectF visibleFrame;
    };
    using Accesses = std::vector<std::shared_ptr<FileShelfURLAccess>>;

    struct Environment {
        FileShelfPrefs* prefs = nullptr;
        FileShelfStore* store = nullptr;
        std::shared_ptr<DragProbe> probe;
        // The pointer and the primary button, outside the shake's sampling.
        std::shared_ptr<PointerSource> pointer;
        // Uptime seconds and wall seconds since 1970.
        std::function<double()> uptime;
        std::function<double()> wallNow;
        // Locked, asleep or in simulated lock.
        std::function<bool()> screenUnavailable;
        // The primary screen, for a shelf shown without an island.
        std::function<std::optional<Screen>()> mainScreen;
        // The shortcuts the user picked for the Shortcuts widget.
        std::function<QStringList()> pickedShortcuts;
        std::function<std::unique_ptr<FileShelfPanelWindow>(FileShelfRuntime&)> makePanel;
        // Runs a shelf action on dropped files.
        std::function<void(const FileShelfTarget&, Accesses)> perform;

        static Environment standard();
    };

    static constexpr SizeF shelfSize { 358, 258 };
    // The action tray's band, in panel points from the bottom, and its width and gaps.
    static constexpr double trayBottom = 12;
    static constexpr double trayTop = 50;
    static constexpr double trayLeft = 12;
    static constexpr double trayWidth = 334;
    static constexpr double tileGap = 8;

    static FileShelfRuntime& shared();

    explicit FileShelfRuntime(Environment environment, QObject* parent = nullptr);
    ~FileShelfRuntime() override;

    FileShelfAnchors& anchors() { return m_anchors; }
    const Environment& environment() const { return m_env; }
    // Where the shelf's actions go; set once when they are built.
    void setPerform(std::function<void(const FileShelfTarget&, Accesses)> perform);

    void applyPreferences();
    // Shows the shelf pinned for `island`, or for the first visible island; nothing while it is off.
    void open(FileShelfIsland* island = nullptr);
    void close();
    // Asked by every island every frame.
    bool keepsIslandOpen(FileShelfIsland& island);
    // The panel shows and holds the screen point.
    bool shelfUnder(PointF screenPoint) const;

    // A drag entered `island`'s view; true answers copy.
    bool draggingEntered(FileShelfIsland& island, const FileShelfDrag& drag);
    bool draggingUpdated(const FileShelfDrag& drag) const { return !incoming(drag).empty(); }
    void draggingExited() { setHighlight(std::nullopt); }
    // Files dropped on `island`; true when the store kept them.
    bool performDragOperation(FileShelfIsland& island, const FileShelfDrag& drag);
    // Files dropped on the panel at a point in its content (origin bottom left).
    bool performShelfDrop(const FileShelfDrag& drag, PointF at);
    FileShelfTarget target(PointF at) const;
    // The tiles of the action tray in panel points, in tile order; two or three.
    std::vector<std::pair<FileShelfTarget, RectF>> tiles() const;
    // The local files a drag may deliver: none while the shelf is off, from a shelf row, or without copy.
    std::vector<QUrl> incoming(const FileShelfDrag& drag) const;

    // The shake's sampling step, run by the activity timer.
    void samplePointer();

    FileShelfPanelWindow* shelf() const { return m_shelf.get(); }
    bool transient() const { return m_transient; }
    double shownAt() const { return m_shownAt; }
    const FileShelfDragShake& dragShake() const { return m_dragShake; }
    std::optional<std::uint32_t> dismissedPress() const { return m_dismissedPress; }

    bool actionTray() const { return m_actionTray; }
    const std::optional<QString>& highlight() const { return m_highlight; }
    bool acting() const { return m_acting; }
    void setActionTray(bool on);
    void setHighlight(const std::optional<QString>& key);
    void setActing(bool on);

    // The timers, for tests that check them or run them early.
    QTimer* activityTimer() const { return m_activityTimer; }
    QTimer* cleanTimer() const { return m_cleanTimer; }
    QTimer* releaseTimer() const { return m_releaseTimer; }

signals:
    void actionTrayChanged(bool actionTray);
    void highlightChanged();
    void actingChanged(bool acting);

private:
    void show(FileShelfIsland* island, bool transient);
    void monitorRelease();
    void releaseStep();
    bool buttonHeld() const;
    std::optional<QString> shortcutTileName() const;

    Environment m_env;
    FileShelfAnchors m_anchors;
    std::unique_ptr<FileShelfPanelWindow> m_shelf;
    QTimer* m_activityTimer = nullptr;
    QTimer* m_cleanTimer = nullptr;
    QTimer* m_releaseTimer = nullptr;
    FileShelfDragShake m_dragShake;
    std::optional<std::uint32_t> m_dismissedPress;
    bool m_transient = false;
    double m_shownAt = 0;
    double m_releaseShownAt = 0;
    bool m_actionTray = false;
    std::optional<QString> m_highlight;
    bool m_acting = false;
};
