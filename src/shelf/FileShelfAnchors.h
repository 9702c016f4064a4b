#pragma once

#include "foundation/Geometry.h"
#include "platform/PointerSource.h"

#include <QPointer>
#include <optional>
#include <vector>

class QObject;

// What the shelf needs of an island: where its window and screen are, its current shape, and whether
// it wants to be open. Rectangles are screen points, y up from the primary screen's bottom edge, except
// `currentIsland`, which is in the island window's own coordinates (origin bottom left).
class FileShelfIsland {
public:
    virtual ~FileShelfIsland() = default;
    // The object whose life is the island's; the shelf holds islands only weakly through it.
    virtual QObject* shelfGuard() = 0;
    virtual RectF shelfWindowFrame() = 0;
    // The frame of the island window's screen; nothing when the window has no screen.
    virtual std::optional<RectF> shelfScreenFrame() = 0;
    virtual RectF currentIsland() = 0;
    virtual bool wantsOpen() = 0;
    // The pointer as the island read it for its current frame, when it has one: the shelf asks every
    // frame and a second query of the display server would cost more than the whole answer may.
    virtual std::optional<PointerState> framePointer() { return std::nullopt; }
};

// The islands that may show the shelf, in the order they were attached, each with whether it shows
// now, and the island the shelf is shown for. Islands are held weakly; every operation passes over the
// ones that are gone.
class FileShelfAnchors {
public:
    struct Entry {
        QPointer<QObject> guard;
        FileShelfIsland* island = nullptr;
        bool visible = true;

        bool live() const { return !guard.isNull(); }
    };

    void attach(FileShelfIsland& island);
    void detach(FileShelfIsland& island);
    // False when the island has no entry or the flag already holds.
    bool setVisible(bool visible, FileShelfIsland& island);

    std::vector<FileShelfIsland*> visible() const;
    std::vector<FileShelfIsland*> all() const;
    bool anyVisible() const;

    FileShelfIsland* owner() const { return m_ownerGuard ? m_owner : nullptr; }
    void setOwner(FileShelfIsland* island);

    const std::vector<Entry>& entries() const { return m_entries; }

private:
    void dropGone();

    std::vector<Entry> m_entries;
    FileShelfIsland* m_owner = nullptr;
    QPointer<QObject> m_ownerGuard;
};
