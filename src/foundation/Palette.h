#pragma once

#include <QColor>
#include <QFont>

// The fixed colours and fonts of the island (DS, Card, GridCard) and of the light settings surfaces
// (LightUI). Each value is made once, on first use, on the main thread, and never changes. All colours
// are sRGB.
namespace DS {
const QColor& ink1(); // primary text (titles)
const QColor& ink2(); // secondary text
const QColor& ink3(); // tertiary text (hints)
const QColor& track();
const QColor& well();
const QColor& running(); // a running session; the running ring of agent badges
const QColor& waiting(); // a session waiting for approval
const QColor& done(); // a finished session
const QColor& error(); // a failed session

const QFont& caption(); // 11 pt semibold
const QFont& micro(); // 10 pt medium
const QFont& body(); // 12 pt regular
const QFont& bodyStrong(); // 12 pt semibold
const QFont& title(); // 14 pt semibold
}

// The island's colours, opaque, shared by the island's own drawing, the session rows and the widgets.
namespace Ink {
const QColor& island(); // the closed island's body
const QColor& cardBody(); // the open island's body
const QColor& percent(); // primary island text: clocks, counts, button glyphs; the usage percent
const QColor& grok(); // the provider name beside the notch
const QColor& typed(); // text the user typed
const QColor& reply(); // secondary emphasised text
const QColor& title(); // captions, titles, idle glyphs
const QColor& meta(); // dimmed hint lines
const QColor& secondary(); // the stale tag after the usage percent
const QColor& lightOff(); // the status light beside the notch, dark and lit
const QColor& lightOn();

// The alpha the island body is filled with this frame (1 at launch). Card fills drawn on the body
// multiply their alpha by it, so they thin out together with a translucent body. Main thread only;
// whoever renders with another value puts the previous one back afterwards.
double bodyAlpha();
void setBodyAlpha(double alpha);
}

// The paper skins of the widgets: their card, text and secondary text, opaque.
namespace SkinPaint {
const QColor& paper();
const QColor& paperInk();
const QColor& paperInk2();
}

// Plates, tiles, hairlines and badges drawn in the island.
namespace Card {
const QColor& tileFill();
const QColor& hairline();
const QColor& plateFill();
const QColor& plateRim();
const QColor& badgeRed();
const QColor& calmGreen();
}

namespace GridCard {
const QFont& valueFont(); // 26 pt regular, the large value of grid cards
}

// The light settings window.
namespace LightUI {
const QColor& page();
const QColor& card();
const QColor& stroke();
const QColor& hairline();
const QColor& well();
const QColor& shadow();
const QColor& ink1();
const QColor& ink2();
const QColor& accent();
const QColor& accentSoft();
const QColor& star();
}
