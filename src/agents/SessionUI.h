#pragma once

#include "records/SessionState.h"

#include <QColor>

// The colours of the agent-session views: state colours, the diff's text and band colours and the brand
// colour. Shared by the session rows, the approval card and the detail page. Each colour is made once, on
// first use; main thread.
namespace SessionUI {
const QColor& brand();
// Texts of added and removed lines and counts.
const QColor& addText();
const QColor& delText();
// Bands behind added and removed lines, at alpha 0.16.
const QColor& addFill();
const QColor& delFill();
// Idle is the dark status light; running blue, waiting orange, done green, error red.
const QColor& color(SessionState state);
}
