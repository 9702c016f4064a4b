#pragma once

#include "island/IslandBackdrop.h"
#include "island/IslandChromeDriver.h"

#include <memory>

class NotificationCenter;

namespace testsupport {

// The island's real chrome over a quiet window system: motion not reduced, the classic background, no
// compact readouts, an awake screen, no compositor blur and no blur hint (the chrome environment's own
// defaults), and a backdrop without a media folder that posts its news to `center` (the program's
// default centre when none is named) and works inline.
inline std::shared_ptr<IslandChromeDriver> quietChrome(NotificationCenter* center = nullptr)
{
    IslandBackdrop::Environment backdrop;
    backdrop.center = center;
    backdrop.inlineWork = true;
    return std::make_shared<IslandChromeDriver>(
        IslandChrome::Environment {}, IslandChromeDriver::BlurHint::none, std::make_unique<IslandBackdrop>(backdrop));
}

}
