#pragma once

class QFont;

// The two fonts notices are measured and drawn with, made once on first use. Main thread only.
namespace NoticeMetrics {
// The system font, 13.5 points, semibold: the first line.
const QFont& titleFont();
// The system font, 11.5 points, regular: the second line.
const QFont& statusFont();
}
