#pragma once

#include "island/IslandEditorPart.h"

#include <memory>

namespace testsupport {

// A stored arrangement a test gives: the model it holds (by default no widget at all), the revision the
// test sets (as another island's saves move the layout store's) and how often an island loaded it.
class FixedStoredLayout final : public StoredLayout {
public:
    LayoutModel model;
    int saves = 0;
    int loads = 0;

    LayoutModel latest() override
    {
        ++loads;
        return model;
    }
    int revision() override { return saves; }
};

// The widget area of an island that a test or benchmark builds for something else: the real one over
// a stored layout with no widgets that nothing saves, so nothing is placed under the pointer.
inline std::shared_ptr<IslandEditorPart> noWidgetArea()
{
    return std::make_shared<IslandEditorPart>(std::make_shared<FixedStoredLayout>());
}

}
