#pragma once

#include "island/IslandParts.h"

#include <functional>

class FileShelfRuntime;

// The island's side of the file shelf: every island joins the shared runtime's anchors while it draws,
// reports each frame whether it may show the shelf, asks whether the shelf holds it open, and hands
// file drags to it.
class IslandShelf final : public ShelfAreaPart {
public:
    // The shared runtime, reached on first use.
    IslandShelf();
    explicit IslandShelf(std::function<FileShelfRuntime&()> runtime);

    bool keepsIslandOpen(IslandController& c) override;
    bool shelfUnder(PointF screenPoint) override;
    bool draggingEntered(IslandController& c, const FileShelfDrag& drag) override;
    bool draggingUpdated(IslandController& c, const FileShelfDrag& drag) override;
    void draggingExited(IslandController& c) override;
    bool performDrop(IslandController& c, const FileShelfDrag& drag) override;
    void attach(IslandController& c) override;
    void detach(IslandController& c) override;
    bool setAnchorVisible(IslandController& c, bool visible) override;
    bool ownedBy(IslandController& c) override;
    void closeShelf() override;
    void applyPreferences() override;

private:
    std::function<FileShelfRuntime&()> m_runtime;
};
