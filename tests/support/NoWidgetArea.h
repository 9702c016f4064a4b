#pragma once

#include "island/IslandParts.h"

namespace testsupport {

// The widget area of an island that a test or benchmark builds for something else: no stored layout,
// nothing under the pointer. The program's own is IslandEditorPart; the layout editor is the island's
// own either way. A fake that answers some of the widget area's calls itself starts from this one.
class NoWidgetArea : public WidgetAreaPart {
public:
    int layoutRevision() override { return 0; }
};

}
