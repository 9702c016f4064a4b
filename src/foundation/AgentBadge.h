#pragma once

#include "foundation/Geometry.h"

#include <QString>

class Surface;

// The round badge that marks a session's agent, in a view rectangle (y up): the agent's application
// icon when it is installed, else a disc in the agent's brand colour (grey for a name that is no agent)
// with the agent's symbol in white. Names are matched without regard to case; a name that is no agent
// kind shows the terminal symbol.
//
// A running session gets a ring 2.5 points outside the badge whose strength and glow follow breath
// (0…1): at breath 0 the ring stands at 0.45 of the alpha without glow. Like the other badges, nothing
// is drawn at alpha 0.02 or less.
enum class BadgeActivity { idle, running };
void drawAgentBadge(
    Surface& surface, const QString& agent, const RectF& rect, double alpha, BadgeActivity activity, double breath);
