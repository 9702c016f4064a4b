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

// The island's inks, opaque, so widget texts and ear readouts match the rest of the island: warm greys
// rather than pure white.
namespace Ink {
const QColor& percent(); // primary island text: clocks, counts, values, button glyphs
const QColor& typed(); // text the user typed
const QColor& reply(); // secondary emphasised text
const QColor& title(); // captions, titles, secondary texts, idle glyphs
const QColor& meta(); // dimmed hint lines, small labels
const QColor& cardBody(); // the body of island cards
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
