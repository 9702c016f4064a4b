#pragma once

#include "foundation/Geometry.h"

#include <functional>

class FileShelfRuntime;
class IslandController;
struct FileShelfDrag;

// The island's side of the file shelf: every island joins the shared runtime's anchors while it draws,
// reports each frame whether it may show the shelf, asks whether the shelf holds it open, and hands
// file drags to it. An island built without a runtime has no shelf: nothing holds it open, no panel
// lies under the pointer and it takes no drop. The frame loop, the island view, the runtime display
// and the input call it. Main thread only.
class IslandShelf final {
public:
    // The shared runtime, reached on first use.
    IslandShelf();
    // `runtime` reached on first use; none means no shelf.
    explicit IslandShelf(std::function<FileShelfRuntime&()> runtime);

    bool keepsIslandOpen(IslandController& c);
    // The shelf panel is visible and its frame holds the screen point (y up, as for mouse acceptance).
    bool shelfUnder(PointF screenPoint);
    // A file drag over the island and dropped on it; true answers copy (entering, moving) or says the
    // shelf kept the files (dropping).
    bool draggingEntered(IslandController& c, const FileShelfDrag& drag);
    bool draggingUpdated(IslandController& c, const FileShelfDrag& drag);
    void draggingExited(IslandController& c);
    bool performDrop(IslandController& c, const FileShelfDrag& drag);
    // An island that starts drawing joins the islands that may show the shelf; one that stops leaves.
    void attach(IslandController& c);
    void detach(IslandController& c);
    // Sets whether this island can anchor the shelf; whether that changed its entry.
    bool setAnchorVisible(IslandController& c, bool visible);
    bool ownedBy(IslandController& c);
    void closeShelf();
    void applyPreferences();

private:
    std::function<FileShelfRuntime&()> m_runtime;
};
